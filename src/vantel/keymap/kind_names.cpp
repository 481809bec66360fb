/*
 * Translates between module kinds and their saved names through one table indexed by the enum's
 * numeric value, so both directions rest on the same order.
 */
#include "vantel/keymap/kind_names.hpp"

#include <array>

namespace vantel::keymap::action {

namespace {
// The entry at position i names the kind whose value is i, so "Ad" at position 2 stands for value
// 2. Too many entries fail to compile, while too few would leave empty names at the end.
constexpr std::array<std::string_view, kind_count> kind_names = {
    "Arranger",
    "AudioCollector",
    "Ad",
    "Adsr",
    "Attn",
    "Bank",
    "BiUni",
    "ButterworthLpf",
    "ChannelMerge",
    "ChannelSplit",
    "Clipper",
    "Clock",
    "Declick",
    "Delay",
    "Machine",
    "Dispatcher",
    "Fold",
    "Headroom",
    "Hpf",
    "KeyPoly",
    "Lpf",
    "Mixer",
    "MotionDetector",
    "Noise",
    "Out",
    "Pan",
    "Phasor",
    "VoiceFold",
    "Quantize",
    "SampleHold",
    "KeyzoneSampler",
    "RetroMseg",
    "Roller",
    "Sampler",
    "Scope",
    "Seq",
    "TrackerSequencer",
    "TrigSeq",
    "Sin",
    "Spectrum",
    "Sqr",
    "TeleTx",
    "TeleRx",
    "Stack",
    "StereoUnison",
    "Trigger",
    "Trig",
    "UniBi",
    "Unison",
    "UnisonFold",
    "Value",
    "Vca",
    "VoiceMeter"
};
}  // namespace

std::string_view kind_name(vantel_dsp::modules::ModuleDiscriminants kind) noexcept {
    auto i = static_cast<std::size_t>(kind);
    // A value of 53 or more would index past the table, so it yields "?", which kind_from_name
    // does not map back.
    return i < kind_count ? kind_names[i] : std::string_view("?");
}

std::optional<vantel_dsp::modules::ModuleDiscriminants> kind_from_name(std::string_view name) noexcept {
    for (std::size_t i = 0; i < kind_count; ++i)
        if (kind_names[i] == name) return static_cast<vantel_dsp::modules::ModuleDiscriminants>(i);
    return std::nullopt;
}

}  // namespace vantel::keymap::action
