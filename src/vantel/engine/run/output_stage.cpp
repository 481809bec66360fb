#include "vantel/engine/run/output_stage.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace vantel::engine::output {

namespace {

using D2 = double __attribute__((vector_size(16)));
using F2 = float __attribute__((vector_size(8)));
using F4 = float __attribute__((vector_size(16)));
using U4 = std::uint32_t __attribute__((vector_size(16)));

#if !defined(__SSE2__)
struct Widened {
    D2 low, high;
};

// Two frames' floats as doubles, exactly; the compiler takes the lanes one at a time otherwise.
Widened widen(F4 f) noexcept {
    return {__builtin_convertvector(F2{f[0], f[1]}, D2), __builtin_convertvector(F2{f[2], f[3]}, D2)};
}
#endif

double bessel_i0(double x) {
    double sum = 1.0, term = 1.0;
    const double q = x * x / 4.0;
    for (int k = 1; k < 200; ++k) {
        term *= q / (double(k) * double(k));
        sum += term;
        if (term < sum * 1e-17) break;
    }
    return sum;
}

std::array<float, kTaps> design() {
    constexpr double beta = 7.857;
    constexpr double fc = 0.22;
    const double pi = std::acos(-1.0);
    std::array<double, kTaps> h{};
    double total = 0.0;
    for (std::size_t m = 0; m < kTaps; ++m) {
        const double k = double(m) - 42.0;
        const double sinc = m == 42 ? 2.0 * fc : std::sin(2.0 * pi * fc * k) / (pi * k);
        const double r = 2.0 * double(m) / 84.0 - 1.0;
        const double w = bessel_i0(beta * std::sqrt(std::max(0.0, 1.0 - r * r))) / bessel_i0(beta);
        h[m] = w * sinc;
        total += h[m];
    }
    std::array<float, kTaps> out{};
    for (std::size_t m = 0; m < kTaps; ++m) out[m] = static_cast<float>(h[m] / total);
    return out;
}

}  // namespace

const std::array<float, kTaps>& decimator_taps() {
    static const std::array<float, kTaps> taps = design();
    return taps;
}

OutputStage::OutputStage(bool oversampling, bool callback) {
    // The table is built here, never on the callback; it took 0.07 ms of every render's start.
    if (callback || oversampling) (void)decimator_taps();
    if (oversampling) history_.emplace().fill(0.0f);
}

void OutputStage::reset_history() noexcept {
    if (history_) history_->fill(0.0f);
}

void OutputStage::switch_mode() noexcept {
    if (fade_ == Fade::OutThenOn) {
        if (!history_) history_.emplace();
        history_->fill(0.0f);
    } else {
        history_.reset();
    }
}

bool OutputStage::fill(std::span<float> device, std::size_t r, bool has_output_socket) noexcept {
    float* out = device.data();
    if (!has_output_socket) {
        std::fill(out, out + 2 * r, 0.0f);
        if (fade_ == Fade::OutThenOff || fade_ == Fade::OutThenOn) {
            switch_mode();
            fade_ = Fade::In;
            return true;
        }
        fade_ = Fade::Steady;
        return false;
    }

    if (!history_) {
        std::copy(mix_.begin(), mix_.begin() + 2 * r, out);
    } else {
        // One continuous input stream across sub-blocks: the 84 frames kept from before, then
        // the 2r frames of this sub-block.
        const std::array<float, kTaps>& h = decimator_taps();
        float* x = work_.data();
        std::copy(history_->begin(), history_->end(), x);
        std::copy(mix_.begin(), mix_.begin() + 4 * r, x + 2 * kHistory);
        for (std::size_t k = 0; k < r; ++k) {
            // x[2k + 1 - m] of the stream is work frame kHistory + 2k + 1 - m.
            const std::size_t top = kHistory + 2 * k + 1;
            float l = 0.0f, rr = 0.0f;
            for (std::size_t m = 0; m < kTaps; ++m) {
                l = l + h[m] * x[2 * (top - m)];
                rr = rr + h[m] * x[2 * (top - m) + 1];
            }
            out[2 * k] = l;
            out[2 * k + 1] = rr;
        }
        std::copy(x + 2 * (2 * r), x + 2 * (2 * r + kHistory), history_->begin());
        std::copy(out, out + 2 * r, mix_.begin());
    }

    if (mute_) std::fill(out, out + 2 * r, 0.0f);

    const float rf = static_cast<float>(r);
    switch (fade_) {
        case Fade::Steady: return false;
        case Fade::OutThenOff:
        case Fade::OutThenOn:
            for (std::size_t i = 0; i < r; ++i) {
                const float g = 1.0f - static_cast<float>(i + 1) / rf;
                out[2 * i] *= g;
                out[2 * i + 1] *= g;
            }
            switch_mode();
            fade_ = Fade::In;
            return true;
        case Fade::In:
            for (std::size_t i = 0; i < r; ++i) {
                const float g = static_cast<float>(i + 1) / rf;
                out[2 * i] *= g;
                out[2 * i + 1] *= g;
            }
            fade_ = Fade::Steady;
            return false;
    }
    return false;
}

void OutputStage::account(std::size_t start, std::size_t end, bool has_output_socket) noexcept {
    if (has_output_socket && end > start) {
        const float* frames = mix_.data() + 2 * start;
        const std::size_t n = end - start;
        // Left and right side by side: each channel's squares are still added frame after frame,
        // in the order the meter always took them. Two frames a step share one load for the
        // squares and the peaks; the peak is a maximum, whatever the order, and a NaN fails the
        // comparison and leaves it.
        D2 squares = {sum_sq_[0], sum_sq_[1]};
        F4 peak = {peak_[0], peak_[1], peak_[0], peak_[1]};
        std::size_t i = 0;
#if defined(__SSE2__)
        // Four frames a step: each frame widened as it is loaded, and the peaks of two frames
        // at a time as MAXPS takes them, the first operand where it is greater and otherwise the
        // second, which is the comparison below.
        __m128d sq = reinterpret_cast<__m128d>(squares);
        __m128 pk = reinterpret_cast<__m128>(peak);
        const __m128 magnitude = _mm_castsi128_ps(_mm_set1_epi32(0x7fffffff));
        const auto frame = [&](const float* at) {
            const __m128d d = _mm_cvtps_pd(_mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(at))));
            sq = _mm_add_pd(_mm_mul_pd(d, d), sq);
        };
        for (; i + 4 <= n; i += 4) {
            const float* at = frames + 2 * i;
            frame(at);
            frame(at + 2);
            frame(at + 4);
            frame(at + 6);
            pk = _mm_max_ps(_mm_and_ps(_mm_loadu_ps(at), magnitude), pk);
            pk = _mm_max_ps(_mm_and_ps(_mm_loadu_ps(at + 4), magnitude), pk);
        }
        if (i + 2 <= n) {
            const float* at = frames + 2 * i;
            frame(at);
            frame(at + 2);
            pk = _mm_max_ps(_mm_and_ps(_mm_loadu_ps(at), magnitude), pk);
            i += 2;
        }
        squares = reinterpret_cast<D2>(sq);
        peak = reinterpret_cast<F4>(pk);
#else
        for (; i + 2 <= n; i += 2) {
            U4 bits;
            std::memcpy(&bits, frames + 2 * i, sizeof bits);
            const F4 f = reinterpret_cast<F4>(bits);
            const auto [first, second] = widen(f);
            squares += first * first;
            squares += second * second;
            const F4 a = reinterpret_cast<F4>(bits & 0x7fffffffu);
            peak = a > peak ? a : peak;
        }
#endif
        float left = peak[2] > peak[0] ? peak[2] : peak[0];
        float right = peak[3] > peak[1] ? peak[3] : peak[1];
        if (i < n) {
            F2 f;
            std::memcpy(&f, frames + 2 * i, sizeof f);
            const D2 d = __builtin_convertvector(f, D2);
            squares += d * d;
            const float al = std::fabs(f[0]), ar = std::fabs(f[1]);
            left = al > left ? al : left;
            right = ar > right ? ar : right;
        }
        sum_sq_[0] = squares[0];
        sum_sq_[1] = squares[1];
        peak_[0] = left;
        peak_[1] = right;
    }
    frames_ += end - start;
}

Level OutputStage::take_level() noexcept {
    const double n = double(std::max<std::uint64_t>(frames_, 1));
    Level l{peak_[0], peak_[1], static_cast<float>(std::sqrt(sum_sq_[0] / n)),
            static_cast<float>(std::sqrt(sum_sq_[1] / n))};
    sum_sq_[0] = sum_sq_[1] = 0.0;
    peak_[0] = peak_[1] = 0.0f;
    frames_ = 0;
    return l;
}

}  // namespace vantel::engine::output
