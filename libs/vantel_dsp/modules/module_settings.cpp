/*
 * Carries a module's saved state, parameters, lanes, port shapes, views and side channels to the
 * adaptor its variant holds. Apart from `lane_room`, which has a kind but no module, the methods
 * select the adaptor through `detail::each` and return what it answers. The file also defines the
 * per-kind table that `Module::reads_block` consults without dispatching. The adaptors own the
 * state, so nothing is validated or cached at this level.
 */
#include "vantel_dsp/modules/module.hpp"

#include "vantel_dsp/buffer.hpp"
#include "vantel_dsp/modules/envelope/envelope_bank.hpp"
#include "vantel_dsp/modules/module_dispatch.hpp"

namespace vantel_dsp::modules {

vantel_core::Status<> Module::load(std::string text, std::vector<vantel_core::notation::Replaced>* replaced) {
    // Moving `text` out of a by-reference capture is sound because exactly one case of the switch
    // runs. `replaced` may be null and is passed on as it is.
    return detail::each(v_, [&](auto& p) -> vantel_core::Status<> { return p.load(std::move(text), replaced); });
}

// Not const, so the lambda receives a mutable adaptor; a caller holding a const module cannot dump
// it.
std::string Module::dump() {
    return detail::each(v_, [](auto& p) -> std::string { return p.dump(); });
}

std::shared_ptr<const module::arrived::ArrivedState> Module::arrived() const {
    // The lambdas name their return type because `each` has a deduced one: every case of its
    // switch must yield the same type or the function does not compile.
    return detail::each(v_,
                        [](auto& p) -> std::shared_ptr<const module::arrived::ArrivedState> { return p.arrived(); });
}

void Module::set_param(ParamId id, ParamValue value) {
    return detail::each(v_, [&](auto& p) -> void { return p.set_param(id, std::move(value)); });
}

// `value` is only borrowed here, unlike in `set_param`, which takes its own copy and moves it on.
// The result matters to a caller using `Glide`, since it is then the starting point of the ramp.
std::optional<float> Module::apply_write(ParamId id, const ParamValue& value, module::settings::FloatWrite mode) {
    return detail::each(v_, [&](auto& p) -> std::optional<float> { return p.apply_write(id, value, mode); });
}

std::optional<ParamValue> Module::param_setting(ParamId id) const {
    return detail::each(v_, [&](auto& p) -> std::optional<ParamValue> { return p.param_setting(id); });
}

bool Module::toggle_setting(ToggleId id) const {
    return detail::each(v_, [&](auto& p) -> bool { return p.toggle_setting(id); });
}

void Module::set_toggle(ToggleId id, bool on) {
    return detail::each(v_, [&](auto& p) -> void { return p.set_toggle(id, on); });
}

void Module::set_layout_param(LayoutParamId id, ParamValue value) {
    return detail::each(v_, [&](auto& p) -> void { return p.set_layout_param(id, std::move(value)); });
}

std::vector<std::pair<LayoutParamId, ParamValue>> Module::layout_values() const {
    return detail::each(v_,
                        [](auto& p) -> std::vector<std::pair<LayoutParamId, ParamValue>> { return p.layout_values(); });
}

std::uint64_t Module::connected_inputs_bitmask() const {
    return detail::each(v_, [](auto& p) -> std::uint64_t { return p.connected_inputs_bitmask(); });
}

std::uint64_t Module::live_lanes() const {
    return detail::each(v_, [](auto& p) -> std::uint64_t { return p.live_lanes(); });
}

// `room` is passed as a pointer, so the adaptor works on the caller's object and not on a copy. It
// should come from `lane_room` for this module's own kind, since each adaptor type makes its own.
void Module::resize_lanes(StreamShape shape, module::LaneRoom* room) {
    return detail::each(v_, [&](auto& p) -> void { return p.resize_lanes(shape, room); });
}

// Static, so storage can be prepared without touching the module that will use it. With no variant
// to visit, the switch runs on the kind and picks the adaptor type at that index, then calls that
// type's static `lane_room`.
module::LaneRoom Module::lane_room(ModuleDiscriminants kind, std::size_t lanes) {
    switch (index_of(kind)) {
#define VANTEL_KIND_ROOM(kind, ...)           \
    case index_of(ModuleDiscriminants::kind): \
        return std::variant_alternative_t<index_of(ModuleDiscriminants::kind), Variant>::lane_room(lanes);
        VANTEL_MODULE_KINDS(VANTEL_KIND_ROOM)
#undef VANTEL_KIND_ROOM
    }
    // Reached only for a value that is no listed kind; it yields a default `LaneRoom`, where
    // `each` treats an unmatched index as unreachable.
    return {};
}

void Module::set_input_lanes(std::uint64_t count) {
    return detail::each(v_, [&](auto& p) -> void { return p.set_input_lanes(count); });
}

void Module::set_sample_rate(float rate) {
    return detail::each(v_, [&](auto& p) -> void { return p.set_sample_rate(rate); });
}

::vantel_dsp::shape_rule::ShapeRule Module::shape_rule() const {
    return detail::each(v_, [](auto& p) -> ::vantel_dsp::shape_rule::ShapeRule { return p.shape_rule(); });
}

std::vector<module::PortShape> Module::input_port_shapes() const {
    return detail::each(v_, [](auto& p) -> std::vector<module::PortShape> { return p.input_port_shapes(); });
}

std::vector<module::PortShape> Module::output_port_shapes() const {
    return detail::each(v_, [](auto& p) -> std::vector<module::PortShape> { return p.output_port_shapes(); });
}

namespace detail {
namespace {
// The pointer parameter exists only so that the processor type can be deduced from the adaptor
// type. It is passed as null and never dereferenced, so no adaptor has to be constructed to ask
// the question.
template <class P, std::size_t IN, std::size_t OUT>
constexpr bool reads(const module::ModulePack<P, IN, OUT>*) {
    return module::provides<P>(module::Hook::ReadBlock);
}
template <class... Packs>
constexpr std::array<bool, sizeof...(Packs)> reads_by_kind(const std::variant<Packs...>*) {
    // The expansion follows the order of the variant's alternatives, so entry i answers for the
    // module whose `v_.index()` is i.
    return {reads(static_cast<const Packs*>(nullptr))...};
}
}  // namespace
// A const object at namespace scope would normally be local to its source file; the `extern`
// declaration in the header gives this one external linkage, which the inline `reads_block` needs.
const std::array<bool, std::variant_size_v<PackVariant>> kReadsBlock =
    reads_by_kind(static_cast<const PackVariant*>(nullptr));
}  // namespace detail

void Module::read_block(const ReadingSpan& span, ViewBufferPool<float>& pool) {
    return detail::each(v_, [&](auto& p) -> void { return p.read_block(span, pool); });
}

void Module::set_watch(bool quiet) {
    return detail::each(v_, [&](auto& p) -> void { return p.set_watch(quiet); });
}

void Module::service_view(std::uint64_t at_seconds, std::uint32_t at_nanos, ViewSink& sink) {
    return detail::each(v_, [&](auto& p) -> void { return p.service_view(at_seconds, at_nanos, sink); });
}

void Module::size_view(const CallbackSize& size) {
    return detail::each(v_, [&](auto& p) -> void { return p.size_view(size); });
}

module::RetiredReadings Module::reconfigure_view(const CallbackSize& size) {
    return detail::each(v_, [&](auto& p) -> module::RetiredReadings { return p.reconfigure_view(size); });
}

std::optional<retro_mseg::CarriedEnvelope> Module::envelope() const {
    // Only the breakpoint envelope carries one; the adaptor knows nothing of it.
    return detail::each(v_, [](auto& p) -> std::optional<retro_mseg::CarriedEnvelope> {
        // The test is made per adaptor type at compile time, and it works because `p` is a
        // template parameter of the lambda: the branch not taken is discarded and need not
        // compile. It asks only whether the call is well formed on the const adaptor, so a
        // processor whose `envelope()` cannot be called that way falls to the empty result without
        // any compile error.
        if constexpr (requires { p.processor().envelope(); }) {
            return p.processor().envelope();
        } else {
            return std::nullopt;
        }
    });
}

std::optional<module::PoolRule> Module::pool_rule() const {
    return detail::each(v_, [](auto& p) -> std::optional<module::PoolRule> { return p.pool_rule(); });
}

std::optional<std::vector<std::uint8_t>> Module::demux_instruments() const {
    return detail::each(v_, [](auto& p) -> std::optional<std::vector<std::uint8_t>> { return p.demux_instruments(); });
}

song_data::SongDataConsumer* Module::song_data_consumer() {
    return detail::each(v_, [](auto& p) -> song_data::SongDataConsumer* { return p.song_data_consumer(); });
}

std::shared_ptr<const song_data::SequencerPatternData> Module::song_data_provider() const {
    return detail::each(
        v_, [](auto& p) -> std::shared_ptr<const song_data::SequencerPatternData> { return p.song_data_provider(); });
}

// The const and mutable readers are separate methods, so code holding a const module can look at
// the hold reader but gets no pointer to change it through.
const voice_hold::VoiceHoldReader* Module::voice_hold_reader() const {
    return detail::each(v_, [](auto& p) -> const voice_hold::VoiceHoldReader* { return p.voice_hold_reader(); });
}

voice_hold::VoiceHoldReader* Module::voice_hold_reader_mut() {
    return detail::each(v_, [](auto& p) -> voice_hold::VoiceHoldReader* { return p.voice_hold_reader_mut(); });
}

voice_hold::VoiceHoldWriter* Module::voice_hold_writer() {
    return detail::each(v_, [](auto& p) -> voice_hold::VoiceHoldWriter* { return p.voice_hold_writer(); });
}

}  // namespace vantel_dsp::modules
