/*
 * Declares the panel of the Dispatcher as constant data: four fixed inputs in the head region and
 * three repeated outputs in the tail region. Layout parameter 0 drives both the number of output
 * groups and the cross size, so ports and panel grow together. Port ids are explicit, and the
 * repeats derive theirs from a base id and the group index.
 */
#include "vantel_dsp/modules/tool/dispatcher_layout.hpp"

#include "vantel_dsp/modules/shared/layout_kit.hpp"

namespace vantel_dsp::modules::dispatcher {
namespace {
using namespace layout_kit;

// Ids 0 to 3 are the input numbers, so reordering the rows leaves the wiring alone while changing
// an id does not.
constexpr PortDeclData kPorts[] = {
    takes("CV", 0, SignalKind::Note, kCircle, "Pitch CV to route to the selected group.").with_region(kHead),
    takes("G", 1, SignalKind::Gate, kSquare, "Gate: rising edge routes the note to the selected group.")
        .with_region(kHead),
    takes("VEL", 2, SignalKind::Amount, kCircle, "Velocity to route to the selected group.").with_region(kHead),
    takes("INS", 3, SignalKind::Index, kCircle, "Group selector: instrument number picks the output group.")
        .with_region(kHead),
};

// Layout parameter 0 is `num_groups`; group g owns outputs 3g, 3g + 1 and 3g + 2.
constexpr Cells::FromParam kGroups{.param = LP(0), .per = 1, .base = 0, .min = 1, .max = 16};
// One tag per group index. The three tag tables hold 16 entries to match the maximum of kGroups,
// so a higher maximum needs longer tables.
constexpr std::optional<Text> kPitchTags[] = {"C0", "C1", "C2",  "C3",  "C4",  "C5",  "C6",  "C7",
                                              "C8", "C9", "C10", "C11", "C12", "C13", "C14", "C15"};
constexpr std::optional<Text> kGateTags[] = {"G0", "G1", "G2",  "G3",  "G4",  "G5",  "G6",  "G7",
                                             "G8", "G9", "G10", "G11", "G12", "G13", "G14", "G15"};
constexpr std::optional<Text> kVelocityTags[] = {"V0", "V1", "V2",  "V3",  "V4",  "V5",  "V6",  "V7",
                                                 "V8", "V9", "V10", "V11", "V12", "V13", "V14", "V15"};
// The bases 0, 1 and 2 with a step of 3 keep the three series from colliding: for group 2 they
// give outputs 6, 7 and 8.
constexpr PortRepeat kPortRepeats[] = {
    {
        .port = follows("C0", 0, 0, kCircle, "Held pitch CV for this group.").with_region(kTail),
        .step = IdStep::PlusIndexTimes{3},
        .count = kGroups,
        .tags = kPitchTags,
    },
    {
        .port = follows("G0", 1, 1, kSquare, "Gate for this group; a -1 pulse kills notes in the other groups.")
                    .with_region(kTail),
        .step = IdStep::PlusIndexTimes{3},
        .count = kGroups,
        .tags = kGateTags,
    },
    {
        .port = follows("V0", 2, 2, kCircle, "Held velocity for this group.").with_region(kTail),
        .step = IdStep::PlusIndexTimes{3},
        .count = kGroups,
        .tags = kVelocityTags,
    },
};
}  // namespace

// Three cross cells per group reach 48 at 16 groups; a single group would give 3, which the
// minimum lifts to 4. The extern declaration in the header gives this constexpr object external
// linkage.
constexpr PanelDecl LAYOUT{
    .main_cells = Cells::fixed(3),
    .cross_cells = Cells::FromParam{.param = LP(0), .per = 3, .base = 0, .min = 4, .max = 48},
    .ports = kPorts,
    .port_repeats = kPortRepeats,
    .title = "Dispatch",
    .padding = 4.0f,
};

}  // namespace vantel_dsp::modules::dispatcher
