#pragma once
// The docked browser: one full-height column at a window edge holding all five sections, its
// width set by dragging its inner edge. It fades in and out like the floating card, with no
// shadow and square corners.
#include <optional>

#include "vantel/browser/body.hpp"
#include "vantel/browser/floating.hpp"
#include "vantel/browser/host_style.hpp"

namespace vantel::browser::sidebar {

using floating::PointerAnswer;
using graphics::Rect;

// The sidebar's rectangle in a window of W × H pixels, below the title bar, on its side, beside
// `beside` pixels of another dock on that side: its own width held to half the room left (never
// under 200).
Rect dock_rect(float own_width, bool right, float beside, float width, float height, float s);

class Sidebar {
public:
    static Sidebar open(const offer::Offer& offer, const SidebarStyle& style, float scale);
    SidebarStyle style(float scale) const { return {body.style, width, true, body.spot(scale)}; }

    bool draw(body::DrawContext& c, const offer::Offer& offer, Rect rect, bool right, float dt);
    bool holds(float x, float y, float s) const;
    bool edge_hovered() const { return edge_hovered_; }
    bool edge_held() const { return held_.has_value(); }
    PointerAnswer pointer_moved(float x, float y, float s);
    // The pointer left the window: nothing stays hovered or lit.
    PointerAnswer pointer_hidden();
    body::BrowserPress press(const offer::Offer& offer, float x, float y, std::chrono::milliseconds interval, float s,
                             body::Clock::time_point now);
    // `room` is the window width the sidebar may take half of, in pixels.
    std::optional<body::Kind> dragged(float x, float y, float room, float s);
    void released();
    void close() { closing = true; }
    bool shown() const { return !closing; }

    body::Browser body;
    float width = 282.0f;
    float progress = 0.0f;
    bool closing = false;
    std::optional<Rect> drawn;
    bool right = false;

private:
    bool on_edge(float x, float y, float s) const;
    struct Held {
        float pointer_x = 0.0f;
        float width = 0.0f;
    };
    std::optional<Held> held_;
    bool holding_ = false;
    bool edge_hovered_ = false;
};

}  // namespace vantel::browser::sidebar
