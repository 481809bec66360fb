#pragma once
// One drawn port: the mark of a port on its panel's edge. A panel keeps one per declared port,
// and for an input that takes several cords one per cord plus the empty slot.
#include <cstdint>
#include <string>
#include <variant>

#include "vantel/cord/port_handle.hpp"
#include "vantel/graphics/geometry.hpp"
#include "vantel_panel_decl/orient.hpp"

namespace vantel::widgets::port {

namespace ph = port_handle;

// What a drawn port is. A signal input carries how it is reached (one cord, one cord's slot among
// several, the empty slot); voice-hold and song-data ports their direction and channel.
using VisualRole = std::variant<ph::SignalIn, ph::SignalOut, ph::VoiceHold, ph::SongData>;

enum class PortGlyph : std::uint8_t { Circle = 0, Square = 1, Diamond = 2 };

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

    bool is_voice_hold() const { return std::holds_alternative<ph::VoiceHold>(role); }
    bool is_song_data() const { return std::holds_alternative<ph::SongData>(role); }
};

// "Signal(In(MultiSlot(PortAddr { .. })))", "VoiceHold { dir: In, channel: 2 }", ...
std::string debug_string(const VisualRole& role);

}  // namespace vantel::widgets::port
