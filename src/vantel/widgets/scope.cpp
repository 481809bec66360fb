/*
 * Turns a stream of samples into the columns of a waveform band and paints them. push_samples
 * levels a batch and queues it with its time and rate. service then releases what is due to be
 * heard, folds it into columns and trims the list from the front. draw reads the finished columns
 * without changing the view, so new samples reach the picture only after a service call.
 */
#include "vantel/widgets/scope.hpp"

#include <algorithm>
#include <cmath>

#include "vantel/engine/params/ui_param_store.hpp"
#include "vantel/surface/scaled.hpp"
#include "vantel/theme/theme.hpp"
#include "vantel/widgets/display.hpp"
#include "vantel/widgets/display_view.hpp"
#include "vantel_core/fatal.hpp"

namespace vantel::widgets::scope {

namespace {

// With a rate multiple of 2, a column spans 8 samples in fast mode and 256 in slow.
std::size_t samples_per_column(float rate, bool slow) { return staging::rate_multiple(rate) * (slow ? 128 : 4); }

// The negated test also sends NaN to 0. The large literal becomes 2^64 as a double, so what passes
// both tests fits the cast, which would be undefined otherwise.
std::size_t saturate(double x) {
    if (!(x > 0.0)) return 0;
    if (x >= 18'446'744'073'709'551'615.0) return std::numeric_limits<std::size_t>::max();
    return static_cast<std::size_t>(x);
}

}  // namespace

std::size_t whole_width(float width) { return saturate(width); }

// 200 units at scale 2 are 400 pixels; a detail of 2 then allows 200 points.
std::size_t point_budget(float width, float scale, float detail, std::size_t floor) {
    const double pixels = static_cast<double>(width) * static_cast<double>(scale);
    // A hand-edited detail of 0 or below asks for no limit: the most points; NaN for the fewest.
    if (std::isnan(detail)) return floor;
    const double budget =
        detail > 0.0f ? pixels / static_cast<double>(detail) : std::numeric_limits<double>::infinity();
    return std::max(floor, saturate(budget));
}

void ScopeView::push_samples(std::span<const float> samples, float rate, std::uint64_t lanes,
                             staging::Clock::time_point at) {
    sample_rate_ = rate;
    // At least one lane keeps the gain below finite; 4 lanes give a gain of 0.5.
    lanes_ = std::max<std::uint64_t>(lanes, 1);
    // A column left open before a gap is not joined to what comes after it.
    if (series_.empty()) open_ = OpenColumn{};
    const float gain = 1.0f / std::sqrt(static_cast<float>(lanes_));
    series_.push(
        samples, [gain](float s) { return s * gain; }, at, rate);
}

void ScopeView::service(const display::ViewServiceCtx& ctx) {
    const std::optional<bool> slow = ctx.settings.switch_(vantel_core::param::ToggleId{0});
    VANTEL_ASSERT(slow.has_value(), "the scope's Slow is a setting");
    // Columns of the two modes span different numbers of samples, so a switch drops both the
    // finished ones and the open one.
    if (*slow != slow_) {
        slow_ = *slow;
        columns_.clear();
        open_ = OpenColumn{};
    }
    const ScopeDisplay* display = nullptr;
    if (ctx.display) display = std::get_if<ScopeDisplay>(&ctx.display->v);
    if (!display) return;
    const std::size_t per_column = samples_per_column(sample_rate_, slow_);
    // The last sample outlives its column, so a crossing between two columns is marked in the
    // later one. The count is tested with >= because a fall in rate can leave an open column
    // already past the new size.
    series_.release(ctx.now, ctx.delay, [&](float s) {
        const bool crossing = s > 0.0f && previous_ < 0.0f;
        previous_ = s;
        open_.lowest = std::min(open_.lowest, s);
        open_.highest = std::max(open_.highest, s);
        open_.crossed = open_.crossed || crossing;
        if (++open_.count >= per_column) {
            columns_.push_back({open_.lowest, open_.highest, open_.crossed});
            open_ = OpenColumn{};
        }
    });
    const std::size_t w = whole_width(display->width);
    const std::size_t window = 2 * w;
    // Fast mode keeps a second window beyond the drawn one as room to look for a crossing: 100
    // units draw 200 columns and keep up to 400.
    const std::size_t cap = slow_ ? 2 * w : 4 * w;
    // Cut from the front in one move: the list keeps its storage from frame to frame.
    if (columns_.size() > cap)
        columns_.erase(columns_.begin(), columns_.begin() + static_cast<std::ptrdiff_t>(columns_.size() - cap));
    if (slow_ || columns_.size() <= window) return;
    // The first crossing at or after the window's end is moved to just past the last drawn column:
    // with a window of 200 and a crossing at 230, 30 columns go. On later calls it is found at 200
    // and nothing moves until the cap cuts the front.
    for (std::size_t i = window; i < columns_.size(); ++i) {
        if (!columns_[i].crossed) continue;
        columns_.erase(columns_.begin(), columns_.begin() + static_cast<std::ptrdiff_t>(i - window));
        return;
    }
}

void ScopeDisplay::draw(const display::DisplayDrawCtx& ctx) {
    const ScopeView* view = ctx.view ? std::get_if<ScopeView>(&ctx.view->v) : nullptr;
    VANTEL_ASSERT(view != nullptr, "a scope draws from a scope's view");
    const std::vector<Column>& columns = view->columns();
    const std::size_t n = columns.size();
    if (n < 3) return;
    const float left = ctx.origin.x, top = ctx.origin.y, w = width, h = height;
    const float middle = top + h / 2.0f;
    const std::size_t visible = std::min(2 * whole_width(w), n);
    if (visible == 0) return;
    const std::size_t budget = point_budget(w, ctx.g.scale(), ctx.g.waveform_detail(), 2);
    // The budget may be saturated, so it is compared with half the columns before being doubled.
    // 400 columns on a budget of 50 merge by 4 into 100 points an edge; a remainder that fills no
    // group is left out at the right.
    const std::size_t merged = budget <= (visible - 1) / 2 ? visible / (2 * budget) : 1;
    const std::size_t k = visible / merged;
    outline.clear();
    centre.clear();
    const auto y_of = [&](float level) { return middle - std::clamp(level, -1.0f, 1.0f) * h / 2.0f; };
    for (std::size_t i = 0; i < k; ++i) {
        float hi = -std::numeric_limits<float>::infinity(), lo = std::numeric_limits<float>::infinity();
        for (std::size_t c = i * merged; c < i * merged + merged; ++c) {
            hi = std::max(hi, columns[c].highest);
            lo = std::min(lo, columns[c].lowest);
        }
        const float x = left + static_cast<float>(i) * w / static_cast<float>(k);
        const graphics::Point upper{x, y_of(hi)}, lower{x, y_of(lo)};
        outline.push_back(upper);
        centre.push_back({x, (upper.y + lower.y) / 2.0f});
    }
    if (k < 2) return;
    // The lower edge runs right to left, so the outline closes into a band without crossing
    // itself.
    for (std::size_t i = k; i-- > 0;) {
        float lo = std::numeric_limits<float>::infinity();
        for (std::size_t c = i * merged; c < i * merged + merged; ++c) lo = std::min(lo, columns[c].lowest);
        outline.push_back({left + static_cast<float>(i) * w / static_cast<float>(k), y_of(lo)});
    }
    const graphics::Color ink = ctx.theme.current.yellow;
    ctx.g.draw_polygon(outline, 0.0f, 0.0f, ink);
    ctx.g.draw_polyline(centre, 0.5f, ink);
}

}  // namespace vantel::widgets::scope
