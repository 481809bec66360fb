#pragma once
// Runs a real module through the block loops over a real buffer pool: sockets of given shapes,
// sources written and published by the test, the module's input cords and output socket wired
// as a worker wires them.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "vantel_dsp/buffer.hpp"
#include "vantel_dsp/modules/module.hpp"

namespace vantel_dsp::test_support {

class KindRig {
public:
    using Shape = stream::StreamShape;
    using Socket = rail::RailSocket;

    // Socket i has shapes[i].
    explicit KindRig(const std::vector<Shape>& shapes,
                     buffer::SubBlockPreset preset = buffer::SubBlockPreset::Samples64) {
        std::vector<buffer::SocketStorage> sockets;
        std::uint64_t at = 0;
        for (const Shape& s : shapes) {
            sockets.push_back(buffer::SocketStorage::at(s, at));
            at += s.lanes() * buffer::samples(preset);
        }
        auto storage = buffer::BufferStorage::for_preset(preset, at, std::move(sockets));
        pool = buffer::BufferPool::for_preset(preset);
        pool.exchange(storage);
    }

    std::size_t frames() const { return pool.frames(); }
    std::size_t width(Socket s) const { return pool.read_shape(s).lanes(); }

    // Writes f(row, lane) into every row and lane of a source socket and publishes `live` lanes.
    void feed(Socket s, const std::function<float(std::size_t, std::size_t)>& f, std::uint16_t live) {
        auto block = pool.write(s);
        const std::size_t w = width(s);
        for (std::size_t r = 0; r < frames(); ++r)
            for (std::size_t l = 0; l < w; ++l) block[r * w + l] = f(r, l);
        pool.publish_socket(s, live, w);
    }
    // One lane, the rows given and the last one repeated.
    void feed_rows(Socket s, const std::vector<float>& rows) {
        feed(
            s, [&](std::size_t r, std::size_t) { return rows[std::min(r, rows.size() - 1)]; }, 1);
    }
    void feed_const(Socket s, float v, std::uint16_t live = 1) {
        feed(
            s, [v](std::size_t, std::size_t) { return v; }, live);
    }

    // Cords as a worker installs them: the source at its socket, the module's output to a socket.
    void plug(modules::Module& m, std::uint64_t input, Socket s, float coef = 1.0f) {
        using namespace vantel_core::ids;
        const CordId c{OutputAddr{ModuleId{1000 + s.index}, {0}}, InputAddr{m.id(), {input}}};
        m.push_input_cord(module::cordman::InputCord{DrawnCord{c}, c.src, s, coef}, pool);
    }
    void wire_out(modules::Module& m, Socket s, std::uint64_t output = 0) {
        m.add_output_cord(output, vantel_core::ids::ModuleId{2000}, 0, s);
    }

    // One block of `rows` samples (the whole sub-block by default).
    void run(modules::Module& m, float dt, std::size_t rows = 0) {
        m.pack_process_block(pool, rows == 0 ? frames() : rows, dt, {});
    }

    float at(Socket s, std::size_t row, std::size_t lane) const { return pool.read(s)[row * width(s) + lane]; }
    std::vector<float> lane(Socket s, std::size_t l, std::size_t rows = 0) const {
        std::vector<float> out;
        for (std::size_t r = 0; r < (rows == 0 ? frames() : rows); ++r) out.push_back(at(s, r, l));
        return out;
    }
    std::uint32_t live(Socket s) const { return pool.read_socket_live(s); }

    buffer::BufferPool pool;
};

using Row = std::vector<std::optional<float>>;

// The first output of one lane over successive per-sample ticks, one input row each.
inline std::vector<float> tick_rows(modules::Module& m, const std::vector<Row>& rows, float dt,
                                    std::uint64_t lane = 0) {
    std::vector<float> outs;
    std::vector<float> out(48);
    for (const Row& r : rows) {
        m.tick_sample_lane(lane, r, dt, out);
        outs.push_back(out[0]);
    }
    return outs;
}

}  // namespace vantel_dsp::test_support
