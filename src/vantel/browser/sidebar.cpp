/*
 * Draws the docked browser and splits pointer input between its resizable inner edge and the body
 * it hosts. draw() records the rectangle and side it used, and hit tests and drags work from that
 * record, so nothing is hit before the first draw. A press on the edge sets held_, which sends
 * later drags to the width until released() clears it.
 */
#include "vantel/browser/sidebar.hpp"

#include <algorithm>
#include <array>
#include <cmath>

#include "vantel/surface/scaled.hpp"
#include "vantel/theme/theme.hpp"
#include "vantel_core/fatal.hpp"

namespace vantel::browser::sidebar {

namespace {

constexpr float kBand = 4.0f;
constexpr float kTitle = 28.0f;
constexpr std::array<body::Section, 5> kAll = body::kSections;

}  // namespace

Rect dock_rect(float own_width, bool right, float beside, float width, float height, float s) {
    // Half the free room caps the width, but the least width wins over that cap. With own_width
    // 282, a 1000 pixel window, beside 0 and s 2, the cap is 250 units and the dock is 500 pixels
    // wide.
    const float w = std::floor(std::max(std::min(own_width, (width - beside) / s / 2.0f), kLeastWidth) * s);
    const float top = kTitle * s;
    return {right ? width - beside - w : beside, top, w, std::max(height - top, 0.0f)};
}

Sidebar Sidebar::open(const offer::Offer& offer, const SidebarStyle& style, float scale) {
    Sidebar out;
    out.body = body::Browser::open(offer, style.browser, style.spot, true, scale);
    out.width = style.width;
    return out;
}

bool Sidebar::draw(body::DrawContext& c, const offer::Offer& offer, Rect rect, bool on_right, float dt) {
    const std::optional<float> faded = body::fade(progress, closing, dt);
    if (!faded) return false;
    const float eased = *faded;
    body.advance(dt);
    c.opacity = eased;
    c.g.draw_raw_rect(rect.x, rect.y, rect.right(), rect.bottom(), c.theme.current.surface_mid.times_alpha(eased));
    c.g.clipped_rounded(rect.x, rect.y, rect.right(), rect.bottom(), graphics::Corners{}, [&](auto& g) {
        body::DrawContext inner{g, c.fonts, c.theme, c.previews, eased, c.s};
        const std::array<body::Column, 1> column{body::Column{rect, kAll, false, true}};
        body.draw(inner, column, offer);
    });
    // The inner edge lit while it is held, fainter while only hovered.
    if (held_ || edge_hovered_) {
        const float w = 2.0f * c.s;
        const float x = on_right ? rect.x : rect.right() - w;
        c.g.draw_raw_rect(x, rect.y, x + w, rect.bottom(),
                          c.theme.current.foreground.times_alpha((held_ ? 0.6f : 0.3f) * eased));
    }
    drawn = rect;
    right = on_right;
    return true;
}

bool Sidebar::on_edge(float x, float y, float s) const {
    if (!drawn) return false;
    const float edge = right ? drawn->x : drawn->right();
    // The band reaches to both sides of the edge: at s 1 an edge at 282 answers from 278 to 286.
    // This is why holds() tests it as well as the rectangle.
    return std::abs(x - edge) <= kBand * s && y >= drawn->y && y <= drawn->bottom();
}

bool Sidebar::holds(float x, float y, float s) const {
    if (!drawn) return false;
    if (drawn->contains(x, y)) return true;
    return on_edge(x, y, s);
}

PointerAnswer Sidebar::pointer_moved(float x, float y, float s) {
    body.pointer_moved(x, y);
    edge_hovered_ = on_edge(x, y, s);
    // A held edge keeps its cursor wherever the pointer goes, and holding_ is left alone until the
    // drag ends.
    if (held_) return {PointerAnswer::Is::Shape, floating::Shape::EastWest};
    const bool was = holding_;
    holding_ = holds(x, y, s);
    // Left is reported once, on the first move out; later moves give Outside.
    if (!holding_) return {was ? PointerAnswer::Is::Left : PointerAnswer::Is::Outside};
    return {PointerAnswer::Is::Shape,
            on_edge(x, y, s) ? floating::Shape::EastWest : floating::shape_of(body.cursor(x, y))};
}

PointerAnswer Sidebar::pointer_hidden() {
    body.pointer_hidden();
    edge_hovered_ = false;
    const bool was = holding_;
    holding_ = false;
    return {was ? PointerAnswer::Is::Left : PointerAnswer::Is::Outside};
}

body::BrowserPress Sidebar::press(const offer::Offer& offer, float x, float y, std::chrono::milliseconds interval,
                                  float s, body::Clock::time_point now) {
    if (on_edge(x, y, s)) {
        // Starts from the width on screen, which dock_rect() may have cut below the stored one, so
        // the edge does not jump when the drag begins.
        held_ = Held{x, drawn->w / s};
        return body::press::Nothing{};
    }
    return body.press(offer, x, y, interval, s, now);
}

std::optional<body::Kind> Sidebar::dragged(float x, float y, float room, float s) {
    if (!held_) return body.dragged(x, y, s);
    VANTEL_ASSERT(drawn.has_value(), "held on a drawn dock");
    // Measured from the press point, not the previous move, so clamping adds up no error. At s 2,
    // 40 pixels rightward widen a left dock by 20 units and narrow a right one by 20.
    float d = (x - held_->pointer_x) / s;
    if (right) d = -d;
    width = std::max(std::min(held_->width + d, room / 2.0f / s), kLeastWidth);
    return std::nullopt;
}

void Sidebar::released() {
    held_.reset();
    body.released();
}

}  // namespace vantel::browser::sidebar
