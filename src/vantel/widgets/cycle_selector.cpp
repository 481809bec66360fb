/*
 * Shows one choice out of a fixed list and works out which index a drag, a step or an opening mode
 * leads to. The selector stores neither the current index nor the drag's leftover: callers pass
 * them in, and the input methods only answer with an index, leaving the write to the caller. All
 * drawing of choices ends in draw_choice, for the box itself as well as for the neighbours that
 * draw_scale lays out around it.
 */
#include "vantel/widgets/cycle_selector.hpp"

#include <algorithm>
#include <cmath>

#include "vantel/config/config.hpp"
#include "vantel/icons/icon_art.hpp"
#include "vantel/surface/scaled.hpp"
#include "vantel/theme/theme.hpp"
#include "vantel/widgets/linear.hpp"
#include "vantel/widgets/random.hpp"
#include "vantel_core/fatal.hpp"

namespace vantel::widgets::cycle_selector {

// With clear 1 and fade 2, a distance of 1 gives 1.0, 2 gives 0.5 and 3 gives 0. A fade of 0 is
// handled apart because it would divide by zero, and becomes a hard cut.
float scale_alpha(float distance, std::uint8_t clear, std::uint8_t fade) {
    if (fade == 0) return distance <= clear ? 1.0f : 0.0f;
    return std::clamp(1.0f - (distance - static_cast<float>(clear)) / static_cast<float>(fade), 0.0f, 1.0f);
}

// `caches_` takes its length from `labels` before `labels_` moves them away. Members are
// initialised in declaration order, so `caches_` must stay declared ahead of `labels_`.
CycleSelector::CycleSelector(std::vector<std::string> labels, std::optional<std::vector<vantel_icons::Icon>> pictures,
                             std::array<float, 2> size, std::uint8_t default_index, ParamId param,
                             bool quiet_at_default, bool locked)
    : caches_(labels.size()),
      labels_(std::move(labels)),
      size_(size),
      default_(default_index),
      param_(param),
      pictures_(std::move(pictures)),
      quiet_at_default_(quiet_at_default),
      locked_(locked) {
    // The clamps to count() - 1 throughout rely on this; with an empty list the subtraction would
    // wrap to a huge index.
    VANTEL_ASSERT(!labels_.empty(), "a selector has at least one choice");
    VANTEL_ASSERT(!pictures_ || pictures_->size() == labels_.size(), "a pictured selector has one picture per choice");
}

std::size_t CycleSelector::index_of(const ParamValue& value) const {
    const auto* u = value.get_if<ParamValue::U8>();
    if (!u) vantel_core::fatal("a selector reads an index, not " + vantel_core::param::debug_string(value));
    return std::min<std::size_t>(u->value, count() - 1);
}

// A picture fills the whole box, while a name is centred by its measured size. `now` selects the
// immediate text call, which draw_scale uses inside its clip layers.
void CycleSelector::draw_choice(surface::ScaledGraphics& g, fonts::Fonts& fonts, std::size_t index, float x, float y,
                                graphics::Color colour, bool now) {
    // The index reaches into the pictures, the labels and the caches, so it is limited once here
    // for all three.
    index = std::min(index, count() - 1);
    const auto [w, h] = size_;
    if (pictures_) {
        const auto& art = icons::IconExt::art((*pictures_)[index]);
        g.draw_icon(art, x - w / 2.0f, y - h / 2.0f, w, h, colour);
        return;
    }
    // Each choice has a cache of its own, so the several names of an open scale do not compete for
    // one slot.
    const auto& block = fonts.layout_medium(caches_[index], labels_[index], 10.0f, g.scale());
    const float left = x - block.width() / 2.0f, top = y - block.height() / 2.0f;
    if (now)
        g.draw_scaled_text_now(left, top, colour, block);
    else
        g.draw_scaled_text(left, top, colour, block);
}

void CycleSelector::draw_label(surface::ScaledGraphics& g, fonts::Fonts& fonts, std::size_t index, float x, float y,
                               graphics::Color colour) {
    draw_choice(g, fonts, index, x, y, colour, false);
}

void CycleSelector::draw(surface::ScaledGraphics& g, float x, float y, fonts::Fonts& fonts, const theme::Theme& theme,
                         std::size_t index, bool hovered, bool held) {
    const theme::Colors& c = theme.current;
    const auto [w, h] = size_;
    const auto outline = [&](graphics::Color colour) {
        g.stroke_box(x - w / 2.0f, y - h / 2.0f, x + w / 2.0f, y + h / 2.0f, 1.0f, colour);
    };
    if (pictures_) {
        // A pictured selector is outlined only while held, and its default choice gets no special
        // colour.
        if (held) outline(c.foreground);
        draw_label(g, fonts, index, x, y, held || hovered ? c.foreground : c.muted);
        return;
    }
    // For names, the outline disappears only when the selector is quiet, at its default and not
    // hovered. The locked colour wins over the hover colour, and `held` has no effect here.
    const bool at_default = index == default_;
    if (hovered || !at_default || !quiet_at_default_)
        outline(locked_ ? c.surface_mid : hovered ? c.foreground : c.surface_high);
    draw_label(g, fonts, index, x, y, at_default ? c.muted : c.foreground);
}

void CycleSelector::draw_scale(surface::ScaledGraphics& g, float x, float y, fonts::Fonts& fonts,
                               const theme::Theme& theme, const config::SelectorScale& scale, std::size_t index,
                               float fraction) {
    const theme::Colors& c = theme.current;
    const auto [w, h] = size_;
    // Index 3 with fraction 0.4 is position 3.4: choice 3 sits 0.4 rows above the centre and
    // choice 4 sits 0.6 below.
    const float pos = static_cast<float>(std::min(index, count() - 1)) + fraction;
    if (!std::isfinite(pos)) return;
    const float reach = static_cast<float>(scale.clear) + static_cast<float>(scale.fade.value);
    const float last = static_cast<float>(count() - 1);
    // Limits the loop to rows within reach that exist: position 3.4 with a reach of 2 covers
    // choices 2 to 5, less if the list ends sooner.
    const float first = std::max(std::ceil(pos - reach), 0.0f), end = std::min(std::floor(pos + reach), last);
    for (const float side : {-1.0f, 1.0f}) {
        // Each layer starts at the box's edge and runs outwards, so a neighbour overlapping the
        // box is cut off there instead of covering the held choice. On the upper side `far` is the
        // smaller coordinate, hence the min and max.
        const float edge = y + side * h / 2.0f, far = edge + side * reach * h;
        g.clipped(x - w / 2.0f, std::min(edge, far), x + w / 2.0f, std::max(edge, far), [&](surface::ScaledGraphics&) {
            for (float i = first; i <= end; i += 1.0f) {
                if (!((i - pos) * side > 0.0f)) continue;  // the choice at the position is the box's
                const float a = scale_alpha(std::fabs(i - pos), scale.clear, scale.fade.value);
                if (!(a > 0.0f)) continue;
                const auto k = static_cast<std::size_t>(i);
                // Same rule as in draw: the default is muted among names but not among pictures.
                const graphics::Color base = !pictures_ && k == default_ ? c.muted : c.foreground;
                draw_choice(g, fonts, k, x, y + (i - pos) * h, base.times_alpha(a), true);
            }
        });
    }
}

// From index 1 with no residual, dy = -12 gives 1.6, so the index becomes 2 and the residual -0.4.
// A second -12 gives 2.2, which stays at 2 and leaves 0.2. The caller must keep `residual` between
// calls for this to add up.
IndexStep CycleSelector::handle_mouse_delta(std::size_t index, float& residual, float, float dy) const {
    if (locked_) return {false, index};
    const float d =
        std::clamp(static_cast<float>(index) + residual - dy / 20.0f, 0.0f, static_cast<float>(count() - 1));
    // A NaN passes through the clamp, and converting it to an index would be undefined; returning
    // here also keeps it out of `residual`.
    if (!std::isfinite(d)) return {false, index};
    const float whole = std::round(d);
    residual = d - whole;
    const auto next = static_cast<std::size_t>(whole);
    return {next != index, next};
}

// Computed in signed arithmetic so that stepping below zero clamps instead of wrapping: index 1
// with -3 steps gives 0.
IndexStep CycleSelector::step(std::size_t index, int steps) const {
    if (locked_) return {false, index};
    const long long last = static_cast<long long>(count()) - 1;
    const auto next = static_cast<std::size_t>(std::clamp(static_cast<long long>(index) + steps, 0LL, last));
    return {next != index, next};
}

// Any mode other than randomise gives the default. The constructor's check means there is at least
// one choice to draw from.
std::size_t CycleSelector::open(std::uint8_t mode, random::Random& rng) const {
    if (mode == linear::kRandomise) return rng.below(static_cast<std::uint32_t>(count()));
    return default_;
}

}  // namespace vantel::widgets::cycle_selector
