#include "vantel/hint/hint.hpp"

#include <algorithm>

#include "vantel/config/config.hpp"
#include "vantel/fonts/embolden.hpp"
#include "vantel/surface/scaled.hpp"
#include "vantel/theme/theme.hpp"

namespace vantel::hint {

namespace {

using titlebar::HitCode;

constexpr float kRate = 20.0f;  // level per second, both ways
constexpr float kVisible = 0.01f;
constexpr float kPadding = 8.0f;
constexpr float kTextSize = 12.0f;
constexpr int kWeight = 500;
constexpr float kRadius = 6.0f;
constexpr std::uint8_t kUnflaggedPrefsRow = 16;

bool has_parts(HitCode c) { return c == HitCode::WindowButton || c == HitCode::TextButton || c == HitCode::ZoomStep; }

// The preferences dock's hinted rows and the panels' widgets, ports and menu rows give targets
// once the dock, the live widgets and the menus exist; until then only the title bar has one.
std::optional<Target> beside_canvas(const HintFrame& f) {
    if (f.screen_open) return std::nullopt;
    if (f.titlebar_hinted && f.titlebar_hinted->code == HitCode::OversamplingBadge)
        return Target{Target::TitlebarButton{*f.titlebar_hinted}};
    return std::nullopt;
}

}  // namespace

bool Target::same(const Target& o) const {
    if (v.index() != o.v.index()) return false;
    return std::visit(
        [&](const auto& a) {
            using T = std::decay_t<decltype(a)>;
            const T& b = std::get<T>(o.v);
            if constexpr (std::is_same_v<T, TitlebarButton>) {
                return a.hit.code == b.hit.code && (!has_parts(a.hit.code) || a.hit.payload == b.hit.payload);
            } else if constexpr (std::is_same_v<T, PrefsRow>) {
                return a.code == b.code && (a.code == kUnflaggedPrefsRow || a.flag == b.flag);
            } else {
                return a == b;
            }
        },
        v);
}

std::optional<Target> current_target(const HintFrame& f) {
    if (!f.settings.show_hints) return std::nullopt;
    using H = canvas::hover::Hover;
    using W = canvas::hover::HoveredWidget;
    const auto* item = f.hover.item();
    const bool menu_row = std::holds_alternative<H::MenuRow>(f.hover.v);
    const bool named =
        menu_row || (item && (std::holds_alternative<W::Widget>(item->v) || std::holds_alternative<W::Port>(item->v)));
    // A menu row, a port or a widget speaks for itself: its own help text, or no hint at all. The
    // help texts join here with the menus and the panels' live widgets and ports.
    if (named) return std::nullopt;
    return beside_canvas(f);
}

void advance(HintState& s, const std::optional<Target>& now, float dt, std::uint32_t delay_ms) {
    const float delay = static_cast<float>(delay_ms) / 1000.0f;
    if (!now) {
        if (s.target) s.shown = false;
    } else if (s.target && s.target->same(*now)) {
        s.timer += dt;
        if (s.timer >= delay) s.shown = true;
    } else {
        s.target = now;
        s.timer = 0.0f;
        s.shown = false;
        // Moving from one hinted thing to the next while a card is up shows the new one at once.
        if (s.level > kVisible) {
            s.timer = delay;
            s.shown = true;
        }
    }
    if (s.shown) {
        s.level = std::min(s.level + kRate * dt, 1.0f);
    } else if (s.level > 0.0f) {
        s.level = std::max(s.level - kRate * dt, 0.0f);
        if (s.level == 0.0f) {
            s.target.reset();
            s.timer = 0.0f;
        }
    }
}

std::string_view text_of(const Target& t) {
    if (const auto* b = std::get_if<Target::TitlebarButton>(&t.v))
        return b->hit.code == HitCode::OversamplingBadge ? kBadgeHint : std::string_view{};
    return {};
}

Rect card_rect(Point p, float window_w, float window_h, float text_w, float text_h) {
    const float w = std::min(text_w, kWrap), h = text_h;
    // The card is the text with 8 logical pixels around it.
    const float left = p.x + w + 32.0f > window_w ? p.x - w - 20.0f : p.x + 16.0f;
    const float top = p.y + h + 20.0f > window_h ? window_h - h - 16.0f : p.y + 4.0f;
    return {std::max(left, 0.0f), std::max(top, 0.0f), w + 2.0f * kPadding, h + 2.0f * kPadding};
}

void update_and_draw_hint(HintState& s, surface::ScaledGraphics& g, fonts::Fonts& fonts, const theme::Theme& theme,
                          const HintFrame& f) {
    advance(s, current_target(f), f.dt, f.settings.hint_delay_ms);
    if (!(s.level > kVisible) || !s.target) return;
    const float k = f.scale_factor;
    const auto& block =
        s.text.get_wrapped(fonts, fonts::kDisplayFamily, kWeight, text_of(*s.target), kTextSize, k, kWrap);
    const Rect card =
        card_rect({f.pointer.x / k, f.pointer.y / k}, f.window_w / k, f.window_h / k, block.width(), block.height());
    const float old_scale = g.scale();
    const Point old_camera = g.camera();
    g.set_scale(k);
    g.clear_camera();
    const auto& c = theme.current;
    g.with_elevation(card.x, card.y, card.right(), card.bottom(), graphics::Corners::all(kRadius), 1.0f,
                     elevation::Level::Popover, elevation::Tier::Full, [&](surface::ScaledGraphics& s2) {
                         s2.draw_raw_rounded_rect(card.x * k, card.y * k, card.right() * k, card.bottom() * k,
                                                  graphics::Corners::all(kRadius * k), c.surface);
                         s2.draw_scaled_text(card.x + kPadding, card.y + kPadding, c.foreground, block);
                     });
    g.set_scale(old_scale);
    g.set_camera(old_camera.x, old_camera.y);
}

}  // namespace vantel::hint
