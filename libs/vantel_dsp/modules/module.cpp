#include "vantel_dsp/modules/module.hpp"

#include <fmt/format.h>

#include "vantel_dsp/buffer.hpp"
#include "vantel_dsp/modules/envelope/envelope_bank.hpp"
#include "vantel_dsp/modules/module_dispatch.hpp"

namespace vantel_dsp::modules {

Module Module::create(ModuleDiscriminants kind, ModuleId id) {
    using K = ModuleDiscriminants;
    switch (kind) {
        case K::Arranger: return Module(ArrangerPack(id));
        case K::AudioCollector: return Module(AudioCollectorPack(id));
        case K::Ad: return Module(AdPack(id));
        case K::Adsr: return Module(AdsrPack(id));
        case K::Attn: return Module(AttnPack(id));
        case K::Bank: return Module(BankPack(id));
        case K::BiUni: return Module(BiUniPack(id));
        case K::ButterworthLpf: return Module(ButterworthLpfPack(id));
        case K::ChannelMerge: return Module(ChannelMergePack(id));
        case K::ChannelSplit: return Module(ChannelSplitPack(id));
        case K::Clipper: return Module(ClipperPack(id));
        case K::Clock: return Module(ClockPack(id));
        case K::Declick: return Module(DeclickPack(id));
        case K::Delay: return Module(DelayPack(id));
        case K::Machine: return Module(MachinePack(id));
        case K::Dispatcher: return Module(DispatcherPack(id));
        case K::Fold: return Module(FoldPack(id));
        case K::Headroom: return Module(HeadroomPack(id));
        case K::Hpf: return Module(HpfPack(id));
        case K::KeyPoly: return Module(KeyPolyPack(id));
        case K::Lpf: return Module(LpfPack(id));
        case K::Mixer: return Module(MixerPack(id));
        case K::MotionDetector: return Module(MotionDetectorPack(id));
        case K::Noise: return Module(NoisePack(id));
        case K::Out: return Module(OutPack(id));
        case K::Pan: return Module(PanPack(id));
        case K::Phasor: return Module(PhasorPack(id));
        case K::VoiceFold: return Module(VoiceFoldPack(id));
        case K::Quantize: return Module(QuantizePack(id));
        case K::SampleHold: return Module(SampleHoldPack(id));
        case K::KeyzoneSampler: return Module(KeyzoneSamplerPack(id));
        case K::RetroMseg: return Module(RetroMsegPack(id));
        case K::Roller: return Module(RollerPack(id));
        case K::Sampler: return Module(SamplerPack(id));
        case K::Scope: return Module(ScopePack(id));
        case K::Seq: return Module(SeqPack(id));
        case K::TrackerSequencer: return Module(TrackerSequencerPack(id));
        case K::TrigSeq: return Module(TrigSeqPack(id));
        case K::Sin: return Module(SinPack(id));
        case K::Spectrum: return Module(SpectrumPack(id));
        case K::Sqr: return Module(SqrPack(id));
        case K::TeleTx: return Module(TeleTxPack(id));
        case K::TeleRx: return Module(TeleRxPack(id));
        case K::Stack: return Module(StackPack(id));
        case K::StereoUnison: return Module(StereoUnisonPack(id));
        case K::Trigger: return Module(TriggerPack(id));
        case K::Trig: return Module(TrigPack(id));
        case K::UniBi: return Module(UniBiPack(id));
        case K::Unison: return Module(UnisonPack(id));
        case K::UnisonFold: return Module(UnisonFoldPack(id));
        case K::Value: return Module(ValuePack(id));
        case K::Vca: return Module(VcaPack(id));
        case K::VoiceMeter: return Module(VoiceMeterPack(id));
    }
    vantel_core::fatal("a module kind is one of the 53");
}

ModuleDiscriminants Module::kind_of(Module&& module) {
    Module taken = std::move(module);
    return taken.kind();
}

ModuleId Module::id() const {
    return detail::each(v_, [](auto& p) -> ModuleId { return p.id(); });
}

Incarnation Module::incarnation() const {
    return detail::each(v_, [](auto& p) -> Incarnation { return p.incarnation(); });
}

std::uint64_t Module::input_count() const {
    return detail::each(v_, [](auto& p) -> std::uint64_t { return p.input_count(); });
}

std::uint64_t Module::output_count() const {
    return detail::each(v_, [](auto& p) -> std::uint64_t { return p.output_count(); });
}

StreamShape Module::module_shape() const {
    return detail::each(v_, [](auto& p) -> StreamShape { return p.module_shape(); });
}

std::uint64_t Module::lane_capacity() const {
    return detail::each(v_, [](auto& p) -> std::uint64_t { return p.lane_capacity(); });
}

void Module::pre_block(module::io::SubBlockValues values) {
    return detail::each(v_, [&](auto& p) -> void { return p.pre_block(values); });
}

void Module::pack_process_block(buffer::BufferPool& pool, std::uint64_t rows, float dt, module::io::SubBlockValues values) {
    return detail::each(v_, [&](auto& p) -> void { return p.pack_process_block(pool, rows, dt, values); });
}

void Module::post_block(std::span<const module::BlockView> views, std::uint16_t live_lanes, bool inputs_kept, std::uint64_t block_len, module::io::SubBlockValues values) {
    return detail::each(v_, [&](auto& p) -> void { return p.post_block(views, live_lanes, inputs_kept, block_len, values); });
}

bool Module::wants_block_buffers() const {
    return detail::each(v_, [](auto& p) -> bool { return p.wants_block_buffers(); });
}

void Module::replace_policy_scratch(module::PolicyScratch& scratch) {
    return detail::each(v_, [&](auto& p) -> void { return p.replace_policy_scratch(scratch); });
}

void Module::tick_sample_lane(std::uint64_t lane, module::InputRow row, float dt, std::span<float> out) {
    return detail::each(v_, [&](auto& p) -> void { return p.tick_sample_lane(lane, row, dt, out); });
}

void Module::tick_sample(module::InputRow row, float dt, std::span<float> out) {
    return detail::each(v_, [&](auto& p) -> void { return p.tick_sample(row, dt, out); });
}

void Module::keep_last_input(std::uint64_t lane, module::InputRow row) {
    return detail::each(v_, [&](auto& p) -> void { return p.keep_last_input(lane, row); });
}

bool Module::inputs_kept() const {
    return detail::each(v_, [](auto& p) -> bool { return p.inputs_kept(); });
}

std::string kept_defaults_notice(ModuleDiscriminants kind, ModuleId id, const vantel_core::Error& error) {
    return fmt::format("{} #{} kept its defaults: {}", as_ref(kind), id.value, error.message);
}

std::string not_a_number_notice(ModuleDiscriminants kind, ModuleId id, const vantel_core::notation::Replaced& replaced) {
    return fmt::format("{} #{}: {} was not a number; it is {}", as_ref(kind), id.value, replaced.field, replaced.kept);
}

}  // namespace vantel_dsp::modules
