/*
 * Lays out, draws and steers a card with three columns of browser sections. `draw` turns the
 * stored frame into pixels through `lay_out` and leaves the result in `drawn`, which `holds`,
 * `pointer_moved` and `press` test points against; before the first draw they find no card.
 * `press` records a grip with the unscaled geometry of that moment, `dragged` rewrites the frame
 * from it, and the next `draw` shows the change. `released` ends the grip.
 */
#include "vantel/browser/floating.hpp"

#include <algorithm>
#include <array>
#include <cmath>

#include "vantel/elevation/shadow.hpp"
#include "vantel/surface/scaled.hpp"
#include "vantel/theme/theme.hpp"

namespace vantel::browser::floating {

namespace {

constexpr float kBand = 4.0f;
constexpr float kTitle = 28.0f;
constexpr float kRadius = 8.0f;
constexpr std::array<body::Section, 2> kLeftSections{body::Section::Categories, body::Section::Collections};
constexpr std::array<body::Section, 1> kMiddleSections{body::Section::Listing};
constexpr std::array<body::Section, 2> kRightSections{body::Section::Tags, body::Section::Info};

}  // namespace

std::optional<Grip> grip_at(const Geometry& g, float px, float py, float s) {
    const float b = kBand * s;
    if (px < g.x - b || px >= g.x + g.w + b || py < g.y - b || py >= g.y + g.h + b) return std::nullopt;
    // Edges win over dividers, and both axes may be set at once, which makes a corner. With an
    // edge at x 100 and a scale of 1, points from 96 to 104 take it.
    Grip grip{Grip::Is::Edge};
    if (std::abs(px - g.x) <= b)
        grip.horizontal = -1;
    else if (std::abs(px - (g.x + g.w)) <= b)
        grip.horizontal = 1;
    if (std::abs(py - g.y) <= b)
        grip.vertical = -1;
    else if (std::abs(py - (g.y + g.h)) <= b)
        grip.vertical = 1;
    if (grip.horizontal || grip.vertical) return grip;
    if (std::abs(px - (g.x + g.left)) <= b) return Grip{Grip::Is::LeftDivider};
    if (std::abs(px - (g.x + g.w - g.right)) <= b) return Grip{Grip::Is::RightDivider};
    return std::nullopt;
}

Shape shape_of(body::Cursor cursor) {
    return cursor == body::Cursor::VerticalResize ? Shape::NorthSouth : Shape::Default;
}

Shape shape_of(const Grip& grip) {
    switch (grip.is) {
        case Grip::Is::Move: return Shape::Default;
        case Grip::Is::LeftDivider:
        case Grip::Is::RightDivider: return Shape::EastWest;
        case Grip::Is::Edge: break;
    }
    if (!grip.vertical) return Shape::EastWest;
    if (!grip.horizontal) return Shape::NorthSouth;
    // Equal signs are the top left or bottom right corner: -1 and -1 give the north-west to
    // south-east shape.
    return grip.horizontal == grip.vertical ? Shape::NorthWestSouthEast : Shape::NorthEastSouthWest;
}

Geometry lay_out(const CardFrame& frame, float width, float height, float s) {
    const float aw = std::max(width, 0.0f), ah = std::max(height - kTitle * s, 0.0f);
    const float bw = std::min(frame.size.first * s, aw), bh = std::min(frame.size.second * s, ah);
    float x = frame.at ? frame.at->first * s : (aw - bw) / 2.0f;
    float y = frame.at ? frame.at->second * s : kTitle * s + (ah - bh) / 2.0f;
    // The upper limit is raised to the lower one where the window is too small, since `std::clamp`
    // is undefined when its limits cross.
    x = std::floor(std::clamp(x, 0.0f, std::max(width - bw, 0.0f)));
    y = std::floor(std::clamp(y, kTitle * s, std::max(height - bh, kTitle * s)));
    float l = frame.left * s, r = frame.right * s;
    const float least = kLeastColumn * s;
    // What is over the room is taken from each side by its share of the width above the least.
    // With a scale of 1, a card 504 wide leaves room for 320; columns of 200 and 160 are 40 over
    // with 80 to spare, so they give up 30 and 10 and end at 170 and 150. `room` is at least two
    // least columns, so neither is pushed under the least.
    const float room = std::max(bw - kLeastMiddle * s, 2.0f * least);
    if (l + r > room && l + r > 2.0f * least) {
        const float over = l + r - room, spare = l + r - 2.0f * least;
        const float dl = over * (l - least) / spare, dr = over * (r - least) / spare;
        l -= dl;
        r -= dr;
    }
    return {x, y, bw, bh, l, r};
}

FloatingBrowser FloatingBrowser::open(const offer::Offer& offer, const FloatingStyle& style, float scale) {
    FloatingBrowser f;
    f.body = body::Browser::open(offer, style.browser, style.spot, false, scale);
    f.frame = style.frame;
    return f;
}

bool FloatingBrowser::draw(body::DrawContext& c, const offer::Offer& offer, float width, float height, float dt,
                           bool pinned) {
    const std::optional<float> faded = body::fade(progress, closing, dt);
    if (!faded) return false;
    const float eased = *faded;
    body.advance(dt);
    const float s = c.s;
    const Geometry geo = lay_out(frame, width, height, s);
    const theme::Colors& col = c.theme.current;
    const graphics::Corners corners = graphics::Corners::all(kRadius * s);
    // `draw_carried` takes `c` itself and reads the opacity from it, so the fade must be stored
    // here as well as passed to `inner`.
    c.opacity = eased;
    c.g.with_raw_elevation(geo.x, geo.y, geo.x + geo.w, geo.y + geo.h, corners, eased,
                           elevation::tokens::Level::Popover, elevation::tokens::Tier::Full,
                           [&](surface::ScaledGraphics& g) {
                               g.draw_raw_rounded_rect(geo.x, geo.y, geo.x + geo.w, geo.y + geo.h, corners,
                                                       col.surface.times_alpha(eased));
                           });
    c.g.clipped_rounded(geo.x, geo.y, geo.x + geo.w, geo.y + geo.h, corners, [&](surface::ScaledGraphics& g) {
        const std::array<body::Column, 3> columns{
            body::Column{{geo.x, geo.y, geo.left, geo.h}, kLeftSections, true},
            body::Column{{geo.x + geo.left, geo.y, geo.w - geo.left - geo.right, geo.h}, kMiddleSections},
            body::Column{{geo.x + geo.w - geo.right, geo.y, geo.right, geo.h}, kRightSections},
        };
        body::DrawContext inner{g, c.fonts, c.theme, c.previews, eased, s};
        body.draw(inner, columns, offer);
        body.draw_pin(inner, pinned, geo.card());
        // The lines between the columns, brighter where a grip is held or hovered.
        for (const auto& [x, grip] : {std::pair{geo.x + geo.left, Grip{Grip::Is::LeftDivider}},
                                      std::pair{geo.x + geo.w - geo.right, Grip{Grip::Is::RightDivider}}}) {
            const bool hot = (held_ && held_->grip == grip) || hovered_ == grip;
            const float w = hot ? 2.0f * s : 1.0f * s;
            g.draw_raw_rect(
                x - w / 2.0f, geo.y, x + w / 2.0f, geo.y + geo.h,
                (hot ? col.foreground.times_alpha(held_ ? 0.6f : 0.3f) : col.surface_high).times_alpha(eased));
        }
    });
    // The naming card may stand over the card's edge and the canvas.
    body.draw_naming(c, width, height);
    // Drawn outside the card's clip, so a tile being carried can leave the card.
    body.draw_carried(c);
    drawn = geo;
    return true;
}

bool FloatingBrowser::holds(float x, float y, float s) const {
    if (!drawn) return false;
    const Rect r = drawn->card();
    if (x >= r.x && y >= r.y && x < r.right() && y < r.bottom()) return true;
    return grip_at(*drawn, x, y, s).has_value();
}

PointerAnswer FloatingBrowser::pointer_moved(float x, float y, float s) {
    body.pointer_moved(x, y);
    hovered_ = drawn ? grip_at(*drawn, x, y, s) : std::nullopt;
    // A held grip keeps its shape wherever the pointer goes, and `holding_` is left as it was, so
    // a pointer that ends up outside is answered with `Left` on the first move after the release.
    if (held_) return {PointerAnswer::Is::Shape, shape_of(held_->grip)};
    const bool was = holding_;
    holding_ = holds(x, y, s);
    if (!holding_) return {was ? PointerAnswer::Is::Left : PointerAnswer::Is::Outside};
    return {PointerAnswer::Is::Shape, hovered_ ? shape_of(*hovered_) : shape_of(body.cursor(x, y))};
}

body::BrowserPress FloatingBrowser::press(const offer::Offer& offer, float x, float y,
                                          std::chrono::milliseconds interval, float s, body::Clock::time_point now) {
    if (!drawn) return body::press::Missed{};
    body.blurred = false;
    const Geometry at{drawn->x / s, drawn->y / s, drawn->w / s, drawn->h / s, drawn->left / s, drawn->right / s};
    // Grips are tried before the body, so a press in the band never reaches a section beneath it.
    if (const auto grip = grip_at(*drawn, x, y, s)) {
        held_ = Held{*grip, {x, y}, at};
        return body::press::Nothing{};
    }
    body::BrowserPress out = body.press(offer, x, y, interval, s, now);
    if (std::holds_alternative<body::press::Missed>(out)) {
        held_ = Held{Grip{Grip::Is::Move}, {x, y}, at};
        out = body::press::Nothing{};
    }
    return out;
}

std::optional<body::Kind> FloatingBrowser::dragged(float x, float y, float s) {
    if (!held_) return body.dragged(x, y, s);
    // Offsets run from the press, not from the last move, so after a drag overshoots a limit the
    // edge moves again only when the pointer comes back to it.
    const float dx = (x - held_->pointer.x) / s, dy = (y - held_->pointer.y) / s;
    const Geometry& a = held_->at;
    switch (held_->grip.is) {
        case Grip::Is::Move: frame.at = std::pair{a.x + dx, a.y + dy}; break;
        case Grip::Is::LeftDivider:
            // The room left by the middle and the other column can cap this below `kMostColumn`: a
            // card 504 wide with a right column of 168 allows 152, while one of 840 allows the
            // full 320.
            frame.left = body::held(a.left + dx, kLeastColumn, std::min(a.w - kLeastMiddle - a.right, kMostColumn));
            break;
        case Grip::Is::RightDivider:
            frame.right = body::held(a.right - dx, kLeastColumn, std::min(a.w - kLeastMiddle - a.left, kMostColumn));
            break;
        case Grip::Is::Edge: {
            const float least = frame.left + frame.right + kLeastMiddle;
            float nx = a.x, ny = a.y, nw = a.w, nh = a.h;
            if (held_->grip.horizontal < 0) {
                nw = std::max(a.w - dx, least);
                // The width is settled first and the left edge derived from it, which keeps the
                // right edge still: from x 100 and width 840, a drag of 400 with a least width of
                // 520 gives width 520 and x 420.
                nx = a.x + a.w - nw;
            } else if (held_->grip.horizontal > 0) {
                nw = std::max(a.w + dx, least);
            }
            if (held_->grip.vertical < 0) {
                nh = std::max(a.h - dy, kLeastCardHeight);
                ny = a.y + a.h - nh;
            } else if (held_->grip.vertical > 0) {
                nh = std::max(a.h + dy, kLeastCardHeight);
            }
            // The place is stored even for a right or bottom drag; without it `lay_out` would
            // centre the card again as it grows.
            frame.at = std::pair{nx, ny};
            frame.size = {nw, nh};
            break;
        }
    }
    return std::nullopt;
}

void FloatingBrowser::released() {
    held_.reset();
    body.released();
}

}  // namespace vantel::browser::floating
