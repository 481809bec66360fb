#pragma once
// Drives a real module of a mixing kind through its adaptor, the block loops and a real buffer
// pool: sockets of given shapes, sources written and published by the test, the module's cords
// wired as a worker wires them.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "vantel_dsp/buffer.hpp"
#include "vantel_dsp/modules/module.hpp"

namespace vantel_dsp::test_support {

class MixingRig {
public:
    using Shape = stream::StreamShape;
    using Socket = rail::RailSocket;

    explicit MixingRig(const std::vector<Shape>& shapes,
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

    // Writes f(row, lane) into every lane of a source socket and publishes `live` lanes.
    void feed(Socket s, const std::function<float(std::size_t, std::size_t)>& f, std::uint16_t live) {
        auto block = pool.write(s);
        const std::size_t w = width(s);
        for (std::size_t r = 0; r < frames(); ++r)
            for (std::size_t l = 0; l < w; ++l) block[r * w + l] = f(r, l);
        pool.publish_socket(s, live, w);
    }
    void feed_all(Socket s, const std::function<float(std::size_t, std::size_t)>& f) {
        feed(s, f, static_cast<std::uint16_t>(width(s)));
    }
    void silence(Socket s) { pool.publish_socket(s, 0, width(s)); }
    // Leaves a mark in every sample of a socket, to see what a module does not write.
    void stain(Socket s, float v) {
        auto block = pool.write(s);
        std::fill(block.begin(), block.end(), v);
    }

    void plug(modules::Module& m, std::uint64_t input, Socket s, float coef = 1.0f) {
        using namespace vantel_core::ids;
        const CordId c{OutputAddr{ModuleId{1000 + s.index}, {0}}, InputAddr{m.id(), {input}}};
        m.push_input_cord(module::cordman::InputCord{DrawnCord{c}, c.src, s, coef}, pool);
    }
    void wire_out(modules::Module& m, Socket s, std::uint64_t output = 0) {
        m.add_output_cord(output, vantel_core::ids::ModuleId{2000 + output}, 0, s);
    }

    void run(modules::Module& m, float dt = 1.0f / 44100.0f, std::size_t rows = 0) {
        m.pack_process_block(pool, rows == 0 ? frames() : rows, dt, {});
    }

    float at(Socket s, std::size_t row, std::size_t lane) const { return pool.read(s)[row * width(s) + lane]; }
    std::uint32_t live(Socket s) const { return pool.read_socket_live(s); }

    buffer::BufferPool pool;
};

using Row = std::vector<std::optional<float>>;

// Every output of one lane for one per-sample tick.
inline std::vector<float> tick_row(modules::Module& m, const Row& row, std::uint64_t lane = 0) {
    std::vector<float> out(48, 123.0f);
    m.tick_sample_lane(lane, row, 1.0f / 44100.0f, out);
    return out;
}

}  // namespace vantel_dsp::test_support
