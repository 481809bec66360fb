// Teleports in the window: tuning a receiver, the transmitter a new receiver takes, and the
// teleport stroke, which sends the cords it crossed through a new transmitter and receiver.
#include <algorithm>
#include <map>
#include <vector>

#include <fmt/format.h>

#include "vantel/app/my_window_handler.hpp"
#include "vantel/app/routed_writes.hpp"
#include "vantel/cord/crossing.hpp"
#include "vantel/patch/side_links.hpp"
#include "vantel/patch/teleport.hpp"
#include "vantel/patch/teleport_sync.hpp"
#include "vantel/patch/world_edit.hpp"
#include "vantel/widgets/module_ui/menus.hpp"
#include "vantel_core/fatal.hpp"
#include "vantel_dsp/modules/module.hpp"

namespace vantel {

namespace kinds = vantel_dsp::modules;
using kinds::ModuleDiscriminants;
using cord::CrossPair;
using vantel_core::ids::CordId;
using vantel_core::ids::CrossEnd;
using vantel_core::ids::ModuleId;
using vantel_core::ids::OutputAddr;

namespace {

// One transmitter input per signal source.
constexpr std::size_t kTeleportChannels = 16;

}  // namespace

// Tuning and untuning a receiver keep one order: change the receptions, sync the teleport map,
// rematerialize the receiver, then recompute the graph for the crew. The stroke reads what it
// needs from the crossed cords, removes them, introduces a new pair and wires it channel by
// channel, recomputing the graph between the stages. Both ways of refusing, a transmitter fed by
// its own receiver and a stroke with too many sources, tell the user and return before the world
// is changed.
void MyWindowHandler::sync_teleports() {
    teleport::sync_teleports(world_, files_.settings.value().canvas.collision, fonts_);
}

teleport::SideLinks MyWindowHandler::side_links() const {
    return teleport::SideLinks{world_.registry, world_.teleports, world_.voice_hold_links, world_.song_coupling};
}

bool MyWindowHandler::is_transmitter(ModuleId module) const {
    return world_.registry.is(module, ModuleDiscriminants::TeleTx);
}

// The selection decides when exactly one transmitter is in it. With none or several selected, the
// patch's only transmitter is taken: nothing selected and one transmitter in the patch gives that
// one, while two selected give no answer.
std::optional<ModuleId> MyWindowHandler::default_transmitter() const {
    std::optional<ModuleId> selected;
    std::size_t count = 0;
    for (ModuleId m : selection_)
        if (is_transmitter(m)) {
            selected = m;
            ++count;
        }
    if (count == 1) return selected;
    if (world_.teleports.transmitters().size() == 1) return world_.teleports.transmitters().front();
    return std::nullopt;
}

void MyWindowHandler::tune_teleport(ModuleId receiver, ModuleId transmitter) {
    const teleport::Patch patch{world_.registry, world_.cords, world_.teleports};
    for (const CordId& c : world_.cords.signal_cords_for_module(transmitter)) {
        // Cords that leave the transmitter are passed over; only what arrives at it can close a
        // loop.
        if (c.dst.module_id != transmitter) continue;
        const std::vector<teleport::RelayStep> chain = teleport::relay_chain(patch, c.src);
        // The cord's own source is tested apart from the chain, so a receiver wired straight into
        // the transmitter is caught as well as one that reaches it through a relay step.
        const bool fed = c.src.module_id == receiver ||
                         std::any_of(chain.begin(), chain.end(), [&](const teleport::RelayStep& step) {
                             return step.output.module_id == receiver;
                         });
        if (fed) {
            say("That transmitter is fed by this receiver");
            return;
        }
    }
    world_.receptions.tune(receiver, transmitter);
    {
        // The router borrows the handler's fields by reference, so its block ends before the sync
        // and the rebuild below.
        RoutedWrites routed = routed_writes();
        routed.layout(
            receiver, vantel_core::param::LayoutParamId{0},
            vantel_core::param::ParamValue::Str{widgets::module_ui::teleport_title_in(world_.params, transmitter)});
    }
    // The map follows the tuning before the receiver is laid out for the channels it now carries.
    sync_teleports();
    rematerialize(receiver);
    recompute_graph_for(crew_);
}

void MyWindowHandler::untune_teleport(ModuleId receiver) {
    // Only the reception is dropped here; the title that tuning wrote into the receiver's layout
    // parameter is not touched.
    world_.receptions.untune(receiver);
    sync_teleports();
    rematerialize(receiver);
    recompute_graph_for(crew_);
}

// Answers false only for too many signal sources. Couplings are not counted in that answer, since
// their results are discarded.
bool MyWindowHandler::teleport_cords(std::span<const cord::CrossedCord> crossed) {
    std::vector<CordId> signals;
    std::vector<CrossPair> voice_holds, songs;
    for (const cord::CrossedCord& c : crossed) {
        if (const auto* s = std::get_if<cord::CrossedCord::Signal>(&c.cord)) signals.push_back(s->id);
        if (const auto* v = std::get_if<cord::CrossedCord::VoiceHold>(&c.cord)) voice_holds.push_back(v->ends);
        if (const auto* d = std::get_if<cord::CrossedCord::SongData>(&c.cord)) songs.push_back(d->ends);
    }
    // A source's position in this list is its channel, in the order the stroke first met it. Cords
    // A to X, B to Y and A to Z give A channel 0 and B channel 1, so three cords use two channels.
    std::vector<OutputAddr> sources;
    for (const CordId& c : signals)
        if (std::find(sources.begin(), sources.end(), c.src) == sources.end()) sources.push_back(c.src);
    // Sources are counted, not cords: 40 cords from 16 outputs pass, 17 cords from 17 outputs do
    // not.
    if (sources.size() > kTeleportChannels) {
        say(fmt::format("A teleport carries {} channels; that stroke crossed {}", kTeleportChannels, sources.size()));
        return false;
    }

    std::vector<cord::Point> starts, ends;
    for (const cord::CrossedCord& c : crossed)
        if (auto drawn = world::crossed_ends(world_.cords, c)) {
            starts.push_back(drawn->first);
            ends.push_back(drawn->second);
        }
    const cord::Point s = cord::median(starts);
    const cord::Point e = cord::median(ends);
    // The coefficients are read while the old cords still exist, because the new cords to the same
    // destinations take them over.
    std::map<CordId, float> gains;
    for (const CordId& c : signals) gains.emplace(c, world_.wiring.coef_of(c));
    const cord::Point offset = teleport::teleport_offset(s, e);

    // From here on the old cords are known only by the copies above: their ids, ends, gains and
    // the two median points.
    for (ModuleId m : world::remove_crossed(world_, crossed)) rematerialize(m);

    const auto introduce = [&](ModuleDiscriminants kind, float x, float y) {
        auto id = world_.registry.next_id();
        // The id is dereferenced below without another check, which relies on the fatal call not
        // returning.
        if (!id) vantel_core::fatal(id.error().message);
        world::Introduction::of(world_, headless_, fonts_)
            .introduce(kinds::Module::create(kind, *id), world::Landing{world::Landing::Centred{x, y}},
                       world::PortFlow::Forward);
        return *id;
    };
    // One offset serves both ends with opposite signs. With medians at x = 0 and x = 400 and an
    // offset of 50, the transmitter is centred at 50 and the receiver at 350.
    const ModuleId tx = introduce(ModuleDiscriminants::TeleTx, s.x + offset.x, s.y + offset.y);
    const ModuleId rx = introduce(ModuleDiscriminants::TeleRx, e.x - offset.x, e.y - offset.y);
    recompute_graph_for(crew_);
    // Coupled directly: a new pair has no title to copy and cannot loop.
    world_.receptions.tune(rx, tx);
    // One cord per source, into the transmitter input of the same number, however many
    // destinations that source had.
    for (std::size_t k = 0; k < sources.size(); ++k)
        connect_ports_at(sources[k].module_id, sources[k].port_idx.value, tx, k);
    recompute_graph_for(crew_);
    for (const CordId& c : signals) {
        const auto at = std::find(sources.begin(), sources.end(), c.src);
        VANTEL_ASSERT(at != sources.end(), "every crossed cord's source is a channel");
        const auto k = static_cast<std::uint64_t>(at - sources.begin());
        // The old gain goes on the receiver's side, where each destination has its own cord again.
        // Two cords from one source at 0.5 and 0.8 share a channel and still keep their separate
        // levels.
        connect_ports_at(rx, k, c.dst.module_id, c.dst.port_idx.value, gains.at(c));
    }
    recompute_graph_for(crew_);

    const cord::RouteTuning& tuning = files_.cord_tuning.value();
    const auto couple = [&](const CrossEnd& from, const CrossEnd& to, cord::CrossKind kind) {
        (void)world::couple_cross(world_, from, to, kind, &tuning, fonts_);
        rematerialize(from.module);
        rematerialize(to.module);
        recompute_graph_for(crew_);
    };
    const auto channel = [](std::size_t i) { return static_cast<std::uint8_t>(i); };
    // Voice holds are not merged by source as signals are: each takes the channel of its place in
    // the list. Songs count from 0 again, told apart by the kind passed along.
    for (std::size_t i = 0; i < voice_holds.size(); ++i)
        couple(voice_holds[i].first, CrossEnd{tx, channel(i)}, cord::CrossKind::VoiceHold);
    for (std::size_t j = 0; j < songs.size(); ++j)
        couple(songs[j].first, CrossEnd{tx, channel(j)}, cord::CrossKind::SongData);
    // The same index on the receiver joins each first end to its own second end: hold 1 enters at
    // transmitter channel 1 and leaves at receiver channel 1.
    for (std::size_t i = 0; i < voice_holds.size(); ++i)
        couple(CrossEnd{rx, channel(i)}, voice_holds[i].second, cord::CrossKind::VoiceHold);
    for (std::size_t j = 0; j < songs.size(); ++j)
        couple(CrossEnd{rx, channel(j)}, songs[j].second, cord::CrossKind::SongData);
    return true;
}

}  // namespace vantel
