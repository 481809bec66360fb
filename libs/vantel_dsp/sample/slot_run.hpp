#pragma once
// A slot voice's run at one rate throughout, apart from the voice so that the many users of the
// slot table do not rebuild with it.
#include <algorithm>
#include <atomic>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <limits>

#include "vantel_dsp/sample/slot_table.hpp"

#if defined(__SSE2__)
#include <xmmintrin.h>
#endif

namespace vantel_dsp::sample::slot_table {

namespace run_detail {

// What a voice's frames read of its sample while its gate holds: the loop in force and the
// frames the values hold.
struct Reading {
    const data::SampleLoop* loop;
    std::uint64_t held;
};

inline Reading reading_of(const data::SampleData& s, float gate) noexcept {
    const data::SampleLoop* loop = nullptr;
    if (s.sustain_loop && gate > 0.5f)
        loop = &*s.sustain_loop;
    else if (s.loop)
        loop = &*s.loop;
    // Most samples are mono: their frames need no division, which every run of a voice paid.
    const std::size_t values = s.samples.size();
    return Reading{loop, s.channels == 1 ? values : s.channels == 0 ? 0 : values / s.channels};
}

// The position below which a frame of a kernel reading `ahead` frames past its own reads only
// frames the values hold and no loop window (the window check reads from a loop's end less 8).
inline double plain_high(const data::SampleData& s, const Reading& r, std::uint64_t ahead) noexcept {
    const std::uint64_t n = std::min<std::uint64_t>(s.frames, r.held);
    const double high = n > ahead ? static_cast<double>(n - ahead) : 0.0;
    if (r.loop == nullptr) return high;
    return std::min(high, r.loop->end < 8 ? 0.0 : static_cast<double>(r.loop->end) - 8.0);
}

// Where a run of plain frames stopped: the next frame and its position.
struct LinearMonoRun {
    std::size_t frame;
    double position;
};

#if defined(__SSE2__)
// The Linear plain frames of a mono sample from `position`, forwards at `rate`, times the gains
// (left, right, left, right), for as long as each step lands below `high` (a whole group at a
// time).
using LinearMonoForward = LinearMonoRun (*)(const float* values, __m128 gains, double rate, std::size_t frames,
                                            float* out, std::size_t stride, double position, double high) noexcept;
// That run in the encodings the processor takes (and a test chooses, `take_avx_kernels` and
// `take_avx2_frames`), chosen as they are taken: called through it, a run pays no test of them,
// nor an entry that made the gains' pair and tested them (some 13 instructions a run).
// Held in a struct: the gains' vector type is not a template's argument of its own.
struct LinearMonoKernel {
    LinearMonoForward run;
};
extern std::atomic<LinearMonoKernel> g_linear_mono_forward;
#endif

// `render_run_at`'s general run, told whether the rate's sign bit is clear.
std::size_t run_at(SlotVoice& v, const data::SampleData& s, double rate, std::size_t frames, InterpMode mode,
                   float* out, std::size_t stride, bool write, bool unsigned_rate) noexcept;

}  // namespace run_detail

// The Linear plain bounds of a mono sample (`plain_high` of a kernel reading one frame ahead), under a
// gate that holds its sustain loop and under one that does not; 0 for a sample of other channels,
// whose runs the Linear kernel does not take (no position of such a run lies below 0). They follow
// from the sample alone: a caller that keeps its samples standing works them out once, where each
// run had worked one out from the sample's loops (some 20 instructions a run).
struct LinearBounds {
    double held;
    double free;

    // The bound under a voice's gate, as `reading_of` tells the loop in force.
    double under(float gate) const noexcept { return gate > 0.5f ? held : free; }
};

inline LinearBounds linear_bounds(const data::SampleData& s) noexcept {
    if (s.channels != 1) return LinearBounds{0.0, 0.0};
    return LinearBounds{run_detail::plain_high(s, run_detail::reading_of(s, 1.0f), 1),
                        run_detail::plain_high(s, run_detail::reading_of(s, 0.0f), 1)};
}

namespace run_detail {

// `render_run_at`, its Linear plain bound for the voice's gate given by `high_of(v)` (the bound a
// mono sample's frames allow, 0 for any other sample).
template <class HighOf>
[[gnu::always_inline]] inline std::size_t render_run_bounded(SlotVoice& v, const data::SampleData& s, double rate,
                                                             std::size_t frames, InterpMode mode, float* out,
                                                             std::size_t stride, bool write,
                                                             HighOf&& high_of) noexcept {
    const bool unsigned_rate = (std::bit_cast<std::uint64_t>(rate) >> 63) == 0;
#if defined(__SSE2__)
    if (mode == InterpMode::Linear && write && unsigned_rate && v.active && v.fade_left == 0 && v.direction > 0) {
        // The Linear kernel reads one frame ahead; its plain frames lie above 0, and a step below
        // `high` lies below the end too (the sample's frames, or its loop's end).
        const double high = high_of(v);
        const double p = v.position;
        if (p >= std::numeric_limits<double>::denorm_min() && p < high && high <= 2147483648.0) {
            const __m128 gains = _mm_setr_ps(v.gains.first, v.gains.second, v.gains.first, v.gains.second);
            const LinearMonoRun run = g_linear_mono_forward.load(std::memory_order_relaxed)
                                          .run(s.samples.data(), gains, rate, frames, out, stride, p, high);
            v.position = run.position;
            if (run.frame == frames) return frames;
            return run.frame +
                   run_at(v, s, rate, frames - run.frame, mode, out + run.frame * stride, stride, write, true);
        }
    }
#else
    (void)high_of;
#endif
    return run_at(v, s, rate, frames, mode, out, stride, write, unsigned_rate);
}

}  // namespace run_detail

// `v.render_run` with `rate` for every frame: the same frames and playhead, bit for bit, without
// an array of one repeated rate to fill and read.
// Inline at its callers: most runs of an imported song are a sounding Linear voice of a mono sample
// going forwards, no fade, its frames plain to the run's end, whose groups are taken here without
// the frame logic's set-up around them, nor a call with its saved registers around the groups' own.
// Where they stop short, the general run goes on from there: it finds that position plain and its
// groups stopping there too (the positions only rise, so a step the groups' bound refused is
// refused again), and takes the frames from there as it would have.
[[gnu::always_inline]] inline std::size_t render_run_at(SlotVoice& v, const data::SampleData& s, double rate,
                                                        std::size_t frames, InterpMode mode, float* out,
                                                        std::size_t stride, bool write) noexcept {
    return run_detail::render_run_bounded(v, s, rate, frames, mode, out, stride, write, [&](const SlotVoice& voice) {
        if (s.channels != 1) return 0.0;
        return run_detail::plain_high(s, run_detail::reading_of(s, voice.gate), 1);
    });
}

// The same with the sample's bounds worked out before (`linear_bounds(s)`).
[[gnu::always_inline]] inline std::size_t render_run_at(SlotVoice& v, const data::SampleData& s, double rate,
                                                        std::size_t frames, InterpMode mode, float* out,
                                                        std::size_t stride, bool write,
                                                        const LinearBounds& bounds) noexcept {
    return run_detail::render_run_bounded(v, s, rate, frames, mode, out, stride, write,
                                          [&](const SlotVoice& voice) { return bounds.under(voice.gate); });
}

// Where the processor has AVX the Linear mono kernel takes its AVX encoding, else the SSE2 one;
// both give the same bits. The tests check each against the frame-by-frame render, so they choose
// here: answers whether the AVX encoding is taken from now on (never where the processor lacks it).
bool take_avx_kernels(bool wanted) noexcept;

// Where the AVX encoding is taken and the processor has AVX2, the common run's groups read their
// frames by permutes, the same bits again; the tests choose here too: answers whether they do from
// now on (never where the processor lacks AVX2).
bool take_avx2_frames(bool wanted) noexcept;

}  // namespace vantel_dsp::sample::slot_table
