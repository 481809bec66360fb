#pragma once
// Drives a real module through the buffer pool and the block loops: sockets laid out back to
// back, sources written and published by hand, cords pushed into the module's cord manager.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <vector>

#include "vantel_dsp/buffer.hpp"
#include "vantel_dsp/module/cordman.hpp"
#include "vantel_dsp/rail.hpp"
#include "vantel_dsp/stream.hpp"

namespace vantel_dsp::test_support {

inline buffer::BufferPool pool_of(const std::vector<stream::StreamShape>& shapes,
                                  buffer::SubBlockPreset preset = buffer::SubBlockPreset::Samples64) {
    std::vector<buffer::SocketStorage> sockets;
    std::uint64_t at = 0;
    for (const auto& s : shapes) {
        sockets.push_back(buffer::SocketStorage::at(s, at));
        at += s.lanes() * buffer::samples(preset);
    }
    auto storage = buffer::BufferStorage::for_preset(preset, at, std::move(sockets));
    auto pool = buffer::BufferPool::for_preset(preset);
    pool.exchange(storage);
    return pool;
}

// Writes value(row, lane) into every lane of a socket and publishes `live` lanes.
inline void put(buffer::BufferPool& pool, std::uint64_t socket, std::uint16_t live,
                const std::function<float(std::size_t, std::size_t)>& value) {
    auto block = pool.write({socket});
    const std::size_t w = pool.read_shape({socket}).lanes();
    for (std::size_t r = 0; r < pool.frames(); ++r)
        for (std::size_t l = 0; l < w; ++l) block[r * w + l] = value(r, l);
    pool.publish_socket({socket}, live, w);
}

inline float at(const buffer::BufferPool& pool, std::uint64_t socket, std::size_t row, std::size_t lane) {
    const std::size_t w = pool.read_shape({socket}).lanes();
    return pool.read({socket})[row * w + lane];
}

template <class Pack>
void plug(Pack& m, std::uint64_t input, std::uint64_t socket, const buffer::BufferPool& pool, float coef = 1.0f) {
    using namespace vantel_core::ids;
    const OutputAddr src{ModuleId{1000 + socket}, {0}};
    const InputAddr dst{m.id(), {input}};
    m.push_input_cord(module::cordman::InputCord{DrawnCord{CordId{src, dst}}, src, rail::RailSocket{socket}, coef},
                      pool);
}

template <class Pack>
void feed_out(Pack& m, std::uint64_t output, std::uint64_t socket) {
    m.add_output_cord(output, vantel_core::ids::ModuleId{9000 + socket}, 0, rail::RailSocket{socket});
}

// Distance in units in the last place between two finite floats of the same sign.
inline std::int64_t ulps(float a, float b) {
    std::int32_t ia, ib;
    std::memcpy(&ia, &a, 4);
    std::memcpy(&ib, &b, 4);
    return std::llabs(std::int64_t{ia} - std::int64_t{ib});
}

}  // namespace vantel_dsp::test_support
