#include "vantel/cord/wiring.hpp"

namespace vantel::cord::wiring {

RailSocket Wiring::claim_port(const OutputAddr& port) {
    if (auto it = port_sockets_.find(port); it != port_sockets_.end()) return it->second;
    RailSocket socket;
    if (!free_sockets_.empty()) {
        socket = free_sockets_.back();
        free_sockets_.pop_back();
    } else {
        socket = RailSocket{next_socket_++};
        socket_ports_.resize(next_socket_);
    }
    port_sockets_.emplace(port, socket);
    socket_ports_[socket.index] = port;
    return socket;
}

std::optional<RailSocket> Wiring::release_port(const OutputAddr& port) {
    auto it = port_sockets_.find(port);
    if (it == port_sockets_.end()) return std::nullopt;
    const RailSocket socket = it->second;
    port_sockets_.erase(it);
    socket_ports_[socket.index].reset();
    free_sockets_.push_back(socket);
    return socket;
}

std::optional<float> Wiring::set_new_coef(const CordId& cord, float coef) {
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

void Wiring::clear() {
    port_sockets_.clear();
    socket_ports_.clear();
    free_sockets_.clear();
    coefs_.clear();
    next_socket_ = 0;
}

}  // namespace vantel::cord::wiring
