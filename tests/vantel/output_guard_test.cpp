// The guard before sound leaves the program: samples that are no numbers become silence, the
// device never gets more than full scale, and each is told once per run.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

#include "support/child_process.hpp"
#include "vantel/audio/guard.hpp"

namespace {

using vantel::audio::guard_notices;
using vantel::audio::guard_output;

constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

TEST(OutputGuard, MendsWhatNoEarOrFileShouldGet) {
    struct Case {
        float in;
        float device;  // limited
        float file;    // not limited
    };
    const Case cases[] = {
        {0.5f, 0.5f, 0.5f}, {-1.0f, -1.0f, -1.0f}, {1.5f, 1.0f, 1.5f}, {-13878.0f, -1.0f, -13878.0f},
        {kInf, 0.0f, 0.0f}, {-kInf, 0.0f, 0.0f},   {kNaN, 0.0f, 0.0f}, {1e-30f, 1e-30f, 1e-30f},
    };
    // In a process of its own: what the guard saw is the run's, and the next test counts on
    // a run that has seen nothing.
    auto run = vantel_test::run_in_child([&] {
        for (const Case& c : cases) {
            float device[2] = {c.in, c.in}, file[2] = {c.in, c.in};
            guard_output(device, true);
            guard_output(file, false);
            if (device[0] != c.device || device[1] != c.device || file[0] != c.file) {
                std::printf("%g gave %g and %g\n", c.in, device[0], file[0]);
                std::_Exit(3);
            }
        }
    });
    EXPECT_TRUE(run.exited(0)) << run.out;
}

TEST(OutputGuard, FindsOneBadSampleAnywhereInABlock) {
    auto run = vantel_test::run_in_child([] {
        // A whole block, and blocks whose last values fall outside any run of eight.
        for (const std::size_t n : {std::size_t{128}, std::size_t{26}, std::size_t{6}})
            for (const float bad : {kNaN, -kInf, 1.0000001f, -1e30f})
                for (const std::size_t at : {std::size_t{0}, n * 61 / 128, n - 1}) {
                    std::vector<float> block(n, -1.0f);
                    for (std::size_t i = 0; i < block.size(); i += 3) block[i] = 0.99f;
                    const std::vector<float> fine = block;
                    block[at] = bad;
                    guard_output(block, true);
                    const float mended = std::isfinite(bad) ? (bad > 0.0f ? 1.0f : -1.0f) : 0.0f;
                    for (std::size_t i = 0; i < block.size(); ++i)
                        if (block[i] != (i == at ? mended : fine[i])) {
                            std::printf("%g at %zu of %zu: sample %zu is %g\n", bad, at, n, i, block[i]);
                            std::_Exit(3);
                        }
                }
    });
    EXPECT_TRUE(run.exited(0)) << run.out;
}

TEST(OutputGuard, EachMendingIsToldOnceInARun) {
    auto run = vantel_test::run_in_child([] {
        // What earlier tests of this process made the guard see is not this run's.
        vantel::audio::forget_guard_notices();
        std::vector<std::string> told;
        auto take = [&] {
            for (auto& n : guard_notices()) told.push_back(n);
        };
        float quiet[4] = {0.1f, -0.2f, 0.3f, 1.0f};
        guard_output(quiet, true);
        take();
        if (!told.empty()) std::_Exit(3);
        for (int i = 0; i < 3; ++i) {
            float loud[4] = {kNaN, 2.0f, kInf, 0.0f};
            guard_output(loud, true);
            take();
        }
        const std::vector<std::string> once{vantel::audio::kNotANumberNotice, vantel::audio::kLimitedNotice};
        if (told != once) std::_Exit(4);
    });
    EXPECT_TRUE(run.exited(0)) << run.status;
}

}  // namespace
