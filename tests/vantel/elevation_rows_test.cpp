/*
 * Checks the shadow settings rows against a ShadowTuning record held in a Saved wrapper. A row is
 * looked up by its enumerator, its control is taken out of a variant, and that control reads
 * through one bundle of pointers and writes through another. Both bundles lead to the same record,
 * so a test can write a value and then ask the rows whether they still stand at their defaults.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include "vantel/config/shadow_tuning_rows.hpp"

using namespace vantel::elevation;
using tuning::ShadowTuning;
using vantel::config::ShadowTuningField;
using Row = ShadowTuningField::Row;
namespace setting = vantel::config::setting;

namespace {
// Only the third pointer is filled, so a row tested here must not reach through the first two. The
// bundles point into this object, which has to outlive them.
struct Models {
    vantel::saved::Saved<ShadowTuning> file{ShadowTuning{}, std::filesystem::path("unused.vset"), false};
    setting::Models read() const { return setting::Models{nullptr, nullptr, &file.value()}; }
    setting::ModelsMut write() { return setting::ModelsMut{nullptr, nullptr, &file}; }
};
// The enumerator's number is the index, so Row and rows() must keep the same order.
const ShadowTuningField& row(Row r) { return ShadowTuningField::rows()[static_cast<int>(r)]; }
}  // namespace

TEST(ShadowTuningRows, TwelveRowsInFileOrderAllDefaultAtFirst) {
    const auto& rows = ShadowTuningField::rows();
    std::vector<std::string_view> labels;
    Models m;
    for (const auto& r : rows) {
        labels.push_back(r.label());
        EXPECT_TRUE(r.is_default(m.read())) << r.label();
        EXPECT_TRUE(r.help().has_value());
    }
    EXPECT_EQ(labels, (std::vector<std::string_view>{"Intensity", "Quality", "Adapt to budget", "Budget", "Min size",
                                                     "Dark scale", "Finish", "Trim scale", "Rim", "Tint saturation",
                                                     "Tint lean", "Layers"}));
}

TEST(ShadowTuningRows, ControlsWriteTheRecordAndMarkTheFile) {
    Models m;
    auto w = m.write();
    const auto min = std::get<setting::Scale>(row(Row::MinScreenPx).control());
    EXPECT_EQ(min.unit, std::optional<std::string_view>("px"));
    EXPECT_EQ(min.max, 240.0f);
    EXPECT_EQ(min.decimals, 0);
    min.set(w, 24.0f);
    EXPECT_EQ(m.file.value().min_screen_px, 24.0f);
    EXPECT_TRUE(m.file.dirty());
    EXPECT_FALSE(row(Row::MinScreenPx).is_default(m.read()));
    EXPECT_TRUE(row(Row::Intensity).is_default(m.read()));

    const auto quality = std::get<setting::Radio>(row(Row::Quality).control());
    ASSERT_EQ(quality.count, 3u);
    EXPECT_EQ(quality.label(setting::Pick{1}), "Layered");
    quality.set(w, setting::Pick{0});
    EXPECT_EQ(m.file.value().quality, tokens::Tier::Flat);
    EXPECT_EQ(quality.get(m.read()), setting::Pick{0});

    std::get<setting::Toggle>(row(Row::Adapt).control()).set(w, true);
    EXPECT_TRUE(m.file.value().adapt);
    EXPECT_EQ(std::get<setting::Custom>(row(Row::Levels).control()).editor, setting::CustomEditor::ShadowLayers);
    EXPECT_EQ(std::get<setting::Custom>(row(Row::Finish).control()).editor, setting::CustomEditor::ShadowFinish);
    EXPECT_EQ(std::get<setting::Custom>(row(Row::Rim).control()).editor, setting::CustomEditor::ShadowRim);
}

// The comparison has no tolerance: 0.0001 against a default of 0 already counts as changed, and so
// does a NaN, which equals nothing.
TEST(ShadowTuningRows, DefaultsCompareExactlyAndResetsMarkTheFile) {
    Models m;
    m.file.edit().levels.panel.ambient.reset();
    m.file.edit().intensity = NAN;
    m.file.edit().finish.tint_lightness.dark = 0.0001f;
    EXPECT_FALSE(row(Row::Levels).is_default(m.read()));
    EXPECT_FALSE(row(Row::Intensity).is_default(m.read()));
    EXPECT_FALSE(row(Row::Finish).is_default(m.read()));
    Models clean;
    auto w = clean.write();
    row(Row::Levels).reset(w);  // nothing changed, still marked
    EXPECT_TRUE(clean.file.dirty());
    auto mw = m.write();
    for (const auto& r : ShadowTuningField::rows()) r.reset(mw);
    // NaN is unequal even to itself, so this holds only once the reset has really replaced the
    // intensity.
    EXPECT_EQ(m.file.value(), ShadowTuning{});
}

TEST(ShadowTuningRows, TheCatalogueNamesThemAsItsShadowSection) {
    using setting::SectionKind;
    using setting::Setting;
    ASSERT_EQ(Setting::rows_in(SectionKind::ShadowTuning), 12u);
    // Compares addresses, not contents: the catalogue has to hand out the very elements of rows(),
    // in the same order.
    for (std::uint8_t i = 0; i < 12; ++i)
        EXPECT_EQ((&Setting{SectionKind::ShadowTuning, i}.field()), &ShadowTuningField::rows()[i]);
}
