#include "vantel_dsp/modules/module.hpp"

#include <fmt/format.h>

#include "vantel_dsp/buffer.hpp"
#include "vantel_dsp/modules/envelope_bank.hpp"

namespace vantel_dsp::modules {

namespace {

template <class F>
decltype(auto) each(Module::Variant& v, F&& f) {
    return std::visit(std::forward<F>(f), v);
}
template <class F>
decltype(auto) each(const Module::Variant& v, F&& f) {
    return std::visit(std::forward<F>(f), v);
}

}  // namespace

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
    return each(v_, [](auto& p) -> ModuleId { return p.id(); });
}

Incarnation Module::incarnation() const {
    return each(v_, [](auto& p) -> Incarnation { return p.incarnation(); });
}

std::uint64_t Module::input_count() const {
    return each(v_, [](auto& p) -> std::uint64_t { return p.input_count(); });
}

std::uint64_t Module::output_count() const {
    return each(v_, [](auto& p) -> std::uint64_t { return p.output_count(); });
}

StreamShape Module::module_shape() const {
    return each(v_, [](auto& p) -> StreamShape { return p.module_shape(); });
}

std::uint64_t Module::lane_capacity() const {
    return each(v_, [](auto& p) -> std::uint64_t { return p.lane_capacity(); });
}

void Module::pre_block(module::io::SubBlockValues values) {
    return each(v_, [&](auto& p) -> void { return p.pre_block(values); });
}

void Module::pack_process_block(buffer::BufferPool& pool, std::uint64_t rows, float dt, module::io::SubBlockValues values) {
    return each(v_, [&](auto& p) -> void { return p.pack_process_block(pool, rows, dt, values); });
}

void Module::post_block(std::span<const module::BlockView> views, std::uint16_t live_lanes, bool inputs_kept, std::uint64_t block_len, module::io::SubBlockValues values) {
    return each(v_, [&](auto& p) -> void { return p.post_block(views, live_lanes, inputs_kept, block_len, values); });
}

bool Module::wants_block_buffers() const {
    return each(v_, [](auto& p) -> bool { return p.wants_block_buffers(); });
}

void Module::replace_policy_scratch(module::PolicyScratch& scratch) {
    return each(v_, [&](auto& p) -> void { return p.replace_policy_scratch(scratch); });
}

void Module::tick_sample_lane(std::uint64_t lane, module::InputRow row, float dt, std::span<float> out) {
    return each(v_, [&](auto& p) -> void { return p.tick_sample_lane(lane, row, dt, out); });
}

void Module::tick_sample(module::InputRow row, float dt, std::span<float> out) {
    return each(v_, [&](auto& p) -> void { return p.tick_sample(row, dt, out); });
}

void Module::keep_last_input(std::uint64_t lane, module::InputRow row) {
    return each(v_, [&](auto& p) -> void { return p.keep_last_input(lane, row); });
}

bool Module::inputs_kept() const {
    return each(v_, [](auto& p) -> bool { return p.inputs_kept(); });
}

void Module::push_input_cord(const module::cordman::InputCord& cord, const buffer::BufferPool& pool) {
    return each(v_, [&](auto& p) -> void { return p.push_input_cord(cord, pool); });
}

void Module::clear_cords() {
    return each(v_, [](auto& p) -> void { return p.clear_cords(); });
}

void Module::add_output_cord(std::uint64_t output, ModuleId dst_module, std::uint64_t dst_port, rail::RailSocket socket) {
    return each(v_, [&](auto& p) -> void { return p.add_output_cord(output, dst_module, dst_port, socket); });
}

std::vector<CordId> Module::get_input_cords() const {
    return each(v_, [](auto& p) -> std::vector<CordId> { return p.get_input_cords(); });
}

std::vector<CordId> Module::get_output_cords() const {
    return each(v_, [](auto& p) -> std::vector<CordId> { return p.get_output_cords(); });
}

std::vector<std::vector<std::tuple<vantel_core::ids::OutputAddr, rail::RailSocket, float>>> Module::get_input_cord_data() const {
    return each(v_, [](auto& p) -> std::vector<std::vector<std::tuple<vantel_core::ids::OutputAddr, rail::RailSocket, float>>> { return p.get_input_cord_data(); });
}

std::optional<float> Module::input_cord_coef(std::uint64_t input, std::uint64_t position) const {
    return each(v_, [&](auto& p) -> std::optional<float> { return p.input_cord_coef(input, position); });
}

bool Module::set_input_cord_coef(const CordId& cord, float coef) {
    return each(v_, [&](auto& p) -> bool { return p.set_input_cord_coef(cord, coef); });
}

std::optional<rail::RailSocket> Module::get_output_socket(ModuleId module) const {
    return each(v_, [&](auto& p) -> std::optional<rail::RailSocket> { return p.get_output_socket(module); });
}

std::vector<std::optional<rail::RailSocket>> Module::get_output_sockets() const {
    return each(v_, [](auto& p) -> std::vector<std::optional<rail::RailSocket>> { return p.get_output_sockets(); });
}

std::optional<rail::RailSocket> Module::get_socket_by_port(std::uint64_t output) const {
    return each(v_, [&](auto& p) -> std::optional<rail::RailSocket> { return p.get_socket_by_port(output); });
}

void Module::load_cordman(module::cordman::CordmanDto dto) {
    return each(v_, [&](auto& p) -> void { return p.load_cordman(std::move(dto)); });
}

vantel_core::Status<> Module::load(std::string text) {
    return each(v_, [&](auto& p) -> vantel_core::Status<> { return p.load(std::move(text)); });
}

std::string Module::dump() {
    return each(v_, [](auto& p) -> std::string { return p.dump(); });
}

std::shared_ptr<const module::arrived::ArrivedState> Module::arrived() const {
    return each(v_, [](auto& p) -> std::shared_ptr<const module::arrived::ArrivedState> { return p.arrived(); });
}

void Module::set_param(ParamId id, ParamValue value) {
    return each(v_, [&](auto& p) -> void { return p.set_param(id, std::move(value)); });
}

std::optional<ParamValue> Module::param_setting(ParamId id) const {
    return each(v_, [&](auto& p) -> std::optional<ParamValue> { return p.param_setting(id); });
}

void Module::set_toggle(ToggleId id, bool on) {
    return each(v_, [&](auto& p) -> void { return p.set_toggle(id, on); });
}

void Module::set_layout_param(LayoutParamId id, ParamValue value) {
    return each(v_, [&](auto& p) -> void { return p.set_layout_param(id, std::move(value)); });
}

std::uint64_t Module::live_lanes() const {
    return each(v_, [](auto& p) -> std::uint64_t { return p.live_lanes(); });
}

void Module::resize_lanes(StreamShape shape) {
    return each(v_, [&](auto& p) -> void { return p.resize_lanes(shape); });
}

void Module::set_input_lanes(std::uint64_t count) {
    return each(v_, [&](auto& p) -> void { return p.set_input_lanes(count); });
}

void Module::set_sample_rate(float rate) {
    return each(v_, [&](auto& p) -> void { return p.set_sample_rate(rate); });
}

::vantel_dsp::shape_rule::ShapeRule Module::shape_rule() const {
    return each(v_, [](auto& p) -> ::vantel_dsp::shape_rule::ShapeRule { return p.shape_rule(); });
}

std::vector<module::PortShape> Module::input_port_shapes() const {
    return each(v_, [](auto& p) -> std::vector<module::PortShape> { return p.input_port_shapes(); });
}

std::vector<module::PortShape> Module::output_port_shapes() const {
    return each(v_, [](auto& p) -> std::vector<module::PortShape> { return p.output_port_shapes(); });
}

void Module::read_block(const view_event::ReadingSpan& span, view_event::ViewBufferPool& pool) {
    return each(v_, [&](auto& p) -> void { return p.read_block(span, pool); });
}

void Module::set_watch(bool quiet) {
    return each(v_, [&](auto& p) -> void { return p.set_watch(quiet); });
}

void Module::service_view(std::uint64_t at_seconds, std::uint32_t at_nanos, view_event::ViewSink& sink) {
    return each(v_, [&](auto& p) -> void { return p.service_view(at_seconds, at_nanos, sink); });
}

void Module::size_view(const view_event::CallbackSize& size) {
    return each(v_, [&](auto& p) -> void { return p.size_view(size); });
}

module::RetiredReadings Module::reconfigure_view(const view_event::CallbackSize& size) {
    return each(v_, [&](auto& p) -> module::RetiredReadings { return p.reconfigure_view(size); });
}

std::optional<retro_mseg::CarriedEnvelope> Module::envelope() const {
    return each(v_, [](auto& p) -> std::optional<retro_mseg::CarriedEnvelope> { return p.envelope(); });
}

std::optional<module::PoolRule> Module::pool_rule() const {
    return each(v_, [](auto& p) -> std::optional<module::PoolRule> { return p.pool_rule(); });
}

std::optional<std::vector<std::uint8_t>> Module::demux_instruments() const {
    return each(v_, [](auto& p) -> std::optional<std::vector<std::uint8_t>> { return p.demux_instruments(); });
}

song_data::SongDataConsumer* Module::song_data_consumer() {
    return each(v_, [](auto& p) -> song_data::SongDataConsumer* { return p.song_data_consumer(); });
}

std::shared_ptr<const song_data::SequencerPatternData> Module::song_data_provider() const {
    return each(v_, [](auto& p) -> std::shared_ptr<const song_data::SequencerPatternData> { return p.song_data_provider(); });
}

const voice_hold::VoiceHoldReader* Module::voice_hold_reader() const {
    return each(v_, [](auto& p) -> const voice_hold::VoiceHoldReader* { return p.voice_hold_reader(); });
}

voice_hold::VoiceHoldReader* Module::voice_hold_reader_mut() {
    return each(v_, [](auto& p) -> voice_hold::VoiceHoldReader* { return p.voice_hold_reader_mut(); });
}

voice_hold::VoiceHoldWriter* Module::voice_hold_writer() {
    return each(v_, [](auto& p) -> voice_hold::VoiceHoldWriter* { return p.voice_hold_writer(); });
}

std::string kept_defaults_notice(ModuleDiscriminants kind, ModuleId id, const vantel_core::Error& error) {
    return fmt::format("{} #{} kept its defaults: {}", as_ref(kind), id.value, error.message);
}

}  // namespace vantel_dsp::modules
