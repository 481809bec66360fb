/*
 * Serves every shadow tuning row from one class that branches on its row value. Seven float rows
 * are described by the kScales table; control, is_default and reset look there first and use a
 * switch for the other five. Reads go through the record in Models, and writes go through edit()
 * on the saved one.
 */
#include "vantel/config/shadow_tuning_rows.hpp"

namespace vantel::config {

using elevation::tuning::ShadowTuning;
using setting::Control;
using setting::Custom;
using setting::CustomEditor;
using setting::Models;
using setting::ModelsMut;
using setting::Pick;
using setting::Radio;
using setting::Scale;
using setting::Toggle;

namespace {

using Row = ShadowTuningField::Row;

struct RowText {
    std::string_view label, help;
};
// Indexed by the numeric value of Row, so the entries must keep the enumeration's order:
// Row::Levels is 11 and takes the last entry, "Layers". A row inserted in the enumeration needs
// its text at the same position.
constexpr RowText kText[12] = {
    {"Intensity", "Zero is no shadow at all: nothing is drawn and nothing is paid for."},
    {"Quality", "The richest shadow any surface may draw."},
    {"Adapt to budget", "Step the quality down when a crowded frame goes over the budget."},
    {"Budget", "Share of the frame the shadows may cover before adapting steps down."},
    {"Min size", "A surface smaller than this on screen draws the one-layer shadow. Zero is off."},
    {"Dark scale", "What every layer's alpha is multiplied by against a dark canvas."},
    {"Finish",
     "The ring round a surface, its lit rim and the tint's lightness, against a light canvas and a dark one."},
    {"Trim scale", "How the ring and the rim grow with a surface: 0 is one physical pixel, 1 a logical one."},
    {"Rim", "How bright the lit rim is along each edge."},
    {"Tint saturation", "How coloured the shadow is. Neutral black reads as a grey smudge."},
    {"Tint lean", "How far the tint leans from the canvas's own hue toward blue."},
    {"Layers", "The blurred layers each level of surface casts."},
};

// Both is_default and reset use this one record, so the test and the reset agree on what the
// default is.
const ShadowTuning kDefault{};

// The scale rows: the field, its range and decimals, and its unit.
struct ScaleRow {
    Row row;
    // A pointer to member lets one table entry serve for reading, writing, comparing and resetting
    // the field.
    float ShadowTuning::*field;
    float min, max;
    std::uint8_t decimals;
    std::optional<std::string_view> unit;
};
// Entries are found by their row, so their order is free, but an entry's position also selects its
// getter and setter in kGetters and kSetters.
constexpr ScaleRow kScales[] = {
    {Row::Intensity, &ShadowTuning::intensity, 0.0f, 1.0f, 3, std::nullopt},
    {Row::BudgetShare, &ShadowTuning::budget_share, 0.05f, 2.0f, 2, std::nullopt},
    {Row::MinScreenPx, &ShadowTuning::min_screen_px, 0.0f, 240.0f, 0, "px"},
    {Row::DarkScale, &ShadowTuning::dark_scale, 0.0f, 1.5f, 2, std::nullopt},
    {Row::TrimScaling, &ShadowTuning::trim_scaling, 0.0f, 1.0f, 2, std::nullopt},
    {Row::TintSaturation, &ShadowTuning::tint_saturation, 0.0f, 1.0f, 3, std::nullopt},
    {Row::TintLean, &ShadowTuning::tint_lean, 0.0f, 1.0f, 3, std::nullopt},
};

// The result points into kScales itself, which lets control recover the entry's index by
// subtraction. Null means the row is not a scale.
const ScaleRow* scale_row(Row r) {
    for (const ScaleRow& s : kScales)
        if (s.row == r) return &s;
    return nullptr;
}

// Scale holds plain function pointers, which cannot carry a captured row. The table index is
// therefore a template argument, giving each entry a function of its own.
template <std::size_t I>
float get_scale(const Models& m) {
    return m.shadow_tuning->*kScales[I].field;
}
template <std::size_t I>
void set_scale(ModelsMut& m, float v) {
    m.shadow_tuning->edit().*kScales[I].field = v;
}
// The pack expands in index order, so element i of the array reads the field of kScales[i].
template <std::size_t... I>
constexpr auto scale_getters(std::index_sequence<I...>) {
    return std::array<float (*)(const Models&), sizeof...(I)>{get_scale<I>...};
}
template <std::size_t... I>
constexpr auto scale_setters(std::index_sequence<I...>) {
    return std::array<void (*)(ModelsMut&, float), sizeof...(I)>{set_scale<I>...};
}
// The length comes from kScales, so a scale added to the table gets its getter and setter without
// a change here.
constexpr auto kGetters = scale_getters(std::make_index_sequence<std::size(kScales)>{});
constexpr auto kSetters = scale_setters(std::make_index_sequence<std::size(kScales)>{});

// Ordered by the numeric values of the tier, since the Quality row converts between pick and tier
// by a plain cast.
constexpr std::string_view kTierLabels[3] = {"Flat", "Layered", "Full"};

}  // namespace

// Built on the first call and shared afterwards. Each element sits at the numeric value of its
// row, so Rim is element 8.
const std::array<ShadowTuningField, 12>& ShadowTuningField::rows() {
    static const std::array<ShadowTuningField, 12> all{
        ShadowTuningField(Row::Intensity),      ShadowTuningField(Row::Quality),     ShadowTuningField(Row::Adapt),
        ShadowTuningField(Row::BudgetShare),    ShadowTuningField(Row::MinScreenPx), ShadowTuningField(Row::DarkScale),
        ShadowTuningField(Row::Finish),         ShadowTuningField(Row::TrimScaling), ShadowTuningField(Row::Rim),
        ShadowTuningField(Row::TintSaturation), ShadowTuningField(Row::TintLean),    ShadowTuningField(Row::Levels)};
    return all;
}

std::string_view ShadowTuningField::label() const { return kText[static_cast<int>(row_)].label; }
std::optional<std::string_view> ShadowTuningField::help() const { return kText[static_cast<int>(row_)].help; }

Control ShadowTuningField::control() const {
    if (const ScaleRow* s = scale_row(row_)) {
        // For TrimScaling, the fifth table entry, the difference is 4.
        const auto i = static_cast<std::size_t>(s - kScales);
        return Scale{kGetters[i], kSetters[i], s->unit, s->min, s->max, s->decimals};
    }
    switch (row_) {
        case Row::Quality:
            // A pick past the last tier falls back to index 2 in both label and setter, so the
            // array is not read out of bounds.
            return Radio{[](Pick p) { return kTierLabels[p.value < 3 ? p.value : 2]; },
                         [](const Models& m) { return Pick::of(m.shadow_tuning->quality); },
                         [](ModelsMut& m, Pick p) {
                             m.shadow_tuning->edit().quality =
                                 static_cast<elevation::tokens::Tier>(p.value < 3 ? p.value : 2);
                         },
                         3};
        case Row::Adapt:
            return Toggle{[](const Models& m) { return m.shadow_tuning->adapt; },
                          [](ModelsMut& m, bool on) { m.shadow_tuning->edit().adapt = on; }};
        case Row::Finish: return Custom{CustomEditor::ShadowFinish};
        case Row::Rim: return Custom{CustomEditor::ShadowRim};
        // Levels arrives here, as would any new row that has neither a kScales entry nor a case of
        // its own.
        default: return Custom{CustomEditor::ShadowLayers};
    }
}

bool ShadowTuningField::is_default(const Models& m) const {
    const ShadowTuning& t = *m.shadow_tuning;
    // The comparison is exact, without a tolerance.
    if (const ScaleRow* s = scale_row(row_)) return t.*s->field == kDefault.*s->field;
    switch (row_) {
        case Row::Quality: return t.quality == kDefault.quality;
        case Row::Adapt: return t.adapt == kDefault.adapt;
        case Row::Finish: return t.finish == kDefault.finish;
        case Row::Rim: return t.rim == kDefault.rim;
        default: return t.levels == kDefault.levels;
    }
}

void ShadowTuningField::reset(ModelsMut& m) const {
    // Taken before the branch, so scale rows and the others write to the same edited record.
    ShadowTuning& t = m.shadow_tuning->edit();
    if (const ScaleRow* s = scale_row(row_)) {
        t.*s->field = kDefault.*s->field;
        return;
    }
    switch (row_) {
        case Row::Quality: t.quality = kDefault.quality; break;
        case Row::Adapt: t.adapt = kDefault.adapt; break;
        case Row::Finish: t.finish = kDefault.finish; break;
        case Row::Rim: t.rim = kDefault.rim; break;
        default: t.levels = kDefault.levels; break;
    }
}

}  // namespace vantel::config
