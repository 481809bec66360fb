#pragma once
// What the signal cords of the canvas need in the engine: the buffer socket each connected
// output writes, and the gain of each cord. Kept beside the cord store, which changes both in
// one step (CordsManipulator).
#include <optional>
#include <utility>
#include <vector>

#include "vantel/utils/flat_map.hpp"
#include "vantel_core/ids.hpp"
#include "vantel_dsp/rail.hpp"

namespace vantel::cord::wiring {

using vantel_core::ids::CordId;
using vantel_core::ids::OutputAddr;
using vantel_dsp::rail::RailSocket;

class Wiring {
public:
    // The output's socket, claiming one when it has none. Released numbers are reused last in,
    // first out, before any fresh one, so the engine's pool stays as small as the number of
    // connected outputs without renumbering the sockets still in use.
    RailSocket claim_port(const OutputAddr& port);
    std::optional<RailSocket> release_port(const OutputAddr& port);

    // Gives the coefficient stored before, if any.
    std::optional<float> set_new_coef(const CordId& cord, float coef);
    void forget_cord(const CordId& cord);
    // A cord without a stored coefficient counts as 1.0.
    float coef_of(const CordId& cord) const;

    std::optional<RailSocket> socket_of(const OutputAddr& port) const;
    // Every claim, ascending by socket.
    std::vector<std::pair<OutputAddr, RailSocket>> sockets() const;
    // `f(port, socket)` for every claim, ascending by socket, without a list made of them.
    template <class F>
    void for_each_claim(F&& f) const {
        for (std::size_t i = 0; i < socket_ports_.size(); ++i)
            if (socket_ports_[i]) f(*socket_ports_[i], RailSocket{i});
    }
    // One more than the highest socket ever handed out: every socket in use is below it.
    std::uint64_t socket_count() const noexcept { return next_socket_; }

    // Numbering starts again from 0.
    void clear();

    // The sockets and gains of a walk that asks for its keys mostly in ascending order, as a walk
    // of the cords in id order does: each search goes on from where the one before stopped, so
    // such a walk reads each table once from front to back instead of bisecting it per cord. The
    // answers are those of `socket_of` and `coef_of` for keys in any order. Valid while the wiring
    // is not changed.
    class Reader {
    public:
        explicit Reader(const Wiring& wiring);
        std::optional<RailSocket> socket_of(const OutputAddr& port);
        float coef_of(const CordId& cord);

    private:
        const Wiring& wiring_;
        utils::FlatMap<OutputAddr, RailSocket>::const_iterator socket_at_;
        utils::FlatMap<CordId, float>::const_iterator coef_at_;
    };

private:
    // Both tables ascending by key, found by binary search: the schedule rebuild looks up every
    // cord's socket and gain, and contiguous tables keep that to a few cache lines per cord.
    utils::FlatMap<OutputAddr, RailSocket> port_sockets_;
    // The output holding each socket below `next_socket_`, none for a released one.
    std::vector<std::optional<OutputAddr>> socket_ports_;
    std::vector<RailSocket> free_sockets_;
    utils::FlatMap<CordId, float> coefs_;
    std::uint64_t next_socket_ = 0;
};

}  // namespace vantel::cord::wiring
