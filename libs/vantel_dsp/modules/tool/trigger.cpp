/*
 * Turns a gate into one-sample triggers using two thresholds, adds button presses, and gathers a
 * level and a lamp state for the panel. Ticks raise a block peak and a fired flag; post_block
 * makes the peak the level, read_block records both, and service_view sends the recorded rows. A
 * block therefore needs pre_block before its ticks and post_block before read_block.
 */
#include "vantel_dsp/modules/tool/trigger.hpp"

#include "vantel_dsp/block_readings.hpp"
#include "vantel_dsp/module/module_pack_impl.hpp"

namespace vantel_dsp::modules::trigger {

using vantel_core::param::LayoutParamSpec;

// A U16 of 0, 1 or 2 stores 2, and 3 or more stores 3, so 900 becomes 3.
void apply_size(State& s, const ParamValue& v) {
    if (const auto* u = v.get_if<ParamValue::U16>()) s.size = u->value < 3 ? 2 : 3;
}
ParamValue read_size(const State& s) { return ParamValue::U16{s.size}; }

namespace {
const LayoutParamSpec<State> kLayout[] = {{&apply_size, &read_size, LayoutParamId{0}}};

}  // namespace

std::span<const LayoutParamSpec<State>> State::layout_params() { return kLayout; }

// The lamp word of each block from the kind's own pool; the level of each block in buffers of
// the pool the worker lends at each reading.
struct Trigger::Readings {
    OwnReadings<std::uint64_t> lamps;
    BlockReadings<float> levels;
    std::uint64_t lamp_word = 0;
};

// Readings is incomplete in the header, so the members that create, move or destroy its unique_ptr
// are defined here.
Trigger::Trigger() : readings_(std::make_unique<Readings>()) {}
Trigger::Trigger(Trigger&&) noexcept = default;
Trigger& Trigger::operator=(Trigger&&) noexcept = default;
Trigger::~Trigger() = default;

module::processor::Outputs<1> Trigger::tick_mut(Watch& lane, const module::processor::Inputs<1>& in, float) {
    const float x = in[0].value_or(0.0f);
    if (x > lane.peak) lane.peak = x;
    if (x > block_peak_) block_peak_ = x;
    if (!lane.open && x > state.high.value) {
        lane.open = true;
        // A press waiting at this moment merges into this trigger.
        pending = false;
        fired = true;
        return {1.0f};
    }
    if (lane.open && x < state.low.value) lane.open = false;
    const bool press = pending;
    // Cleared by the first lane ticked, so one press makes one trigger and not one per lane.
    pending = false;
    fired = fired || press;
    return {press ? 1.0f : 0.0f};
}

void Trigger::pre_block(std::span<Watch> lanes) {
    for (Watch& w : lanes) w.peak = 0.0f;
    block_peak_ = 0.0f;
}

void Trigger::post_block(std::span<const float>, std::uint64_t live_lanes) {
    const float peak = block_peak_;
    block_peak_ = 0.0f;
    if (unwatched) return;
    level = live_lanes == 0 ? 0.0f : peak;
}

void Trigger::read_block(const ReadingSpan& span, ViewBufferPool<float>& pool) {
    const std::uint64_t word = readings_->lamp_word | (fired ? 1u : 0u);
    // Cleared once it is in the word, so the next reading reports only newer triggers.
    fired = false;
    readings_->lamps.record(span, std::span<const std::uint64_t>(&word, 1));
    readings_->lamp_word = 0;
    readings_->levels.record(pool, span, std::span<const float>(&level, 1));
}

void Trigger::service_view(std::uint64_t, std::uint32_t, ViewSink& sink) {
    readings_->levels.send(sink, [](BlockRows<float> rows) {
        return ViewPayload{ViewPayload::RangeLevels{ParamId{0}, std::move(rows)}};
    });
    readings_->lamps.send(
        sink, [](BlockRows<std::uint64_t> rows) { return ViewPayload{ViewPayload::Lamps{std::move(rows)}}; });
}

void Trigger::size_view(const CallbackSize& size) {
    readings_->levels.fit(1);
    // The pool this replaces is released here, between view runs.
    if (!(readings_->lamps.size() == size)) readings_->lamps.reconfigure(size);
    readings_->lamps.lend(1);
}

module::RetiredReadings Trigger::reconfigure_view(const CallbackSize& size) {
    return module::RetiredReadings{readings_->lamps.reconfigure(size)};
}

void Trigger::set_watch(bool quiet) {
    unwatched = quiet;
    readings_->lamps.set_watch(quiet);
    readings_->levels.set_watch(quiet);
}

}  // namespace vantel_dsp::modules::trigger

template class VANTEL_PACK_OF(vantel_dsp::modules::trigger::Trigger);
