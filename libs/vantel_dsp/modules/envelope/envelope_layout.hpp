#pragma once
// The AD and ADSR panels: one knob column per stage, a bend slider under each curved stage
// while the section is open, and the handle tables of the envelope display.
#include <cstdint>
#include <span>
#include <vector>

#include "vantel_dsp/modules/envelope/handle.hpp"
#include "vantel_panel_decl/decl.hpp"

namespace vantel_dsp::modules::envelope {

// One stage column of an envelope body: its knob and, for a curved stage, its bend.
struct Column {
    vantel_panel_decl::decl::Text label{};
    vantel_core::param::ParamId param{};
    float min = 0.0f;
    float max = 0.0f;
    float default_value = 0.0f;
    vantel_core::param::KnobMode mode = vantel_core::param::KnobMode::Linear;
    std::optional<vantel_core::param::ParamId> bend{};  // none: a straight stage
    float bend_default = 0.0f;
};

// The knobs of the stages, and their bend sliders while the section is open.
std::vector<vantel_panel_decl::decl::SlotDecl> body_slots(std::span<const Column> stages,
                                                          vantel_panel_decl::section::SectionPlacement section);

namespace ad {
extern const vantel_panel_decl::decl::PanelDecl LAYOUT;
extern const Column STAGES[2];
inline constexpr Handle CONTROLS[] = {{0, 0, {0}}, {0, 1, {1}}, {1, 0, {2}}, {1, 1, {3}}};
std::vector<vantel_panel_decl::decl::SlotDecl> body_slots(vantel_panel_decl::section::SectionPlacement section);
}  // namespace ad

namespace adsr {
extern const vantel_panel_decl::decl::PanelDecl LAYOUT;
extern const Column STAGES[4];
inline constexpr Handle CONTROLS[] = {{0, 0, {0}}, {0, 1, {1}}, {2, 0, {2}}, {0, 2, {3}},
                                      {1, 0, {4}}, {1, 1, {5}}, {1, 2, {6}}};
std::vector<vantel_panel_decl::decl::SlotDecl> body_slots(vantel_panel_decl::section::SectionPlacement section);
}  // namespace adsr

}  // namespace vantel_dsp::modules::envelope
