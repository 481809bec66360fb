/*
 * Turns a parsed MOD, S3M, XM or IT song into the modules, cords and links of a patch. A steps
 * function for each format gathers the song, its tables and two callbacks into a FormatSteps, and
 * run_pipeline builds the patch from that. It cuts the song into tracks, gives each track a
 * sequencer, sample players, gain and pan, and then joins the tracks in the master section and
 * wires the clock and transport. The callbacks refer to the raw file, so it has to stay alive
 * until run_pipeline returns.
 */
#include "vantel_dsp/formats/import_pipeline.hpp"

#include <algorithm>
#include <functional>
#include <string>

#include "vantel_core/fatal.hpp"
#include "vantel_dsp/formats/explode.hpp"
#include "vantel_dsp/formats/import_transport.hpp"
#include "vantel_dsp/formats/master_section.hpp"
#include "vantel_dsp/formats/patch_layout.hpp"
#include "vantel_dsp/formats/sample_conversion.hpp"
#include "vantel_dsp/modules/module.hpp"

namespace vantel_dsp::formats::import {

using merged_song::MergedTrack;
using modules::Module;
using K = modules::ModuleDiscriminants;
using mseg_walk = modules::retro_mseg::EnvelopeWalk;
using mseg_fade = modules::retro_mseg::FadeStart;
using types::TrackerFormat;
using vantel_core::err;
using vantel_core::param::ParamId;
using vantel_core::param::ParamValue;

namespace {

// How a track that plays one instrument sounds.
struct PackedPlan {
    std::optional<RowSampler> keyzone;  // a key-zone sampler in place of the Sampler
    std::optional<OneSample> sample;    // the Sampler's sample, when it has frames
    // Instrument level times sample level for an IT track with one sample; it stays 1 for the
    // other formats and for a key-zone sampler.
    float gain = 1.0f;
    std::optional<EnvelopeBank> volume;
    std::optional<EnvelopeBank> pan;
    std::optional<std::uint8_t> pan_swing;
    std::optional<PitchPan> pitch_pan;
};

// What a format adds to the pipeline.
struct FormatSteps {
    explode::ParsedSong song;
    std::vector<gather::SampleShape> shapes;
    InstrumentVoices voices;
    float tempo = 125.0f;
    std::uint8_t speed = 6;
    bool without_global_volume = false;
    bool splits = false;  // instrument lists go through RowBuild::of
    // Reaches the plain Sampler of a packed row alone; the other sample players are placed by
    // helpers that are not given it.
    PortFlow sampler_flow = PortFlow::Reversed;
    // A key-off leaves the sustain loop and the note plays on (an IT song without instruments,
    // which has no envelope to release): the sample players ignore a falling gate.
    bool plays_past_key_off = false;
    EnvelopeStyle style;
    // Gives the slot of one instrument in a track that plays several. Nothing comes back for a
    // number the file has nothing to play for, and the track then goes without that slot.
    std::function<std::optional<SlotSource>(std::uint8_t)> source;
    // Gives the plan of a track's single instrument. It has no way to refuse: a number outside the
    // file gives an empty plan, and the track still gets its Sampler, only without a sample.
    std::function<PackedPlan(std::uint8_t)> packed;
};

// Drops a missing sample as well as one of zero frames, so a plan that holds a sample has
// something to play.
std::optional<OneSample> with_frames(std::optional<OneSample> s) {
    if (!s || !s->sample || s->sample->frames == 0) return std::nullopt;
    return s;
}

bool plays_samples(K kind) {
    return kind == K::Sampler || kind == K::KeyzoneSampler || kind == K::Roller || kind == K::Machine;
}

PitchPan pitch_pan_of(bool old_writer, std::pair<std::int8_t, std::uint8_t> pp) {
    return PitchPan{old_writer, pp.first, pp.second};
}

// MOD and S3M: an instrument is a sample.
template <class Sample, class Convert>
std::optional<OneSample> plain_sample(const std::vector<Sample>& samples, std::uint8_t n, Convert convert) {
    // Instrument numbers count from 1 and 0 means none, so number 3 reads samples[2]. The order of
    // the tests matters, because n - 1 is a valid index only once the first two have passed.
    if (n == 0 || n > samples.size() || samples[n - 1u].data.empty()) return std::nullopt;
    const Sample& s = samples[n - 1u];
    return OneSample{s.name, convert(s), 1.0f, 1.0f};
}

FormatSteps mod_steps(const mod_parser::RawModFile& file) {
    FormatSteps f;
    f.song = explode::explode_mod(file);
    f.shapes = file.sample_shapes();
    f.voices = mod_instrument_tables(file);
    std::tie(f.tempo, f.speed) = mod_initial_tempo(file);
    f.without_global_volume = true;
    f.source = [&file](std::uint8_t n) -> std::optional<SlotSource> {
        auto s = plain_sample(file.samples, n, mod_sample_to_sample_data);
        if (!s) return std::nullopt;
        return SlotSource{std::move(*s), {}, {}, {}, {}, n};
    };
    f.packed = [&file](std::uint8_t n) {
        PackedPlan p;
        p.sample = with_frames(plain_sample(file.samples, n, mod_sample_to_sample_data));
        return p;
    };
    return f;
}

FormatSteps s3m_steps(const s3m_parser::RawS3mFile& file) {
    FormatSteps f;
    f.song = explode::explode_s3m(file);
    f.shapes = file.sample_shapes();
    f.voices = s3m_instrument_tables(file);
    f.tempo = f.song.tempo;
    f.speed = f.song.speed;
    f.source = [&file](std::uint8_t n) -> std::optional<SlotSource> {
        auto s = plain_sample(file.samples, n, s3m_sample_to_sample_data);
        if (!s) return std::nullopt;
        return SlotSource{std::move(*s), {}, {}, {}, {}, n};
    };
    f.packed = [&file](std::uint8_t n) {
        PackedPlan p;
        p.sample = with_frames(plain_sample(file.samples, n, s3m_sample_to_sample_data));
        return p;
    };
    return f;
}

// No envelope stays no bank, and one envelope becomes a bank with that single entry, so a packed
// track hands on the same type as a mixed one.
std::optional<EnvelopeBank> single_bank(const std::optional<EnvelopeData>& d) {
    if (!d) return std::nullopt;
    return EnvelopeBank::single(*d);
}

std::optional<EnvelopeBank> single_bank(const std::optional<PanEnvelope>& e) {
    if (!e) return std::nullopt;
    return EnvelopeBank::single(e->data());
}

FormatSteps xm_steps(const xm_parser::RawXmFile& file) {
    FormatSteps f;
    f.song = explode::explode_xm(file);
    f.shapes = file.sample_shapes();
    f.voices = xm_instrument_tables(file);
    f.tempo = f.song.tempo;
    f.speed = f.song.speed;
    f.splits = true;
    f.sampler_flow = PortFlow::Forward;
    f.style = EnvelopeStyle{mseg_walk::Stepped, mseg_fade::Released};
    f.source = [&file](std::uint8_t n) -> std::optional<SlotSource> {
        if (n == 0 || n > file.instruments.size()) return std::nullopt;
        const auto& inst = file.instruments[n - 1u];
        SlotSource s;
        if (xm_multi_sample(inst)) {
            s.voice = xm_keymap(inst);
        } else {
            auto audio = xm_instrument_audio(file.instruments, n);
            if (!audio) return std::nullopt;
            s.voice = std::move(*audio);
        }
        s.volume_envelope = xm_volume_envelope_data(inst);
        s.pan_envelope = xm_pan_swing(inst);
        s.instrument = n;
        return s;
    };
    f.packed = [&file](std::uint8_t n) {
        PackedPlan p;
        if (n == 0 || n > file.instruments.size()) return p;
        const auto& inst = file.instruments[n - 1u];
        if (xm_multi_sample(inst)) {
            const Keymap map = xm_keymap(inst);
            p.keyzone = RowSamplers::Keyzone{std::make_shared<const sample::slot_table::KeyzoneConfig>(
                sample::slot_table::KeyzoneConfig::single(map.slots, map.note_map()))};
        } else {
            p.sample = with_frames(xm_instrument_audio(file.instruments, n));
        }
        p.volume = single_bank(xm_volume_envelope_data(inst));
        p.pan = single_bank(xm_pan_swing(inst));
        return p;
    };
    return f;
}

FormatSteps it_steps(const it_parser::RawItFile& file) {
    FormatSteps f;
    f.song = explode::explode_it(file);
    f.shapes = file.sample_shapes();
    f.voices = it_instrument_tables(file);
    f.tempo = f.song.tempo;
    f.speed = f.song.speed;
    f.splits = true;
    f.style = EnvelopeStyle{mseg_walk::Wrapped, mseg_fade::EnvelopeSpent};
    // The song's own claim to use instruments is not enough: with an empty instrument list its
    // numbers are read as sample numbers.
    const bool instrument_mode = file.uses_instruments() && !file.instruments.empty();
    f.plays_past_key_off = !instrument_mode;
    // Picks the sample that speaks for an instrument without zones: the one its table gives at
    // entry 60, counted from 1, so a 3 there reads samples[2]. With no sample there the song's
    // first one is taken; a number past the sample list gives null.
    auto voice_sample = [&file](const it_parser::ItInstrument& inst) -> const it_parser::ItSample* {
        std::size_t i = 0;
        if (inst.note_samples.size() > 60 && inst.note_samples[60].second != 0) i = inst.note_samples[60].second - 1u;
        return i < file.samples.size() ? &file.samples[i] : nullptr;
    };
    // Gives a key map only where the instrument needs zones. The test for a plain instrument comes
    // first, so no map is built for one.
    auto zoned = [&file](const it_parser::ItInstrument& inst) -> std::optional<Keymap> {
        if (it_plain(file.samples, inst)) return std::nullopt;
        Keymap map = it_keymap(file.samples, inst);
        if (!map.needs_zones()) return std::nullopt;
        return map;
    };
    f.source = [&file, instrument_mode, voice_sample, zoned](std::uint8_t n) -> std::optional<SlotSource> {
        SlotSource s;
        s.instrument = n;
        if (!instrument_mode) {
            if (n == 0 || n > file.samples.size()) return std::nullopt;
            const auto& sample = file.samples[n - 1u];
            const float level = sample.global_volume / 64.0f;
            s.voice = OneSample{sample.name, it_sample_to_sample_data(sample), level, level};
            return s;
        }
        if (n == 0 || n > file.instruments.size()) return std::nullopt;
        const auto& inst = file.instruments[n - 1u];
        if (auto map = zoned(inst)) {
            s.voice = std::move(*map);
        } else {
            const auto* sample = voice_sample(inst);
            if (sample == nullptr) return std::nullopt;
            // Both levels multiply: an instrument at 64 of 128 with a sample at 32 of 64 gives 0.5
            // * 0.5 = 0.25. The level travels with the slot here, while the packed plan keeps it
            // in its gain.
            const float level = inst.global_volume / 128.0f * (sample->global_volume / 64.0f);
            s.voice = OneSample{sample->name, it_sample_to_sample_data(*sample), level, level};
        }
        s.volume_envelope = it_volume_envelope_data(inst);
        s.pan_envelope = it_pan_swing(inst);
        s.pan_swing = inst.random_pan;
        if (inst.pitch_pan) s.pitch_pan = pitch_pan_of(file.old_writer, *inst.pitch_pan);
        return s;
    };
    f.packed = [&file, instrument_mode, voice_sample, zoned](std::uint8_t n) {
        PackedPlan p;
        const it_parser::ItInstrument* inst =
            instrument_mode && n >= 1 && n <= file.instruments.size() ? &file.instruments[n - 1u] : nullptr;
        if (inst != nullptr && !inst->note_samples.empty()) {
            if (auto map = zoned(*inst))
                p.keyzone = RowSamplers::Keyzone{std::make_shared<const sample::slot_table::KeyzoneConfig>(
                    sample::slot_table::KeyzoneConfig::single(map->slots, map->note_map()))};
        }
        const it_parser::ItSample* sample = nullptr;
        if (instrument_mode)
            sample = inst ? voice_sample(*inst) : nullptr;
        else if (n >= 1 && n <= file.samples.size())
            sample = &file.samples[n - 1u];
        // With a key-zone sampler in place the gain stays 1 and no single sample is set. Otherwise
        // the level goes into the gain, and the sample is made without level factors, so that the
        // level counts once.
        if (!p.keyzone) {
            if (sample != nullptr) p.sample = with_frames(OneSample{sample->name, it_sample_to_sample_data(*sample)});
            p.gain = inst ? inst->global_volume / 128.0f : 1.0f;
            if (sample != nullptr) p.gain *= sample->global_volume / 64.0f;
        }
        if (inst != nullptr) {
            p.volume = single_bank(it_volume_envelope_data(*inst));
            p.pan = single_bank(it_pan_swing(*inst));
            p.pan_swing = inst->random_pan;
            if (inst->pitch_pan) p.pitch_pan = pitch_pan_of(file.old_writer, *inst->pitch_pan);
        }
        return p;
    };
    return f;
}

// The longest pattern sets the row count used to size the sequencer panel: patterns of 64, 32 and
// 128 rows give 128, and a track without patterns gives 0.
std::size_t longest_rows(const MergedTrack& track) {
    std::size_t rows = 0;
    for (const auto& p : track.patterns) rows = std::max<std::size_t>(rows, p.num_rows);
    return rows;
}

// The track's sequencer: its song and rules through `load_track`, then the import's tables,
// whose pool rule sizes the voices, and the lane meaning of a row that plays pads. Its saved
// state is filled from the processor, so a saved import plays as the fresh one does.
ModuleId add_sequencer(PatchLists& lists, const MergedTrack& track, const types::SongRules& rules,
                       const InstrumentVoices& voices, std::optional<song_data::LaneMeaning> meaning, GridPos at,
                       std::uint64_t& voice_count) {
    const ModuleId id = lists.ids.take();
    Module m = Module::create(K::TrackerSequencer, id);
    auto* pack = m.as<modules::TrackerSequencerPack>();
    auto& sequencer = pack->processor();
    sequencer.load_track(track.lanes, track.patterns, track.orders, rules);
    // Each sequencer gets its own copy, because the same tables serve all the tracks.
    sequencer.set_instrument_voices(voices.clone());
    if (meaning) sequencer.set_lane_meaning(*meaning);
    // Read after the tables are in, since their pool rule sets the number; the caller passes it on
    // to the folding of the voices.
    voice_count = modules::tracker_sequencer::voice_count(*sequencer.song);
    // Comes after all the setters, so that the saved state holds what they set.
    sequencer.populate_state(pack->state());
    // The module moves away here, so pack and sequencer must not be used after this.
    lists.add(std::move(m), at, PortFlow::Forward);
    return id;
}

// One of the two is set: build for a track that uses an instrument list, packed for one that plays
// a single instrument.
struct TrackPlan {
    std::optional<RowBuild> build;  // an instrument list
    std::optional<PackedPlan> packed;
};

}  // namespace

namespace {

// Modules and cords collect in the lists as they are made and move into the patch at the end. The
// transport is wired after the tracks, because it needs the clock, the arranger, the master
// section and the track rows.
ImportedPatch run_pipeline(FormatSteps f, ModuleId first, std::int32_t ox, std::int32_t oy, TrackAxis axis,
                           MasterHighPass high_pass) {
    const merged_song::MergedSong merged = extract::cut(axis, f.song, f.shapes);
    f.shapes.clear();
    const types::SongRules rules = merged.rules;
    const bool ramp = rules.volume_ramp == types::VolumeRamp::FastTracker2;

    // One size for each track in track order, so that layout.sequencers[i] belongs to
    // merged.tracks[i] in the loop below.
    std::vector<std::pair<double, double>> sizes;
    for (const auto& t : merged.tracks)
        sizes.push_back(
            sequencer_size(SequencerFacts{t.format != TrackerFormat::MOD, t.lanes.size(), longest_rows(t)}));
    PatchLayout layout = PatchLayout::make(sizes, ox, oy);

    ImportedPatch patch;
    PatchLists lists(first);
    SlotConfigs slot_configs;
    VoiceHoldLinks voice_holds;

    const std::int32_t clock_cells = panel_width(K::Clock, "a chain steps past panels of a fixed width");
    const ModuleId arranger = lists.ids.take();
    {
        Module m = Module::create(K::Arranger, arranger);
        m.as<modules::ArrangerPack>()->processor().load_song(f.song);
        // The clock, made later, stands at ox + 7, so this is the first cell to its right: with ox
        // 0 and a width of 10 the clock fills 7 to 16 and the arranger starts at 17.
        lists.add(std::move(m), {ox + clock_cells + 7, oy}, PortFlow::Forward);
    }

    std::vector<OutputAddr> outputs;
    for (std::size_t i = 0; i < merged.tracks.size(); ++i) {
        const MergedTrack& track = merged.tracks[i];
        const SequencerPlace& place = layout.sequencers[i];
        const std::int32_t sx = ox + 7 + static_cast<std::int32_t>(place.x);

        TrackPlan plan;
        if (const auto* many = std::get_if<merged_song::TrackInstruments::Many>(&track.instruments.value)) {
            std::vector<SlotSource> sources;
            // An instrument without a source is skipped, so the sources can be fewer than the
            // track's instruments; each source carries its own number, which keeps it identified.
            for (const std::uint8_t n : many->instruments)
                if (auto s = f.source(n)) sources.push_back(std::move(*s));
            if (f.splits)
                plan.build = RowBuild::of(std::move(sources), track, rules.bare_instrument);
            else
                plan.build = RowBuild{RowBuild::Mixed{mixed_row_tables(sources, track, rules.bare_instrument, false)}};
        } else {
            plan.packed = f.packed(std::get<merged_song::TrackInstruments::One>(track.instruments.value).instrument);
        }
        const auto* split = plan.build ? std::get_if<RowBuild::Split>(&plan.build->plan) : nullptr;
        // A split row asks for cells for each of its groups, every other row for one chain.
        const RowCells cells = layout.row(split ? split->groups.size() : 1);

        // A packed track leaves the meaning unset, and add_sequencer then does not touch the
        // sequencer's own. For an instrument list the lanes mean voices, unless the row is mixed
        // and played by a machine: then they mean instruments, and the pad map is made from that
        // machine's pads.
        std::optional<song_data::LaneMeaning> meaning;
        if (plan.build) {
            meaning = song_data::LaneMeanings::Voice{};
            if (const auto* mixed = std::get_if<RowBuild::Mixed>(&plan.build->plan))
                if (const auto* machine = std::get_if<RowSamplers::Machine>(&mixed->tables.sampler))
                    meaning = song_data::LaneMeanings::Instrument{song_data::PadMap::from(machine->pads)};
        }
        std::uint64_t voice_count = 0;
        const ModuleId sequencer = add_sequencer(lists, track, rules, f.voices, meaning, {sx, oy + 11}, voice_count);

        VoiceBus bus{"Voice " + std::to_string(i + 1), {}, sequencer, {sx, oy + 11 + place.height}, cells.hub};
        VoiceFeed feed{bus, std::nullopt};
        std::vector<TickReader> tick_readers;
        ModuleId pan{};
        if (split) {
            pan = build_split_row(split->groups, track, rules.bare_instrument, ramp, f.style, cells, feed, lists,
                                  slot_configs, tick_readers, voice_holds);
        } else {
            // One chain was asked for above, so any other count means that the layout and this
            // code disagree; with none, the next step would read a chain that is not there.
            if (cells.chains.size() != 1)
                vantel_core::fatal("a packed row has one chain and this one has " +
                                   std::to_string(cells.chains.size()));
            const ChainCells& chain = cells.chains[0];
            const ChainContext ctx{lists, feed, chain, tick_readers};
            std::optional<RowSampler> sampler;
            float gain = 1.0f;
            std::optional<EnvelopeBank> volume, pan_bank;
            std::optional<std::uint8_t> swing;
            std::optional<PitchPan> pitch;
            if (plan.build) {
                const auto& tables = std::get<RowBuild::Mixed>(plan.build->plan).tables;
                sampler = tables.sampler;
                volume = tables.volume_bank, pan_bank = tables.pan_bank;
                swing = tables.pan_swing, pitch = tables.pitch_pan;
            } else {
                VANTEL_ASSERT(plan.packed.has_value(), "a mixed row was planned above");
                sampler = plan.packed->keyzone;
                gain = plan.packed->gain;
                volume = plan.packed->volume, pan_bank = plan.packed->pan;
                swing = plan.packed->pan_swing, pitch = plan.packed->pitch_pan;
            }
            RowSamplerPlaced player;
            if (sampler) {
                player = add_row_sampler(*sampler, feed, chain.sampler, lists, slot_configs);
            } else {
                // A mixed row brings its own sampler, so this branch is reached by packed plans
                // alone and may read plan.packed.
                player.sampler = lists.add(K::Sampler, chain.sampler, f.sampler_flow);
                feed.link(SeqOut::G, input_of(player.sampler, 0));
                feed.link(SeqOut::CV, input_of(player.sampler, 1));
                feed.link(SeqOut::RT, input_of(player.sampler, 2));
                feed.link(SeqOut::SO, input_of(player.sampler, 3));
                // The audio is not put into the module here: the patch lists it under the
                // sampler's id. A plan without a sample still leaves its Sampler in the row, with
                // its links.
                if (plan.packed->sample)
                    patch.samples.emplace_back(player.sampler, plan.packed->sample->sample, plan.packed->sample->name);
            }
            OutputAddr end = output_of(player.sampler, player.output);
            add_row_gain(player.machine, ramp, gain, f.style.chain(volume), player.sampler, end, ctx, voice_holds);
            std::optional<float> swing_amount;
            if (swing) swing_amount = static_cast<float>(*swing);
            pan = place_track_pan(f.style.chain(pan_bank), swing_amount, pitch, end, ctx);
        }
        const ModuleId scope = lists.add(K::Scope, cells.scope, PortFlow::Reversed);
        lists.cord(pan, 0, scope, 0);
        // Output 0 of the module that the fold step returns is what the master section gets for
        // this track; the scope taps the pan itself.
        outputs.push_back(output_of(maybe_fold_track_voices(voice_count, pan, cells.fold, lists), 0));
        // This gives the bus away, so it comes after every step that was handed the feed and could
        // still add a link.
        std::move(bus).wire(lists, patch.teleports);
        patch.track_rows.push_back(TrackRow{std::move(tick_readers), sequencer});
    }

    // The master stands to the right of the widest row and halfway down the rows, so its place is
    // worked out only after the loop has asked for the row of every track.
    const MasterSection master =
        wire_master_section(outputs, ox + 7 + static_cast<std::int32_t>(layout.sequencer_span) + layout.widest_row,
                            oy + 11 + layout.next_row / 2, f.without_global_volume, high_pass, lists);
    ImportedModule clock = make_import_clock(lists.ids.take(), ox + 7, oy, f.tempo, f.speed);
    const ModuleId clock_id = clock.id;
    lists.modules.push_back(std::move(clock));
    wire_import_transport(layout, master, clock_id, arranger, patch.track_rows,
                          TransportLists{lists, patch.song_data_links, patch.teleports});

    // Done once over the finished list and before it is moved out, so that it reaches the players
    // of every row, also those placed by helpers. Parameter 0 is taken as the mode in each kind
    // that plays_samples names.
    if (f.plays_past_key_off)
        for (ImportedModule& m : lists.modules)
            if (plays_samples(m.module.kind()))
                m.module.set_param(
                    ParamId{0},
                    ParamValue(ParamValue::U8{static_cast<std::uint8_t>(modules::sampler::SamplerMode::Trig)}));
    patch.modules = std::move(lists.modules);
    patch.cords = std::move(lists.cords);
    patch.slot_configs = std::move(slot_configs);
    patch.voice_hold_links = std::move(voice_holds);
    return patch;
}

}  // namespace

// The file is parsed already, so there is no reader's error to report and the patch comes back
// without a Result. The last branch is IT, the one type left in the variant.
ImportedPatch import_parsed(const RawTrackerFile& file, ModuleId first, std::int32_t ox, std::int32_t oy,
                            TrackAxis axis, MasterHighPass high_pass) {
    return std::visit(
        [&](const auto& raw) {
            using T = std::decay_t<decltype(raw)>;
            if constexpr (std::is_same_v<T, mod_parser::RawModFile>)
                return run_pipeline(mod_steps(raw), first, ox, oy, axis, high_pass);
            else if constexpr (std::is_same_v<T, s3m_parser::RawS3mFile>)
                return run_pipeline(s3m_steps(raw), first, ox, oy, axis, high_pass);
            else if constexpr (std::is_same_v<T, xm_parser::RawXmFile>)
                return run_pipeline(xm_steps(raw), first, ox, oy, axis, high_pass);
            else
                return run_pipeline(it_steps(raw), first, ox, oy, axis, high_pass);
        },
        file);
}

// The byte entries parse first and build nothing when that fails. The parsed file lives in raw
// until the patch is built, as the callbacks need. A MOD error is passed on without a wrapper.
vantel_core::Result<ImportedPatch, mod_parser::ModError> import_mod_file(Bytes bytes, ModuleId first, std::int32_t ox,
                                                                         std::int32_t oy, TrackAxis axis,
                                                                         MasterHighPass high_pass) {
    auto raw = mod_parser::parse_mod(bytes);
    if (!raw) return err(raw.error());
    return run_pipeline(mod_steps(*raw), first, ox, oy, axis, high_pass);
}

vantel_core::Result<ImportedPatch, S3mImportError> import_s3m_file(Bytes bytes, ModuleId first, std::int32_t ox,
                                                                   std::int32_t oy, TrackAxis axis,
                                                                   MasterHighPass high_pass) {
    auto raw = s3m_parser::parse_s3m(bytes);
    // The wrapper puts the format's name ahead of the reader's message, as its counterparts do for
    // XM and IT below.
    if (!raw) return err(S3mImportError{raw.error()});
    return run_pipeline(s3m_steps(*raw), first, ox, oy, axis, high_pass);
}

vantel_core::Result<ImportedPatch, XmImportError> import_xm_file(Bytes bytes, ModuleId first, std::int32_t ox,
                                                                 std::int32_t oy, TrackAxis axis,
                                                                 MasterHighPass high_pass) {
    auto raw = xm_parser::parse_xm(bytes);
    if (!raw) return err(XmImportError{raw.error()});
    return run_pipeline(xm_steps(*raw), first, ox, oy, axis, high_pass);
}

vantel_core::Result<ImportedPatch, ItImportError> import_it_file(Bytes bytes, ModuleId first, std::int32_t ox,
                                                                 std::int32_t oy, TrackAxis axis,
                                                                 MasterHighPass high_pass) {
    auto raw = it_parser::parse_it(bytes);
    if (!raw) return err(ItImportError{raw.error()});
    return run_pipeline(it_steps(*raw), first, ox, oy, axis, high_pass);
}

}  // namespace vantel_dsp::formats::import
