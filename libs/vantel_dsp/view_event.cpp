/*
 * Wraps what a module wants shown into view events stamped with its identity and pushes them on
 * the worker's ring. Most senders go through `push`, which drops a refused event and answers true;
 * `send_sampler_msg` pushes by itself to get the message back. The fence and cut at the end share
 * one flag that goes from false to true once.
 */
#include "vantel_dsp/view_event.hpp"

#include <cstring>

#include "vantel_core/fatal.hpp"

namespace vantel_dsp {

const char* DisplayPayload::name() const noexcept {
    // The names stand in the order of Variant's alternatives, since index() picks one. The assert
    // below compares only the counts, so a reordering must be made in both places.
    static constexpr const char* kNames[] = {"Scope",   "Spectrum", "Sampler", "Roller",  "RetroMseg",
                                             "Keyzone", "Envelope", "Machine", "Clipper", "Tracker"};
    static_assert(std::size(kNames) == std::variant_size_v<Variant>);
    return kNames[v.index()];
}

InlineText InlineText::from(std::string_view text) noexcept {
    std::size_t len = text.size();
    if (len > kCapacity) {
        // text[len] is the first byte left out. With 23 ASCII bytes and then a two-byte character,
        // byte 24 is a continuation, so len drops to 23 and the whole character goes.
        len = kCapacity;
        // Never split a UTF-8 sequence: back off over continuation bytes.
        while (len > 0 && (static_cast<unsigned char>(text[len]) & 0xC0) == 0x80) --len;
    }
    InlineText out;
    out.len = static_cast<std::uint32_t>(len);
    // An empty view may carry a null pointer, which memcpy must not see even for 0 bytes.
    if (len != 0) std::memcpy(out.bytes.data(), text.data(), len);
    return out;
}

bool ViewSink::push(ViewPayload payload) {
    // A refused event is destroyed right here: its pooled buffers go back to their pools.
    return !producer_.push(ViewEvent{std::move(payload), module_, incarnation_}).ok();
}

bool ViewSink::send_display(DisplayPayload payload) {
    return push(ViewPayload{ViewPayload::Display{std::move(payload)}});
}

bool ViewSink::send_display_state(DisplayPayload payload) { return send_display(std::move(payload)); }

// Does not use `push`, which would destroy a refused message. An empty result means the ring took
// it.
std::optional<modules::sampler::SamplerViewMsg> ViewSink::send_sampler_msg(modules::sampler::SamplerViewMsg msg) {
    DisplayPayload display{DisplayPayload::Sampler{SamplerPayload{SamplerPayload::Message{std::move(msg)}}}};
    auto pushed =
        producer_.push(ViewEvent{ViewPayload{ViewPayload::Display{std::move(display)}}, module_, incarnation_});
    if (pushed.ok()) return std::nullopt;
    ViewEvent event = std::move(std::move(pushed).error().value);
    // The refused event is the one built above, so both alternatives are known and these gets
    // cannot throw.
    auto& back = std::get<ViewPayload::Display>(event.payload.v).payload;
    auto& sampler = std::get<DisplayPayload::Sampler>(back.v).payload;
    return std::move(std::get<SamplerPayload::Message>(sampler.v).msg);
}

bool ViewSink::send_level_series(ViewPayload::LevelSeries series) { return push(ViewPayload{std::move(series)}); }

// The text is copied into the event, so the view need only live through this call.
bool ViewSink::send_readout(vantel_core::param::ReadoutId id, std::string_view text) {
    return push(ViewPayload{ViewPayload::Readout{InlineText::from(text), id}});
}

bool ViewSink::send_param_run(vantel_core::param::ParamId first, Pooled<float> values) {
    return push(ViewPayload{ViewPayload::ParamRun{first, std::move(values)}});
}

bool ViewSink::send_tracker_snapshot(std::shared_ptr<const song_data::SequencerPatternData> data, std::uint8_t first,
                                     std::uint8_t second) {
    return push(ViewPayload{ViewPayload::TrackerSnapshot{first, second, std::move(data)}});
}

bool ViewSink::send_arrangement_cursor(std::uint16_t position) {
    return push(ViewPayload{ViewPayload::ArrangementCursor{position}});
}

bool ViewSink::send_arrangement_pending(std::uint16_t presence, std::uint16_t value) {
    return push(ViewPayload{ViewPayload::ArrangementPending{presence, value}});
}

bool ViewSink::send_arrangement_role(std::uint8_t role) {
    return push(ViewPayload{ViewPayload::ArrangementRole{role}});
}

// Both halves own the flag jointly, so either may be destroyed first.
std::pair<ControlFence, ControlCut> ControlFence::prepare() {
    auto flag = std::make_shared<std::atomic<bool>>(false);
    return {ControlFence(flag), ControlCut(flag)};
}

void ControlCut::acknowledge() && {
    // Moving the pointer out leaves this cut empty, so a second call on it meets the assert. The
    // exchange then catches a flag that was already set.
    auto flag = std::move(flag_);
    VANTEL_ASSERT(flag, "a control cut is acknowledged once");
    if (flag->exchange(true, std::memory_order_seq_cst)) vantel_core::fatal("a control cut is acknowledged once");
}

}  // namespace vantel_dsp
