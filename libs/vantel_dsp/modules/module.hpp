#pragma once
// One module of any of the 53 kinds: a closed tagged union holding the kind's adaptor, in the
// order of the kinds table. Every operation of the module interface selects the variant and
// performs the same operation on its adaptor; the module adds nothing of its own.
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "vantel_dsp/modules/data/arranger.hpp"
#include "vantel_dsp/modules/mix/audio_collector.hpp"
#include "vantel_dsp/modules/envelope/ad.hpp"
#include "vantel_dsp/modules/envelope/adsr.hpp"
#include "vantel_dsp/modules/tool/attn.hpp"
#include "vantel_dsp/modules/tool/bank.hpp"
#include "vantel_dsp/modules/function/biuni.hpp"
#include "vantel_dsp/modules/filter/butterworth.hpp"
#include "vantel_dsp/modules/mix/channel_merge.hpp"
#include "vantel_dsp/modules/mix/channel_split.hpp"
#include "vantel_dsp/modules/mix/clipper.hpp"
#include "vantel_dsp/modules/clock/clock.hpp"
#include "vantel_dsp/modules/mix/declick.hpp"
#include "vantel_dsp/modules/tool/delay.hpp"
#include "vantel_dsp/modules/generator/machine.hpp"
#include "vantel_dsp/modules/tool/dispatcher.hpp"
#include "vantel_dsp/modules/mix/fold.hpp"
#include "vantel_dsp/modules/function/headroom.hpp"
#include "vantel_dsp/modules/filter/one_pole.hpp"
#include "vantel_dsp/modules/system/key_poly.hpp"
#include "vantel_dsp/modules/mix/mixer.hpp"
#include "vantel_dsp/modules/tool/motion_detector.hpp"
#include "vantel_dsp/modules/generator/noise.hpp"
#include "vantel_dsp/modules/system/out.hpp"
#include "vantel_dsp/modules/mix/pan.hpp"
#include "vantel_dsp/modules/generator/phasor.hpp"
#include "vantel_dsp/modules/mix/voice_fold.hpp"
#include "vantel_dsp/modules/pitch/quantize.hpp"
#include "vantel_dsp/modules/tool/snh.hpp"
#include "vantel_dsp/modules/generator/keyzone_sampler.hpp"
#include "vantel_dsp/modules/envelope/retro_mseg.hpp"
#include "vantel_dsp/modules/generator/roller.hpp"
#include "vantel_dsp/modules/generator/sampler.hpp"
#include "vantel_dsp/modules/display/scope.hpp"
#include "vantel_dsp/modules/data/seq.hpp"
#include "vantel_dsp/modules/data/tracker_sequencer.hpp"
#include "vantel_dsp/modules/data/trigseq.hpp"
#include "vantel_dsp/modules/function/sin.hpp"
#include "vantel_dsp/modules/display/spectrum.hpp"
#include "vantel_dsp/modules/function/sqr.hpp"
#include "vantel_dsp/modules/tool/tele_tx.hpp"
#include "vantel_dsp/modules/tool/tele_rx.hpp"
#include "vantel_dsp/modules/mix/stack.hpp"
#include "vantel_dsp/modules/generator/stereo_unison.hpp"
#include "vantel_dsp/modules/tool/trigger.hpp"
#include "vantel_dsp/modules/tool/trig.hpp"
#include "vantel_dsp/modules/function/unibi.hpp"
#include "vantel_dsp/modules/generator/unison.hpp"
#include "vantel_dsp/modules/mix/unison_fold.hpp"
#include "vantel_dsp/modules/tool/value.hpp"
#include "vantel_dsp/modules/mix/vca.hpp"
#include "vantel_dsp/modules/display/voice_meter.hpp"
#include "vantel_dsp/modules/module_discriminants.hpp"

namespace vantel_core::notation {
struct Replaced;
}

namespace vantel_dsp::modules {

using module::CordId;
using module::Incarnation;
using module::LayoutParamId;
using module::ModuleId;
using module::ParamId;
using module::ParamValue;
using module::StreamShape;
using module::ToggleId;

using ArrangerPack = module::ModulePack<arranger::Arranger, 3, 5>;
using AudioCollectorPack = module::ModulePack<audio_collector::AudioCollector, 8, 1>;
using AdPack = module::ModulePack<envelope::ad::Ad, 3, 1>;
using AdsrPack = module::ModulePack<envelope::adsr::Adsr, 5, 1>;
using AttnPack = module::ModulePack<attn::Attn, 1, 1>;
using BankPack = module::ModulePack<bank::Bank, 1, 1>;
using BiUniPack = module::ModulePack<biuni::BiUni, 1, 1>;
using ButterworthLpfPack = module::ModulePack<butterworth::ButterworthLpf, 3, 1>;
using ChannelMergePack = module::ModulePack<channel_merge::ChannelMerge, 2, 1>;
using ChannelSplitPack = module::ModulePack<channel_split::ChannelSplit, 1, 2>;
using ClipperPack = module::ModulePack<clipper::Clipper, 1, 1>;
using ClockPack = module::ModulePack<clock::Clock, 0, 4>;
using DeclickPack = module::ModulePack<declick::Declick, 1, 1>;
using DelayPack = module::ModulePack<delay::Delay, 4, 1>;
using MachinePack = module::ModulePack<machine::Machine, 5, 1>;
using DispatcherPack = module::ModulePack<dispatcher::Dispatcher, 4, 48>;
using FoldPack = module::ModulePack<fold::Fold, 1, 1>;
using HeadroomPack = module::ModulePack<headroom::Headroom, 2, 1>;
using HpfPack = module::ModulePack<one_pole::Hpf, 2, 1>;
using KeyPolyPack = module::ModulePack<key_poly::KeyPoly, 0, 2>;
using LpfPack = module::ModulePack<one_pole::Lpf, 2, 1>;
using MixerPack = module::ModulePack<mixer::Mixer, 32, 1>;
using MotionDetectorPack = module::ModulePack<motion_detector::MotionDetector, 1, 1>;
using NoisePack = module::ModulePack<noise::Noise, 1, 1>;
using OutPack = module::ModulePack<out::Out, 1, 0>;
using PanPack = module::ModulePack<pan::Pan, 2, 1>;
using PhasorPack = module::ModulePack<phasor::Phasor, 4, 1>;
using VoiceFoldPack = module::ModulePack<voice_fold::VoiceFold, 1, 1>;
using QuantizePack = module::ModulePack<quantize::Quantize, 1, 1>;
using SampleHoldPack = module::ModulePack<snh::SampleHold, 3, 1>;
using KeyzoneSamplerPack = module::ModulePack<keyzone_sampler::KeyzoneSampler, 6, 1>;
using RetroMsegPack = module::ModulePack<retro_mseg::RetroMseg, 5, 1>;
using RollerPack = module::ModulePack<roller::Roller, 5, 1>;
using SamplerPack = module::ModulePack<sampler::Sampler, 4, 1>;
using ScopePack = module::ModulePack<scope::Scope, 1, 1>;
using SeqPack = module::ModulePack<seq::Seq, 2, 1>;
using TrackerSequencerPack = module::ModulePack<tracker_sequencer::TrackerSequencer, 8, 8>;
using TrigSeqPack = module::ModulePack<trigseq::TrigSeq, 2, 1>;
using SinPack = module::ModulePack<sin::Sin, 1, 1>;
using SpectrumPack = module::ModulePack<spectrum::Spectrum, 1, 1>;
using SqrPack = module::ModulePack<sqr::Sqr, 1, 1>;
using TeleTxPack = module::ModulePack<teleport::tx::TeleTx, 16, 0>;
using TeleRxPack = module::ModulePack<teleport::rx::TeleRx, 0, 16>;
using StackPack = module::ModulePack<stack::Stack, 1, 1>;
using StereoUnisonPack = module::ModulePack<stereo_unison::StereoUnison, 1, 1>;
using TriggerPack = module::ModulePack<trigger::Trigger, 1, 1>;
using TrigPack = module::ModulePack<trig::Trig, 0, 1>;
using UniBiPack = module::ModulePack<unibi::UniBi, 1, 1>;
using UnisonPack = module::ModulePack<unison::Unison, 1, 3>;
using UnisonFoldPack = module::ModulePack<unison_fold::UnisonFold, 1, 1>;
using ValuePack = module::ModulePack<value::Value, 0, 1>;
using VcaPack = module::ModulePack<vca::Vca, 2, 1>;
using VoiceMeterPack = module::ModulePack<voice_meter::VoiceMeter, 1, 0>;

class Module {
public:
    using Variant = std::variant<ArrangerPack,
                                 AudioCollectorPack,
                                 AdPack,
                                 AdsrPack,
                                 AttnPack,
                                 BankPack,
                                 BiUniPack,
                                 ButterworthLpfPack,
                                 ChannelMergePack,
                                 ChannelSplitPack,
                                 ClipperPack,
                                 ClockPack,
                                 DeclickPack,
                                 DelayPack,
                                 MachinePack,
                                 DispatcherPack,
                                 FoldPack,
                                 HeadroomPack,
                                 HpfPack,
                                 KeyPolyPack,
                                 LpfPack,
                                 MixerPack,
                                 MotionDetectorPack,
                                 NoisePack,
                                 OutPack,
                                 PanPack,
                                 PhasorPack,
                                 VoiceFoldPack,
                                 QuantizePack,
                                 SampleHoldPack,
                                 KeyzoneSamplerPack,
                                 RetroMsegPack,
                                 RollerPack,
                                 SamplerPack,
                                 ScopePack,
                                 SeqPack,
                                 TrackerSequencerPack,
                                 TrigSeqPack,
                                 SinPack,
                                 SpectrumPack,
                                 SqrPack,
                                 TeleTxPack,
                                 TeleRxPack,
                                 StackPack,
                                 StereoUnisonPack,
                                 TriggerPack,
                                 TrigPack,
                                 UniBiPack,
                                 UnisonPack,
                                 UnisonFoldPack,
                                 ValuePack,
                                 VcaPack,
                                 VoiceMeterPack>;

    // A new module of the kind for the id, its processor in its default form with the kind's
    // start values. Cannot fail.
    static Module create(ModuleDiscriminants kind, ModuleId id);

    template <class Pack>
        requires(!std::is_same_v<std::decay_t<Pack>, Module>)
    explicit Module(Pack&& pack) : v_(std::forward<Pack>(pack)) {}
    Module(Module&&) noexcept = default;
    Module& operator=(Module&&) noexcept = default;

    ModuleDiscriminants kind() const { return static_cast<ModuleDiscriminants>(v_.index()); }
    // The kind of a module given away: the module is dropped.
    static ModuleDiscriminants kind_of(Module&& module);

    // The module's adaptor when it is of that kind; otherwise nothing, and the module is dropped
    // either way.
    template <class Pack>
    static std::optional<Pack> into(Module&& module) {
        Module taken = std::move(module);
        if (auto* p = std::get_if<Pack>(&taken.v_)) return std::optional<Pack>(std::move(*p));
        return std::nullopt;
    }
    template <class Pack>
    Pack* as() {
        return std::get_if<Pack>(&v_);
    }
    template <class Pack>
    const Pack* as() const {
        return std::get_if<Pack>(&v_);
    }

    // Identity and counts.
    ModuleId id() const;
    Incarnation incarnation() const;
    std::uint64_t input_count() const;
    std::uint64_t output_count() const;
    StreamShape module_shape() const;
    std::uint64_t lane_capacity() const;

    // Block path.
    void pre_block(module::io::SubBlockValues values);
    void pack_process_block(buffer::BufferPool& pool, std::uint64_t rows, float dt, module::io::SubBlockValues values);
    void post_block(std::span<const module::BlockView> views, std::uint16_t live_lanes, bool inputs_kept,
                    std::uint64_t block_len, module::io::SubBlockValues values);
    bool wants_block_buffers() const;
    void replace_policy_scratch(module::PolicyScratch& scratch);

    // Per-sample path of feedback groups.
    void tick_sample_lane(std::uint64_t lane, module::InputRow row, float dt, std::span<float> out);
    void tick_sample(module::InputRow row, float dt, std::span<float> out);
    void keep_last_input(std::uint64_t lane, module::InputRow row);
    bool inputs_kept() const;

    // Cords.
    void push_input_cord(const module::cordman::InputCord& cord, const buffer::BufferPool& pool);
    void clear_cords();
    void add_output_cord(std::uint64_t output, ModuleId dst_module, std::uint64_t dst_port, rail::RailSocket socket);
    std::vector<CordId> get_input_cords() const;
    std::vector<CordId> get_output_cords() const;
    std::vector<std::vector<std::tuple<vantel_core::ids::OutputAddr, rail::RailSocket, float>>> get_input_cord_data() const;
    std::optional<float> input_cord_coef(std::uint64_t input, std::uint64_t position) const;
    bool set_input_cord_coef(const CordId& cord, float coef);
    std::optional<rail::RailSocket> get_output_socket(ModuleId module) const;
    std::vector<std::optional<rail::RailSocket>> get_output_sockets() const;
    std::optional<rail::RailSocket> get_socket_by_port(std::uint64_t output) const;
    void load_cordman(module::cordman::CordmanDto dto);

    // Saved state.
    // Ranged numbers saved as NaN keep their defaults and are named in `replaced`, when given.
    vantel_core::Status<> load(std::string text, std::vector<vantel_core::notation::Replaced>* replaced = nullptr);
    std::string dump();
    std::shared_ptr<const module::arrived::ArrivedState> arrived() const;

    // Parameters.
    void set_param(ParamId id, ParamValue value);
    std::optional<ParamValue> param_setting(ParamId id) const;
    void set_toggle(ToggleId id, bool on);
    void set_layout_param(LayoutParamId id, ParamValue value);

    // Lanes, shapes and rate.
    std::uint64_t live_lanes() const;
    void resize_lanes(StreamShape shape);
    void set_input_lanes(std::uint64_t count);
    void set_sample_rate(float rate);
    ::vantel_dsp::shape_rule::ShapeRule shape_rule() const;
    std::vector<module::PortShape> input_port_shapes() const;
    std::vector<module::PortShape> output_port_shapes() const;

    // Views.
    void read_block(const ReadingSpan& span, ViewBufferPool<float>& pool);
    void set_watch(bool quiet);
    void service_view(std::uint64_t at_seconds, std::uint32_t at_nanos, ViewSink& sink);
    void size_view(const CallbackSize& size);
    module::RetiredReadings reconfigure_view(const CallbackSize& size);

    // Side channels and facts for the UI.
    std::optional<retro_mseg::CarriedEnvelope> envelope() const;
    std::optional<module::PoolRule> pool_rule() const;
    std::optional<std::vector<std::uint8_t>> demux_instruments() const;
    song_data::SongDataConsumer* song_data_consumer();
    std::shared_ptr<const song_data::SequencerPatternData> song_data_provider() const;
    const voice_hold::VoiceHoldReader* voice_hold_reader() const;
    voice_hold::VoiceHoldReader* voice_hold_reader_mut();
    voice_hold::VoiceHoldWriter* voice_hold_writer();

private:
    Variant v_;
};

// The notice a project load shows when a module's saved settings do not read.
std::string kept_defaults_notice(ModuleDiscriminants kind, ModuleId id, const vantel_core::Error& error);
// The notice for a ranged number saved as NaN: "{Kind} #{id}: {field} was not a number; it is {kept}".
std::string not_a_number_notice(ModuleDiscriminants kind, ModuleId id, const vantel_core::notation::Replaced& replaced);

}  // namespace vantel_dsp::modules
