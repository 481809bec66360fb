#pragma once
// The settings shared by the teleport transmitter and receiver: title, thickness and the
// transmitter's spare channel. All three are layout parameters; there are no parameters or toggles.
#include <cstdint>
#include <span>
#include <string>

#include "vantel_core/param.hpp"
#include "vantel_dsp/module/settings.hpp"

namespace vantel_dsp::modules::teleport {

using vantel_core::param::ParamValue;

enum class Thickness : std::uint8_t { Bare, Named };
enum class Spare : std::uint8_t { Keep, None };

struct State final : module::settings::Settings<State> {
    std::string title;
    Thickness thickness = Thickness::Named;
    Spare spare = Spare::Keep;

    // Saved with `spare` only when it is None (teleport/names.hpp writes it).
    template <class V>
    void fields(V& v) {
        v.required("title", title);
        v("thickness", thickness);
        v("spare", spare);
    }
    bool operator==(const State&) const = default;
};

void apply_title(State& s, const ParamValue& v);
ParamValue read_title(const State& s);
// A U16: 2 and above select Named, below 2 Bare.
void apply_thickness(State& s, const ParamValue& v);
ParamValue read_thickness(const State& s);
// A U8 choice of 2; other values are refused.
void apply_spare(State& s, const ParamValue& v);
ParamValue read_spare(const State& s);

// The receiver lists title and thickness, the transmitter also the spare switch.
std::span<const vantel_core::param::LayoutParamSpec<State>> rx_layout_params();
std::span<const vantel_core::param::LayoutParamSpec<State>> tx_layout_params();

}  // namespace vantel_dsp::modules::teleport
