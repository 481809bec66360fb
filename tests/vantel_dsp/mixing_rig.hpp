#pragma once
// The kinds' rig with what the mixing kinds' tests add: whole-width feeds, silent and stained
// sockets, and one destination module per output.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "kind_rig.hpp"
#include "support/rate.hpp"

namespace vantel_dsp::test_support {

class MixingRig : public KindRig {
public:
    using KindRig::KindRig;

    void feed_all(Socket s, const std::function<float(std::size_t, std::size_t)>& f) {
        feed(s, f, static_cast<std::uint16_t>(width(s)));
    }
    void silence(Socket s) { pool.publish_socket(s, 0, width(s)); }
    // Leaves a mark in every sample of a socket, to see what a module does not write.
    void stain(Socket s, float v) {
        auto block = pool.write(s);
        std::fill(block.begin(), block.end(), v);
    }

    void wire_out(modules::Module& m, Socket s, std::uint64_t output = 0) {
        m.add_output_cord(output, vantel_core::ids::ModuleId{2000 + output}, 0, s);
    }
    void run(modules::Module& m, float dt = vantel_test_support::kDt, std::size_t rows = 0) {
        KindRig::run(m, dt, rows);
    }
};

// Every output of one lane for one per-sample tick.
inline std::vector<float> tick_row(modules::Module& m, const Row& row, std::uint64_t lane = 0) {
    std::vector<float> out(48, 123.0f);
    m.tick_sample_lane(lane, row, vantel_test_support::kDt, out);
    return out;
}

}  // namespace vantel_dsp::test_support
