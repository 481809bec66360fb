#pragma once
// The teleports' panels: a transmitter has one input per carried channel (and a spare one to
// patch into next), a receiver one output per channel its transmitter carries. Either can be
// made one cell thin, which leaves only the ports.
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "vantel_dsp/modules/tool/teleport.hpp"
#include "vantel_panel_decl/decl.hpp"

namespace vantel_dsp::modules::teleport {

// One signal channel of a transmitter: its number (0 to 15) and, when it is carried, the glyph
// of the port feeding it.
struct Channel {
    std::uint8_t number = 0;
    std::optional<vantel_panel_decl::decl::PortGlyph> carried_glyph{};
};

// What a transmitter carries, as the ports count it.
struct Carried {
    std::span<const Channel> signals{};  // in the order the teleport map lists them
    std::size_t voice_holds = 0;
    std::size_t song_data = 0;
};

inline constexpr std::uint8_t kChannels = 16;

// The thickness as panel code reads it from layout parameter 1: a U16 below 2 is Bare; anything
// else, or nothing, Named.
Thickness thickness_of(const vantel_core::param::ParamValue* thickness);
// The spare setting from layout parameter 2: a U8 of 0 or 1 names it; anything else is Keep.
Spare spare_of(const vantel_core::param::ParamValue* spare_switch);
// The carried channels, with Keep the lowest free channel appended (none when all 16 are used).
std::vector<Channel> transmitted_channels(std::span<const Channel> carried, Spare spare);
// Voice-hold or song-data ports for `carried` channels: one spare more with Keep, at most 16.
std::size_t cross_port_count(std::size_t carried, Spare spare);

// 1 when the thickness (layout parameter 1) is a U16 below 2, else 2.
std::uint16_t cross_cells(const vantel_core::param::ParamValue* thickness);
// The least cells holding a run of `ports` ports, at least 2 unless the panel is thin.
std::uint16_t main_cells_for(std::size_t ports, const vantel_core::param::ParamValue* thickness);
// One port per channel, tagged "1" to "16", on the trail side; carried ones are named by their
// source.
std::vector<vantel_panel_decl::decl::PortDeclData> channel_ports(std::span<const Channel> channels,
                                                                 vantel_core::ids::Direction direction);

// `count` copies of a voice-hold or song-data port, the first `carried` marked with their channel.
std::vector<vantel_panel_decl::decl::PortDeclData> cross_ports(std::size_t count, std::size_t carried,
                                                               const vantel_panel_decl::decl::PortDeclData& port);

// What the teleport map says the module carries (a receiver: its transmitter); the channels are
// held in `storage`.
Carried carried_of(const vantel_panel_decl::decl::LayoutCtx& ctx, std::vector<Channel>& storage);
std::uint16_t cross_cells(const vantel_panel_decl::decl::LayoutCtx& ctx);

namespace tx {
extern const vantel_panel_decl::decl::PanelDecl LAYOUT;
// The carried channels plus, unless the spare switch (layout parameter 2) holds 1, the lowest free
// channel of each kind.
std::vector<vantel_panel_decl::decl::PortDeclData> ports(const Carried& carried,
                                                         const vantel_core::param::ParamValue* spare_switch);
std::uint16_t main_cells(const Carried& carried, const vantel_core::param::ParamValue* thickness,
                         const vantel_core::param::ParamValue* spare_switch);
std::vector<vantel_panel_decl::decl::PortDeclData> ports(const vantel_panel_decl::decl::LayoutCtx& ctx);
std::uint16_t main_cells(const vantel_panel_decl::decl::LayoutCtx& ctx);
}  // namespace tx

namespace rx {
extern const vantel_panel_decl::decl::PanelDecl LAYOUT;
// What the transmitter it listens to carries; a receiver has no spare channels.
std::vector<vantel_panel_decl::decl::PortDeclData> ports(const Carried& carried);
std::uint16_t main_cells(const Carried& carried, const vantel_core::param::ParamValue* thickness);
std::vector<vantel_panel_decl::decl::PortDeclData> ports(const vantel_panel_decl::decl::LayoutCtx& ctx);
std::uint16_t main_cells(const vantel_panel_decl::decl::LayoutCtx& ctx);
}  // namespace rx

}  // namespace vantel_dsp::modules::teleport
