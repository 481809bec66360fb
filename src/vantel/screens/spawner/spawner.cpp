/*
 * Lays out module names in category columns once, then fades them in and out and tracks the name
 * nearest the pointer. The constructor picks a zoom from the estimated size of the block, measures
 * the real text at that zoom, and centres the columns from the measured widths. Drawing uses those
 * stored positions, displaced while the fade runs, whereas hovering compares against the
 * undisplaced ones. The hovered kind is updated at the end of a draw, so highlights show the
 * previous choice.
 */
#include "vantel/screens/spawner/spawner.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "vantel/fonts/embolden.hpp"
#include "vantel/fonts/fonts.hpp"
#include "vantel/surface/scaled.hpp"
#include "vantel/theme/colors.hpp"

namespace vantel::screens::spawner {

namespace modules = vantel_dsp::modules;

namespace {

constexpr int kTitleWeight = 300;
constexpr int kNameWeight = 200;
// The type's design sizes in pixels: a row pitch, a title and its band.
constexpr float kPitch = 48.0f;
constexpr float kTitle = 32.0f;
constexpr float kBand = 64.0f;
// Room kept clear on each side of the block, and the width the zoom reckons a column with: five
// pitches.
constexpr float kMargin = 40.0f;
constexpr float kColumn = 240.0f;
constexpr float kRate = 8.0f;
// At the start of the fade names sit a tenth further from the middle than their final place.
constexpr float kSpread = 0.1f;

float ease(float p) { return p < 0.5f ? 2.0f * p * p : 1.0f - (2.0f - 2.0f * p) * (2.0f - 2.0f * p) / 2.0f; }

// Where a point of the palette is drawn while the fade spreads the names out from the middle.
Point spread(Point p, Point middle, float factor) {
    // With the middle at 500 and a factor of 0.1, a point at 800 is drawn at 830.
    return {p.x + (p.x - middle.x) * factor, p.y + (p.y - middle.y) * factor};
}

}  // namespace

Spawner::Spawner(Point size, fonts::Fonts& fonts, std::span<const Kind> left_out, float scale, Point landing)
    : size_(size), landing_(landing), scale_(scale) {
    // The map's key order sets the column order. A category gets an entry on its first kept kind,
    // so one with nothing left to show has no column.
    std::map<ModuleCategory, std::vector<Kind>> kinds;
    for (const Kind kind : modules::ModuleDiscriminantsIter{}) {
        if (modules::release(kind) || std::find(left_out.begin(), left_out.end(), kind) != left_out.end()) continue;
        kinds[modules::category(kind)].push_back(kind);
    }
    // Starting from 1 here, and for the column count below, keeps the zoom's divisors above zero
    // when no kind is left.
    std::size_t most = 1;
    for (const auto& [category, in] : kinds) most = std::max(most, in.size());
    const auto m = static_cast<float>(most);
    const auto t = static_cast<float>(std::max<std::size_t>(kinds.size(), 1));
    const float z = scale;
    const float across = std::max(size.x - 2.0f * kMargin, 1.0f);
    const float down = std::max(size.y - 2.0f * kMargin, 1.0f);
    // The tighter of height and width wins. At scale 1 in a 1280 by 800 window with 6 categories
    // of at most 12 kinds, height allows 720 / 640 = 1.125 and width 1200 / 1680 = 0.71, so the
    // zoom is 0.71. Design sizes are divided by the scale because they are pixels and the room is
    // in palette units.
    zoom_ = std::clamp(std::min(down / ((kPitch * m + kBand) / z), across / ((kPitch * (t - 1.0f) + kColumn * t) / z)),
                       0.3f, 1.0f);
    const float l = zoom_;
    pitch_ = kPitch * l / z;
    const float band = kBand * l / z;

    float widths = 0.0f;
    for (const auto& [category, in] : kinds) {
        List list{fonts.layout_scaled_text_uncached(fonts::kDisplayFamily, kTitleWeight,
                                                    vantel_dsp::module::label(category), kTitle * l / z, z),
                  {},
                  {},
                  0.0f};
        for (const Kind kind : in) {
            fonts::ScaledTextBlock name =
                fonts.layout_scaled_text_uncached(fonts::kDisplayFamily, kNameWeight, modules::name(kind), pitch_, z);
            list.width = std::max(list.width, name.width());
            list.items.push_back(ListItem{std::move(name), {}, {}, {}, kind});
        }
        widths += list.width;
        lists_.emplace(category, std::move(list));
    }
    const auto columns = static_cast<float>(lists_.size());
    // Shares the leftover width among the gaps, within a quarter pitch to one pitch: 100 left over
    // 5 gaps at pitch 40 gives 20. A single column has no gap, which also avoids dividing by zero.
    // If the lower bound applies, the block may cut into the side margins.
    gap_ = lists_.size() > 1 ? std::clamp((across - widths) / (columns - 1.0f), pitch_ / 4.0f, pitch_) : 0.0f;
    // Centred by the tallest column; shorter ones share its top and end higher.
    const float top = (size.y - (m * pitch_ + band)) / 2.0f;
    float x = (size.x - (widths + std::max(columns - 1.0f, 0.0f) * gap_)) / 2.0f;
    for (auto& [category, list] : lists_) {
        list.position = {x, top};
        for (std::size_t i = 0; i < list.items.size(); ++i) {
            ListItem& item = list.items[i];
            const float w = item.name.width(), h = item.name.height();
            item.position = {x, top + band + static_cast<float>(i) * pitch_};
            item.centre = {item.position.x + w / 2.0f, item.position.y + h / 2.0f};
            item.hover = {item.position.x + w / 10.0f, item.centre.y};
        }
        x += list.width + gap_;
    }
    reach_ = 4.0f * pitch_;
}

bool Spawner::draw(surface::ScaledGraphics& g, const theme::Colors& colors, Point pointer, float dt) {
    opening_ = std::clamp(opening_ + (closing_ ? -kRate : kRate) * dt, 0.0f, 1.0f);
    // Tests `closing_` as well, since a palette that is just opening may also stand at 0.
    if (closing_ && opening_ <= 0.0f) return false;
    const float e = ease(opening_);
    // The raw rectangle is given in window pixels, hence the multiplication by the scale.
    g.draw_raw_rect(0.0f, 0.0f, size_.x * scale_, size_.y * scale_, colors.background.with_alpha(0.95f * e));

    const float factor = std::clamp(kSpread * (1.0f - e), 0.0f, kSpread);
    const Point middle{size_.x / 2.0f, size_.y / 2.0f};
    const graphics::Color lit = colors.foreground.with_alpha(e), rule = colors.muted.with_alpha(e);
    // The names are laid out at the drawing scale; the surface draws them at it for as long as
    // the palette draws, so its rule for type too small to read holds for them too.
    const float before = g.scale();
    g.set_scale(scale_);
    g.batch_text([&](surface::ScaledGraphics& g) {
        for (const auto& [category, list] : lists_) {
            bool any = false;
            for (const ListItem& item : list.items) {
                const bool on = hovered_ == item.kind;
                any = any || on;
                const Point at = spread(item.position, middle, factor);
                g.draw_scaled_text(at.x, at.y, on ? lit : rule, item.name);
            }
            // The title is drawn after its names because it lights up when one of them is hovered,
            // which is known only once the loop is done.
            const Point at = spread(list.position, middle, factor);
            g.draw_scaled_text(at.x, at.y, any ? lit : rule, list.title);
        }
    });
    // Puts the caller's scale back, so what is drawn next is unaffected by the palette's.
    g.set_scale(before);
    hover(pointer);
    return true;
}

void Spawner::hover(Point pointer) {
    std::optional<Kind> best;
    // With no names this stays infinite and fails the reach test, leaving nothing hovered.
    float nearest = std::numeric_limits<float>::infinity();
    for (const auto& [category, list] : lists_)
        for (const ListItem& item : list.items)
            // Strictly nearer: on a tie the first name met keeps it.
            if (const float d = std::hypot(item.hover.x - pointer.x, item.hover.y - pointer.y); d < nearest) {
                nearest = d;
                best = item.kind;
            }
    // The reach is four pitches and exclusive: at pitch 40 a name 159 away is picked, one at 160
    // is not.
    hovered_ = nearest < reach_ ? best : std::nullopt;
}

}  // namespace vantel::screens::spawner
