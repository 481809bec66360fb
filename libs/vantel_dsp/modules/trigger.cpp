/*
 * Detects gate openings, merges in button presses, and supplies both the panel's slots and the
 * readings it displays. The sample path sets fired and block_peak_; the block path turns them into
 * a level and a lamp word, stored in Readings until service_view sends them. The level read_block
 * records is the one post_block last set, so post_block has to come first. The layout parameter
 * that sets the saved size also picks the slots.
 */
#include "vantel_dsp/modules/trigger.hpp"

#include "vantel_dsp/block_readings.hpp"
#include "vantel_dsp/module/module_pack_impl.hpp"
#include "vantel_panel_decl/decl.hpp"

namespace vantel_dsp::modules::trigger {

using vantel_core::param::LayoutParamSpec;

// Keeps the stored size at 2 or 3: a U16 of 0 becomes 2 and one of 10 becomes 3.
void apply_size(State& s, const ParamValue& v) {
    if (const auto* u = v.get_if<ParamValue::U16>()) s.size = u->value < 3 ? 2 : 3;
}
ParamValue read_size(const State& s) { return ParamValue::U16{s.size}; }

namespace {
const LayoutParamSpec<State> kLayout[] = {{&apply_size, &read_size, LayoutParamId{0}}};

// The large body from 3 up; 2, anything else or nothing is the compact one.
std::uint16_t body_size(std::span<const std::pair<LayoutParamId, ParamValue>> layout) {
    // The first entry for parameter 0 decides and later ones are not looked at. A U8 of 2 gives 2
    // and an I32 of 7 gives 3; a value of another kind leaves n at 0, which gives 2.
    for (const auto& [id, value] : layout) {
        if (id.value != 0) continue;
        std::int64_t n = 0;
        if (const auto* u8 = value.get_if<ParamValue::U8>()) n = u8->value;
        else if (const auto* u16 = value.get_if<ParamValue::U16>()) n = u16->value;
        else if (const auto* i = value.get_if<ParamValue::I32>()) n = i->value;
        return n >= 3 ? 3 : 2;
    }
    return 2;
}
}  // namespace

std::span<const LayoutParamSpec<State>> State::layout_params() { return kLayout; }

std::vector<vantel_panel_decl::decl::SlotDecl> body_slots(
    std::span<const std::pair<LayoutParamId, ParamValue>> layout) {
    namespace decl = vantel_panel_decl::decl;
    constexpr decl::IconId kBoxingGlove = 229;
    const std::uint16_t size = body_size(layout);
    const bool large = size == 3;
    // Range and default match low and high in State, so an edit to one belongs in the other too.
    const decl::ParamDecl low = decl::Number{ParamId{0}, 0.0f, 1.0f, 0.375f, decl::KnobMode::Linear};
    const decl::ParamDecl high = decl::Number{ParamId{1}, 0.0f, 1.0f, 0.625f, decl::KnobMode::Linear};
    const decl::SlotDecl range =
        decl::SlotDecl::range_for(low, high, decl::PxSize{large ? 64.0f : 32.0f, 8.0f})
            .with_help("Gate thresholds: the input opens above the upper one and shuts below the lower.")
            .with_span(size, size);
    decl::SlotDecl button = decl::SlotDecl::button(ToggleId{0}, "Trigger");
    if (large) {
        button = button.button_icon(kBoxingGlove);
        // Set inside the control's variant; std::get throws if that holds anything but a Button,
        // so this relies on SlotDecl::button having made one.
        std::get<decl::SlotControl::Button>(button.control.v).option = 2;
    } else {
        button = button.ghost().button_icon(kBoxingGlove);
        std::get<decl::SlotControl::Button>(button.control.v).size = decl::PxSize{24.0f, 24.0f};
    }
    button = button.name_below()
                 .lit_by(decl::LedId{0})
                 .with_help("Throw a trigger by hand. Flashes on every trigger the input makes.")
                 .with_span(size, size);
    return {range, button};
}

// The lamp word of each block from the kind's own pool; the level of each block in buffers of
// the pool the worker lends at each reading.
struct Trigger::Readings {
    OwnReadings<std::uint64_t> lamps;
    BlockReadings<float> levels;
    std::uint64_t lamp_word = 0;
};

// Allocates the readings once; a move hands them over and leaves the source with a null readings_,
// on which the view methods must not be called.
Trigger::Trigger() : readings_(std::make_unique<Readings>()) {}
Trigger::Trigger(Trigger&&) noexcept = default;
Trigger& Trigger::operator=(Trigger&&) noexcept = default;
Trigger::~Trigger() = default;

// An input without a value counts as 0. A NaN fails every comparison below, so it changes neither
// the peaks nor the gate. Both thresholds are strict: at the default 0.625, an input of exactly
// 0.625 does not open the gate.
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
    // Shutting does not return, so a waiting press can still go out on this same sample.
    if (lane.open && x < state.low.value) lane.open = false;
    const bool press = pending;
    pending = false;
    fired = fired || press;
    return {press ? 1.0f : 0.0f};
}

void Trigger::pre_block(std::span<Watch> lanes) {
    for (Watch& w : lanes) w.peak = 0.0f;
    // Peaks start at 0, so a block of only negative input reports a level of 0.
    block_peak_ = 0.0f;
}

void Trigger::post_block(std::span<const float>, std::uint64_t live_lanes) {
    // Taken and cleared before the unwatched check, so a peak from an unwatched block cannot leak
    // into a later one; level itself then keeps its last watched value.
    const float peak = block_peak_;
    block_peak_ = 0.0f;
    if (unwatched) return;
    level = live_lanes == 0 ? 0.0f : peak;
}

void Trigger::read_block(const ReadingSpan& span, ViewBufferPool<float>& pool) {
    // Bit 0 is set when any lane fired since the last reading, so several triggers in between show
    // as one flash.
    const std::uint64_t word = readings_->lamp_word | (fired ? 1u : 0u);
    fired = false;
    readings_->lamps.record(span, std::span<const std::uint64_t>(&word, 1));
    readings_->lamp_word = 0;
    readings_->levels.record(pool, span, std::span<const float>(&level, 1));
}

void Trigger::service_view(std::uint64_t, std::uint32_t, ViewSink& sink) {
    readings_->levels.send(sink, [](BlockRows<float> rows) {
        return ViewPayload{ViewPayload::RangeLevels{ParamId{0}, std::move(rows)}};
    });
    readings_->lamps.send(sink, [](BlockRows<std::uint64_t> rows) {
        return ViewPayload{ViewPayload::Lamps{std::move(rows)}};
    });
}

void Trigger::size_view(const CallbackSize& size) {
    // One value per block, matching the single level that read_block records.
    readings_->levels.fit(1);
    // The pool this replaces is released here, between view runs.
    if (!(readings_->lamps.size() == size)) readings_->lamps.reconfigure(size);
    readings_->lamps.lend(1);
}

module::RetiredReadings Trigger::reconfigure_view(const CallbackSize& size) {
    // Passes the result of the pool change to the caller instead of dropping it here, as size_view
    // does.
    return module::RetiredReadings{readings_->lamps.reconfigure(size)};
}

// True means nobody is watching: post_block stops updating level, and both sets of readings are
// told as well.
void Trigger::set_watch(bool quiet) {
    unwatched = quiet;
    readings_->lamps.set_watch(quiet);
    readings_->levels.set_watch(quiet);
}

}  // namespace vantel_dsp::modules::trigger

template class vantel_dsp::module::ModulePack<vantel_dsp::modules::trigger::Trigger, 1, 1>;
