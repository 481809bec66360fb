#include "reference.hpp"

#include <chrono>
#include <cmath>
#include <vector>

#include "patches.hpp"
#include "render.hpp"

namespace vantel_bench {
namespace {

constexpr std::size_t kBlock = 64;
constexpr std::size_t kFanIn = 32;
constexpr float kTwoPi = 6.2831855f;

struct Sines {
    std::vector<float> phase, step;
    std::size_t mixers = 0;

    // Adds sources [from, from + count) of tree level `level` into `out` (already zeroed), where
    // a level-0 source is one sine and a level-k source a mixer over 32 of level k - 1.
    void sum(std::size_t level, std::size_t from, std::size_t count, float* out) {
        float part[kBlock];
        for (std::size_t k = 0; k < count; ++k) {
            const std::size_t src = from + k;
            if (level == 0) {
                float& p = phase[src];
                for (std::size_t s = 0; s < kBlock; ++s) {
                    const float x = std::sin(p * kTwoPi);
                    p = std::fmod(p + step[src], 1.0f);
                    out[s] += x * kSineMixGain;
                }
                continue;
            }
            const std::size_t width = span(level - 1);
            const std::size_t lo = src * kFanIn * width;
            const std::size_t hi = std::min(lo + kFanIn * width, phase.size());
            for (float& v : part) v = 0.0f;
            sum(level - 1, src * kFanIn, (hi - lo + width - 1) / width, part);
            for (std::size_t s = 0; s < kBlock; ++s) out[s] += part[s] * kSineMixGain;
        }
    }
    // How many sines one source of `level` covers.
    static std::size_t span(std::size_t level) {
        std::size_t w = 1;
        for (std::size_t i = 0; i < level; ++i) w *= kFanIn;
        return w;
    }
};

}  // namespace

ReferenceFigures reference_sines(std::size_t n, double seconds, double warmup) {
    const float dt = 1.0f / 44100.0f;
    Sines sines;
    for (std::size_t i = 0; i < n; ++i) {
        sines.phase.push_back(0.0f);
        sines.step.push_back(dt * sine_pitch(i));
    }
    // The top mixer's level: the tree has as many levels as it takes to fold n into one.
    std::size_t top = 0;
    for (std::size_t left = n; left > 1 || top == 0; left = (left + kFanIn - 1) / kFanIn) {
        sines.mixers += (left + kFanIn - 1) / kFanIn;
        ++top;
    }
    const std::size_t warm_blocks = render_frames(warmup) / kBlock;
    const std::size_t blocks = render_frames(seconds) / kBlock;
    std::vector<float> frames(2 * kBlock);
    Fnv1a hash;
    const auto play = [&] {
        float mix[kBlock] = {};
        // Every mixer of the tree, the top one too, scales each of its inputs by the level.
        sines.sum(top - 1, 0, (n + Sines::span(top - 1) - 1) / Sines::span(top - 1), mix);
        // The output sends the mono signal to both channels.
        for (std::size_t s = 0; s < kBlock; ++s) frames[2 * s] = frames[2 * s + 1] = mix[s] * 0.5f;
        hash.add(frames.data(), frames.size() * sizeof(float));
    };
    for (std::size_t b = 0; b < warm_blocks; ++b) play();
    const auto t0 = std::chrono::steady_clock::now();
    for (std::size_t b = 0; b < blocks; ++b) play();
    const auto t1 = std::chrono::steady_clock::now();
    ReferenceFigures r;
    r.seconds = static_cast<double>(blocks * kBlock) / 44100.0;
    r.wall = std::chrono::duration<double>(t1 - t0).count();
    r.modules = 2 * n + sines.mixers + 2;
    r.hash = hash.value();
    return r;
}

}  // namespace vantel_bench
