/*
 * Builds the modules and cords of one imported chain: gain stage, envelopes, Pan and the VoiceFold
 * of a polyphonic row. Connections take two routes: note signals of a chain behind a Dispatcher
 * become cords at once, while the rest queue as taps on the shared VoiceBus. The bus's wire step
 * turns that queue into a teleport pair, so it has to run after the stages that link, or their
 * later taps get no cord. Tick readers and voice-hold links are only collected here, for the
 * caller to use.
 */
#include "vantel_dsp/formats/row_chain.hpp"

#include <algorithm>

#include "vantel_core/fatal.hpp"
#include "vantel_dsp/formats/import_transport.hpp"
#include "vantel_dsp/modules/envelope/retro_mseg.hpp"

namespace vantel_dsp::formats::import {

using modules::Module;
using K = modules::ModuleDiscriminants;
using vantel_core::param::ParamId;
using vantel_core::param::ParamValue;
namespace mseg = modules::retro_mseg;

namespace {

// The wire step scans output numbers below this bound, so a tap on a higher number would not be
// carried and would trip its second assert.
constexpr std::uint64_t kSeqOutputs = 8;

ParamValue f32(float v) { return ParamValue(ParamValue::F32{v}); }
ParamValue u8(std::uint8_t v) { return ParamValue(ParamValue::U8{v}); }

}  // namespace

void VoiceFeed::note(PatchLists& lists, SeqOut output, InputAddr to, std::optional<float> gain) {
    if (!dispatcher) return link(output, to, gain);
    // Each Dispatcher group owns three consecutive ports in CV, G, V order, so G of group 2 is
    // port 3 * 2 + 1 = 7. Only those three outputs may come through here: INS (3) would land on
    // the next group's CV.
    const std::uint64_t port = 3u * dispatcher->second + static_cast<std::uint64_t>(output);
    lists.cords.push_back(ImportedCord{gain, output_of(dispatcher->first, port), to});
}

void VoiceFeed::link(SeqOut output, InputAddr to, std::optional<float> gain) {
    bus.links.push_back(Tap{output, gain, to});
}

void VoiceBus::wire(PatchLists& lists, std::vector<std::pair<ModuleId, ModuleId>>& teleports) && {
    VANTEL_ASSERT(!links.empty(), "a track with a sequencer nothing reads is a track with no voice");
    std::vector<std::uint64_t> carried;
    // Each output is carried once, however many taps read it. A channel is the output's position
    // in this list: taps on G, V and PN give {1, 2, 7}, so PN travels on channel 2.
    for (std::uint64_t out = 0; out < kSeqOutputs; ++out)
        if (std::any_of(links.begin(), links.end(),
                        [&](const Tap& t) { return static_cast<std::uint64_t>(t.output) == out; }))
            carried.push_back(out);
    ImportedModule tx = make_teleport(lists.ids.take(), false, label, transmitter.x, transmitter.y);
    ImportedModule rx = make_teleport(lists.ids.take(), true, label, receiver.x, receiver.y);
    const ModuleId t = tx.id, r = rx.id;
    lists.modules.push_back(std::move(tx));
    lists.modules.push_back(std::move(rx));
    // Receiver first, transmitter second; both ids have the same type, so a swap would still
    // compile.
    teleports.emplace_back(r, t);
    for (std::uint64_t k = 0; k < carried.size(); ++k) lists.cord(source, carried[k], t, k);
    for (const Tap& tap : links) {
        const auto at = std::find(carried.begin(), carried.end(), static_cast<std::uint64_t>(tap.output));
        VANTEL_ASSERT(at != carried.end(), "every tapped output is one of the carried channels");
        // The gain sits on the receiving cord, which lets taps with different gains share one
        // channel.
        lists.cords.push_back(
            ImportedCord{tap.gain, output_of(r, static_cast<std::uint64_t>(at - carried.begin())), tap.to});
    }
}

ModuleId place_envelope(const ChainEnvelope& envelope, mseg::EnvelopeRole role, GridPos at, GridPos ticks_at,
                        ChainContext ctx) {
    const ModuleId e = ctx.lists.ids.take();
    Module m = Module::create(K::RetroMseg, e);
    auto& s = m.as<modules::RetroMsegPack>()->state();
    s.envelope = envelope.bank;
    s.role = role;
    s.smooth = true;
    s.walk = envelope.walk;
    s.fade_start = envelope.fade_start;
    ctx.lists.add(std::move(m), at, PortFlow::Reversed);
    ctx.tick_readers.push_back(TickReader{e, ticks_at});
    // The gate may come from the chain's own Dispatcher group; EP, RT and INS come from the whole
    // track's sequencer.
    ctx.feed.note(ctx.lists, SeqOut::G, input_of(e, 1));
    ctx.feed.link(SeqOut::EP, input_of(e, 2));
    ctx.feed.link(SeqOut::RT, input_of(e, 3));
    // With a single shape there is nothing for the instrument number to choose, so INS stays
    // unpatched and takes no teleport channel on this envelope's account.
    if (envelope.bank.shapes.size() != 1) ctx.feed.link(SeqOut::INS, input_of(e, 4));
    return e;
}

void add_row_gain(bool machine, bool fasttracker_ramp, float gain, const std::optional<ChainEnvelope>& volume_envelope,
                  ModuleId sampler, OutputAddr& end, ChainContext ctx,
                  std::vector<std::pair<ModuleId, ModuleId>>& voice_hold_links) {
    const ModuleId sequencer = ctx.feed.bus.source;
    if (!volume_envelope) {
        // The sequencer gets one hold link per call, from the sampler here or from the envelope
        // below. This stands before the early return because a Machine without an envelope would
        // otherwise have none.
        voice_hold_links.emplace_back(sampler, sequencer);
        // In this case `end` stays at the sampler's output and `gain` is not used.
        if (machine) return;
    }
    const ModuleId g = ctx.lists.ids.take();
    Module vca = Module::create(K::Vca, g);
    vca.set_param(ParamId{0}, f32(gain));
    ctx.lists.add(std::move(vca), ctx.cells.gain);
    // Reads the old `end`, so it must come before `end` is moved to the VCA.
    ctx.lists.cord(end.module_id, end.port_idx.value, g, 0);
    if (!machine) {
        const ModuleId d = ctx.lists.ids.take();
        Module declick = Module::create(K::Declick, d);
        declick.set_param(ParamId{0}, u8(fasttracker_ramp ? 3 : 1));
        ctx.lists.add(std::move(declick), ctx.cells.declick);
        ctx.feed.note(ctx.lists, SeqOut::G, input_of(d, 0));
        ctx.lists.cord(d, 0, g, 1);
        voice_hold_links.emplace_back(d, sampler);
    }
    if (volume_envelope) {
        const ModuleId e = place_envelope(*volume_envelope, mseg::EnvelopeRole::Level, ctx.cells.volume_envelope,
                                          ctx.cells.volume_ticks, ctx);
        ctx.lists.cord(e, 0, g, 1);
        voice_hold_links.emplace_back(e, sampler);
        voice_hold_links.emplace_back(e, sequencer);
    }
    if (!machine) ctx.feed.note(ctx.lists, SeqOut::V, input_of(g, 1));
    end = output_of(g, 0);
}

ModuleId place_track_pan(const std::optional<ChainEnvelope>& pan_envelope, std::optional<float> pan_swing,
                         std::optional<PitchPan> pitch_pan, OutputAddr end, ChainContext ctx) {
    const ModuleId p = ctx.lists.ids.take();
    Module pan = Module::create(K::Pan, p);
    pan.set_param(ParamId{0}, f32(0.0f));
    pan.set_param(ParamId{1}, u8(1));  // linear
    ctx.lists.add(std::move(pan), ctx.cells.pan);
    ctx.lists.cord(end.module_id, end.port_idx.value, p, 0);
    ctx.feed.link(SeqOut::PN, input_of(p, 1));
    std::optional<ModuleId> headroom;
    // The envelope does not reach the Pan directly: the Headroom takes it together with PN, and
    // its output joins PN at the Pan's input 1.
    if (pan_envelope) {
        const ModuleId e = place_envelope(*pan_envelope, mseg::EnvelopeRole::Position, ctx.cells.pan_envelope,
                                          ctx.cells.pan_ticks, ctx);
        headroom = ctx.lists.add(K::Headroom, ctx.cells.pan_headroom);
        ctx.lists.cord(e, 0, *headroom, 1);
        ctx.feed.link(SeqOut::PN, input_of(*headroom, 0));
        ctx.lists.cord(*headroom, 0, p, 1);
    }
    if (pan_swing) {
        const ModuleId n = ctx.lists.ids.take();
        Module noise = Module::create(K::Noise, n);
        noise.set_param(ParamId{0}, f32(0.0f));
        ctx.lists.add(std::move(noise), ctx.cells.pan_swing, PortFlow::Reversed);
        ctx.feed.link(SeqOut::RT, input_of(n, 0));
        ctx.lists.cord(n, 0, p, 1, *pan_swing / 32.0f);
        // The Headroom gets the swing at the same gain as the Pan, beside PN, so both work from
        // the same swung position. A swing of 16 gives a gain of 0.5.
        if (headroom) ctx.lists.cord(n, 0, *headroom, 0, *pan_swing / 32.0f);
    }
    if (pitch_pan) {
        const float x = pitch_pan->separation / 256.0f * (pitch_pan->quarter ? 0.25f : 1.0f);
        // The pitch pan formula is split over two cords: CV with gain 12x, and a constant 1 with
        // gain (69 - centre)x. With separation 32 and centre 60, x is 0.125 and the gains are 1.5
        // and 1.125, which cancel at CV -0.75, the centre note.
        ctx.feed.note(ctx.lists, SeqOut::CV, input_of(p, 1), 12.0f * x);
        const ModuleId v = ctx.lists.ids.take();
        Module value = Module::create(K::Value, v);
        value.set_param(ParamId{0}, f32(1.0f));
        ctx.lists.add(std::move(value), ctx.cells.pitch_pan, PortFlow::Reversed);
        // The subtraction is done in int, so a centre above 69 gives a negative gain: 72 gives
        // -3x.
        ctx.lists.cord(v, 0, p, 1, static_cast<float>(69 - pitch_pan->centre) * x);
    }
    return p;
}

ModuleId maybe_fold_track_voices(std::uint64_t voices, ModuleId output, GridPos at, PatchLists& lists) {
    // A count of 0 is treated like 1: nothing is added and `at` is unused.
    if (voices <= 1) return output;
    const ModuleId fold = lists.add(K::VoiceFold, at);
    lists.cord(output, 0, fold, 0);
    return fold;
}

}  // namespace vantel_dsp::formats::import
