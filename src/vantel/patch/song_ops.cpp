/*
 * Turns the patch's song links into one list of engine operations, and fits a song's voice pool to
 * the tracker that plays it. A build first gives each consumer outside the UI its tracks, then
 * joins consumers that share a provider into groups and hands every member of a group the same
 * cue. SongState carries the consumers and cues from one build to the next, so successive builds
 * of a patch need the same state passed in.
 */
#include "vantel/patch/song_ops.hpp"

#include <algorithm>

#include "vantel/layout/panel_map.hpp"
#include "vantel/patch/registry.hpp"
#include "vantel_dsp/module/module_pack.hpp"
#include "vantel_dsp/modules/data/arranger_matrix.hpp"
#include "vantel_dsp/modules/module_discriminants.hpp"
#include "vantel_dsp/transport_state.hpp"

namespace vantel::song_ops {

namespace {
// The Arranger's matrix shows what its tracks play now.
void show_arrangement(const SongView& view, ModuleId m, const std::vector<std::optional<engine::PatternRef>>& tracks) {
    if (view.panels == nullptr) return;
    const auto panel = view.panels->find(m);
    if (panel == view.panels->end() || !panel->second.view.matrix || !panel->second.view.matrix->arranger) return;
    namespace arr = vantel_dsp::modules::arranger;
    panel->second.view.matrix->push_snapshot(arr::arrangement_rows(tracks), arr::arrangement_jumps(tracks));
}

// Climbs to the module that is its own parent. The climb ends because transport_groups hangs the
// larger root under the smaller, so each step reaches a lower id.
ModuleId root_of(const std::map<ModuleId, ModuleId>& parent, ModuleId m) {
    for (auto it = parent.find(m); it != parent.end() && it->second != m; it = parent.find(m)) m = it->second;
    return m;
}
}  // namespace

// Joins each consumer to the first one seen with the same provider. Links S to 5, S to 3, T to 5
// and T to 8 hang 5 under 3 and then 8 under 3, so 3, 5 and 8 all get key 3 although 3 and 8 share
// no source.
std::map<ModuleId, ModuleId> transport_groups(const std::vector<SongLink>& links, const Behind& behind) {
    std::map<ModuleId, ModuleId> parent;
    std::map<ModuleId, ModuleId> first_consumer;
    for (const auto& [source, channel, consumer] : links) {
        const ModuleId provider = behind(CrossEnd{source, channel});
        parent.try_emplace(consumer, consumer);
        auto [seen, fresh] = first_consumer.try_emplace(provider, consumer);
        if (fresh) continue;
        const ModuleId a = root_of(parent, consumer);
        const ModuleId b = root_of(parent, seen->second);
        if (a != b) parent[std::max(a, b)] = std::min(a, b);
    }
    std::map<ModuleId, ModuleId> out;
    for (const auto& [m, p] : parent) out.emplace(m, root_of(parent, m));
    return out;
}

std::map<ModuleId, ModuleId> transport_drivers(const std::map<ModuleId, ModuleId>& groups,
                                               const registry::ModuleRegistry& registry) {
    std::map<ModuleId, ModuleId> out;
    // Consumers come in ascending order and try_emplace keeps the first entry, which makes the
    // smallest Arranger the driver.
    for (const auto& [consumer, key] : groups)
        if (registry.is(consumer, vantel_dsp::modules::ModuleDiscriminants::Arranger)) out.try_emplace(key, consumer);
    return out;
}

std::vector<engine::SongDataOp> build_song_data_ops(const SongView& view, SongState& state) {
    using engine::SongDataOp;
    std::set<ModuleId> consumers;
    for (const auto& [end, sources] : view.coupling.by_consumer())
        if (!view.registry.is_ui_resident(end.module)) consumers.insert(end.module);

    std::vector<SongDataOp> ops;
    for (ModuleId gone : state.previous_consumers)
        if (!consumers.contains(gone)) {
            ops.push_back(SongDataOp{SongDataOp::SetTracks{gone, {}}});
            show_arrangement(view, gone, {});
        }
    // Replaced after the loop above, which still needs the last build's set to find the consumers
    // that went.
    state.previous_consumers = consumers;

    for (ModuleId m : consumers) {
        std::vector<std::optional<engine::PatternRef>> tracks;
        for (const CrossEnd& source : view.coupling.tracks(CrossEnd{m, 0})) {
            auto song = view.song_data.get(view.behind(source));
            // A source without a song keeps its place as an empty track, so the tracks after it
            // keep their indices.
            tracks.push_back(song ? std::optional<engine::PatternRef>(std::move(song)) : std::nullopt);
        }
        show_arrangement(view, m, tracks);
        // Worked out before the operation below moves `tracks` away.
        auto loops = vantel_dsp::song_data::TransportState::loops_for(tracks);
        ops.push_back(SongDataOp{SongDataOp::SetTracks{m, std::move(tracks), std::move(loops)}});
    }

    std::vector<SongLink> links;
    for (const auto& [from, to] : view.coupling.links())
        if (!view.registry.is_ui_resident(to.module)) links.emplace_back(from.module, from.channel, to.module);
    const auto groups = transport_groups(links, view.behind);
    // A cue lives as long as its group's key. If 3 leaves a group of 3, 5 and 8 that stays joined,
    // the key becomes 5, the cue under 3 goes and a new one is made under 5.
    std::erase_if(state.cues, [&](const auto& entry) {
        return std::none_of(groups.begin(), groups.end(), [&](const auto& g) { return g.second == entry.first; });
    });
    const auto drivers = transport_drivers(groups, view.registry);
    for (const auto& [consumer, key] : groups) {
        auto& cue = state.cues[key];
        if (!cue) cue = std::make_shared<vantel_dsp::song_data::TransportCue>();
        const auto driver = drivers.find(key);
        // In a group without an Arranger every member is passive.
        const bool passive = driver == drivers.end() || driver->second != consumer;
        ops.push_back(SongDataOp{SongDataOp::SetTransportCue{consumer, cue, passive}});
    }
    return ops;
}

// `song` must not be null: its lanes and pool are read without a check.
vantel_dsp::song_data::SharedSong counted(const vantel_dsp::module::PoolRule& rule,
                                          vantel_dsp::song_data::SharedSong song) {
    using Voice = vantel_dsp::song_data::LaneMeanings::Voice;
    std::uint64_t pool = 0;
    if (rule.pools && std::holds_alternative<Voice>(song->lane_meaning)) {
        const std::uint64_t taken = 2 * static_cast<std::uint64_t>(song->lanes.size());
        // Four lanes take 8 and leave 56, capped to 32; twenty take 40 and leave 24. From 32 lanes
        // on the pool is 0, tested first because the unsigned subtraction would wrap.
        pool = taken >= 64 ? 0 : std::min<std::uint64_t>(64 - taken, 32);
    }
    if (song->extra_voices == pool) return song;
    // A shared song never changes: the pool goes into a copy.
    auto fitted = std::make_shared<vantel_dsp::song_data::SequencerPatternData>(song->clone());
    fitted->extra_voices = pool;
    return fitted;
}

}  // namespace vantel::song_ops
