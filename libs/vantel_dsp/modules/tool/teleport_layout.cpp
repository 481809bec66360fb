/*
 * Builds the transmitter and receiver panels from what the teleport currently carries. carried_of
 * reads the signals and side channel counts from the layout context, the ports functions turn them
 * into port lists, and main_cells sizes the panel from the length of the same list. The
 * transmitter may add a spare port of each kind for the next cord, while the receiver shows
 * carried channels only. Layout parameters are read straight from their raw values, so absent ones
 * need defaults here.
 */
#include "vantel_dsp/modules/tool/teleport_layout.hpp"

#include <algorithm>

#include "vantel_dsp/layout_ctx.hpp"
#include "vantel_dsp/modules/shared/layout_kit.hpp"
#include "vantel_dsp/modules/shared/numbered_texts.hpp"
#include "vantel_panel_decl/grid.hpp"

namespace vantel_dsp::modules::teleport {
namespace {
using namespace layout_kit;
using vantel_core::param::ParamValue;

bool thin(const ParamValue* thickness) { return thickness_of(thickness) == Thickness::Bare; }

// The limits 1 and 2 are the values that stand for Bare and Named in the thickness parameter.
constexpr ResizeDecl kThickness{.axes = ResizeDecl::Cross{{LP(1), 1, 2}}, .value = 12.0f, .flag = true};
constexpr SlotDecl kTxSlots[] = {SlotDecl::icon(240 /* broadcast */)};
constexpr SlotDecl kRxSlots[] = {SlotDecl::icon(1129 /* radio */)};
}  // namespace

// Null or a value of another type means Named, the default in State. The split below 2 has to
// agree with apply_thickness, or panel and settings would differ.
Thickness thickness_of(const ParamValue* thickness) {
    if (thickness == nullptr) return Thickness::Named;
    const auto* x = thickness->get_if<ParamValue::U16>();
    return x != nullptr && x->value < 2 ? Thickness::Bare : Thickness::Named;
}

// Only a U8 of 1, the value of Spare::None, turns the spare off; null and anything else keep it.
Spare spare_of(const ParamValue* spare_switch) {
    if (spare_switch == nullptr) return Spare::Keep;
    const auto* x = spare_switch->get_if<ParamValue::U8>();
    return x != nullptr && x->value == 1 ? Spare::None : Spare::Keep;
}

// Copies the carried channels and, unless the spare is off, appends the lowest free number. With
// 0, 1 and 3 carried the result is 0, 1, 3, 2: the spare comes last, not in numeric order. When no
// number is free, nothing is added.
std::vector<Channel> transmitted_channels(std::span<const Channel> carried, Spare spare) {
    std::vector<Channel> channels(carried.begin(), carried.end());
    if (spare == Spare::None) return channels;
    for (std::uint8_t c = 0; c < kChannels; ++c) {
        const bool taken = std::any_of(carried.begin(), carried.end(), [c](const Channel& x) { return x.number == c; });
        if (!taken) {
            // The empty glyph is what later tells channel_ports that this channel is not carried.
            channels.push_back(Channel{c, std::nullopt});
            break;
        }
    }
    return channels;
}

// Side channels have counts instead of numbers, so the spare is just one more: 0 gives 1, and a
// full set stays at kChannels.
std::size_t cross_port_count(std::size_t carried, Spare spare) {
    if (spare == Spare::None) return carried;
    return std::min<std::size_t>(carried + 1, kChannels);
}

std::uint16_t cross_cells(const ParamValue* thickness) { return thin(thickness) ? 1 : 2; }
std::uint16_t cross_cells(const LayoutCtx& ctx) { return cross_cells(ctx.layout_param(LP(1))); }

// The caller supplies storage and keeps it in scope while it uses the result built on it. Clearing
// it first drops entries from an earlier call.
Carried carried_of(const LayoutCtx& ctx, std::vector<Channel>& storage) {
    storage.clear();
    const auto* map = ctx.concepts.teleports;
    // Without a teleport map nothing counts as carried, so a transmitter shows at most its spares.
    if (map == nullptr) return Carried{};
    // A channel fed from a gate, trigger or clock is drawn square like the port feeding it.
    if (const auto* carrying = map->carrying(ctx.module))
        for (const auto& [c, source] : carrying->signals)
            storage.push_back(Channel{c, source.flag ? kSquare : kCircle});
    return Carried{storage, map->count(ctx.module, PortKind::VoiceHold), map->count(ctx.module, PortKind::SongData)};
}

std::uint16_t main_cells_for(std::size_t ports, const ParamValue* thickness) {
    // Three ports need 16 * 3 + 8 = 56 pixels, which the grid turns into cells. The minimum below
    // covers panels with few or no ports.
    const float run = 16.0f * static_cast<float>(ports) + 8.0f;
    const std::uint16_t least = thin(thickness) ? 1 : 2;
    return std::max(least, vantel_panel_decl::grid::cells_for_px(run));
}

// The port id is the channel number, not the position in the list, so a channel keeps its id when
// others come or go. Tags count from one: channel 0 is tagged 1.
std::vector<PortDeclData> channel_ports(std::span<const Channel> channels, Direction direction) {
    std::vector<PortDeclData> ports;
    for (const Channel& c : channels) {
        const PortGlyph glyph = c.carried_glyph.value_or(kCircle);
        const Text tag = numbered_texts::from_one(std::size_t{c.number} + 1);
        PortDeclData p = direction == Direction::In ? PortDeclData::signal_in(tag, c.number, glyph)
                                                    : PortDeclData::signal_out(tag, c.number, glyph);
        p = p.with_region(kTrailSide);
        // A spare has no glyph of its own, so it is drawn as a circle and gets no teleport mark.
        if (c.carried_glyph) p = p.with_from_teleport(c.number);
        ports.push_back(p);
    }
    return ports;
}

// With count 3 and carried 2, ports 0 and 1 are marked as channels 0 and 1, and the third is the
// plain port, the spare.
std::vector<PortDeclData> cross_ports(std::size_t count, std::size_t carried, const PortDeclData& port) {
    // A carried side channel is marked with its channel, keeping its "VH" or "SD" tag.
    std::vector<PortDeclData> ports;
    for (std::size_t i = 0; i < count; ++i)
        ports.push_back(i < carried ? port.with_from_teleport(static_cast<std::uint8_t>(i)).with_keep_tag() : port);
    return ports;
}

namespace tx {

// The function names here are overloaded; the ones that take a LayoutCtx are meant. A Bare panel
// is one cell across, below min_cross_for_body.
constexpr PanelDecl LAYOUT{
    .title_param = LP(0),
    .resize = kThickness,
    .main_cells = Cells::Computed{&main_cells},
    .cross_cells = Cells::Computed{&cross_cells},
    .slots = kTxSlots,
    .title = "TX",
    .dynamic_ports = &ports,
    .padding = 20.0f,
    .min_cross_for_body = 2,
};

// Lists signals first, then voice holds, then song data, each with its own spare. With nothing
// carried that makes three ports, or none when the spare is off.
std::vector<PortDeclData> ports(const Carried& carried, const ParamValue* spare_switch) {
    const Spare spare = spare_of(spare_switch);
    std::vector<PortDeclData> out;
    for (const PortDeclData& p : channel_ports(transmitted_channels(carried.signals, spare), Direction::In))
        out.push_back(p.with_role(PortRole::TakesAny{})
                          .with_help("Goes in here, and comes out of every receiver tuned to this transmitter."));
    for (const PortDeclData& p :
         cross_ports(cross_port_count(carried.voice_holds, spare), carried.voice_holds,
                     PortDeclData::voice_hold_in("VH").with_help(
                         "A voice hold, carried on its own channel to every receiver tuned to this transmitter.")))
        out.push_back(p);
    for (const PortDeclData& p :
         cross_ports(cross_port_count(carried.song_data, spare), carried.song_data,
                     PortDeclData::song_data_in("SD").with_help(
                         "A song, carried on its own channel to every receiver tuned to this transmitter.")))
        out.push_back(p);
    return out;
}

// Builds the real port list just to count it, so the size follows the ports, spares included.
std::uint16_t main_cells(const Carried& carried, const ParamValue* thickness, const ParamValue* spare_switch) {
    return main_cells_for(ports(carried, spare_switch).size(), thickness);
}

std::vector<PortDeclData> ports(const LayoutCtx& ctx) {
    std::vector<Channel> storage;
    return ports(carried_of(ctx, storage), ctx.layout_param(LP(2)));
}

// Parameter 1 is the thickness and 2 the spare switch. Both are passed as the same pointer type,
// so the compiler would not catch a swap.
std::uint16_t main_cells(const LayoutCtx& ctx) {
    std::vector<Channel> storage;
    return main_cells(carried_of(ctx, storage), ctx.layout_param(LP(1)), ctx.layout_param(LP(2)));
}

}  // namespace tx

namespace rx {

// Shares title, thickness and cross size with the transmitter, but reads no spare switch, since
// the receiver does not list one.
constexpr PanelDecl LAYOUT{
    .title_param = LP(0),
    .resize = kThickness,
    .main_cells = Cells::Computed{&main_cells},
    .cross_cells = Cells::Computed{&cross_cells},
    .slots = kRxSlots,
    .title = "RX",
    .dynamic_ports = &ports,
    .padding = 20.0f,
    .min_cross_for_body = 2,
};

// Passing the carried number as the count too means that no spare is added and each side port is
// marked. With nothing carried the list is empty.
std::vector<PortDeclData> ports(const Carried& carried) {
    std::vector<PortDeclData> out;
    for (const PortDeclData& p : channel_ports(carried.signals, Direction::Out))
        out.push_back(
            p.with_role(PortRole::Carries{}).with_help("Whatever went into this channel of the transmitter."));
    for (const PortDeclData& p : cross_ports(
             carried.voice_holds, carried.voice_holds,
             PortDeclData::voice_hold_out("VH").with_help("The voice hold on this channel of the transmitter.")))
        out.push_back(p);
    for (const PortDeclData& p :
         cross_ports(carried.song_data, carried.song_data,
                     PortDeclData::song_data_out("SD").with_help("The song on this channel of the transmitter.")))
        out.push_back(p);
    return out;
}

// An empty receiver still gets the minimum from main_cells_for: at least one cell when Bare, two
// when Named.
std::uint16_t main_cells(const Carried& carried, const ParamValue* thickness) {
    return main_cells_for(ports(carried).size(), thickness);
}

std::vector<PortDeclData> ports(const LayoutCtx& ctx) {
    std::vector<Channel> storage;
    return ports(carried_of(ctx, storage));
}

std::uint16_t main_cells(const LayoutCtx& ctx) {
    std::vector<Channel> storage;
    return main_cells(carried_of(ctx, storage), ctx.layout_param(LP(1)));
}

}  // namespace rx

}  // namespace vantel_dsp::modules::teleport
