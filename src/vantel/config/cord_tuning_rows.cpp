/*
 * Puts the cord tuning on the settings screen as fields that can be read, edited and reset. A
 * threshold field is no more than an index into kRows, which gives its texts, range, default and
 * the Thresholds member it stands for. Reads go through Models, writes through edit() on the
 * tuning in ModelsMut. The coefficient table is a single field, compared and reset as a whole.
 */
#include "vantel/config/cord_tuning_rows.hpp"

#include "vantel/cord/tuning_notation.hpp"

namespace vantel::config {

using cord::CoefficientTable;
using cord::embedded_defaults;
using cord::Thresholds;
using setting::Models;
using setting::ModelsMut;
using setting::Scale;

namespace {

struct RowInfo {
    std::string_view label, help;
    float def, min, max;
    std::uint8_t decimals;
    float Thresholds::*field;
};

// Row's values index this table, so the entries stand in the enumerators' order:
// Row::Ed0m1HighCoax is 3 and finds the entry with default 0.82. An entry inserted here alone
// would shift the later rows onto the wrong members.
const RowInfo kRows[7] = {
    {"K_MIN", "Minimum lever length as a fraction of chord.", 0.049f, 0.0f, 0.3f, 3, &Thresholds::k_min},
    {"ed1_0 cs", "ed=(1,0): tilt vs off split on cs.", -0.05f, -0.5f, 0.5f, 3, &Thresholds::ed1_0_tilt_cs},
    {"ed0_1 b/f", "ed=(0,1): back-to-back vs face-to-face split on cs.", -0.1f, -1.0f, 0.0f, 3,
     &Thresholds::ed0_1_back_to_back},
    {"ed0_-1 cx", "ed=(0,-1): high-coax cutoff on coax.", 0.82f, 0.3f, 0.95f, 3, &Thresholds::ed0_m1_high_coax},
    {"ed0_-1 cs", "ed=(0,-1): tilted vs balanced split on cs.", 0.416f, 0.0f, 0.9f, 3, &Thresholds::ed0_m1_tilted_cs},
    {"anim ms", "Easing inside one sub-class while a port drags. 0 is rigid.", 0.0f, 0.0f, 1000.0f, 0,
     &Thresholds::anim_ms},
    {"trans ms", "Easing across a sub-class boundary.", 200.0f, 0.0f, 1000.0f, 0, &Thresholds::transition_ms},
};

// A plain function pointer cannot carry a row number, so each index gets its own instantiation of
// get_row and set_row, and control() picks the pair by row_.
template <int I>
float get_row(const Models& m) {
    return m.cord_tuning->thresholds.*kRows[I].field;
}
template <int I>
void set_row(ModelsMut& m, float v) {
    m.cord_tuning->edit().thresholds.*kRows[I].field = v;
}
constexpr float (*kGetters[7])(const Models&) = {get_row<0>, get_row<1>, get_row<2>, get_row<3>,
                                                 get_row<4>, get_row<5>, get_row<6>};
constexpr void (*kSetters[7])(ModelsMut&, float) = {set_row<0>, set_row<1>, set_row<2>, set_row<3>,
                                                    set_row<4>, set_row<5>, set_row<6>};

}  // namespace

const std::array<ThresholdsField, 7>& ThresholdsField::rows() {
    static const std::array<ThresholdsField, 7> all{
        ThresholdsField(Row::KMin),          ThresholdsField(Row::Ed10TiltCs),    ThresholdsField(Row::Ed01BackToBack),
        ThresholdsField(Row::Ed0m1HighCoax), ThresholdsField(Row::Ed0m1TiltedCs), ThresholdsField(Row::AnimMs),
        ThresholdsField(Row::TransitionMs)};
    return all;
}

std::string_view ThresholdsField::label() const { return kRows[int(row_)].label; }
std::optional<std::string_view> ThresholdsField::help() const { return kRows[int(row_)].help; }

setting::Control ThresholdsField::control() const {
    const RowInfo& r = kRows[int(row_)];
    return Scale{kGetters[int(row_)], kSetters[int(row_)], std::nullopt, r.min, r.max, r.decimals};
}

bool ThresholdsField::is_default(const Models& m) const {
    const RowInfo& r = kRows[int(row_)];
    // Exact float equality is enough, because reset stores this same def. A value that differs at
    // all counts as changed.
    return m.cord_tuning->thresholds.*r.field == r.def;
}

void ThresholdsField::reset(ModelsMut& m) const {
    const RowInfo& r = kRows[int(row_)];
    m.cord_tuning->edit().thresholds.*r.field = r.def;
}

std::optional<std::string_view> RouteTuningField::help() const {
    return "What each of a sub-class's shape parameters is made of, a weight per geometric feature. "
           "The eyedropper picks the sub-class of a cord on the canvas.";
}

bool RouteTuningField::is_default(const Models& m) const { return m.cord_tuning->coefficients == embedded_defaults(); }

// Replaces the coefficients only; the thresholds in the same tuning record keep their values.
void RouteTuningField::reset(ModelsMut& m) const { m.cord_tuning->edit().coefficients = CoefficientTable(); }

}  // namespace vantel::config
