/*
 * Builds the Trigger panel, whose size and slots both follow layout parameter 0. The cell counts
 * come from kSize, while body_slots is called for the slots, reads the same parameter through
 * body_size and picks the compact or large drawing. Both must agree on the sizes 2 and 3, or the
 * slots would not span the panel.
 */
#include "vantel_dsp/modules/tool/trigger_layout.hpp"

#include <algorithm>

#include "vantel_dsp/layout_ctx.hpp"
#include "vantel_dsp/modules/shared/layout_kit.hpp"

namespace vantel_dsp::modules::trigger {
namespace {
using namespace layout_kit;
using vantel_core::param::ParamValue;

constexpr PortDeclData kPorts[] = {
    takes("G", 0, SignalKind::Gate, kSquare, "Gate in. Every rise past the upper threshold makes one trigger.")
        .with_region(kHead)
        .with_main(),
    makes("T", 0, SignalKind::Trigger, Band::Event, kSquare, "One-sample trigger, from the gate or from the button.")
        .with_region(kTail)
        .with_main(),
};
// Used for both axes, so the panel stays square; min and max are the two values body_size can
// return.
constexpr Cells::FromParam kSize{.param = LP(0), .per = 1, .base = 0, .min = 2, .max = 3};
// The range and default of each threshold repeat those of low and high in State; change them
// together.
constexpr Number kLower{P(0), 0.0f, 1.0f, 0.375f, KnobMode::Linear};
constexpr Number kUpper{P(1), 0.0f, 1.0f, 0.625f, KnobMode::Linear};
}  // namespace

// body_slots is overloaded, and the type of dynamic_slots selects which overload is stored.
constexpr PanelDecl LAYOUT{
    .resize = ResizeDecl{.axes = ResizeDecl::Main{{LP(0), 2, 3}}, .value = 16.0f},
    .main_cells = kSize,
    .cross_cells = kSize,
    .ports = kPorts,
    .dynamic_slots = &body_slots,
    .padding = 4.0f,
};

std::uint16_t body_size(const ParamValue* size) {
    // Starts at compact, so a null pointer or a value of another kind gives 2. The 64-bit type
    // holds all three integer kinds unchanged: -5 gives 2, 200 gives 3.
    std::int64_t n = 2;
    if (size != nullptr) {
        if (const auto* x = size->get_if<ParamValue::I32>())
            n = x->value;
        else if (const auto* x = size->get_if<ParamValue::U16>())
            n = x->value;
        else if (const auto* x = size->get_if<ParamValue::U8>())
            n = x->value;
    }
    return n >= 3 ? 3 : 2;
}

std::vector<SlotDecl> body_slots(const ParamValue* size) {
    const std::uint16_t n = body_size(size);
    const bool large = n == 3;
    const SlotDecl thresholds =
        SlotDecl::range_for(kLower, kUpper, PxSize{large ? 64.0f : 32.0f, 8.0f})
            .with_help("Gate thresholds: the input opens above the upper one and shuts below the lower.")
            .with_span(n, n)
            .with_frames(Frame::Panel, Frame::Panel)
            .with_insets(0.0f, 0.0f, 8.0f, 0.0f);
    SlotDecl hand = button(T(0), "Trigger", 0, large ? ButtonStyle::Third : ButtonStyle::Plain)
                        .name_below()
                        .lit_by(L(0))
                        .button_icon(kBoxingGlove)
                        .with_help("Throw a trigger by hand. Flashes on every trigger the input makes.")
                        .with_span(n, n)
                        .with_frames(Frame::Panel, Frame::Panel);
    // The compact button replaces the large style with a ghost one of a set 24 by 24 pixels.
    if (!large) hand = sized_button(hand.ghost(), PxSize{24.0f, 24.0f});
    return {thresholds, hand};
}

std::vector<SlotDecl> body_slots(const LayoutCtx& ctx) { return body_slots(ctx.layout_param(LP(0))); }

}  // namespace vantel_dsp::modules::trigger
