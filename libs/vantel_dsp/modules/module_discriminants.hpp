#pragma once
// The 53 module kinds and everything known about a kind without holding a module of it. The
// order is fixed: a kind's index keys every per-kind table, sorts sets of kinds and is the order
// of iteration. The identifier is what saved files carry.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "vantel_dsp/module/enum_iter.hpp"
#include "vantel_dsp/module/input_policy.hpp"
#include "vantel_dsp/module/module_category.hpp"

namespace vantel_core::notation {
template <class T>
struct Codec;
class Writer;
class Reader;
}  // namespace vantel_core::notation

namespace vantel_dsp::modules {

enum class ModuleDiscriminants : std::uint8_t {
    Arranger, AudioCollector, Ad, Adsr, Attn, Bank, BiUni, ButterworthLpf, ChannelMerge,
    ChannelSplit, Clipper, Clock, Declick, Delay, Machine, Dispatcher, Fold, Headroom, Hpf,
    KeyPoly, Lpf, Mixer, MotionDetector, Noise, Out, Pan, Phasor, VoiceFold, Quantize, SampleHold,
    KeyzoneSampler, RetroMseg, Roller, Sampler, Scope, Seq, TrackerSequencer, TrigSeq, Sin,
    Spectrum, Sqr, TeleTx, TeleRx, Stack, StereoUnison, Trigger, Trig, UniBi, Unison, UnisonFold,
    Value, Vca, VoiceMeter,
};
inline constexpr std::size_t kModuleKindCount = 53;

using ModuleDiscriminantsIter = module::EnumIter<ModuleDiscriminants, kModuleKindCount>;

constexpr std::size_t index_of(ModuleDiscriminants kind) { return static_cast<std::size_t>(kind); }

std::string_view name(ModuleDiscriminants kind);
std::string_view description(ModuleDiscriminants kind);
// The identifier: the saved form and the debug form.
std::string_view as_ref(ModuleDiscriminants kind);
module::ModuleCategory category(ModuleDiscriminants kind);
std::span<const module::ModuleTag> tags(ModuleDiscriminants kind);
std::uint64_t input_count(ModuleDiscriminants kind);
std::uint64_t output_count(ModuleDiscriminants kind);
// The default policy for an input at or past the kind's input count.
module::InputPolicy input_policy(ModuleDiscriminants kind, std::uint64_t input);
bool has_input_policy(ModuleDiscriminants kind);
// The input the kind's fixed signal output relays, as its panel declaration says.
std::optional<std::uint64_t> relayed_input(ModuleDiscriminants kind, std::uint64_t output);
bool wants_block_buffers(ModuleDiscriminants kind);
// Withheld from the browser, the menus and the spawn offers (still a complete kind).
bool release(ModuleDiscriminants kind);
// Lives on the UI side and never runs in the engine.
bool residence(ModuleDiscriminants kind);

// Exact, case-sensitive identifiers only: "Vca" reads, "vca" and "VCA" do not.
std::optional<ModuleDiscriminants> kind_from_identifier(std::string_view text);
std::span<const std::string_view> kind_identifiers();

std::string debug(const ModuleDiscriminantsIter& iter);

}  // namespace vantel_dsp::modules

// Saved by identifier, read back by exact match.
template <>
struct vantel_core::notation::Codec<vantel_dsp::modules::ModuleDiscriminants> {
    static void write(Writer& w, vantel_dsp::modules::ModuleDiscriminants kind);
    static void read(Reader& r, vantel_dsp::modules::ModuleDiscriminants& kind);
};
