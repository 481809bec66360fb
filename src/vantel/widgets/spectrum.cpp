/*
 * Turns released samples into a smoothed spectrum trace. The view queues pushed samples in a timed
 * series, and its service call moves those that are due into a ring holding the latest analysis
 * window. Drawing then runs a windowed real FFT if samples have arrived since the last analysis
 * and the ring is full, folds the bins into per-column dB levels and draws grid and trace. View
 * and display stay in step through two counters: released samples trigger an analysis, and a new
 * generation discards the smoothed levels.
 */
#include "vantel/widgets/spectrum.hpp"

#include <kiss_fftr.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <memory>
#include <numbers>

#include "vantel/engine/params/ui_param_store.hpp"
#include "vantel/surface/scaled.hpp"
#include "vantel/theme/theme.hpp"
#include "vantel/widgets/display.hpp"
#include "vantel/widgets/display_view.hpp"
#include "vantel/widgets/scope.hpp"
#include "vantel_core/fatal.hpp"

namespace vantel::widgets::spectrum {

namespace {

// Both the bottom of the plot in dB and the mark of a column that no bin reached; drawing skips
// columns at this value.
constexpr float kFloor = -96.0f;
constexpr float kLowest = 20.0f;       // Hz, the log axis's left edge
constexpr float kHighest = 20'000.0f;  // Hz, the log axis's right edge at most

// Maps a frequency to an x offset within the width. The log form clamps to the edges; the linear
// form runs past the width above the base rate's Nyquist, and callers drop what lands there.
struct Axis {
    bool log = false;
    float nyquist = 0.0f;  // of the base rate
    float top = 0.0f;      // the log axis's right edge
    float width = 0.0f;

    static Axis of(float rate, bool log, float width) {
        const float nyquist = 0.5f * rate / static_cast<float>(staging::rate_multiple(rate));
        return {log, nyquist, std::min(nyquist, kHighest), width};
    }
    float x(float f) const {
        if (!log) return f / nyquist * width;
        if (f <= kLowest) return 0.0f;
        if (f >= top) return width;
        return std::log10(f / kLowest) / std::log10(top / kLowest) * width;
    }
};

static_assert(sizeof(kiss_fft_cpx) == 2 * sizeof(float), "a bin is a pair of floats");

}  // namespace

std::vector<float> hann_window(std::size_t n) {
    std::vector<float> w(n, 0.0f);
    // A length of 1 would divide by n - 1 = 0 below.
    if (n < 2) return w;
    for (std::size_t i = 0; i < n; ++i)
        w[i] = static_cast<float>(
            (1.0 - std::cos(2.0 * std::numbers::pi * static_cast<double>(i) / static_cast<double>(n - 1))) / 2.0);
    return w;
}

// Choices 0 to 3 give 512, 1024, 2048 and 4096.
std::size_t samples_of(FftSize size) { return std::size_t{512} << static_cast<unsigned>(size); }

SpectrumView::SpectrumView() {
    window_ = hann_window(length());
    samples_.reserve(2 * length());
}

void SpectrumView::push_samples(std::span<const float> samples, float rate, staging::Clock::time_point at) {
    // Only a changed multiple alters the analysis length, so a move between rates sharing one
    // keeps the samples. The new rate must be stored before reshaping, because length() reads it.
    const bool reshaped = staging::rate_multiple(rate) != staging::rate_multiple(sample_rate_);
    sample_rate_ = rate;
    if (reshaped) reshape();
    series_.push(
        samples, [](float s) { return s; }, at, rate);
}

void SpectrumView::reshape() {
    window_ = hann_window(length());
    transform_ = {};
    samples_.clear();
    samples_.reserve(2 * length());
    // Tells a display that its levels belong to an earlier window; released_ keeps counting across
    // the change.
    ++generation_;
}

void SpectrumView::service(const display::ViewServiceCtx& ctx) {
    const auto& value = ctx.settings.param(vantel_core::param::ParamId{0});
    const auto* choice = std::get_if<vantel_core::param::ParamValue::U8>(&value.v);
    VANTEL_ASSERT(choice != nullptr, "the analyser's window is a choice");
    VANTEL_ASSERT(choice->value <= 3, "the store holds a window the choice offers");
    const auto size = static_cast<FftSize>(choice->value);
    if (size != size_) {
        size_ = size;
        reshape();
    }
    const std::size_t n = length();
    // With n = 1024, a ring of 2048 is cut to 1023 and the push makes 1024, so it never outgrows
    // the reserved 2n and a whole window always remains.
    series_.release(ctx.now, ctx.delay, [&](float s) {
        // The ring drops its oldest samples in one move once it holds twice the window.
        if (samples_.size() >= 2 * n)
            samples_.erase(samples_.begin(), samples_.end() - static_cast<std::ptrdiff_t>(n - 1));
        samples_.push_back(s);
        ++released_;
    });
    if (samples_.size() > n) samples_.erase(samples_.begin(), samples_.end() - static_cast<std::ptrdiff_t>(n));
}

// Needs at least n samples in the ring, which draw() checks first; with fewer, the index of the
// last n would wrap below zero.
void SpectrumDisplay::analyse(const SpectrumView& view, bool log_axis) {
    const std::size_t n = view.length();
    const std::span<const float> ring = view.samples();
    const std::span<const float> window = view.window();
    const auto columns = static_cast<std::size_t>(scope::whole_width(width));
    analysed = view.released();
    if (columns == 0) return;
    SpectrumView::Transform& t = view.transform();
    if (!t.plan || t.input.size() != n) {
        t.plan = std::shared_ptr<void>(kiss_fftr_alloc(static_cast<int>(n), 0, nullptr, nullptr),
                                       [](void* c) { kiss_fftr_free(c); });
        t.input.assign(n, 0.0f);
        t.bins.assign(2 * (n / 2 + 1), 0.0f);
    }
    for (std::size_t i = 0; i < n; ++i) t.input[i] = ring[ring.size() - n + i] * window[i];
    auto* bins = reinterpret_cast<kiss_fft_cpx*>(t.bins.data());
    kiss_fftr(static_cast<kiss_fftr_cfg>(t.plan.get()), t.input.data(), bins);
    const float rate = view.sample_rate();
    const Axis axis = Axis::of(rate, log_axis, width);
    fresh.assign(columns, kFloor);
    // Starts at 1 to leave out the DC bin. Where several bins share a column the loudest wins;
    // columns between widely spaced bins stay at the floor.
    for (std::size_t b = 1; b <= n / 2; ++b) {
        const float f = static_cast<float>(b) * rate / static_cast<float>(n);
        const float x = axis.x(f);
        // The negated test also rejects NaN.
        if (!(x >= 0.0f) || x >= width) continue;
        const std::size_t column = std::min(static_cast<std::size_t>(x), columns - 1);
        const float magnitude = std::hypot(bins[b].r, bins[b].i) * 2.0f / static_cast<float>(n);
        // The 1e-7 bound keeps silence out of log10(0): it reads -140 dB, which then loses to the
        // floor.
        const float level = 20.0f * std::log10(std::max(magnitude, 1e-7f));
        if (!std::isnan(level)) fresh[column] = std::max(fresh[column], level);
    }
    // After a clear or a width change there is nothing matching to blend with, so the first
    // analysis is taken as it is.
    if (levels.size() != columns) {
        levels = fresh;
        return;
    }
    // Rises fast and falls slowly, per analysis rather than per unit of time: from -60 to a fresh
    // -20 gives -32, while from -20 to a fresh -60 gives -30.
    for (std::size_t c = 0; c < columns; ++c)
        levels[c] = fresh[c] > levels[c] ? 0.7f * fresh[c] + 0.3f * levels[c] : 0.25f * fresh[c] + 0.75f * levels[c];
}

void SpectrumDisplay::draw(const display::DisplayDrawCtx& ctx) {
    const SpectrumView* view = ctx.view ? std::get_if<SpectrumView>(&ctx.view->v) : nullptr;
    VANTEL_ASSERT(view != nullptr, "an analyser draws from an analyser's view");
    const std::optional<bool> log_toggle = ctx.settings.switch_(vantel_core::param::ToggleId{0});
    VANTEL_ASSERT(log_toggle.has_value(), "the analyser's Log is a setting");
    const bool log_axis = *log_toggle;
    // Old levels would blend columns that stood for other frequencies or another window, so they
    // go before any new analysis.
    if (view->generation() != seen_generation || log_axis != seen_log) {
        levels.clear();
        seen_generation = view->generation();
        seen_log = log_axis;
    }
    // Under one unit wide there is no column to analyse into, nor room to draw.
    if (scope::whole_width(width) == 0) return;
    if (view->released() != analysed && view->samples().size() >= view->length()) analyse(*view, log_axis);

    const theme::Colors& c = ctx.theme.current;
    const float left = ctx.origin.x, top = ctx.origin.y, w = width, h = height;
    const Axis axis = Axis::of(view->sample_rate(), log_axis, w);
    const auto grid = [&](float f, graphics::Color colour) {
        // Lines on or beyond either edge are left out, including frequencies the log axis clamps
        // there.
        const float x = axis.x(f);
        if (x > 0.0f && x < w) ctx.g.draw_line(left + x, top, left + x, top + h, 0.5f, colour);
    };
    if (log_axis) {
        for (const float f : {30.0f, 50.0f, 200.0f, 300.0f, 500.0f, 2'000.0f, 3'000.0f, 5'000.0f, 7'000.0f, 20'000.0f})
            grid(f, c.surface_low);
        for (const float f : {100.0f, 1'000.0f, 10'000.0f})
            if (axis.top > f) grid(f, c.surface_mid);
    } else {
        for (float f = 5'000.0f; f < axis.nyquist; f += 5'000.0f) grid(f, c.surface_low);
    }
    if (levels.empty()) return;
    const std::size_t budget = scope::point_budget(w, ctx.g.scale(), ctx.g.waveform_detail(), 2);
    // Rounds down: 300 columns with a budget of 100 make groups of 3, and 250 make groups of 2.
    // Each group keeps its maximum, so a narrow peak survives the thinning.
    const std::size_t group = std::max<std::size_t>(levels.size() / budget, 1);
    points.clear();
    for (std::size_t first = 0; first < levels.size(); first += group) {
        const std::size_t size = std::min(group, levels.size() - first);
        const float level = *std::max_element(levels.begin() + static_cast<std::ptrdiff_t>(first),
                                              levels.begin() + static_cast<std::ptrdiff_t>(first + size));
        // Skipped groups leave no point, so the line runs straight across the gaps between low
        // bins on the log axis.
        if (!(level > kFloor)) continue;
        const float x = left + static_cast<float>(first) + static_cast<float>(size) / 2.0f;
        // A level of -48 dB lands at half height, and anything above 0 dB is held at the top edge.
        points.push_back({x, top + h - std::clamp((level - kFloor) / -kFloor, 0.0f, 1.0f) * h});
    }
    if (points.empty()) return;
    // Extends the trace level to the left edge, since the first point sits at a group's middle or
    // further right.
    if (points.front().x > left) points.insert(points.begin(), {left, points.front().y});
    ctx.g.draw_polyline(points, 1.0f, c.cyan);
}

}  // namespace vantel::widgets::spectrum
