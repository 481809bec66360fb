#pragma once
// A preview tile on the screen: its outline with rounded corners and torn edges where the panel
// does not fit, how many grid cells an area offers, and a panel's size cut to that room.
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

#include "vantel/graphics/path.hpp"

namespace vantel::surface {
class ScaledGraphics;
}

namespace vantel::previews::cut {

// The tile corner the hosts pass on: radius in units before the corner scale, and smoothing.
struct Corner {
    float radius = 12.0f;
    float smoothing = 0.85f;
    bool operator==(const Corner&) const = default;
};

// One tile, in physical pixels.
struct TileShape {
    float x = 0.0f, y = 0.0f;
    float width = 0.0f, height = 0.0f;
    // Multiplies the corner radius: the hosts pass the tile zoom times the UI scale.
    float corner_scale = 1.0f;
    // Scales the torn edges.
    float zoom = 1.0f;
    // The panel is wider, or taller, than the tile: that edge is drawn torn.
    bool cut_right = false;
    bool cut_bottom = false;

    std::vector<graphics::PathEl> path(float radius, float smoothing) const;
    // What `draw` draws is clipped to the tile and shown at opacity alpha. An opaque, uncut tile
    // needs no clip: the panel's own body gives the rounded look.
    void clip(surface::ScaledGraphics& g, Corner corner, float alpha,
              const std::function<void(surface::ScaledGraphics&)>& draw) const;
    // A border `width` pixels wide inside the outline.
    void outline(surface::ScaledGraphics& g, Corner corner, float width, graphics::Color colour) const;
    bool operator==(const TileShape&) const = default;
};

// The cells an area offers along each axis (lengths in physical pixels), never fewer than one.
std::pair<std::uint16_t, std::uint16_t> room(float width, float height, float zoom, float scale);

// A panel's size in cells cut to a room.
struct Fitted {
    std::uint16_t width = 0;
    std::uint16_t height = 0;
    bool cut_width = false;
    bool cut_height = false;

    static Fitted of(std::uint16_t panel_width, std::uint16_t panel_height, std::uint16_t room_width,
                     std::uint16_t room_height);
    bool operator==(const Fitted&) const = default;
};

}  // namespace vantel::previews::cut
