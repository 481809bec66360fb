#pragma once
// One drawn port: the mark of a port on its panel's edge. A panel keeps one per declared port,
// and for an input that takes several cords one per cord plus the empty slot.
#include <cstdint>
#include <string>
#include <variant>

#include "vantel/cord/port_handle.hpp"
#include "vantel/fonts/fonts.hpp"
#include "vantel/utils/geometry.hpp"
#include "vantel_panel_decl/orient.hpp"

namespace vantel::surface {
class ScaledGraphics;
}
namespace vantel::theme {
struct Colors;
}
namespace vantel::widgets::atten {
struct AttenWidget;
}

namespace vantel::widgets::port {

namespace ph = port_handle;

// What a drawn port is. A signal input carries how it is reached (one cord, one cord's slot among
// several, the empty slot); voice-hold and song-data ports their direction and channel.
using VisualRole = std::variant<ph::SignalIn, ph::SignalOut, ph::VoiceHold, ph::SongData>;

enum class PortGlyph : std::uint8_t { Circle = 0, Square = 1, Diamond = 2 };

// Where a port is now, panel-local, and the outward normal of the edge it sits on.
struct Place {
    graphics::Point position{};
    graphics::Point normal{};
    bool operator==(const Place&) const = default;
};

// Which part of a port's label row a point is over.
enum class RowPart : std::uint8_t { Label = 0, Attenuator = 1, None = 2 };

// What the panel works out for one port before it is drawn.
struct DrawInputs {
    PortGlyph glyph = PortGlyph::Circle;
    bool hovered = false;
    bool connected = false;
    // The input takes more cords than reach it.
    bool has_room = false;
    Place place{};
    // The badge of the cord this port stands for, on an attenuated multi-input; else none.
    const atten::AttenWidget* atten = nullptr;
    bool atten_hovered = false;
    // A cord is being dragged from an output with Shift held: inputs with room show where it can go.
    bool add_hint = false;
};

// The label row test of a port at `place`, with the point in the same coordinates: `labelled`
// when it draws a non-empty name. The row runs inward from the port: 4 to 20 units (28 for a
// badge beside a port on a side edge), 16 across (24 for a badge on a top or bottom edge); with
// a badge its far half (the right half) is the badge's.
RowPart row_part_of(graphics::Point point, const Place& place, bool labelled, bool attenuated);

struct VisualInstance {
    // The signal roles' port numbers are left at 0: a drawn port finds its number through its
    // logical port.
    VisualRole role;
    std::string name;
    // Where the layout put the port and the way its edge faces, panel-local; drawn there until
    // the port's first motion exists.
    graphics::Point rest{};
    graphics::Point rest_normal{};
    vantel_panel_decl::orient::Edge rest_edge = vantel_panel_decl::orient::Edge::Head;
    std::uint16_t logical_idx = 0;
    bool shown = true;
    bool labelled = true;

    // The name's layout; drawing is where it is measured.
    mutable fonts::TextCache label_cache{};

    bool is_voice_hold() const { return std::holds_alternative<ph::VoiceHold>(role); }
    bool is_song_data() const { return std::holds_alternative<ph::SongData>(role); }
    // Whether a name is drawn beside the port.
    bool draws_label() const { return labelled && !name.empty(); }

    // The half-shape hugging the edge from inside, the dot of a connected port, the name and the
    // resting badge, with the panel's canvas origin at `origin`.
    void draw(surface::ScaledGraphics& g, graphics::Point origin, fonts::Fonts& fonts, const theme::Colors& c,
              const DrawInputs& in) const;
    // The row test for a canvas point, the panel's canvas origin at (ox, oy).
    RowPart row_part_at(float px, float py, float ox, float oy, const Place& place, bool has_atten) const {
        return row_part_of({px, py}, {{ox + place.position.x, oy + place.position.y}, place.normal}, draws_label(),
                           has_atten);
    }
};

// "Signal(In(MultiSlot(PortAddr { .. })))", "VoiceHold { dir: In, channel: 2 }", ...
std::string debug_string(const VisualRole& role);

}  // namespace vantel::widgets::port
