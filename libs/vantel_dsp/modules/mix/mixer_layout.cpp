/*
 * Works out a panel whose height, knobs and input ports follow from which inputs have cords.
 * LAYOUT points at the functions taking a LayoutCtx, and these pass its connected_inputs mask to
 * the overloads taking a mask. Height, knobs and ports each call mixer_knob_rows afresh and keep
 * nothing between calls, so they agree on the rows only when given the same mask.
 */
#include "vantel_dsp/modules/mix/mixer_layout.hpp"

#include <algorithm>
#include <bit>

#include "vantel_dsp/layout_ctx.hpp"
#include "vantel_dsp/modules/shared/layout_kit.hpp"
#include "vantel_dsp/modules/shared/numbered_texts.hpp"

namespace vantel_dsp::modules::mixer {
namespace {
using namespace layout_kit;

// Must equal kInputs in mixer.hpp. Including that header here would make the name ambiguous
// outside the unnamed namespace.
constexpr std::uint8_t kInputs = 32;

constexpr PortDeclData kPorts[] = {
    follows_all("O", 0, kCircle, "Sum of all inputs after their gains.").with_region(kTail).with_main(),
};

bool has_cord(std::uint64_t connected, std::uint8_t input) { return ((connected >> input) & 1u) != 0; }

PortDeclData input_port(std::uint8_t input) {
    return takes(numbered_texts::from_zero(input), input, SignalKind::Audio, kCircle,
                 "Mix input; level set by the matching gain knob.")
        .with_region(kHead);
}
}  // namespace

// The extern declaration in the header gives this constant external linkage; constexpr alone would
// keep it local to this source file.
constexpr PanelDecl LAYOUT{
    .main_cells = Cells::fixed(3),
    .cross_cells = Cells::Computed{&mixer_cross_cells},
    .ports = kPorts,
    .dynamic_slots = &mixer_slots,
    .dynamic_ports = &mixer_ports,
    .padding = 4.0f,
};

std::vector<std::uint8_t> mixer_knob_rows(std::uint64_t connected) {
    // Two rows at least: the lowest inputs without a cord make up the difference, in input order.
    const int corded = std::popcount(connected & 0xffff'ffffu);
    // With a cord in input 5 alone, padding is 1: input 0 fills it and the rows are {0, 5}. With
    // no cord they are {0, 1}.
    int padding = corded < 2 ? 2 - corded : 0;
    std::vector<std::uint8_t> rows;
    for (std::uint8_t i = 0; i < kInputs; ++i) {
        if (has_cord(connected, i))
            rows.push_back(i);
        else if (padding > 0) {
            rows.push_back(i);
            --padding;
        }
    }
    return rows;
}

std::uint16_t mixer_cross_cells(std::uint64_t connected) {
    // Two cells a row and one over: 5 for the minimum of two rows, 65 for all 32.
    return static_cast<std::uint16_t>(2 * mixer_knob_rows(connected).size() + 1);
}

std::vector<SlotDecl> mixer_slots(std::uint64_t connected) {
    std::vector<SlotDecl> slots;
    const auto rows = mixer_knob_rows(connected);
    for (std::size_t k = 0; k < rows.size(); ++k) {
        const std::uint8_t i = rows[k];
        // The parameter follows the input while the place follows the row: for rows {0, 5}, input
        // 5's knob sits at cell 2 but still drives P(5).
        SlotDecl gain = knob(numbered_texts::gain(i), P(i), 0.0f, 2.0f, 1.0f, KnobMode::Log)
                            .with_at(0, static_cast<std::uint16_t>(2 * k))
                            .with_span(2, 2);
        slots.push_back(has_cord(connected, i) ? gain : disabled(gain));
    }
    return slots;
}

std::vector<PortDeclData> mixer_ports(std::uint64_t connected) {
    std::vector<PortDeclData> ports;
    const auto rows = mixer_knob_rows(connected);
    for (std::uint8_t i : rows) ports.push_back(input_port(i));
    // One spare input, the lowest free one, takes the next cord and a newly spawned module; it
    // becomes a row at the next layout.
    for (std::uint8_t i = 0; i < kInputs; ++i) {
        const bool is_row = std::find(rows.begin(), rows.end(), i) != rows.end();
        // With no cords the rows are {0, 1} and the spare is input 2; with only input 5 corded it
        // is input 1.
        if (!is_row && !has_cord(connected, i)) {
            ports.push_back(input_port(i).with_main());
            break;
        }
    }
    return ports;
}

std::uint16_t mixer_cross_cells(const LayoutCtx& ctx) { return mixer_cross_cells(ctx.connected_inputs); }
std::vector<SlotDecl> mixer_slots(const LayoutCtx& ctx) { return mixer_slots(ctx.connected_inputs); }
std::vector<PortDeclData> mixer_ports(const LayoutCtx& ctx) { return mixer_ports(ctx.connected_inputs); }

}  // namespace vantel_dsp::modules::mixer
