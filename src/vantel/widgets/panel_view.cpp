/*
 * Queues lamp masks and lamp rows by the instant each is due, and hands readout texts and display
 * payloads on as they arrive. The push methods only stage; nothing reaches the LED bank until
 * release_lamps is called with the current time and the delay. service_controls passes the same
 * two values to the meters and ranges, and ages the knob swings by the frame time.
 */
#include "vantel/widgets/panel_view.hpp"

#include <algorithm>
#include <string>

#include <fmt/format.h>

#include "vantel_core/fatal.hpp"

namespace vantel::widgets::panel_view {

namespace {

// A knob swing lasts a quarter of a second.
constexpr float kSwingRate = 4.0f;

// The push loops pair value i with instant i of the span, which holds only while each row carries
// a single value.
template <class T>
void check_one_lane(const vantel_dsp::BlockRows<T>& rows) {
    VANTEL_ASSERT(rows.width == 1, "a row of " + std::to_string(rows.width) + " values is not one reading");
}

}  // namespace

PanelView PanelView::of(vantel_dsp::modules::ModuleDiscriminants kind) {
    PanelView v;
    v.display = display::display_view(kind);
    v.matrix = display::matrix_view(kind);
    return v;
}

void PanelView::receive(std::string_view who, vantel_core::ids::ModuleId module, vantel_dsp::DisplayPayload&& payload) {
    if (!display)
        vantel_core::fatal(fmt::format("{} has no display view, and was sent a {} payload", who, payload.name()));
    display->receive(module, std::move(payload));
}

void PanelView::push_lamps(const vantel_dsp::BlockRows<std::uint64_t>& rows) {
    check_one_lane(rows);
    const auto& values = rows.rows.buf();
    for (std::size_t i = 0; i < values.size(); ++i) lamps.push(rows.span.at(static_cast<std::uint32_t>(i)), values[i]);
}

void PanelView::push_lamp_row(std::uint64_t count, const vantel_dsp::BlockRows<LampRowBits>& rows) {
    // The cap is applied to the 64-bit count before it is narrowed, so a huge count becomes
    // kRowMax.
    leds.size_row(static_cast<std::size_t>(std::min<std::uint64_t>(count, led_bank::kRowMax)));
    check_one_lane(rows);
    const auto& values = rows.rows.buf();
    for (std::size_t i = 0; i < values.size(); ++i)
        lamp_rows.push(rows.span.at(static_cast<std::uint32_t>(i)), values[i]);
}

void PanelView::set_readout(ReadoutId id, std::string_view text) {
    readouts.insert_or_assign(id, vantel_dsp::InlineText::from(text));
}

std::optional<std::string_view> PanelView::readout(ReadoutId id) const {
    const auto it = readouts.find(id);
    if (it == readouts.end()) return std::nullopt;
    return it->second.view();
}

void PanelView::release_lamps(Clock::time_point now, Clock::duration delay) {
    lamps.release(now, delay, [this](std::uint64_t mask) { leds.report_mask(mask); });
    std::optional<LampRowBits> last;
    // Each due row overwrites the one before, so three due rows end in one report_row call; masks
    // are passed on one by one.
    lamp_rows.release(now, delay, [&last](const LampRowBits& row) { last = row; });
    if (last) leds.report_row(*last);
}

void PanelView::service_controls(float dt, Clock::time_point now, Clock::duration delay) {
    for (auto& [param, m] : meters) m.service(dt, now, delay);
    for (auto& [param, r] : ranges) r.service(now, delay);
    for (auto it = swings.begin(); it != swings.end();) {
        it->second.progress += kSwingRate * dt;
        // erase returns the next entry; stepping on from an erased iterator would be invalid.
        it = it->second.progress >= 1.0f ? swings.erase(it) : std::next(it);
    }
}

}  // namespace vantel::widgets::panel_view
