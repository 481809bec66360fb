/*
 * Exposes the teleport settings as layout parameters through pairs of apply and read functions,
 * listed by id in one table that transmitter and receiver share.
 */
#include "vantel_dsp/modules/tool/teleport.hpp"

namespace vantel_dsp::modules::teleport {

using vantel_core::param::LayoutParamId;
using vantel_core::param::LayoutParamSpec;

// A value of another type leaves the title as it was.
void apply_title(State& s, const ParamValue& v) {
    if (const auto* t = v.get_if<ParamValue::Str>()) s.title = t->value;
}
ParamValue read_title(const State& s) { return ParamValue::Str{s.title}; }

void apply_thickness(State& s, const ParamValue& v) {
    if (const auto* u = v.get_if<ParamValue::U16>()) s.thickness = u->value >= 2 ? Thickness::Named : Thickness::Bare;
}
// Gives back 1 or 2 whatever number was applied: 5 selects Named and reads as 2.
ParamValue read_thickness(const State& s) {
    return ParamValue::U16{static_cast<std::uint16_t>(s.thickness == Thickness::Named ? 2 : 1)};
}

void apply_spare(State& s, const ParamValue& v) { module::settings::apply_choice<2>(s.spare, v); }
ParamValue read_spare(const State& s) { return ParamValue::U8{static_cast<std::uint8_t>(s.spare)}; }

namespace {
// Order matters: the receiver takes the first two rows, so the spare switch has to stay last.
const LayoutParamSpec<State> kTx[] = {
    {&apply_title, &read_title, LayoutParamId{0}},
    {&apply_thickness, &read_thickness, LayoutParamId{1}},
    {&apply_spare, &read_spare, LayoutParamId{2}},
};
}  // namespace

std::span<const LayoutParamSpec<State>> rx_layout_params() { return std::span(kTx).first(2); }
std::span<const LayoutParamSpec<State>> tx_layout_params() { return kTx; }

}  // namespace vantel_dsp::modules::teleport
