#include "vantel/cord/wiring.hpp"

#include <algorithm>

namespace vantel::cord::wiring {

namespace {

// Where `key` stands or belongs in a table ascending by key. Ports and cords mostly arrive in
// ascending order (a project loads its cords in id order), so the end is tried first.
template <class Table, class Key>
auto slot(Table& table, const Key& key) {
    if (table.empty() || table.back().first < key) return table.end();
    return std::lower_bound(table.begin(), table.end(), key,
                            [](const auto& entry, const Key& k) { return entry.first < k; });
}

template <class Table, class Key>
auto find_in(const Table& table, const Key& key) {
    auto it = std::lower_bound(table.begin(), table.end(), key,
                               [](const auto& entry, const Key& k) { return entry.first < k; });
    return it != table.end() && it->first == key ? it : table.end();
}

}  // namespace

RailSocket Wiring::claim_port(const OutputAddr& port) {
    auto at = slot(port_sockets_, port);
    if (at != port_sockets_.end() && at->first == port) return at->second;
    RailSocket socket;
    if (!free_sockets_.empty()) {
        socket = free_sockets_.back();
        free_sockets_.pop_back();
    } else {
        socket = RailSocket{next_socket_++};
        socket_ports_.resize(next_socket_);
    }
    port_sockets_.insert(at, {port, socket});
    socket_ports_[socket.index] = port;
    return socket;
}

std::optional<RailSocket> Wiring::release_port(const OutputAddr& port) {
    auto it = find_in(port_sockets_, port);
    if (it == port_sockets_.end()) return std::nullopt;
    const RailSocket socket = it->second;
    port_sockets_.erase(it);
    socket_ports_[socket.index].reset();
    free_sockets_.push_back(socket);
    return socket;
}

std::optional<float> Wiring::set_new_coef(const CordId& cord, float coef) {
    auto at = slot(coefs_, cord);
    if (at == coefs_.end() || at->first != cord) {
        coefs_.insert(at, {cord, coef});
        return std::nullopt;
    }
    const float before = at->second;
    at->second = coef;
    return before;
}

void Wiring::forget_cord(const CordId& cord) {
    if (auto it = find_in(coefs_, cord); it != coefs_.end()) coefs_.erase(it);
}

float Wiring::coef_of(const CordId& cord) const {
    auto it = find_in(coefs_, cord);
    return it == coefs_.end() ? 1.0f : it->second;
}

std::optional<RailSocket> Wiring::socket_of(const OutputAddr& port) const {
    auto it = find_in(port_sockets_, port);
    if (it == port_sockets_.end()) return std::nullopt;
    return it->second;
}

std::vector<std::pair<OutputAddr, RailSocket>> Wiring::sockets() const {
    std::vector<std::pair<OutputAddr, RailSocket>> out;
    out.reserve(port_sockets_.size());
    for_each_claim([&out](const OutputAddr& port, RailSocket socket) { out.emplace_back(port, socket); });
    return out;
}

void Wiring::clear() {
    port_sockets_.clear();
    socket_ports_.clear();
    free_sockets_.clear();
    coefs_.clear();
    next_socket_ = 0;
}

}  // namespace vantel::cord::wiring
