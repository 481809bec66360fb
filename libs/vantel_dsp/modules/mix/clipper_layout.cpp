/*
 * Describes the Clipper's panel and builds its controls from the section's placement. `LAYOUT`
 * holds the fixed part and points at `body_slots` for the rest; the context overload turns the
 * section's edge into a placement and hands it to the other, which adds the slider only when there
 * is an edge.
 */
#include "vantel_dsp/modules/mix/clipper_layout.hpp"

#include "vantel_dsp/layout_ctx.hpp"
#include "vantel_dsp/modules/shared/layout_kit.hpp"

namespace vantel_dsp::modules::clipper {
namespace {
using namespace layout_kit;
using vantel_panel_decl::section::SectionPlacement;

constexpr PortDeclData kPorts[] = {
    takes("I", 0, SignalKind::Audio, kCircle, "Audio input.")
        .with_region(kHead)
        .with_anchor(PortAnchor::End{})
        .with_main(),
    follows("O", 0, 0, kCircle, "Clipped signal.").with_region(kTail).with_anchor(PortAnchor::End{}).with_main(),
};
}  // namespace

constexpr PanelDecl LAYOUT{
    .section = SectionDecl{.param = LP(0), .cells = 3}.on(EdgeSet::all()),
    .trail_padding = 12.0f,
    .main_cells = Cells::fixed(3),
    .cross_cells = Cells::fixed(3),
    .ports = kPorts,
    .title = "Clipper",
    .dynamic_slots = &body_slots,
    .padding = 4.0f,
};

std::vector<SlotDecl> body_slots(SectionPlacement section) {
    // The knob's default of 1 and the slider's 0.5 repeat the initial values in `State`, so change
    // them together.
    std::vector<SlotDecl> slots{
        knob("Knee", P(0), 0.0f, 1.0f, 1.0f, KnobMode::Linear)
            .ring_centred()
            .with_help("Angle of the line above 0 dB: open at the left, flat at the right.")
            .with_span(3, 3)
            .with_frames(Frame::Body, Frame::Body),
    };
    const auto edge = section.edge();
    if (!edge) return slots;
    // The slider lies across the section's axis and leans to the side the section opened on.
    const bool on_main = *edge == Edge::Head || *edge == Edge::Tail;
    // For `Head` the slider is 12 by 40, aligned to the start of the first axis and nudged by 2
    // along it; for `LeadSide` it is 40 by 12, with lean and nudge on the second axis.
    const bool at_start = *edge == Edge::Head || *edge == Edge::LeadSide;
    const Align lean = at_start ? Align::Start : Align::End;
    const float nudge = at_start ? 2.0f : -2.0f;
    // Parameter 1 is `softness` in `State`, though the help text calls it the knee.
    slots.push_back(SlotDecl::slider_for(Number{P(1), 0.0f, 1.0f, 0.5f, KnobMode::Linear},
                                         on_main ? PxSize{12.0f, 40.0f} : PxSize{40.0f, 12.0f}, 0)
                        .with_help("Knee: how far below the ceiling the bend starts.")
                        .with_span(3, 3)
                        .with_frames(Frame::Body, Frame::Body)
                        .with_align(on_main ? lean : Align::Centre, on_main ? Align::Centre : lean)
                        .with_nudge(on_main ? nudge : 0.0f, on_main ? 0.0f : nudge));
    return slots;
}

namespace {
// The section's placement as the context reads it.
SectionPlacement placement(const LayoutCtx& ctx, LayoutParamId id) {
    // No edge from the context means a closed section, which leaves the knob alone.
    if (auto edge = ctx.section(id)) return SectionPlacement::Open{*edge};
    return SectionPlacement::Closed{};
}
}  // namespace

// The id must stay the one `LAYOUT` gives its section, layout parameter 0, which is numbered apart
// from the knob's `P(0)`.
std::vector<SlotDecl> body_slots(const LayoutCtx& ctx) { return body_slots(placement(ctx, LP(0))); }

}  // namespace vantel_dsp::modules::clipper
