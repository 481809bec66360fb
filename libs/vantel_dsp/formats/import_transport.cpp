/*
 * Builds the clock module and the teleport ends of an imported song, then cords them to the
 * arranger, the sequencers and the tick readers. The lists belong to the caller and are only
 * referenced by TransportLists, so each step appends to the same patch. A teleport end takes the
 * next identifier from the shared counter, and each receiver is recorded beside its transmitter so
 * that ImportedPatch::engine_connections can later trace through the pair. The clock, the arranger
 * and the sequencers are known here by id alone.
 */
#include "vantel_dsp/formats/import_transport.hpp"

#include "vantel_dsp/modules/tool/teleport.hpp"

namespace vantel_dsp::formats::import {

using modules::Module;
using K = modules::ModuleDiscriminants;
using vantel_core::param::ParamId;
using vantel_core::param::ParamValue;
using vantel_core::param::ToggleId;

namespace {

// Ports of the kinds the wiring joins.
constexpr std::uint64_t clock_line = 0, clock_reset = 1, clock_tick = 3;
constexpr std::uint64_t arranger_jump_position = 1, arranger_jump_row = 2, arranger_jump_trigger = 3,
                        arranger_global_volume = 4;
// Indexed by transport channel, so its order must match `feeds` in wire_import_transport: channel
// 3, the jump position, enters sequencer input 5.
constexpr std::uint64_t sequencer_inputs[6] = {0, 1, 2, 5, 6, 7};  // LN, TK, R, JP, JR, JT
constexpr std::uint64_t envelope_tick_input = 0;
constexpr std::uint64_t vca_gain_input = 1;

}  // namespace

ImportedModule make_import_clock(ModuleId id, std::int32_t x, std::int32_t y, float tempo, std::uint8_t speed) {
    Module clock = Module::create(K::Clock, id);
    clock.set_param(ParamId{0}, ParamValue(ParamValue::F32{tempo}));
    clock.set_param(ParamId{1}, ParamValue(ParamValue::U8{speed}));
    clock.set_toggle(ToggleId{3}, true);
    return ImportedModule{std::move(clock), id, {x, y}, PortFlow::Forward};
}

ImportedModule make_teleport(ModuleId id, bool receiver, std::string title, std::int32_t x, std::int32_t y) {
    Module m = Module::create(receiver ? K::TeleRx : K::TeleTx, id);
    // Generic because receiver and transmitter are different packs sharing one state type. It
    // moves the title out, so it may run only once per call.
    auto set = [&](modules::teleport::State& s) {
        s.title = std::move(title);
        s.thickness = modules::teleport::Thickness::Named;
        s.spare = receiver ? modules::teleport::Spare::Keep : modules::teleport::Spare::None;
    };
    if (receiver)
        set(m.as<modules::TeleRxPack>()->state());
    else
        set(m.as<modules::TeleTxPack>()->state());
    return ImportedModule{std::move(m), id, {x, y}, PortFlow::Forward};
}

ModuleId TransportLists::teleport(bool receiver, std::string title, GridPos at) {
    ImportedModule m = make_teleport(patch.ids.take(), receiver, std::move(title), at.x, at.y);
    const ModuleId id = m.id;
    patch.modules.push_back(std::move(m));
    return id;
}

void wire_import_transport(const PatchLayout& layout, const MasterSection& master, ModuleId clock, ModuleId arranger,
                           const std::vector<TrackRow>& rows, TransportLists lists) {
    // `lists` is passed by value but holds references, so what is appended here lands in the
    // caller's lists.
    PatchLists& p = lists.patch;
    const std::int32_t ox = layout.origin.x, oy = layout.origin.y;
    p.cord(clock, clock_line, arranger, 0);
    p.cord(clock, clock_tick, arranger, 1);
    p.cord(clock, clock_reset, arranger, 2);

    bool master_made = false;
    if (master.built) {
        struct Need {
            GridPos at;
            MasterChannel channel;
            ModuleId into;
            std::uint64_t input;
        };
        // All consumers are gathered before anything is made, so that the master transmitter
        // exists only when something listens and is fed only the channels in use.
        std::vector<Need> needs;
        if (master.stage)
            needs.push_back({master.stage->receiver, MasterChannel::GlobalVolume, master.stage->vca, vca_gain_input});
        for (const auto& row : rows)
            for (const auto& reader : row.tick_readers)
                needs.push_back({reader.position, MasterChannel::Tick, reader.module, envelope_tick_input});
        if (!needs.empty()) {
            master_made = true;
            const ModuleId tx = lists.teleport(false, "Master", {ox, oy + 5});
            auto uses = [&](MasterChannel c) {
                for (const auto& n : needs)
                    if (n.channel == c) return true;
                return false;
            };
            if (uses(MasterChannel::GlobalVolume)) p.cord(arranger, arranger_global_volume, tx, 0);
            if (uses(MasterChannel::Tick)) p.cord(clock, clock_tick, tx, 1);
            for (const auto& n : needs) {
                // Each consumer gets a receiver of its own, all paired with the one transmitter.
                // The channel number serves as the receiver's output and the transmitter's input:
                // Tick is 1 on both sides, which is how a cord is traced back to the clock.
                const ModuleId rx = lists.teleport(true, "Master", n.at);
                lists.teleports.emplace_back(rx, tx);
                p.cord(rx, static_cast<std::uint64_t>(n.channel), n.into, n.input);
            }
        }
    }
    if (rows.empty()) return;

    const ModuleId transport = lists.teleport(false, "Transport", {ox, oy});
    // Listed in TransportChannel order, since the index becomes the transmitter's input and,
    // further down, each receiver's output.
    const std::pair<ModuleId, std::uint64_t> feeds[6] = {
        {clock, clock_line},           {clock, clock_tick},
        {clock, clock_reset},          {arranger, arranger_jump_position},
        {arranger, arranger_jump_row}, {arranger, arranger_jump_trigger}};
    for (std::uint64_t k = 0; k < 6; ++k) p.cord(feeds[k].first, feeds[k].second, transport, k);
    // Song receivers stack in the left column in steps of five cells, starting below the
    // transmitters already there. With a master transmitter the third track (t = 2) lands at oy +
    // 20, without one at oy + 15.
    const std::int32_t c = master_made ? 2 : 1;
    for (std::size_t t = 0; t < rows.size(); ++t) {
        const ModuleId s = rows[t].sequencer;
        // Rows and layout.sequencers are matched by index, so the layout needs an entry for each
        // row.
        const std::int32_t xt = ox + 7 + static_cast<std::int32_t>(layout.sequencers.at(t).x);
        const ModuleId rx = lists.teleport(true, "Transport", {xt, oy + 9});
        lists.teleports.emplace_back(rx, transport);
        for (std::uint64_t k = 0; k < 6; ++k) p.cord(rx, k, s, sequencer_inputs[k]);
        const std::string title = "Song " + std::to_string(t + 1);
        const ModuleId song_tx = lists.teleport(false, title, {xt, oy + 7});
        const ModuleId song_rx = lists.teleport(true, title, {ox, oy + 5 * c + 5 * static_cast<std::int32_t>(t)});
        lists.teleports.emplace_back(song_rx, song_tx);
        // Song data runs from the sequencer into its own transmitter, and from the paired receiver
        // to both the arranger and the clock. These are crossed links kept apart from the cords,
        // so engine_connections does not see them.
        lists.song_data_links.push_back({CrossEnd{s, 0}, CrossEnd{song_tx, 0}});
        lists.song_data_links.push_back({CrossEnd{song_rx, 0}, CrossEnd{arranger, 0}});
        lists.song_data_links.push_back({CrossEnd{song_rx, 0}, CrossEnd{clock, 0}});
    }
}

}  // namespace vantel_dsp::formats::import
