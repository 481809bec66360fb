#include "vantel_dsp/modules/module_discriminants.hpp"

#include <array>
#include <fmt/format.h>

#include "vantel_core/notation/notation.hpp"
#include "vantel_dsp/modules/layouts.hpp"

namespace vantel_dsp::modules {
namespace {

using module::AttenKind;
using module::InputPolicy;
using module::ModuleCategory;
using module::ModuleTag;
using vantel_dsp::AttenReadout;
using vantel_dsp::AttenTaper;

enum Flag : std::uint8_t { kNone = 0, kWithheld = 1, kPolicy = 2, kBlock = 4, kUiSide = 8 };

struct KindRow {
    std::string_view id;
    std::string_view name;
    ModuleCategory category;
    std::array<ModuleTag, 3> tags;
    std::uint8_t tag_count;
    std::uint8_t in;
    std::uint8_t out;
    std::uint8_t flags;
    std::string_view description;
};

using C = ModuleCategory;
using T = ModuleTag;

// clang-format off
constexpr std::array<KindRow, kModuleKindCount> kKinds{{
    {"Arranger", "Arranger", C::Data, {T::Sequencer, T::Timing}, 2, 3, 5, kNone, "Plays a song's pattern order, driving every sequencer on one transport."},
    {"AudioCollector", "Collector", C::Mix, {T::Mixing, T::Routing}, 2, 8, 1, kWithheld, "Sums every audio source in the patch into one bus."},
    {"Ad", "AD", C::Envelope, {T::Envelope, T::Trigger}, 2, 3, 1, kPolicy | kBlock, "Two-stage envelope: attack, then decay, fired by a gate."},
    {"Adsr", "ADSR", C::Envelope, {T::Envelope, T::Trigger}, 2, 5, 1, kPolicy | kBlock, "Four-stage envelope: attack, decay, sustain, release."},
    {"Attn", "Attn", C::Tool, {T::Level, T::Utility}, 2, 1, 1, kNone, "Scales a signal by a knob, and inverts it past zero."},
    {"Bank", "Bank", C::Tool, {T::Utility, T::Voices}, 2, 1, 1, kNone, "A bank of constants, one value per lane."},
    {"BiUni", "Bi\u2192Uni", C::Function, {T::Conversion, T::Utility}, 2, 1, 1, kNone, "Maps a bipolar signal into the unipolar range."},
    {"ButterworthLpf", "Butterworth LPF", C::Filter, {T::Filter}, 1, 3, 1, kPolicy, "Two-pole low-pass with a maximally flat passband."},
    {"ChannelMerge", "ChannelMerge", C::Mix, {T::Routing, T::Stereo, T::Conversion}, 3, 2, 1, kNone, "Joins two mono signals into one stereo pair."},
    {"ChannelSplit", "ChannelSplit", C::Mix, {T::Routing, T::Stereo, T::Conversion}, 3, 1, 2, kNone, "Splits a stereo pair back into its two mono channels."},
    {"Clipper", "Clipper", C::Mix, {T::Dynamics, T::Distortion, T::Level}, 3, 1, 1, kNone, "Holds a signal under a ceiling, with a knee from hard to soft."},
    {"Clock", "Clock", C::Clock, {T::Timing, T::Trigger}, 2, 0, 4, kNone, "The patch transport: a running phase and a pulse at a tempo."},
    {"Declick", "Declick", C::Mix, {T::Envelope, T::Utility}, 2, 1, 1, kNone, "Turns a note's gate edges into a gain ramp, so an edit does not click."},
    {"Delay", "Delay", C::Tool, {T::Delay, T::Timing}, 2, 4, 1, kPolicy, "Repeats its input after a delay, with feedback."},
    {"Machine", "Machine", C::Generator, {T::Sampler, T::Sequencer, T::Trigger}, 3, 5, 1, kNone, "A kit of sample pads, each struck on its own lane."},
    {"Dispatcher", "Dispatcher", C::Tool, {T::Routing, T::Voices}, 2, 4, 48, kWithheld, "Fans one note stream out across several voices."},
    {"Fold", "Fold", C::Mix, {T::Routing, T::Voices, T::Mixing}, 3, 1, 1, kWithheld, "Sums a multi-lane stream across whichever dimensions are enabled."},
    {"Headroom", "Headroom", C::Function, {T::Level, T::Utility}, 2, 2, 1, kWithheld | kPolicy, "Scales a modulation to the room left below a ceiling."},
    {"Hpf", "1-Pole HPF", C::Filter, {T::Filter}, 1, 2, 1, kNone, "Gentle one-pole high-pass, six decibels per octave."},
    {"KeyPoly", "KeyPoly", C::System, {T::Voices, T::Pitch}, 2, 0, 2, kWithheld, "Held keys become per-voice pitch, up to a polyphony limit."},
    {"Lpf", "1-Pole LPF", C::Filter, {T::Filter}, 1, 2, 1, kNone, "Gentle one-pole low-pass, six decibels per octave."},
    {"Mixer", "Mixer", C::Mix, {T::Mixing, T::Level}, 2, 32, 1, kNone, "Sums its inputs, each with its own level. Grows a channel as you patch."},
    {"MotionDetector", "Motion", C::Tool, {T::Logic, T::Analysis, T::Utility}, 3, 1, 1, kNone, "Puts out one while its input is changing, and fades to zero when it stops."},
    {"Noise", "Noise", C::Generator, {T::Noise, T::Oscillator}, 2, 1, 1, kNone, "A noise source."},
    {"Out", "Out", C::System, {T::Io}, 1, 1, 0, kNone, "The patch's output. One to a patch."},
    {"Pan", "Pan", C::Mix, {T::Stereo, T::Mixing}, 2, 2, 1, kPolicy, "Places a signal across the stereo field."},
    {"Phasor", "Phasor", C::Generator, {T::Oscillator, T::Timing}, 2, 4, 1, kPolicy, "A ramp from zero to one at an audio rate: the phase everything else is shaped from."},
    {"VoiceFold", "VoiceFold", C::Mix, {T::Voices, T::Mixing}, 2, 1, 1, kNone, "Collapses a multi-voice stream to the sum of its voices."},
    {"Quantize", "Quantize", C::Pitch, {T::Pitch}, 1, 1, 1, kWithheld, "Snaps a pitch to the notes of a scale."},
    {"SampleHold", "S&H", C::Tool, {T::Utility, T::Timing, T::Logic}, 3, 3, 1, kWithheld, "Samples its input on a clock edge and holds it until the next."},
    {"KeyzoneSampler", "KeyzoneSampler", C::Generator, {T::Sampler, T::Pitch}, 2, 6, 1, kWithheld, "A sample per key range, pitched from a root note."},
    {"RetroMseg", "RetroMseg", C::Envelope, {T::Envelope}, 1, 5, 1, kWithheld, "A multi-stage envelope drawn as breakpoints."},
    {"Roller", "Roller", C::Generator, {T::Sampler}, 1, 5, 1, kNone, "A flat table of samples: one input picks the slot, another carries pitch."},
    {"Sampler", "Sampler", C::Generator, {T::Sampler}, 1, 4, 1, kNone, "Plays one sample, pitched by its input."},
    {"Scope", "Scope", C::Display, {T::Analysis}, 1, 1, 1, kNone, "Draws its input against time."},
    {"Seq", "Seq", C::Data, {T::Sequencer, T::Timing}, 2, 2, 1, kNone, "A step sequencer: each clock edge advances one step."},
    {"TrackerSequencer", "Tracker", C::Data, {T::Sequencer, T::Timing, T::Pitch}, 3, 8, 8, kNone, "A pattern grid in the tracker tradition: notes, instruments and effect columns."},
    {"TrigSeq", "Trig Seq", C::Data, {T::Sequencer, T::Trigger, T::Timing}, 3, 2, 1, kNone, "A step sequencer of triggers: each lit step fires."},
    {"Sin", "Sin", C::Function, {T::Oscillator, T::Shaper}, 2, 1, 1, kNone, "Shapes a phase into a sine."},
    {"Spectrum", "Spectrum", C::Display, {T::Analysis}, 1, 1, 1, kNone, "Draws its input against frequency."},
    {"Sqr", "Sqr", C::Function, {T::Oscillator, T::Shaper}, 2, 1, 1, kNone, "Shapes a phase into a pulse, with a width."},
    {"TeleTx", "Tele TX", C::Tool, {T::Routing, T::Utility}, 2, 16, 0, kUiSide, "Sends a signal across the patch without a cord."},
    {"TeleRx", "Tele RX", C::Tool, {T::Routing, T::Utility}, 2, 0, 16, kUiSide, "Receives whatever a transmitter is carrying."},
    {"Stack", "Stack", C::Mix, {T::Routing, T::Voices}, 2, 1, 1, kNone, "Multiplies a stream's channels, voices or unison copies."},
    {"StereoUnison", "StereoUnison", C::Generator, {T::Voices, T::Pitch, T::Stereo}, 3, 1, 1, kNone, "Detuned copies of each voice, spread across the stereo field."},
    {"Trigger", "Trigger", C::Tool, {T::Trigger, T::Logic}, 2, 1, 1, kBlock, "Turns a gate into a trigger: one fires on every rise past the threshold."},
    {"Trig", "Trig", C::Tool, {T::Trigger, T::Utility}, 2, 0, 1, kNone, "A button that fires one trigger."},
    {"UniBi", "Uni\u2192Bi", C::Function, {T::Conversion, T::Utility}, 2, 1, 1, kNone, "Maps a unipolar signal into the bipolar range."},
    {"Unison", "Unison", C::Generator, {T::Voices, T::Pitch}, 2, 1, 3, kNone, "Detuned copies of each voice, spread by an amount."},
    {"UnisonFold", "UnisonFold", C::Mix, {T::Voices, T::Mixing}, 2, 1, 1, kNone, "Collapses unison copies back to one per voice."},
    {"Value", "Value", C::Tool, {T::Utility}, 1, 0, 1, kNone, "A constant, set by a knob."},
    {"Vca", "VCA", C::Mix, {T::Level, T::Mixing}, 2, 2, 1, kPolicy | kBlock, "Gain under control: a signal in, an amount in, the product out."},
    {"VoiceMeter", "VoiceMeter", C::Display, {T::Analysis, T::Voices}, 2, 1, 0, kWithheld, "Shows what each voice is doing."},
}};
// clang-format on

constexpr const KindRow& row(ModuleDiscriminants kind) { return kKinds[index_of(kind)]; }

constexpr std::array<std::string_view, kModuleKindCount> make_identifiers() {
    std::array<std::string_view, kModuleKindCount> ids{};
    for (std::size_t i = 0; i < kModuleKindCount; ++i) ids[i] = kKinds[i].id;
    return ids;
}
constexpr auto kIdentifiers = make_identifiers();

struct PolicyRow {
    ModuleDiscriminants kind;
    std::uint8_t input;
    InputPolicy policy;
};

constexpr InputPolicy bipolar(AttenReadout readout, float max, float initial, std::uint32_t cords) {
    return InputPolicy{AttenKind::Bipolar, readout, max, initial, AttenTaper{}, cords};
}

using K = ModuleDiscriminants;
using R = AttenReadout;

const PolicyRow kPolicies[] = {
    {K::Ad, 1, bipolar(R::Octaves, 8.0f, 0.0f, 3)},
    {K::Ad, 2, bipolar(R::Octaves, 8.0f, 0.0f, 3)},
    {K::Adsr, 1, bipolar(R::Octaves, 8.0f, 0.0f, 2)},
    {K::Adsr, 2, bipolar(R::Octaves, 8.0f, 0.0f, 2)},
    {K::Adsr, 4, bipolar(R::Octaves, 8.0f, 0.0f, 2)},
    {K::Adsr, 3, bipolar(R::Percent, 1.0f, 0.0f, 2)},
    {K::ButterworthLpf, 1, bipolar(R::Semitones, 96.0f, 0.0f, 4)},
    {K::ButterworthLpf, 2, bipolar(R::Plain, 10.0f, 0.0f, 4)},
    {K::Delay, 1, bipolar(R::Octaves, 8.0f, 1.0f, 2)},
    {K::Delay, 2, bipolar(R::Percent, 1.0f, 0.5f, 2)},
    {K::Delay, 3, bipolar(R::Percent, 1.0f, 0.5f, 2)},
    {K::Headroom, 0, bipolar(R::Plain, 2.0f, 1.0f, 2)},
    {K::Pan, 1, bipolar(R::Plain, 2.0f, 1.0f, 3)},
    {K::Phasor, 1,
     InputPolicy{AttenKind::Unipolar, R::Degrees, 8.0f, 0.0f,
                 AttenTaper{AttenTaper::Knee{0.5f, 1.0f}}, 2}},
    {K::Phasor, 2, bipolar(R::Percent, 16.0f, 0.0f, 2)},
    {K::Vca, 1, bipolar(R::Percent, 1.0f, 1.0f, 4)},
};

}  // namespace

std::string_view name(ModuleDiscriminants kind) { return row(kind).name; }
std::string_view description(ModuleDiscriminants kind) { return row(kind).description; }
std::string_view as_ref(ModuleDiscriminants kind) { return row(kind).id; }
module::ModuleCategory category(ModuleDiscriminants kind) { return row(kind).category; }

std::span<const module::ModuleTag> tags(ModuleDiscriminants kind) {
    const KindRow& r = row(kind);
    return {r.tags.data(), r.tag_count};
}

std::uint64_t input_count(ModuleDiscriminants kind) { return row(kind).in; }
std::uint64_t output_count(ModuleDiscriminants kind) { return row(kind).out; }

module::InputPolicy input_policy(ModuleDiscriminants kind, std::uint64_t input) {
    if (input >= input_count(kind)) return {};
    for (const PolicyRow& p : kPolicies)
        if (p.kind == kind && p.input == input) return p.policy;
    return {};
}

bool has_input_policy(ModuleDiscriminants kind) { return (row(kind).flags & kPolicy) != 0; }
bool wants_block_buffers(ModuleDiscriminants kind) { return (row(kind).flags & kBlock) != 0; }
bool release(ModuleDiscriminants kind) { return (row(kind).flags & kWithheld) != 0; }
bool residence(ModuleDiscriminants kind) { return (row(kind).flags & kUiSide) != 0; }

std::optional<std::uint64_t> relayed_input(ModuleDiscriminants kind, std::uint64_t output) {
    return layouts::relayed_input(kind, output);
}

std::optional<ModuleDiscriminants> kind_from_identifier(std::string_view text) {
    for (std::size_t i = 0; i < kModuleKindCount; ++i)
        if (kIdentifiers[i] == text) return static_cast<ModuleDiscriminants>(i);
    return std::nullopt;
}

std::span<const std::string_view> kind_identifiers() { return kIdentifiers; }

std::string debug(const ModuleDiscriminantsIter& iter) {
    return fmt::format("ModuleDiscriminantsIter({})", iter.len());
}

}  // namespace vantel_dsp::modules

namespace vantel_dsp::module {

bool is_offered(ModuleCategory category) {
    for (auto kind : modules::ModuleDiscriminantsIter{})
        if (modules::category(kind) == category && !modules::release(kind)) return true;
    return false;
}

}  // namespace vantel_dsp::module

namespace vantel_core::notation {

using vantel_dsp::modules::ModuleDiscriminants;

void Codec<ModuleDiscriminants>::write(Writer& w, ModuleDiscriminants kind) { w.name(vantel_dsp::modules::as_ref(kind)); }

void Codec<ModuleDiscriminants>::read(Reader& r, ModuleDiscriminants& kind) {
    const std::size_t at = (r.skip_space(), r.offset());
    const std::string_view name = r.ident("a module kind");
    if (auto k = vantel_dsp::modules::kind_from_identifier(name)) {
        kind = *k;
        return;
    }
    const auto names = vantel_dsp::modules::kind_identifiers();
    detail::fail_unknown_variant(r, at, name, names.data(), names.size());
}

}  // namespace vantel_core::notation
