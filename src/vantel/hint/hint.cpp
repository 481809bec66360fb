/*
 * Decides once a frame whether a help card belongs beside the pointer, times its appearance and
 * draws it. update_and_draw_hint finds the current target, passes it to advance, and draws only if
 * the resulting level is high enough. HintState carries the target, timer and level between
 * frames, while help texts are looked up again from the frame's panels and menu. The target
 * outlives the hover while the card fades, which lets a quick return or a move to another target
 * skip the wait.
 */
#include "vantel/hint/hint.hpp"

#include <algorithm>

#include "vantel/config/config.hpp"
#include "vantel/fonts/embolden.hpp"
#include "vantel/surface/scaled.hpp"
#include "vantel/theme/theme.hpp"
#include "vantel/widgets/menu.hpp"

namespace vantel::hint {

namespace {

using titlebar::HitCode;

// A full rise or fall takes 1 / 20 = 0.05 seconds.
constexpr float kRate = 20.0f;  // level per second, both ways
// Shared by advance and the drawing step, so a card counts as up for the next target exactly when
// its level is high enough to be drawn.
constexpr float kVisible = 0.01f;
constexpr float kPadding = 8.0f;
constexpr float kTextSize = 12.0f;
constexpr int kWeight = 500;
constexpr float kRadius = 6.0f;
constexpr std::uint8_t kUnflaggedPrefsRow = 16;

bool has_parts(HitCode c) { return c == HitCode::WindowButton || c == HitCode::TextButton || c == HitCode::ZoomStep; }

// Beside the canvas the preferences dock's hinted rows and the title bar's badge have hints.
std::optional<Target> beside_canvas(const HintFrame& f) {
    if (f.screen_open) return std::nullopt;
    if (f.prefs_row && !f.prefs_help.empty()) return Target{*f.prefs_row};
    if (f.titlebar_hinted && f.titlebar_hinted->code == HitCode::OversamplingBadge)
        return Target{Target::TitlebarButton{*f.titlebar_hinted}};
    return std::nullopt;
}

// The view points into the caller's string, so `text` must outlive the result; a temporary would
// leave it dangling.
std::optional<std::string_view> said(const std::optional<std::string>& text) {
    if (!text || text->empty()) return std::nullopt;
    return std::string_view{*text};
}

// The help text of what a widget, port or menu-row target names, looked up afresh each time: none
// when the panel, the widget, the port or the row is gone, or says nothing.
std::optional<std::string_view> help_of(const Target& t, const HintFrame& f) {
    // A null result covers both a frame without panels and a module that is no longer in the map.
    const auto panel = [&](ModuleId module) -> const layout::module_panel::ModulePanel* {
        if (!f.panels) return nullptr;
        const auto it = f.panels->find(module);
        return it == f.panels->end() ? nullptr : &it->second;
    };
    if (const auto* w = std::get_if<Target::Widget>(&t.v)) {
        const auto* p = panel(w->module);
        const auto* widget = p ? p->widget(w->key) : nullptr;
        if (!widget || !widget->hint || widget->hint->view().empty()) return std::nullopt;
        return widget->hint->view();
    }
    if (const auto* port = std::get_if<Target::Port>(&t.v)) {
        const auto* p = panel(port->handle.module);
        if (!p || !p->layout) return std::nullopt;
        const auto found = p->find_port(port->handle);
        const auto& decls = p->layout->descriptor.ports;
        // The index comes from the port found, not from the descriptor, so it is checked against
        // the declarations before use.
        if (!found || found->port->logical_idx >= decls.size()) return std::nullopt;
        return said(decls[found->port->logical_idx].hint);
    }
    if (const auto* row = std::get_if<Target::MenuRow>(&t.v)) {
        const auto* item = f.menu ? f.menu->item(row->level, row->row) : nullptr;
        const auto* entry = item ? item->entry() : nullptr;
        return entry ? said(entry->hint) : std::nullopt;
    }
    if (std::holds_alternative<Target::PrefsRow>(t.v) && f.prefs_row && !f.prefs_help.empty()) return f.prefs_help;
    return std::nullopt;
}

}  // namespace

bool Target::same(const Target& o) const {
    // Kinds must match before the visit, because std::get below throws on a different alternative.
    if (v.index() != o.v.index()) return false;
    return std::visit(
        [&](const auto& a) {
            using T = std::decay_t<decltype(a)>;
            const T& b = std::get<T>(o.v);
            if constexpr (std::is_same_v<T, TitlebarButton>) {
                // advance restarts its wait whenever this comparison fails, so a payload change on
                // a button without parts must not count as a new target.
                return a.hit.code == b.hit.code && (!has_parts(a.hit.code) || a.hit.payload == b.hit.payload);
            } else if constexpr (std::is_same_v<T, PrefsRow>) {
                // Rows {16, 0} and {16, 1} are the same target, while {3, 0} and {3, 1} are two.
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
    // A menu row, a port or a widget speaks for itself: its own help text, or no hint at all.
    std::optional<Target> named;
    if (const auto* row = std::get_if<H::MenuRow>(&f.hover.v)) {
        named = Target{Target::MenuRow{row->level, row->row}};
    } else if (const auto* on = std::get_if<H::PanelItem>(&f.hover.v)) {
        // The item holds one alternative, so at most one of these two tests succeeds; another kind
        // of item leaves `named` empty and falls through to beside_canvas.
        if (const auto* w = std::get_if<W::Widget>(&on->item.v)) named = Target{Target::Widget{on->module, w->key}};
        if (const auto* p = std::get_if<W::Port>(&on->item.v)) named = Target{Target::Port{p->handle}};
    }
    // A named target without help text ends the search here, so a silent widget does not let a
    // preferences or title-bar hint show in its place.
    if (named) return help_of(*named, f) ? named : std::nullopt;
    return beside_canvas(f);
}

void advance(HintState& s, const std::optional<Target>& now, float dt, std::uint32_t delay_ms) {
    const float delay = static_cast<float>(delay_ms) / 1000.0f;
    if (!now) {
        // The target is kept while the level falls, so the card still has something to refer to
        // until it has faded.
        if (s.target) s.shown = false;
    } else if (s.target && s.target->same(*now)) {
        s.timer += dt;
        // A new target starts with its timer at 0 and is first tested on the following frame, so
        // even a delay of 0 waits one frame when no card is up.
        if (s.timer >= delay) s.shown = true;
    } else {
        s.target = now;
        s.timer = 0.0f;
        s.shown = false;
        // Moving from one hinted thing to the next while a card is up shows the new one at once.
        if (s.level > kVisible) {
            // A full timer also means that leaving this target and returning before the fade ends
            // raises the card again without a new wait.
            s.timer = delay;
            s.shown = true;
        }
    }
    if (s.shown) {
        // Steps scale with dt and stop at 1: at 0.016 seconds a frame the level goes 0.32, 0.64,
        // 0.96, 1.
        s.level = std::min(s.level + kRate * dt, 1.0f);
    } else if (s.level > 0.0f) {
        s.level = std::max(s.level - kRate * dt, 0.0f);
        // The exact comparison works because std::max above returns 0.0f itself once the step
        // would pass it. Clearing the target here makes the next rest begin with a full wait.
        if (s.level == 0.0f) {
            s.target.reset();
            s.timer = 0.0f;
        }
    }
}

std::string_view text_of(const Target& t, const HintFrame& f) {
    if (const auto* b = std::get_if<Target::TitlebarButton>(&t.v))
        return b->hit.code == HitCode::OversamplingBadge ? kBadgeHint : std::string_view{};
    return help_of(t, f).value_or(std::string_view{});
}

Rect card_rect(Point p, float window_w, float window_h, float text_w, float text_h) {
    // A text wider than kWrap counts as kWrap, the same width the text is wrapped to when drawn.
    const float w = std::min(text_w, kWrap), h = text_h;
    // The card is the text with 8 logical pixels around it.
    const float left = p.x + w + 32.0f > window_w ? p.x - w - 20.0f : p.x + 16.0f;
    // When pushed up, the card's bottom edge meets the window's: h 40 in a window 600 high gives
    // top 544 and a card 56 high.
    const float top = p.y + h + 20.0f > window_h ? window_h - h - 16.0f : p.y + 4.0f;
    // The clamp matters in small windows, where flipping can give a negative position: p.x 200
    // with w 300 gives -120, which becomes 0.
    return {std::max(left, 0.0f), std::max(top, 0.0f), w + 2.0f * kPadding, h + 2.0f * kPadding};
}

void update_and_draw_hint(HintState& s, surface::ScaledGraphics& g, fonts::Fonts& fonts, const theme::Theme& theme,
                          const HintFrame& f) {
    advance(s, current_target(f), f.dt, f.settings.hint_delay_ms);
    // Tested after advance, so waiting and fading go on in frames that draw nothing.
    if (!(s.level > kVisible) || !s.target) return;
    const float k = f.scale_factor;
    const auto& block =
        s.text.get_wrapped(fonts, fonts::kDisplayFamily, kWeight, text_of(*s.target, f), kTextSize, k, kWrap);
    // Pointer and window arrive in physical pixels and are divided by the scale factor, which must
    // not be 0, to match the logical text size.
    const Rect card =
        card_rect({f.pointer.x / k, f.pointer.y / k}, f.window_w / k, f.window_h / k, block.width(), block.height());
    // The scale and camera belong to the shared graphics object, so they are saved here and put
    // back after drawing; otherwise later drawing would inherit the hint's settings.
    const float old_scale = g.scale();
    const Point old_camera = g.camera();
    g.set_scale(k);
    g.clear_camera();
    const auto& c = theme.current;
    g.with_elevation(card.x, card.y, card.right(), card.bottom(), graphics::Corners::all(kRadius), 1.0f,
                     elevation::Level::Popover, elevation::Tier::Full, [&](surface::ScaledGraphics& s2) {
                         // The raw call gets coordinates already multiplied by k, unlike the
                         // elevation and text calls, which take logical ones: at k 2 a card at x
                         // 100 is passed as 200.
                         s2.draw_raw_rounded_rect(card.x * k, card.y * k, card.right() * k, card.bottom() * k,
                                                  graphics::Corners::all(kRadius * k), c.surface);
                         s2.draw_scaled_text(card.x + kPadding, card.y + kPadding, c.foreground, block);
                     });
    g.set_scale(old_scale);
    g.set_camera(old_camera.x, old_camera.y);
}

}  // namespace vantel::hint
