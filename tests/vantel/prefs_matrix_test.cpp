/*
 * Checks cells that each address one number in the settings, cord tuning or shadow tuning, and the
 * matrices and bars that lay those cells out. Files holds the three records and lends pointers to
 * them, so a write through a cell shows up as a dirty flag on the record it belongs to. The first
 * tests call cells and editors directly. The drawing tests hand a PrefsSurface to draw_matrix or,
 * through CordsPage, to the whole dock. There a draw must come first, because presses are aimed at
 * the rectangles the latest draw left behind.
 */
#include "vantel/prefs/matrix.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "prefs_surface.hpp"
#include "support/expect_fatal.hpp"
#include "support/fonts.hpp"
#include "vantel/config/config.hpp"
#include "vantel/cord/tuning_notation.hpp"
#include "vantel/elevation/tuning_notation.hpp"
#include "vantel/files/saved.hpp"
#include "vantel/prefs/preferences.hpp"
#include "vantel/widgets/spawner_chrome.hpp"

namespace {

using namespace vantel::prefs;
using cells::Cell;
using vantel::cord::FeatureName;
using vantel::cord::ParamSlot;
using vantel::cord::SubClass;
using vantel::elevation::tokens::LayerRole;
using vantel::elevation::tokens::Level;
using vantel::graphics::Rect;
using vantel::saved::Saved;

// The three edited files, clean.
struct Files {
    Saved<vantel::config::Config> settings{vantel::config::Config{}, "settings.vset", false};
    Saved<vantel::cord::RouteTuning> cords{vantel::cord::RouteTuning{}, "cords.vset", false};
    Saved<vantel::elevation::tuning::ShadowTuning> shadows{vantel::elevation::tuning::ShadowTuning{}, "shadows.vset",
                                                           false};

    // Both views point into this object, so it must outlive them. The last two models are null,
    // which limits these tests to cells of the three records above.
    cells::Models models() const { return {&settings.value(), &cords.value(), &shadows.value(), nullptr, nullptr}; }
    // Points at the Saved wrappers and not at their values, so that a write can mark its record
    // dirty.
    cells::ModelsMut models_mut() { return {&settings, &cords, &shadows, nullptr, nullptr}; }
    std::array<bool, 3> dirty() const { return {settings.dirty(), cords.dirty(), shadows.dirty()}; }
};

const Cell kDarkening{
    darkening::Cell{vantel::fonts::Family::Mono, darkening::Axis::FullPx, vantel::fonts::WeightBucket::Light}};
const Cell kFinish{cells::Finish{cells::Trim::LitEdge, vantel::theme::Cast::Light}};
const Cell kRim{cells::Rim{cells::Edge::Side}};
const Cell kLayer{cells::Layer{Level::Modal, LayerRole::Ambient, cells::LayerSlot::Spread}};
// The 1 is a position in slot T's own feature list, not a feature. The shipped list has Cs there,
// which a later test asserts before it moves things.
const Cell kCoefficient{cells::Coefficient{SubClass::RightTilt, ParamSlot::T, 1}};

TEST(PrefsMatrix, EachCellWritesOnlyItsOwnFile) {
    struct Case {
        const char* what;
        Cell cell;
        float shipped;
        std::array<bool, 3> dirty;  // settings, cord tuning, shadow tuning
    };
    // Four shipped values are literals that must follow a change of the defaults by hand; the
    // coefficient is read from the embedded defaults and follows by itself.
    const Case cases[] = {
        {"darkening", kDarkening, 10.0f, {true, false, false}},
        {"finish", kFinish, 0.234f, {false, false, true}},
        {"rim", kRim, 0.49f, {false, false, true}},
        {"layer", kLayer, -6.0f, {false, false, true}},
        {"coefficient",
         kCoefficient,
         vantel::cord::embedded_defaults()[SubClass::RightTilt].t.coefficients[1],
         {false, true, false}},
    };
    for (const Case& c : cases) {
        // Fresh records for each case, or the dirty flag of one case would show in the next.
        Files f;
        EXPECT_EQ(c.cell.shipped(), c.shipped) << c.what;
        EXPECT_EQ(c.cell.get(f.models()), c.shipped) << c.what;
        EXPECT_TRUE(c.cell.is_shipped(f.models())) << c.what;
        auto mut = f.models_mut();
        // 0.125 is a power of two, so it is held exactly and can be compared with EXPECT_EQ below.
        // It must differ from the shipped value, or the cell would still count as shipped.
        EXPECT_TRUE(c.cell.set(mut, 0.125f)) << c.what;
        EXPECT_EQ(f.dirty(), c.dirty) << c.what;
        EXPECT_EQ(c.cell.get(f.models()), 0.125f) << c.what;
        EXPECT_FALSE(c.cell.is_shipped(f.models())) << c.what;
        c.cell.reset(mut);
        EXPECT_TRUE(c.cell.is_shipped(f.models())) << c.what;
    }
}

TEST(PrefsMatrix, ScalesFollowTheShippedValues) {
    struct Case {
        const char* what;
        Cell cell;
        float lower, upper;
        unsigned decimals;
    };
    // A coefficient's scale is symmetric about zero and reaches at least 0.5 each way: a shipped
    // 0.2 would give -0.5 to 0.5, and -1.3 would give -1.3 to 1.3.
    const float coefficient = std::fabs(kCoefficient.shipped());
    const float m = std::max(coefficient, 0.5f);
    // The upper end depends on the shipped value: 13.71 expects its double, 27.42, while 2.42,
    // whose double is just 4.84, expects 8. A spread can be negative, so its scale starts below
    // zero.
    const Case cases[] = {
        {"layer spread of -6", kLayer, -16.0f, 8.0f, 2},
        {"darkening start px",
         Cell(darkening::Cell{vantel::fonts::Family::Display, darkening::Axis::StartPx,
                              vantel::fonts::WeightBucket::Regular}),
         4.0f, 48.0f, 0},
        {"darkening max px",
         Cell(darkening::Cell{vantel::fonts::Family::Display, darkening::Axis::MaxPx,
                              vantel::fonts::WeightBucket::Regular}),
         0.0f, 1.0f, 2},
        {"finish tint", Cell(cells::Finish{cells::Trim::TintLightness, vantel::theme::Cast::Dark}), 0.0f, 0.4f, 3},
        {"ambient dy of 13.71", Cell(cells::Layer{Level::Panel, LayerRole::Ambient, cells::LayerSlot::Dy}), 0.0f,
         27.42f, 2},
        {"contact sigma of 2.42", Cell(cells::Layer{Level::Panel, LayerRole::Contact, cells::LayerSlot::Sigma}), 0.0f,
         8.0f, 2},
        {"coefficient", kCoefficient, -m, m, 4},
    };
    for (const Case& c : cases) {
        const cells::Scale s = c.cell.scale();
        EXPECT_EQ(s.min, c.lower) << c.what;
        EXPECT_FLOAT_EQ(s.max, c.upper) << c.what;
        EXPECT_EQ(s.decimals, c.decimals) << c.what;
    }
    // The origin is the fraction at which zero lies: from -16 to 8 that is 16 / 24, or two thirds.
    EXPECT_FLOAT_EQ(kLayer.scale().origin(), 2.0f / 3.0f);

    // A slide writes the scale's value at the fraction, and nothing when that is the value already.
    Files f;
    auto mut = f.models_mut();
    // Fraction 1 is the upper end of the spread's scale, hence the 8 read back.
    EXPECT_TRUE(kLayer.slide(mut, 1.0f));
    EXPECT_EQ(kLayer.get(f.models()), 8.0f);
    // A second, clean set of records, since the slide above has already dirtied the first.
    Files g;
    auto still = g.models_mut();
    // Fraction 0.49 of the rim's scale is the shipped 0.49 itself, so slide returns false and no
    // record turns dirty.
    EXPECT_FALSE(kRim.slide(still, 0.49f));
    EXPECT_EQ(g.dirty(), (std::array<bool, 3>{false, false, false}));
}

TEST(PrefsMatrix, LayersShowTheAmbientRowOnlyWhileTheLayerExists) {
    Files f;
    EXPECT_EQ(editors::Matrix::layers(Level::Modal, f.models()).rows.size(), 4u);
    // The ambient layer is optional. Clearing it takes its row out of a matrix built afterwards.
    f.shadows.edit().levels.modal.ambient.reset();
    const editors::Matrix m = editors::Matrix::layers(Level::Modal, f.models());
    ASSERT_EQ(m.rows.size(), 3u);
    EXPECT_EQ(m.rows.back().label, "mid");
    // A header of 24 units and three rows of 30.
    EXPECT_EQ(m.height(), 24.0f + 90.0f);
    // Asking for a layer that is gone is a fatal error, unlike a coefficient whose feature moved,
    // which reads as nullopt. Callers must check that the layer exists first.
    EXPECT_FATAL(kLayer.get(f.models()), "a cell stands for a layer its level has");
}

TEST(PrefsMatrix, CoefficientColumnsAreTheFeaturesAnySlotUses) {
    Files f;
    const editors::Matrix m = editors::Matrix::coefficients(SubClass::RightTilt, f.models());
    const auto& shipped = vantel::cord::embedded_defaults()[SubClass::RightTilt];
    ASSERT_EQ(m.columns.size(), cells::features(SubClass::RightTilt).size());
    EXPECT_EQ(m.columns[0], "1");
    ASSERT_EQ(m.rows.size(), 7u);
    // Row r is matched with kParamSlots[r], so the matrix has to keep its rows in that order.
    for (std::size_t r = 0; r < 7; ++r) {
        const auto& used = shipped.slot(vantel::cord::kParamSlots[r]).features;
        std::size_t present = 0;
        for (std::size_t col = 0; col < m.columns.size(); ++col) {
            // A slot that doesn't use the column's feature leaves an empty optional there.
            if (!m.rows[r].cells[col]) continue;
            ++present;
            // The index counts within the slot's own list, while the column counts within the
            // features of all slots. A slot using columns 0 and 3 has indices 0 and 1, so the
            // names are compared and not the positions.
            const auto& c = std::get<cells::Coefficient>(m.rows[r].cells[col]->address());
            EXPECT_EQ(vantel::cord::written_name(used[c.index]), m.columns[col]) << m.rows[r].label;
        }
        // Matching names alone would not notice a feature left out of the row; the count does.
        EXPECT_EQ(present, used.size()) << m.rows[r].label;
    }
    EXPECT_TRUE(cells::sub_class_is_shipped(SubClass::RightTilt, f.models()));
}

// A tuning file whose slot lists differ from the shipped ones: the cells whose feature moved are
// left out, never read or written at the wrong position, and the sub-class reset shows.
TEST(PrefsMatrix, ACoefficientCellStandsOnlyOnItsShippedFeature) {
    Files f;
    auto& t = f.cords.edit().coefficients[SubClass::RightTilt].t;
    // Guards the setup: if the shipped list had Lat here already, the next line would move
    // nothing.
    ASSERT_EQ(t.features[1], FeatureName::Cs);
    t.features[1] = FeatureName::Lat;  // same length, another feature at index 1
    t.features.pop_back();             // and one position gone
    t.coefficients.pop_back();
    // Wraps the edited value in a record that starts clean, as if loaded from a file. Without it
    // the edits above would hide whether set wrote anything.
    Saved<vantel::cord::RouteTuning> clean(f.cords.value(), "cords.vset", false);
    f.cords = std::move(clean);

    const std::size_t shipped_t = vantel::cord::embedded_defaults()[SubClass::RightTilt].t.features.size();
    const auto bars = editors::coefficient_bars(SubClass::RightTilt, ParamSlot::T, f.models());
    // Two cells are lost: index 1, whose feature is now another, and the last index, which is past
    // the end of the shortened list.
    EXPECT_EQ(bars.size(), shipped_t - 2);
    for (const editors::Bar& b : bars) EXPECT_TRUE(b.cell.stands(f.models()));

    EXPECT_FALSE(kCoefficient.stands(f.models()));
    EXPECT_EQ(kCoefficient.get(f.models()), std::nullopt);
    auto mut = f.models_mut();
    EXPECT_FALSE(kCoefficient.set(mut, 0.3f));
    EXPECT_FALSE(f.cords.dirty());
    // This index is beyond the edited lists, so slide has to find that out before it touches the
    // coefficient.
    const Cell last(cells::Coefficient{SubClass::RightTilt, ParamSlot::T, static_cast<std::uint32_t>(shipped_t - 1)});
    EXPECT_FALSE(last.slide(mut, 0.9f));

    const editors::Matrix m = editors::Matrix::coefficients(SubClass::RightTilt, f.models());
    std::size_t in_t = 0;
    for (const auto& cell : m.rows[0].cells) in_t += cell.has_value();
    EXPECT_EQ(in_t, shipped_t - 2);
    EXPECT_FALSE(cells::sub_class_is_shipped(SubClass::RightTilt, f.models()));

    // The reset restores the feature lists along with the numbers, which is why the cell at index
    // 1 stands again afterwards.
    cells::reset_sub_class(SubClass::RightTilt, mut);
    EXPECT_TRUE(cells::sub_class_is_shipped(SubClass::RightTilt, f.models()));
    EXPECT_EQ(f.dirty(), (std::array<bool, 3>{false, true, false}));
    EXPECT_TRUE(kCoefficient.stands(f.models()));
}

TEST(PrefsMatrix, TheCoefficientMatrixFillsARowFrom480Units) {
    EXPECT_FALSE(editors::coefficients_wide(479.0f));
    EXPECT_TRUE(editors::coefficients_wide(480.0f));

    // Sizes are in units, so each expected pixel length is multiplied by s; 1.5 exposes a length
    // that was left unscaled.
    for (const float s : {1.0f, 1.5f}) {
        vantel::test::PrefsSurface surface(s);
        vantel::widgets::spawner_chrome::Labels labels;
        Files f;
        const editors::Matrix m = editors::Matrix::coefficients(SubClass::RightTilt, f.models());
        const Rect row{10.0f, 20.0f, 480.0f * s, m.height() * s};
        std::vector<std::pair<Cell, Rect>> parts;
        // The row itself serves as the clip here, so every cell is visible and gets reported once.
        editors::draw_matrix(
            surface.g, vantel::test::shared_fonts(), labels, surface.theme, 1.0f, f.models(), m, row, row.y, row,
            [&](const Cell& c, const Rect& r) { parts.emplace_back(c, r); }, s);
        std::size_t cells = 0;
        for (const auto& r : m.rows)
            for (const auto& c : r.cells) cells += c.has_value();
        ASSERT_EQ(parts.size(), cells) << s;
        // Each starts at the opposite extreme, so that the first rectangle replaces it.
        float right = 0.0f, left = row.right();
        for (const auto& [cell, r] : parts) {
            EXPECT_GT(r.w, 8.0f * s) << s;
            EXPECT_FLOAT_EQ(r.h, 24.0f * s) << s;
            right = std::max(right, r.right());
            left = std::min(left, r.x);
        }
        EXPECT_NEAR(right, row.right() - 16.0f * s, 1.0f * s) << "the last column ends 16 units in";
        EXPECT_GT(left, row.x + 40.0f * s) << "the row labels keep the left";

        // Only what shows in the clip is reported, cut to it.
        parts.clear();
        // The header, the first row and half of the second: 24 + 30 + 15 = 69 units. K1's row lies
        // below that.
        const Rect clip{row.x, row.y, row.w, (24.0f + 30.0f + 15.0f) * s};
        editors::draw_matrix(
            surface.g, vantel::test::shared_fonts(), labels, surface.theme, 1.0f, f.models(), m, row, row.y, clip,
            [&](const Cell& c, const Rect& r) { parts.emplace_back(c, r); }, s);
        for (const auto& [cell, r] : parts) {
            EXPECT_LE(r.bottom(), clip.bottom()) << s;
            EXPECT_NE(std::get<cells::Coefficient>(cell.address()).slot, ParamSlot::K1) << "a hidden row reports";
        }
        // Without this the loop above would also pass if nothing had been reported.
        EXPECT_FALSE(parts.empty());
    }
}

TEST(PrefsMatrix, MatrixCellsPackAgainstTheRightEdge) {
    // Takes units and returns pixels. Backwards from 100, cells of 20 with gaps of 4 start at 80,
    // 56 and 32, then double at scale 2.
    EXPECT_EQ(controls::matrix_cells(100.0f, 3, 20.0f, 2.0f), (std::vector<float>{2 * 32.0f, 2 * 56.0f, 2 * 80.0f}));
    EXPECT_TRUE(controls::matrix_cells(100.0f, 0, 20.0f, 1.0f).empty());
}

}  // namespace

namespace {

// The Cords tab drawn through the dock, its page `page` units wide at scale 1.
struct CordsPage {
    Files f;
    vantel::test::PrefsSurface surface{1.0f};
    Preferences dock = Preferences::open(PrefsState{282.0f, true, Tab::Cords, {}});

    std::vector<Part> draw(float page) {
        RowContext ctx;
        ctx.models = f.models();
        // Both the value and its target go to zero, so no scroll carries over from an earlier
        // draw.
        dock.page_scroll.target = dock.page_scroll.value = 0.0f;
        // The page lies 74 units right of the dock's edge; a tall window shows the whole tab.
        (void)dock.draw(surface.g, vantel::test::shared_fonts(), surface.theme, ctx,
                        Frame{{0.0f, 0.0f, page + 74.0f, 4000.0f}, vantel::config::dock::DockSide::Left}, 1.0f, 1.0f);
        // Copies the parts without their rectangles; those stay in dock.drawn until the next draw
        // replaces them.
        std::vector<Part> out;
        for (const auto& [part, r] : dock.drawn.parts) out.push_back(part);
        return out;
    }
    template <class P>
    static std::size_t count(const std::vector<Part>& parts) {
        return static_cast<std::size_t>(
            std::count_if(parts.begin(), parts.end(), [](const Part& p) { return std::holds_alternative<P>(p.v); }));
    }
};

TEST(PrefsMatrix, TheCoefficientRowShowsBarsUnder480UnitsAndTheMatrixFromThere) {
    CordsPage page;
    const auto narrow = page.draw(479.0f);
    EXPECT_EQ(CordsPage::count<Part::Slot>(narrow), vantel::cord::kParamSlots.size());
    // The narrow form shows one slot at a time, the one the dock has selected.
    const auto bars = editors::coefficient_bars(SubClass::RightTilt, page.dock.parameter_slot, page.f.models());
    ASSERT_FALSE(bars.empty());
    EXPECT_EQ(CordsPage::count<Part::Cell>(narrow), bars.size());
    EXPECT_EQ(CordsPage::count<Part::ResetSubClass>(narrow) + CordsPage::count<Part::ResetCell>(narrow), 0u)
        << "shipped coefficients show no reset";

    const auto wide = page.draw(480.0f);
    EXPECT_EQ(CordsPage::count<Part::Slot>(wide), 0u);
    std::size_t cells = 0;
    for (const auto& r : editors::Matrix::coefficients(SubClass::RightTilt, page.f.models()).rows)
        for (const auto& c : r.cells) cells += c.has_value();
    EXPECT_EQ(CordsPage::count<Part::Cell>(wide), cells);

    // A bar pressed at its left end writes the cord tuning; its reset and the sub-class's show.
    (void)page.draw(479.0f);
    // Found by value among the parts of the latest draw, so the narrow page has to be drawn again
    // after the wide one.
    const Part bar{Part::Cell{bars.front().cell}};
    const auto at = page.dock.drawn.rect_of(bar);
    ASSERT_TRUE(at);
    auto models = page.f.models_mut();
    // The value is written while the button is down; the checks below run before the release. The
    // shipped coefficient must lie above the low end of its scale for this to change it.
    page.dock.press(at->x + 1.0f, at->y + at->h / 2.0f, {}, models, 1.0f);
    page.dock.dragged(at->x, at->y + at->h / 2.0f, 2000.0f, models, 1.0f);
    EXPECT_TRUE(page.f.cords.dirty());
    EXPECT_FALSE(bars.front().cell.is_shipped(page.f.models()));
    (void)page.dock.released(models);
    // The reset parts appear in a draw made after the change, and their rectangles are needed
    // below.
    const auto changed = page.draw(479.0f);
    EXPECT_EQ(CordsPage::count<Part::ResetSubClass>(changed), 1u);
    EXPECT_EQ(CordsPage::count<Part::ResetCell>(changed), 1u);

    // The sub-class's reset puts the shipped record back.
    const Part reset{Part::ResetSubClass{SubClass::RightTilt}};
    const auto r = page.dock.drawn.rect_of(reset);
    ASSERT_TRUE(r);
    page.dock.pointer_moved(r->x + 2.0f, r->y + 2.0f, 1.0f);
    page.dock.press(r->x + 2.0f, r->y + 2.0f, {}, models, 1.0f);
    (void)page.dock.released(models);
    EXPECT_TRUE(cells::sub_class_is_shipped(SubClass::RightTilt, page.f.models()));
}

}  // namespace
