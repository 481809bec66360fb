/*
 * Walks the cords out of a dispatcher and reduces each group to a flat slot record, refusing at
 * the first thing one slot could not reproduce. Reading a chain follows the audio from the sampler
 * through an optional envelope stage, then an optional Pan, to a Mixer, multiplying gains on the
 * way. Reading an implosion does this for every group, then checks that the chains agree on
 * whatever the single sampler will have only once: mixer, settings, modulation sources and
 * envelope inputs. Nothing is written to the world, so a refusal leaves nothing to undo.
 */
#include "vantel/patch/row_chain.hpp"

#include <algorithm>
#include <set>

#include <fmt/format.h>

#include "vantel_dsp/modules/module_discriminants.hpp"

namespace vantel::rows {

using vantel_core::param::ParamId;
using vantel_core::param::ToggleId;
using vantel_dsp::modules::ModuleDiscriminants;
using vantel_dsp::modules::retro_mseg::EnvelopeData;

namespace {

bool is_input(const InputAddr& a, ModuleId module, std::uint64_t port) {
    return a.module_id == module && a.port_idx.value == port;
}

// The reading's refusal for the group's instrument.
Refusal refuse(std::uint8_t instrument, const char* reason) {
    return Refusal{fmt::format("Instrument {} {}", instrument, reason)};
}

}  // namespace

std::optional<ChainEnvelope> chain_envelope(const world::World& world, ModuleId sampler, const InputAddr& reached) {
    if (reached.port_idx.value != 0 || !world.registry.is(reached.module_id, ModuleDiscriminants::Vca))
        return std::nullopt;
    const ModuleId vca = reached.module_id;
    // The VCA's input 1 is its level, which has to come from output 0 of the envelope.
    const auto level = wires_of(world, vca).driver(1);
    if (!level || level->port_idx.value != 0 || !world.registry.is(level->module_id, ModuleDiscriminants::RetroMseg))
        return std::nullopt;
    const ModuleId envelope = level->module_id;
    // The link runs from envelope to sampler. An envelope that holds some other sampler's voices
    // does not count as this row's stage.
    const bool holds = std::any_of(world.voice_hold_links.begin(), world.voice_hold_links.end(), [&](const auto& link) {
        return link.first.module == envelope && link.second.module == sampler;
    });
    if (!holds) return std::nullopt;
    const auto* carried = world.introduced.envelope(envelope);
    if (carried == nullptr || carried->bank.shapes.size() != 1) return std::nullopt;
    return ChainEnvelope{carried->bank.shapes.front(), envelope, vca};
}

std::variant<Chain, Refusal> read_chain(const world::World& world, ModuleId dispatcher, const Wires& wires,
                                        std::uint64_t group, std::uint8_t instrument) {
    // Each group owns three consecutive outputs, pitch, gate and velocity: group 2 has 6, 7 and 8.
    const std::uint64_t pitch_out = 3 * group;
    const std::uint64_t gate_out = pitch_out + 1;
    if (!wires.destinations_of(pitch_out + 2).empty())
        return refuse(instrument, "drives a velocity of its own, which a slot has nowhere to keep");

    std::optional<ModuleId> sampler;
    std::vector<InputAddr> gate_others;
    bool several = false;
    // Sorts the gate's destinations into the sampler and the rest. The rest cannot be judged yet,
    // because an envelope may rightly be among them and it is known only once the audio path is
    // read.
    for (const auto& [to, gain] : wires.destinations_of(gate_out)) {
        if (to.port_idx.value != 0 || !world.registry.is(to.module_id, ModuleDiscriminants::Sampler)) {
            gate_others.push_back(to);
            continue;
        }
        // Tested before the sampler is set, so the first one found does not count against itself.
        // A second gate cord into the same sampler counts as several too.
        several = several || sampler.has_value();
        sampler = sampler.value_or(to.module_id);
    }
    if (!sampler || several) return refuse(instrument, "does not play exactly one sampler");
    const ModuleId s = *sampler;
    // A pitch output with no cords passes, so a sampler played at a fixed pitch is accepted.
    for (const auto& [to, gain] : wires.destinations_of(pitch_out))
        if (!is_input(to, s, 1)) return refuse(instrument, "sends its pitch somewhere other than its own sampler");

    const Wires own = wires_of(world, s);
    // The pointers refer into the drivers of `own`, which must stay alive and unchanged while they
    // are used. Drivers of inputs past 3 are not collected.
    std::vector<const Driver*> on[4];
    for (const Driver& d : own.drivers)
        if (d.input < 4) on[d.input].push_back(&d);
    for (const auto& drivers : on)
        if (drivers.size() > 1)
            return refuse(instrument, "has an input several things drive, which one slot cannot answer for");
    const OutputAddr gate_source{dispatcher, {gate_out}};
    const OutputAddr pitch_source{dispatcher, {pitch_out}};
    // The gate is required, the pitch optional. The size test has to come first, since an undriven
    // input has no front element.
    if (on[0].size() != 1 || on[0].front()->source != gate_source ||
        (on[1].size() == 1 && on[1].front()->source != pitch_source))
        return refuse(instrument, "takes its notes from more than its own group");

    Chain chain;
    chain.sampler = s;
    chain.instrument = instrument;
    if (!on[2].empty()) chain.retrigger = on[2].front()->source;
    if (!on[3].empty()) chain.start_offset = on[3].front()->source;

    const char* scattered = "does not send its audio to exactly one place";
    auto audio = own.destinations_of(0);
    if (audio.size() != 1) return refuse(instrument, scattered);
    InputAddr at = audio.front().first;
    float gain = audio.front().second;

    // When this finds no stage, `at` stays where the sampler's audio lands. A VCA there that is
    // not a proper envelope stage is therefore never passed through, and the row is refused below.
    chain.envelope = chain_envelope(world, s, at);
    if (chain.envelope) {
        // The envelope must be opened by the same gate as the sampler, at its input 1, and that
        // gate may reach nothing else.
        if (gate_others.size() != 1 || !is_input(gate_others.front(), chain.envelope->envelope, 1))
            return refuse(instrument, "shares its gate with something other than its own envelope");
        auto through = wires_of(world, chain.envelope->vca).destinations_of(0);
        if (through.size() != 1) return refuse(instrument, scattered);
        at = through.front().first;
        gain *= through.front().second;
    }
    // Looked for only after the envelope stage, so a VCA that follows the Pan ends in the mixer
    // refusal.
    if (world.registry.is(at.module_id, ModuleDiscriminants::Pan)) {
        if (at.port_idx.value != 0) return refuse(instrument, "sends its audio into a control rather than through it");
        const ModuleId pan = at.module_id;
        const Wires pan_wires = wires_of(world, pan);
        if (pan_wires.driver(1)) return refuse(instrument, "has a position that moves, where a slot's is a constant");
        // The audio cord that led here must be the only driver; a second one would be another
        // sound panned by the same knob.
        if (pan_wires.drivers.size() != 1) return refuse(instrument, "shares its position with something else");
        auto out = pan_wires.destinations_of(0);
        if (out.size() != 1) return refuse(instrument, scattered);
        chain.pan = knob(world, pan, 0).value_or(0.0f);
        chain.pan_module = pan;
        at = out.front().first;
        gain *= out.front().second;
    }
    // Without an envelope stage the sampler has to be the gate's only destination.
    if (!chain.envelope && !gate_others.empty())
        return refuse(instrument, "shares its gate with something that is not its own envelope");
    if (!world.registry.is(at.module_id, ModuleDiscriminants::Mixer))
        return refuse(instrument, "does not land on a mixer");
    chain.mixer = at.module_id;
    // The mixer's level is looked up under the number of the input port, and a missing one counts
    // as 1. Cord gains of 0.5 and 0.8 into an input at level 0.5 give 0.2.
    chain.gain = gain * knob(world, at.module_id, at.port_idx.value).value_or(1.0f);

    chain.sample = world.samples.sample_for_module(s);
    const auto* entry = world.samples.get_entry_for_module(s);
    if (!chain.sample || entry == nullptr) return refuse(instrument, "has no audio to put in a slot");
    chain.name = entry->name;
    return chain;
}

std::variant<Implosion, Refusal> read_implosion(const world::World& world, ModuleId dispatcher) {
    const auto* numbers = world.introduced.demux_instruments(dispatcher);
    if (numbers == nullptr) return Refusal{"This demux says nothing about which instrument reaches which group"};
    const Wires wires = wires_of(world, dispatcher);
    Implosion out;
    // Gate and selector are required below, while the pitch may be missing and is then carried on
    // as none.
    out.gate = wires.driver(1);
    out.pitch = wires.driver(0);
    out.selector = wires.driver(3);
    if (!out.gate) return Refusal{"Nothing plays this demux"};
    if (!out.selector) return Refusal{"Nothing here says which instrument this demux is routing"};
    // The position in the list is the group and the value is the instrument it answers to. One
    // refused group refuses the whole dispatcher.
    for (std::size_t g = 0; g < numbers->size(); ++g) {
        auto read = read_chain(world, dispatcher, wires, g, (*numbers)[g]);
        if (auto* refusal = std::get_if<Refusal>(&read)) return std::move(*refusal);
        out.chains.push_back(std::move(std::get<Chain>(read)));
    }
    if (out.chains.empty()) return Refusal{"This demux routes nothing"};
    std::set<std::uint8_t> answered;
    // Slots are indexed by instrument number, so a second chain with the same number would have no
    // slot of its own.
    for (const Chain& c : out.chains)
        if (!answered.insert(c.instrument).second)
            return Refusal{"Two of this demux's groups answer to one instrument"};
    out.mixer = out.chains.front().mixer;
    for (const Chain& c : out.chains)
        if (c.mixer != out.mixer) return Refusal{"These chains do not sum into one mixer"};
    const Wires mixer = wires_of(world, out.mixer);
    // Each chain lands on the mixer by one cord, so three chains and four drivers mean that
    // something else is summed there.
    if (mixer.drivers.size() != out.chains.size()) return Refusal{"This mixer sums something the demux does not feed"};
    out.downstream = mixer.destinations_of(0);

    for (std::uint64_t p : {0, 1}) {
        const auto first = world.params.get_param({out.chains.front().sampler, ParamId{p}});
        if (!first) continue;
        // A sampler without a value that the first one holds compares unequal and refuses as well.
        for (const Chain& c : out.chains)
            if (world.params.get_param({c.sampler, ParamId{p}}) != first)
                return Refusal{"These samplers do not play their audio the same way"};
        out.settings.emplace_back(ParamId{p}, *first);
    }
    out.retrigger = out.chains.front().retrigger;
    out.start_offset = out.chains.front().start_offset;
    for (const Chain& c : out.chains)
        if (c.retrigger != out.retrigger || c.start_offset != out.start_offset)
            return Refusal{"These samplers do not share one retrigger and one start offset"};

    std::optional<Implosion::Envelopes> shared;
    for (const Chain& c : out.chains) {
        if (!c.envelope) continue;
        const ModuleId e = c.envelope->envelope;
        const Wires ew = wires_of(world, e);
        const auto smooth = world.params.get_toggle({e, ToggleId{0}});
        // The first envelope met sets what the later ones must match. Chains without one are
        // skipped and do not prevent sharing.
        if (!shared) {
            shared = Implosion::Envelopes{smooth, ew.driver(0), ew.driver(2), ew.driver(3), {}};
            continue;
        }
        if (smooth != shared->smooth) return Refusal{"These envelopes do not smooth the same way"};
        // Input 1, the gate, is left out of the comparison: it differs from chain to chain and was
        // checked when each chain was read.
        if (ew.driver(0) != shared->clock || ew.driver(2) != shared->position || ew.driver(3) != shared->retrigger)
            return Refusal{"These envelopes are not counted from one clock"};
    }
    if (shared) {
        std::uint8_t highest = 0;
        // Taken over all chains, with or without an envelope, so each instrument number is a valid
        // index. Instruments 2 and 5 give six entries, of which 0, 1, 3 and 4 keep the default
        // shape.
        for (const Chain& c : out.chains) highest = std::max(highest, c.instrument);
        shared->slots.assign(std::size_t{highest} + 1, EnvelopeData{});
        for (const Chain& c : out.chains)
            if (c.envelope) shared->slots[c.instrument] = c.envelope->shape;
        out.envelopes = std::move(shared);
    }
    return out;
}

}  // namespace vantel::rows
