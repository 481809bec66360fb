/*
 * Checks the text form of a RouteTuning, the file that holds it and the settings rows that edit
 * it. load_tuning gives a holder: reads go through value(), changes through edit() or a row's
 * control, and flush() writes the file once something has changed. The rows work on Models and
 * ModelsMut, which point at that one tuning, so a change made through a row or through edit()
 * shows in is_default.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "support/temp_dir.hpp"
#include "vantel/config/cord_tuning_rows.hpp"
#include "vantel/cord/tuning_file.hpp"

using namespace vantel::cord;
using vantel::config::RouteTuningField;
using vantel::config::ThresholdsField;
using vantel_test::TempDir;
namespace fs = std::filesystem;

TEST(CordTuning, DefaultsRoundTripInOrder) {
    RouteTuning def;
    const std::string text = tuning_to_text(def);
    // rfind with position 0 tests for a prefix. The CRLF line ends are part of the format, so a
    // writer using plain LF fails here.
    EXPECT_EQ(text.rfind("(\r\n    thresholds: (\r\n        k_min: 0.049,", 0), 0u) << text.substr(0, 80);
    EXPECT_LT(text.find("\"ed1_0_tilt\""), text.find("\"ed1_0_off\""));
    EXPECT_LT(text.find("\"ed0_-1_tilted\""), text.find("\"ed0_-1_high_coax\""));
    EXPECT_NE(text.find("features: [\r\n"), std::string::npos);
    auto back = tuning_from_text(text);
    ASSERT_TRUE(back.ok()) << back.error().message;
    EXPECT_EQ(*back, def);
}

TEST(CordTuning, ReadingRules) {
    // Absent keys keep their defaults, both within thresholds and for the whole coefficient table.
    auto only_kmin = tuning_from_text("(thresholds: (k_min: 0.1))");
    ASSERT_TRUE(only_kmin.ok());
    EXPECT_EQ(only_kmin->thresholds.k_min, 0.1f);
    EXPECT_EQ(only_kmin->thresholds.transition_ms, 200.0f);
    EXPECT_EQ(only_kmin->coefficients, embedded_defaults());

    // An unknown key is skipped, and the known ones after it are still read.
    auto extra = tuning_from_text("(colour: \"red\", thresholds: (anim_ms: 5))");
    ASSERT_TRUE(extra.ok());
    EXPECT_EQ(extra->thresholds.anim_ms, 5.0f);

    const char* slot = "(features: [\"1\"], coefficients: [0.5])";
    auto sub = [&](float t) {
        return "(t: (features: [\"1\"], coefficients: [" + std::to_string(t) + "]), P: " + slot + ", k1: " + slot +
               ", k2: " + slot + ", ls: " + slot + ", le: " + slot + ", alpha: " + slot + ")";
    };
    // A sub-class given twice keeps the later entry; the missing ones come from the defaults.
    auto twice = tuning_from_text("(coefficients: {\"ed0_1_back_to_back\": " + sub(0.25f) +
                                  ", \"ed0_1_back_to_back\": " + sub(0.75f) + "})");
    ASSERT_TRUE(twice.ok()) << twice.error().message;
    EXPECT_EQ(twice->coefficients[SubClass::DownBack].t.coefficients[0], 0.75f);
    EXPECT_EQ(twice->coefficients[SubClass::Left], embedded_defaults()[SubClass::Left]);
    EXPECT_EQ(twice->coefficients.size(), 8u);

    // A repeated sub-class was accepted above, but a repeated field is refused, as are a NaN, an
    // unknown name and a sub-class that lacks slots.
    for (std::string bad : {
             std::string("(coefficients: {\"ED1_0_TILT\": ") + sub(0.5f) + "})",
             std::string("(coefficients: {\"ed1_0_tilt\": (t: (features: [\"cs*cs\"], coefficients: [1.0]))})"),
             std::string("(coefficients: {\"ed1_0_tilt\": (t: ") + slot + ")})",  // no other slots
             std::string("(thresholds: (k_min: NaN))"),
             std::string("(thresholds: (k_min: 0.1, k_min: 0.2))"),
         })
        EXPECT_FALSE(tuning_from_text(bad).ok()) << bad;
}

TEST(CordTuning, FileIsLeftAloneUntilSomethingChanges) {
    TempDir t;
    const fs::path file = t.path() / "vantel-cord-tuning.vset";
    auto tuning = load_tuning(file);
    EXPECT_EQ(tuning.value(), RouteTuning{});
    // A missing file loads as the defaults and leaves nothing to save, so this flush creates no
    // file.
    tuning.flush();
    EXPECT_FALSE(fs::exists(file));

    vantel::config::setting::ModelsMut mut{.cord_tuning = &tuning};
    const auto& kmin = ThresholdsField::rows()[0];
    std::get<vantel::config::setting::Scale>(kmin.control()).set(mut, 0.2f);
    EXPECT_TRUE(tuning.dirty());
    tuning.flush();
    ASSERT_TRUE(fs::exists(file));
    EXPECT_EQ(load_tuning(file).value().thresholds.k_min, 0.2f);
}

TEST(CordTuningRows, LabelsDefaultsAndResets) {
    TempDir t;
    auto tuning = load_tuning(t.path() / "x.vset");
    // m points at the tuning's own value, so is_default sees later edits. mut points at the holder
    // instead, because a change has to go through it to be noticed by flush.
    vantel::config::setting::Models m{.cord_tuning = &tuning.value()};
    vantel::config::setting::ModelsMut mut{.cord_tuning = &tuning};
    const auto& rows = ThresholdsField::rows();
    EXPECT_EQ(rows[0].label(), "K_MIN");
    EXPECT_EQ(rows[5].help(), "Easing inside one sub-class while a port drags. 0 is rigid.");
    for (const auto& r : rows) EXPECT_TRUE(r.is_default(m)) << r.label();

    auto scale = std::get<vantel::config::setting::Scale>(rows[4].control());
    EXPECT_EQ(scale.min, 0.0f);
    EXPECT_EQ(scale.max, 0.9f);
    EXPECT_EQ(scale.decimals, 3);
    // This is one float step above the default. A comparison at the three decimals of the scale
    // would still call it the default.
    scale.set(mut, std::nextafter(0.416f, 1.0f));
    EXPECT_FALSE(rows[4].is_default(m));

    RouteTuningField coeffs;
    EXPECT_TRUE(coeffs.is_default(m));
    tuning.edit().coefficients[SubClass::Left].t.coefficients[0] = 9.0f;
    EXPECT_FALSE(coeffs.is_default(m));
    coeffs.reset(mut);
    EXPECT_TRUE(coeffs.is_default(m));
    EXPECT_FALSE(rows[4].is_default(m));  // resetting the table leaves the thresholds alone
    rows[4].reset(mut);
    EXPECT_TRUE(rows[4].is_default(m));
}
