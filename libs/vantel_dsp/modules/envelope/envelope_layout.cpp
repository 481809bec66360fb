/*
 * Declares the panels of the AD and ADSR envelopes: their ports, the Loop switch, the stage knobs
 * and the bend sliders. `envelope` fills in what both panels share, while each kind brings its
 * port list, its width and a table of stages. The slots are built through a callback, because the
 * bend sliders exist only while layout parameter 0 holds the section open. Ports and stages are
 * tied together by plain numbers, so a change to a stage table has to be carried into the port
 * list.
 */
#include "vantel_dsp/modules/envelope/envelope_layout.hpp"

#include "vantel_dsp/layout_ctx.hpp"
#include "vantel_dsp/modules/shared/layout_kit.hpp"

namespace vantel_dsp::modules::envelope {
namespace {
using namespace layout_kit;
using vantel_panel_decl::section::SectionPlacement;

// The time is multiplied by 2 to the power of the input: at 0.1 s, +2 gives 0.4 s and -1 gives
// 0.05 s.
constexpr Text kAttackMod = "Attack time modulation, in octaves: +1 doubles the attack.";
constexpr Text kDecayMod = "Decay time modulation, in octaves: +1 doubles the decay.";
constexpr Text kLevel = "Envelope level, 0..1.";

// The parameter must be the one bends_placement looks up, or the section and its sliders would
// open separately.
constexpr SectionDecl kBends = SectionDecl{.param = LP(0), .cells = 3}.on(EdgeSet::of(Edge::LeadSide));
// The Loop switch.
constexpr BeltSlot kBelt[] = {
    belt_switch(T(0), Text{}, 1143 /* repeat */, 1143 /* repeat */).with_option(1).with_align(2),
};

// Input 0 is the gate, so the modulation of stage k arrives on input k + 1, next to knob k.
constexpr PortDeclData stage_mod(Text tag, std::uint64_t input, std::uint16_t knob, Text help) {
    return takes(tag, input, SignalKind::Amount, kCircle, help)
        .with_region(kTrailSide)
        .with_near(knob)
        .with_forced(kForcedTrail);
}

constexpr PortDeclData kAdPorts[] = {
    takes("G", 0, SignalKind::Gate, kSquare, "Gate: rising edge starts the attack; while held, Loop goes round again.")
        .with_region(kHead)
        .with_main(),
    stage_mod("A", 1, 0, kAttackMod),
    stage_mod("D", 2, 1, kDecayMod),
    makes("O", 0, SignalKind::Envelope, Band::Modulation, kCircle, kLevel).with_region(kTail).with_main(),
    PortDeclData::voice_hold_out("VH")
        .with_help("Voice hold: reports busy voices so the allocator doesn't steal them.")
        .with_region(kTail),
};
// Sustain is a level, so its input is added, where the three time inputs scale by octaves.
constexpr PortDeclData kAdsrPorts[] = {
    takes("G", 0, SignalKind::Gate, kSquare, "Gate: rising edge starts the attack, falling edge releases.")
        .with_region(kHead)
        .with_main(),
    stage_mod("A", 1, 0, kAttackMod),
    stage_mod("D", 2, 1, kDecayMod),
    stage_mod("S", 3, 2, "Sustain level modulation, added to the knob's level."),
    stage_mod("R", 4, 3, "Release time modulation, in octaves: +1 doubles the release."),
    makes("O", 0, SignalKind::Envelope, Band::Modulation, kCircle, kLevel).with_region(kTail).with_main(),
    PortDeclData::voice_hold_out("VH")
        .with_help("Voice hold: reports releasing voices so the allocator doesn't steal them.")
        .with_region(kTail),
};

// `slots` is a plain function pointer that cannot carry a stage table with it, which is why
// slots_of takes the table as a template argument.
constexpr PanelDecl envelope(Text title, std::uint16_t main, std::span<const PortDeclData> ports,
                             std::vector<SlotDecl> (*slots)(const LayoutCtx&)) {
    return PanelDecl{
        .section = kBends,
        .trail_padding = 20.0f,
        .main_cells = Cells::fixed(main),
        .cross_cells = Cells::fixed(3),
        .ports = ports,
        .belt = kBelt,
        .title = title,
        .dynamic_slots = slots,
        .padding = 4.0f,
    };
}
// The section is open exactly when the context has an edge for it, and that edge is where it sits.
SectionPlacement bends_placement(const LayoutCtx& ctx) {
    if (auto edge = ctx.section(LP(0))) return SectionPlacement::Open{*edge};
    return SectionPlacement::Closed{};
}
// A kind's body from its stage table, with the bends while layout parameter 0 opens the section.
template <const auto& stages>
std::vector<SlotDecl> slots_of(const LayoutCtx& ctx) {
    return body_slots(stages, bends_placement(ctx));
}
}  // namespace

// Stage k takes the two cells from column 2k, so the ADSR knobs start at 0, 2, 4 and 6. All knobs
// come before the sliders in the result.
std::vector<SlotDecl> body_slots(std::span<const Column> stages, SectionPlacement section) {
    std::vector<SlotDecl> slots;
    for (std::size_t k = 0; k < stages.size(); ++k) {
        const Column& s = stages[k];
        slots.push_back(knob(s.label, s.param, s.min, s.max, s.default_value, s.mode)
                            .with_at(static_cast<std::uint16_t>(2 * k), 0)
                            .with_span(2, 3));
    }
    if (!section.is_open()) return slots;
    // The bends sit in the open section, under the column of their stage.
    for (std::size_t k = 0; k < stages.size(); ++k) {
        const Column& s = stages[k];
        // A stage without a bend leaves its column empty: k still counts it, so the release slider
        // stays at column 6 under its knob.
        if (!s.bend) continue;
        slots.push_back(SlotDecl::slider_for(Number{*s.bend, -1.0f, 1.0f, s.bend_default, KnobMode::Linear},
                                             PxSize{40.0f, 12.0f}, 1)
                            .with_help("Bend: bow the stage above or below a straight line.")
                            .with_at(static_cast<std::uint16_t>(2 * k), 0)
                            .with_span(2, 3)
                            .with_frames(Frame::Cells, Frame::Section));
    }
    return slots;
}

namespace ad {
constexpr Column STAGES[2] = {
    {"Attack", P(0), 0.001f, 5.0f, 0.05f, KnobMode::Log, P(2), 0.0f},
    {"Decay", P(1), 0.001f, 5.0f, 0.1f, KnobMode::Log, P(3), -0.5f},
};
// Two cells per stage and one more make the width: 5 for two stages, 9 for the four of ADSR.
constexpr PanelDecl LAYOUT = envelope("AD", 5, kAdPorts, &slots_of<STAGES>);
std::vector<SlotDecl> body_slots(SectionPlacement section) { return envelope::body_slots(STAGES, section); }
}  // namespace ad

namespace adsr {
// Bend parameters follow the four stage values and skip Sustain, so Release pairs P(3) with P(6).
constexpr Column STAGES[4] = {
    {"Attack", P(0), 0.001f, 5.0f, 0.1f, KnobMode::Log, P(4), 0.0f},
    {"Decay", P(1), 0.001f, 5.0f, 0.1f, KnobMode::Log, P(5), -0.5f},
    {"Sustain", P(2), 0.001f, 1.0f, 0.8f, KnobMode::Linear, std::nullopt, 0.0f},
    {"Release", P(3), 0.001f, 5.0f, 0.2f, KnobMode::Log, P(6), -0.5f},
};
constexpr PanelDecl LAYOUT = envelope("ADSR", 9, kAdsrPorts, &slots_of<STAGES>);
// An open section gives seven slots, four knobs and then three sliders; a closed one gives the
// knobs alone.
std::vector<SlotDecl> body_slots(SectionPlacement section) { return envelope::body_slots(STAGES, section); }
}  // namespace adsr

}  // namespace vantel_dsp::modules::envelope
