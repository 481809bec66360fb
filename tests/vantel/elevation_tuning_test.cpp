/*
 * Covers the text form of ShadowTuning: how it is parsed, what a file that fails to parse yields,
 * and the exact text written for the defaults. Text goes through from_text, or through a temporary
 * file and Saved::load, and comes back through to_text or to_compact. The last test checks the
 * arithmetic on the tokens themselves, such as clamped alphas and rim stops.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "vantel/elevation/tuning.hpp"
#include "vantel/elevation/tuning_notation.hpp"
#include "vantel/files/saved.hpp"

using namespace vantel::elevation;
using tuning::ShadowTuning;
namespace fs = std::filesystem;
namespace notation = vantel_core::notation;

namespace {

// A stack's fields without the enclosing parentheses and without ambient; the caller adds the
// brackets around it.
constexpr std::string_view kLayers =
    "flat: (dy: 1, std_dev: 2, spread: 3, alpha: 0.5), contact: (dy: 1, std_dev: 2, spread: 3, alpha: 0.5), "
    "mid: (dy: 1, std_dev: 2, spread: 3, alpha: 0.5)";

// Each instance owns its file and removes it on destruction, so it should not be copied: the first
// copy to go would delete the file for the other.
struct TempFile {
    fs::path path;
    explicit TempFile(std::string_view text) {
        // The process id keeps parallel test runs apart, and the object's address keeps instances
        // alive at the same time apart.
        path = fs::temp_directory_path() / ("vantel-shadow-" + std::to_string(::getpid()) + "-" +
                                            std::to_string(reinterpret_cast<std::uintptr_t>(this)) + ".vset");
        // The unnamed stream closes at the end of this statement, so the text is on disk before
        // anything loads it. Binary mode here and in text() keeps the later comparison byte for
        // byte.
        std::ofstream(path, std::ios::binary) << text;
    }
    ~TempFile() {
        std::error_code ec;
        fs::remove(path, ec);
    }
    std::string text() const {
        std::ifstream in(path, std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
};

}  // namespace

TEST(ShadowTuningText, MissingFieldsTakeTheirDefaults) {
    EXPECT_EQ(notation::from_text<ShadowTuning>("()").value(), ShadowTuning{});
    ShadowTuning half;
    half.intensity = 0.5f;
    EXPECT_EQ(notation::from_text<ShadowTuning>("(intensity: 0.5)").value(), half);
    // Defaults fill in at every depth: only top is given, so side and bottom stay 0.49 and 0.37.
    // The unknown field is skipped along with its list.
    const auto rim = notation::from_text<ShadowTuning>("(rim: (top: 0.25), unknown: [1, 2])").value();
    EXPECT_EQ(rim.rim, (tokens::Rim{0.25f, 0.49f, 0.37f}));
    EXPECT_EQ(notation::from_text<ShadowTuning>("(quality: Flat)").value().quality, tokens::Tier::Flat);
}

TEST(ShadowTuningText, AStackWithoutAmbientHasNoneAndWritesItBack) {
    // Inside a stack that is spelled out, a missing ambient means no such layer, not the default
    // one. The popover, left out altogether, still gets the full default stack.
    const auto t = notation::from_text<ShadowTuning>(std::string("(levels: (panel: (") + std::string(kLayers) + ")))");
    ASSERT_TRUE(t.ok()) << t.error().message;
    EXPECT_FALSE(t.value().levels.panel.ambient.has_value());
    EXPECT_EQ(t.value().levels.popover, tokens::Stack{});
    EXPECT_EQ(t.value().levels.panel.mid, (tokens::ShadowLayer{1, 2, 3, 0.5f}));
    const std::string written = notation::to_compact(t.value().levels.panel).value();
    EXPECT_NE(written.find("ambient:None"), std::string::npos) << written;
    // Writing None explicitly keeps the round trip exact.
    EXPECT_EQ(notation::from_text<ShadowTuning>(notation::to_text(t.value()).value()).value(), t.value());
}

TEST(ShadowTuningText, BrokenFilesGiveTheDefaultsAndAreLeftAlone) {
    // Ambient may be left out, but mid may not, so this stack fails to parse.
    const std::string without_mid =
        "(levels: (panel: (flat: (dy: 1, std_dev: 2, spread: 3, alpha: 0.5), "
        "contact: (dy: 1, std_dev: 2, spread: 3, alpha: 0.5))))";
    // The other three fail on a repeated field, a lower-case enumerator and an incomplete layer.
    // The last has a valid rim before the bad part, yet the whole record comes back as defaults:
    // nothing is kept from a file that fails.
    for (std::string text :
         {without_mid, std::string("(intensity: 0.5, intensity: 0.6)"), std::string("(quality: full)"),
          std::string("(rim: (top: 1, side: 2, bottom: 3), levels: (modal: (flat: (dy: 1))))")}) {
        TempFile f(text);
        auto saved = vantel::saved::Saved<ShadowTuning>::load(f.path);
        EXPECT_EQ(saved.value(), ShadowTuning{}) << text;
        // Falling back to the defaults does not mark the record as changed, and the text on disk
        // stays as it was.
        EXPECT_FALSE(saved.dirty());
        EXPECT_EQ(f.text(), text);
    }
    const auto bad = notation::from_text<ShadowTuning>("(quality: full)");
    ASSERT_FALSE(bad.ok());
    EXPECT_NE(bad.error().message.find("expected one of `Flat`, `Layered`, `Full`"), std::string::npos);
}

TEST(ShadowTuningText, TheDefaultRecordIsWrittenExactly) {
    const std::string text = notation::to_text(ShadowTuning{}).value();
    // Indented for one level less than needed; the loop below adds the missing four spaces to each
    // line.
    const std::string layer_stack =
        "        flat: (\r\n"
        "            dy: 3.31,\r\n"
        "            std_dev: 10.61,\r\n"
        "            spread: -4.76,\r\n"
        "            alpha: 0.147,\r\n"
        "        ),\r\n"
        "        contact: (\r\n"
        "            dy: 0.42,\r\n"
        "            std_dev: 2.42,\r\n"
        "            spread: -0.29,\r\n"
        "            alpha: 0.124,\r\n"
        "        ),\r\n"
        "        mid: (\r\n"
        "            dy: 1.9,\r\n"
        "            std_dev: 3.65,\r\n"
        "            spread: 0.72,\r\n"
        "            alpha: 0.064,\r\n"
        "        ),\r\n"
        "        ambient: Some((\r\n"
        "            dy: 13.71,\r\n"
        "            std_dev: 20.73,\r\n"
        "            spread: -6.0,\r\n"
        "            alpha: 0.31,\r\n"
        "        )),\r\n";
    std::string want =
        "(\r\n"
        "    intensity: 0.647,\r\n"
        "    quality: Full,\r\n"
        "    adapt: false,\r\n"
        "    budget_share: 0.4,\r\n"
        "    min_screen_px: 0.0,\r\n"
        "    dark_scale: 1.16,\r\n"
        "    finish: (\r\n"
        "        hairline: (\r\n"
        "            light: 0.08,\r\n"
        "            dark: 0.232,\r\n"
        "        ),\r\n"
        "        lit_edge: (\r\n"
        "            light: 0.234,\r\n"
        "            dark: 0.026,\r\n"
        "        ),\r\n"
        "        tint_lightness: (\r\n"
        "            light: 0.136,\r\n"
        "            dark: 0.0,\r\n"
        "        ),\r\n"
        "    ),\r\n"
        "    trim_scaling: 0.56,\r\n"
        "    rim: (\r\n"
        "        top: 1.0,\r\n"
        "        side: 0.49,\r\n"
        "        bottom: 0.37,\r\n"
        "    ),\r\n"
        "    tint_saturation: 0.138,\r\n"
        "    tint_lean: 0.155,\r\n"
        "    levels: (\r\n";
    for (std::string_view level : {"raised_tile", "panel", "popover", "modal"}) {
        want += "        " + std::string(level) + ": (\r\n";
        std::string indented;
        std::istringstream lines(layer_stack);
        // getline cuts at the line feed and leaves the carriage return on the line, so adding only
        // "\n" restores the full "\r\n".
        for (std::string line; std::getline(lines, line);) indented += "    " + line + "\n";
        want += indented + "        ),\r\n";
    }
    // The text ends at the closing parenthesis, with no line break after it.
    want += "    ),\r\n)";
    EXPECT_EQ(text, want);
}

TEST(ShadowTokens, ScaledAlphasAndRimStops) {
    // Doubling the rim gives 2.0, 0.98 and 0.74, and the first is held at 1. In the same way the
    // layer's 0.31 x 5 = 1.55 becomes 1.
    EXPECT_EQ(tokens::Rim{}.alphas(2.0f), (std::array<float, 3>{1.0f, 0.98f, 0.74f}));
    EXPECT_EQ((tokens::ShadowLayer{0, 0, 0, 0.31f}.scaled_alpha(5.0f)), 1.0f);
    const auto stops = tuning::rim_stops({1.0f, 0.98f, 0.74f});
    // The three alphas become white stops from top to bottom, with the side alpha halfway at 0.5
    // and the bottom one at 1.
    EXPECT_EQ(stops[1], (tuning::RimStop{0.5f, 1, 1, 1, 0.98f}));
    EXPECT_EQ(stops[2].offset, 1.0f);
    const auto stacked = tokens::Stack{}.stacked();
    ASSERT_EQ(stacked.count, 4u);
    EXPECT_EQ(stacked.items[3].first, tokens::LayerRole::Ambient);
    EXPECT_EQ(tuning::entry_text(tokens::Level::Panel, 1'254'000), "panel 1.25 Mpx");
    // The two levels that cost nothing are left out, and the cheaper modal comes second.
    const auto cover = tuning::covering_levels({0, 2e6, 0, 5e5});
    ASSERT_EQ(cover.size(), 2u);
    EXPECT_EQ(cover[1].first, tokens::Level::Modal);
}
