/*
 * Hands out socket numbers to outputs and keeps a gain per cord. Claims are held both by output
 * and by socket number, and claiming, releasing and clearing change the two together. Reader
 * answers the same lookups while remembering where its last search ended in each table.
 */
#include "vantel/cord/wiring.hpp"

#include <algorithm>
#include <iterator>

namespace vantel::cord::wiring {

RailSocket Wiring::claim_port(const OutputAddr& port) {
    if (auto it = port_sockets_.find(port); it != port_sockets_.end()) return it->second;
    RailSocket socket;
    if (!free_sockets_.empty()) {
        socket = free_sockets_.back();
        free_sockets_.pop_back();
    } else {
        socket = RailSocket{next_socket_++};
        // Keeps one slot per number handed out: the first claim gets socket 0 and leaves one slot,
        // so the write below is in range.
        socket_ports_.resize(next_socket_);
    }
    port_sockets_.emplace(port, socket);
    socket_ports_[socket.index] = port;
    return socket;
}

std::optional<RailSocket> Wiring::release_port(const OutputAddr& port) {
    auto it = port_sockets_.find(port);
    if (it == port_sockets_.end()) return std::nullopt;
    // Copied first, since the erase invalidates the iterator.
    const RailSocket socket = it->second;
    port_sockets_.erase(it);
    socket_ports_[socket.index].reset();
    free_sockets_.push_back(socket);
    return socket;
}

std::optional<float> Wiring::set_new_coef(const CordId& cord, float coef) {
    // An emplace that finds the cord leaves its gain alone, so the old value can still be read and
    // returned.
    auto [it, fresh] = coefs_.emplace(cord, coef);
    if (fresh) return std::nullopt;
    const float before = it->second;
    it->second = coef;
    return before;
}

void Wiring::forget_cord(const CordId& cord) { coefs_.erase(cord); }

float Wiring::coef_of(const CordId& cord) const {
    auto it = coefs_.find(cord);
    return it == coefs_.end() ? 1.0f : it->second;
}

std::optional<RailSocket> Wiring::socket_of(const OutputAddr& port) const {
    auto it = port_sockets_.find(port);
    if (it == port_sockets_.end()) return std::nullopt;
    return it->second;
}

std::vector<std::pair<OutputAddr, RailSocket>> Wiring::sockets() const {
    std::vector<std::pair<OutputAddr, RailSocket>> out;
    out.reserve(port_sockets_.size());
    for_each_claim([&out](const OutputAddr& port, RailSocket socket) { out.emplace_back(port, socket); });
    return out;
}

namespace {

// The first entry of [begin, end) not below `key`, searched from `at` on: in strides doubling
// from `at` when every entry before it is below the key, by bisection before it otherwise.
template <class It, class Key>
It onward_lower_bound(It begin, It end, It at, const Key& key) {
    const auto before = [](const auto& entry, const Key& k) { return entry.first < k; };
    // The table ascends, so if the entry just before `at` is below the key, all earlier ones are
    // too.
    if (at != begin && !(std::prev(at)->first < key)) return std::lower_bound(begin, at, key, before);
    std::ptrdiff_t stride = 1;
    // With keys 0 to 9, `at` at the front and key 5, entries 0 and 2 are below it, so `at` moves
    // to 1, then 3. Entry 6 is not, which leaves 3 to 6 to bisect.
    while (end - at > stride && std::next(at, stride - 1)->first < key) {
        at += stride;
        stride *= 2;
    }
    return std::lower_bound(at, end - at > stride ? std::next(at, stride) : end, key, before);
}

}  // namespace

Wiring::Reader::Reader(const Wiring& wiring)
    : wiring_(wiring), socket_at_(wiring.port_sockets_.begin()), coef_at_(wiring.coefs_.begin()) {}

std::optional<RailSocket> Wiring::Reader::socket_of(const OutputAddr& port) {
    const auto& table = wiring_.port_sockets_;
    socket_at_ = onward_lower_bound(table.begin(), table.end(), socket_at_, port);
    // The search may stop at a larger key, which means no claim; the iterator stays there for the
    // next call.
    if (socket_at_ == table.end() || port < socket_at_->first) return std::nullopt;
    return socket_at_->second;
}

float Wiring::Reader::coef_of(const CordId& cord) {
    const auto& table = wiring_.coefs_;
    coef_at_ = onward_lower_bound(table.begin(), table.end(), coef_at_, cord);
    return coef_at_ == table.end() || cord < coef_at_->first ? 1.0f : coef_at_->second;
}

void Wiring::clear() {
    port_sockets_.clear();
    socket_ports_.clear();
    // A number left here would be handed out again and index past the emptied `socket_ports_`.
    free_sockets_.clear();
    coefs_.clear();
    next_socket_ = 0;
}

}  // namespace vantel::cord::wiring
