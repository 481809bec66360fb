// The browser body's sections as drawn: the divider under a section dragged to pin its height
// (never under its least), the fold springs easing a section shut and open again, and the zoom
// track read live under the pointer and settled at the release.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "support/fonts.hpp"
#include "vantel/browser/body.hpp"
#include "vantel/elevation/shadow.hpp"
#include "vantel/graphics/scene.hpp"
#include "vantel/keymap/keymap.hpp"
#include "vantel/previews/previews.hpp"
#include "vantel/surface/scaled.hpp"
#include "vantel/theme/theme.hpp"
#include "vantel_dsp/modules/module_discriminants.hpp"

namespace {

using namespace vantel::browser;
using namespace std::chrono_literals;
using body::Browser;
using body::Part;
using body::Section;
using vantel::graphics::Rect;
namespace part = body::part;

// The order down a docked column. Info is last and so has no divider, and Categories comes first,
// so its header stays put while it folds.
constexpr std::array<Section, 5> kAll{Section::Categories, Section::Collections, Section::Listing, Section::Tags,
                                      Section::Info};

// Everything a Browser needs to be opened and drawn without a window. Set s before calling open or
// draw: sizes in the tests are in units, and the body works in units times s.
struct Fixture {
    vantel::usage::Usage usage;
    vantel::keymap::KeyMap keys;
    // Built from usage and keys, which must be declared above it because members are initialised
    // in that order. Collections that a test adds to usage later still show up through this offer.
    offer::Offer offer{usage, keys, false};
    vantel::graphics::Scene scene;
    vantel::elevation::ShadowRenderer shadows;
    vantel::theme::Theme theme;
    vantel::previews::Previews previews;
    float s = 1.0f;

    Browser open(vantel::config::previews::Mode mode) {
        body::BrowserStyle style;
        style.mode = mode;
        return Browser::open(offer, style, {}, false, s);
    }
    // One frame of the body in a docked column of `width` × `height` units.
    void draw(Browser& b, float width = 300.0f, float height = 1400.0f) {
        // Drawing is also what lays the body out: it fills b.drawn, from which the helpers below
        // read. A test has to draw before it can find a part to press, and draw again to see what
        // a press changed.
        vantel::surface::ScaledGraphics g(scene, shadows, s, 1600.0f * s, 1500.0f * s);
        body::DrawContext c{g, vantel::test::shared_fonts(), theme, previews, 1.0f, s};
        // The column starts 20 units down, which leaves a strip above it where a pointer is
        // outside the body.
        const std::array<body::Column, 1> column{
            body::Column{{0.0f, 20.0f * s, width * s, height * s}, kAll, false, true}};
        b.draw(c, column, offer);
    }
    // The interval and the time are constants, so no result depends on the real clock.
    void press(Browser& b, float x, float y) { b.press(offer, x, y, 400ms, s, body::Clock::time_point{}); }
};

// Gives nullopt for a part that the last frame did not draw. The tests use that as a result in
// itself, for a missing divider or a field scrolled out of view.
std::optional<Rect> rect_of(const Browser& b, const Part& p) {
    for (const auto& [part, r] : b.drawn.parts)
        if (part == p) return r;
    return std::nullopt;
}

// A missing section is recorded as a failure and an empty Height returned, so the end iterator is
// never dereferenced. The heights are scaled ones.
body::Height height_of(const Browser& b, Section s) {
    const auto h = std::find_if(b.drawn.heights.begin(), b.drawn.heights.end(),
                                [&](const body::Height& d) { return d.section == s; });
    EXPECT_NE(h, b.drawn.heights.end());
    return h == b.drawn.heights.end() ? body::Height{} : *h;
}

// A box is the section together with the gap under it, so it is taller than the drawn height: by
// 12 units when open and by 4 when shut.
Rect box_of(const Browser& b, Section s) {
    for (const auto& [section, r] : b.drawn.boxes)
        if (section == s) return r;
    ADD_FAILURE() << "no box drawn";
    return {};
}

TEST(BrowserSections, ADividerDraggedPinsTheHeightAboveItDownToItsLeast) {
    struct Case {
        Section section;
        float scale;
        float dy;  // unscaled
        bool to_least;
    };
    // The drags of -2000 go far past the least height and must stop there; the others stay above
    // it. Scales other than 1 catch a height that is stored in pixels.
    for (const Case& c : {Case{Section::Categories, 1.0f, 60.0f, false}, Case{Section::Categories, 2.0f, -30.0f, false},
                          Case{Section::Collections, 1.5f, -2000.0f, true}, Case{Section::Listing, 1.0f, -40.0f, false},
                          Case{Section::Listing, 2.0f, -2000.0f, true}, Case{Section::Tags, 1.0f, 25.0f, false}}) {
        Fixture f;
        f.s = c.scale;
        Browser b = f.open(vantel::config::previews::Mode::Text);
        f.draw(b);
        EXPECT_FALSE(rect_of(b, part::Divider{Section::Info})) << "the column's last section has none";
        const auto divider = rect_of(b, part::Divider{c.section});
        ASSERT_TRUE(divider);
        // The divider straddles the section's lower edge (and the line under it).
        EXPECT_LE(divider->y, box_of(b, c.section).bottom());
        EXPECT_GE(divider->bottom(), box_of(b, c.section).bottom());
        const float before = height_of(b, c.section).drawn / c.scale;
        // least takes a scaled width and returns a scaled height, so the result is divided to
        // compare with the pinned height, which is kept in units.
        const float least =
            Browser::least(c.section, vantel::test::shared_fonts(), 300.0f * c.scale, c.scale) / c.scale;
        // Aims at the middle of the divider, whose band reaches to both sides of the section's
        // edge.
        const float x = 100.0f * c.scale, y = divider->y + divider->h / 2.0f;
        EXPECT_EQ(b.cursor(x, y), body::Cursor::VerticalResize);
        f.press(b, x, y);
        // The pointer moves in pixels and the pin is stored in units. At scale 2 a dy of -30 is a
        // move of 60 pixels up and lowers the pinned height by 30.
        b.dragged(x, y + c.dy * c.scale, c.scale);
        // A y of 1 lies above the column, so the cursor here comes from the drag in progress and
        // not from what is under the pointer. After the release the same point gives the default
        // cursor.
        EXPECT_EQ(b.cursor(x, 1.0f), body::Cursor::VerticalResize) << "anywhere while resizing";
        b.released();
        EXPECT_EQ(b.cursor(x, 1.0f), body::Cursor::Default);
        const float want = c.to_least ? least : before + c.dy;
        ASSERT_TRUE(b.style.pinned.contains(c.section));
        EXPECT_NEAR(b.style.pinned.at(c.section), want, 1e-3f) << static_cast<int>(c.section) << " at " << c.scale;
        // The drag only changed the style; the new height appears with the next layout.
        f.draw(b);
        EXPECT_NEAR(height_of(b, c.section).drawn, want * c.scale, 1e-2f) << "drawn as pinned";
    }
}

TEST(BrowserSections, AFoldedSectionEasesShutToItsHeaderAndOpensAgain) {
    for (const float scale : {1.0f, 2.0f}) {
        Fixture f;
        f.s = scale;
        Browser b = f.open(vantel::config::previews::Mode::Text);
        f.draw(b);
        const float full = height_of(b, Section::Categories).drawn;
        // For Categories the least height is what remains when it is folded, so it serves as the
        // lower end of the easing.
        const float base = Browser::least(Section::Categories, vantel::test::shared_fonts(), 300.0f * scale, scale);
        // Without a difference between the two heights the easing checks below would prove
        // nothing.
        ASSERT_GT(full, base);
        const auto header = rect_of(b, part::Header{Section::Categories});
        ASSERT_TRUE(header);
        f.press(b, header->x + 20.0f * scale, header->y + 5.0f * scale);
        // The style changes at the press itself. Only the drawn height lags behind, following the
        // spring.
        EXPECT_TRUE(b.style.collapsed.contains(Section::Categories));
        // Part way: the extra height and the gap both follow the spring's openness.
        b.advance(0.05f);
        f.draw(b);
        const float open = b.folds.openness(Section::Categories);
        // Makes sure that the frame is caught part way, since at either end the formula below
        // would hold without any easing.
        ASSERT_GT(open, 0.02f);
        ASSERT_LT(open, 0.98f);
        // The height runs in a straight line from folded to full with the openness: at 0.5 it
        // would stand halfway between them.
        EXPECT_NEAR(height_of(b, Section::Categories).drawn, base + (full - base) * open, 0.05f * scale);
        const Rect collections = box_of(b, Section::Collections);
        EXPECT_NEAR(collections.h - height_of(b, Section::Collections).drawn, 12.0f * scale, 1e-2f)
            << "the open section below keeps its gap";
        // Two seconds are enough for the spring to come to rest.
        b.advance(2.0f);
        f.draw(b);
        EXPECT_NEAR(height_of(b, Section::Categories).drawn, base, 1e-2f);
        EXPECT_NEAR(box_of(b, Section::Categories).h - base, 4.0f * scale, 1e-2f) << "a shut section's gap";
        // Parts are what a press is tested against, so a row left in the list after folding could
        // still be picked though nobody sees it. The check on the alternative must come before
        // std::get, which throws on the wrong one.
        for (const auto& [p, r] : b.drawn.parts)
            EXPECT_FALSE(std::holds_alternative<part::Scope>(p) &&
                         std::holds_alternative<listing::Category>(std::get<part::Scope>(p).scope))
                << "no folded row can be hit";
        // The header's rectangle from the first frame is still good, because nothing above
        // Categories can move it.
        f.press(b, header->x + 20.0f * scale, header->y + 5.0f * scale);
        EXPECT_FALSE(b.style.collapsed.contains(Section::Categories));
        b.advance(2.0f);
        f.draw(b);
        EXPECT_NEAR(height_of(b, Section::Categories).drawn, full, 1e-2f);
    }
}

// In a column too short for every section, the Listing gives way to its least and the sections
// above it are cut to leave the rest theirs; a collection being named keeps its section whole.
TEST(BrowserSections, AShortColumnCutsTheSectionsButNotTheOneTypedInto) {
    Fixture f;
    Browser b = f.open(vantel::config::previews::Mode::Text);
    f.draw(b);
    // Taken in the tall column, where nothing has to be cut, as the height to compare with.
    const float full = height_of(b, Section::Collections).drawn;
    // 480 units can't hold all five sections at their full height.
    f.draw(b, 300.0f, 480.0f);
    EXPECT_NEAR(height_of(b, Section::Listing).drawn,
                Browser::least(Section::Listing, vantel::test::shared_fonts(), 300.0f * f.s, f.s), 1e-2f);
    EXPECT_LT(height_of(b, Section::Collections).drawn, full);
    // Adds up the boxes rather than the heights, so that the gaps count against the column too.
    float total = 0.0f;
    for (const auto& [section, box] : b.drawn.boxes) total += box.h;
    EXPECT_LE(total, 480.0f) << "nothing drawn past the column";
    // Starts typing a name in Collections. In the same short column the section must now get its
    // full height back, while the Listing stays at its least.
    b.name_collection(std::nullopt);
    f.draw(b, 300.0f, 480.0f);
    EXPECT_NEAR(height_of(b, Section::Collections).drawn, full, 1e-2f);
    EXPECT_NEAR(height_of(b, Section::Listing).drawn,
                Browser::least(Section::Listing, vantel::test::shared_fonts(), 300.0f * f.s, f.s), 1e-2f);
}

TEST(BrowserSections, TheZoomTrackReadsThePointerLiveAndSettlesAtTheRelease) {
    struct Case {
        float width;   // the column, unscaled
        float length;  // the track it gives
        float at, to;  // where along the track it is pressed and dragged, 0 its start, 1 its end
        float pressed, dragged;
    };
    // Zoom runs from 0.25 at the track's start to 1 at its end, so a point t along it gives 0.25 +
    // 0.75 t: 0.5 gives 0.625 and 0.75 gives 0.8125. Dragging to 2 or -1 leaves the track and
    // stops at 1 or 0.25.
    for (const Case& c :
         {Case{300.0f, 88.0f, 0.5f, 2.0f, 0.625f, 1.0f}, Case{200.0f, 62.0f, 0.5f, -1.0f, 0.625f, 0.25f},
          Case{150.0f, 24.0f, 0.75f, 0.25f, 0.8125f, 0.4375f}, Case{150.0f, 24.0f, 0.0f, 0.5f, 0.25f, 0.625f}}) {
        Fixture f;
        f.s = 1.5f;
        Browser b = f.open(vantel::config::previews::Mode::Previews);
        // A short listing keeps the frame's previews few.
        for (const char ch : std::string_view("vca")) b.key(f.offer, vantel::input::KeyCode::KeyA, ch, {});
        f.draw(b, c.width);
        ASSERT_TRUE(b.drawn.zoom_track);
        const Rect track = *b.drawn.zoom_track;
        EXPECT_NEAR(track.w, c.length * f.s, 1e-3f) << c.width;
        // The track must also be among the parts, or a press on it would find nothing.
        const auto part = rect_of(b, part::ZoomTrack{});
        ASSERT_TRUE(part);
        const float y = track.y + track.h / 2.0f;
        f.press(b, track.x + c.at * track.w, y);
        // The press alone already moves the zoom to the point under the pointer, before any drag.
        EXPECT_NEAR(b.style.zoom, c.pressed, 1e-4f);
        EXPECT_EQ(b.settled_zoom, 1.0f) << "the previews wait for the release";
        // The pointer is taken well below the track, and the drag must go on following its x.
        b.dragged(track.x + c.to * track.w, y + 300.0f, f.s);
        EXPECT_NEAR(b.style.zoom, c.dragged, 1e-4f) << "the pointer's height does not matter";
        b.released();
        EXPECT_EQ(b.settled_zoom, b.style.zoom);
        // The buttons step both at once.
        const auto in = rect_of(b, part::ZoomIn{});
        ASSERT_TRUE(in);
        f.press(b, in->x + 2.0f, in->y + 2.0f);
        // A step is 0.25 and stops at 1: from 0.4375 it goes to 0.6875, and from 1 it stays where
        // it is.
        EXPECT_NEAR(b.style.zoom, std::min(c.dragged + 0.25f, 1.0f), 1e-4f);
        EXPECT_EQ(b.settled_zoom, b.style.zoom);
    }
}

// Scope rows fill as many columns as the width holds at 125 units each; the section is as tall
// as the grid, and "New Collection..." closes it only where the column has no row of its own.
TEST(BrowserSections, ScopeRowsFlowIntoColumnsAndTheSectionIsAsTallAsTheGrid) {
    struct Case {
        Section section;
        int collections;
        float width, scale;
        bool foot_row;  // the floating card's left column
        std::size_t columns;
        float height;  // unscaled, by the grid's rows
    };
    // Counted from an offer like the one each case uses, so the heights below follow the number of
    // categories. The temporary Fixture lasts until size() has been read.
    const std::size_t categories = listing::scope_rows(false, Fixture{}.offer).size();
    // Divides rounding up, so a last row that is only partly filled counts: 11 rows take 6 lines
    // in 2 columns and 4 lines in 3.
    const auto grid = [&](std::size_t n, std::size_t c) { return static_cast<float>((n + c - 1) / c); };
    // Width over 125, rounded down but never under 1, gives the columns: 300 gives 2, 400 gives 3
    // and 100 still gives 1. Each line is 30 high. Docked Collections with 3 made has 4 scope
    // rows, so 2 lines and the closing row: 38 + 3 * 30 = 128. As the card's last section it is 39
    // + 2 * 30 = 99.
    for (const Case& c : {
             Case{Section::Categories, 0, 300.0f, 1.0f, false, 2, 39.0f + 30.0f * grid(categories, 2)},
             Case{Section::Categories, 0, 400.0f, 1.5f, false, 3, 39.0f + 30.0f * grid(categories, 3)},
             Case{Section::Categories, 0, 100.0f, 2.0f, false, 1, 39.0f + 30.0f * grid(categories, 1)},
             // Favourites and the collections; above the Listing 7 under the rows, not 8, and the
             // closing row counts as one more.
             Case{Section::Collections, 0, 300.0f, 1.0f, false, 2, 98.0f},
             Case{Section::Collections, 3, 300.0f, 2.0f, false, 2, 128.0f},
             // Last in its column, its "New Collection..." at the column's foot.
             Case{Section::Collections, 3, 300.0f, 1.0f, true, 2, 99.0f},
             Case{Section::Collections, 0, 260.0f, 1.0f, true, 2, 69.0f},
         }) {
        Fixture f;
        f.s = c.scale;
        // Added after the Fixture has built its offer, which has to see them all the same.
        for (int k = 0; k < c.collections; ++k)
            f.usage.collections.put(*vantel::usage::UserLabel::try_from("Set " + std::to_string(k)), {});
        Browser b = f.open(vantel::config::previews::Mode::Text);
        const float s = c.scale;
        static constexpr std::array<Section, 2> kLeft{Section::Categories, Section::Collections};
        // The card's column ends with Collections, so "New Collection..." sits at its foot; in the
        // docked column it follows the scope rows, since the Listing comes next.
        const body::Column column = c.foot_row
                                        ? body::Column{{0.0f, 0.0f, c.width * s, 900.0f * s}, kLeft, true, false}
                                        : body::Column{{0.0f, 20.0f * s, c.width * s, 1400.0f * s}, kAll, false, true};
        vantel::surface::ScaledGraphics g(f.scene, f.shadows, s, 1600.0f * s, 1500.0f * s);
        body::DrawContext dc{g, vantel::test::shared_fonts(), f.theme, f.previews, 1.0f, s};
        b.draw(dc, std::span(&column, 1), f.offer);
        const std::string at = std::to_string(static_cast<int>(c.section)) + " " + std::to_string(c.width);
        EXPECT_NEAR(height_of(b, c.section).drawn, c.height * s, 1e-2f) << at;
        const auto header = rect_of(b, part::Header{c.section});
        ASSERT_TRUE(header) << at;
        // The rows begin 7 units under the header, in both sections and both kinds of column.
        const float top = header->bottom() + 7.0f * s;
        const bool collections = c.section == Section::Collections;
        const std::vector<listing::ScopeRow> rows = listing::scope_rows(collections, f.offer);
        const float w = c.width * s / static_cast<float>(c.columns);
        // Rows fill a line from left to right before going down. With 2 columns, row 3 is at the
        // right of the second line: 3 % 2 = 1 and 3 / 2 = 1. The columns share the full width
        // evenly, so they are usually wider than 125.
        for (std::size_t i = 0; i < rows.size(); ++i) {
            const auto r = rect_of(b, part::Scope{rows[i].scope});
            ASSERT_TRUE(r) << at << " row " << i;
            EXPECT_NEAR(r->x, static_cast<float>(i % c.columns) * w, 1e-2f) << at << " row " << i;
            EXPECT_NEAR(r->y, top + static_cast<float>(i / c.columns) * 30.0f * s, 1e-2f) << at << " row " << i;
            EXPECT_NEAR(r->w, w, 1e-2f);
        }
        if (!collections) continue;
        const auto made = rect_of(b, part::NewCollection{});
        ASSERT_TRUE(made) << at;
        EXPECT_NEAR(made->w, c.width * s, 1e-2f) << "the whole width";
        // At the foot the place is measured up from the column's bottom and doesn't move as
        // collections are added; otherwise it comes straight after the last line of the grid.
        const float want =
            c.foot_row ? column.rect.bottom() - 46.0f * s : top + grid(rows.size(), c.columns) * 30.0f * s;
        EXPECT_NEAR(made->y, want, 1e-2f) << at;
    }
}

TEST(BrowserSections, TagChipsFlowIntoLinesAndTheSectionIsAsTallAsTheLines) {
    for (const float width : {300.0f, 180.0f, 90.0f}) {
        for (const float scale : {1.0f, 2.0f}) {
            Fixture f;
            f.s = scale;
            Browser b = f.open(vantel::config::previews::Mode::Text);
            // The column is tall enough for Tags to show whole even at 90 units, where the chips
            // take the most lines.
            f.draw(b, width, 2800.0f);
            const auto header = rect_of(b, part::Header{Section::Tags});
            ASSERT_TRUE(header);
            const float left = 16.0f * scale, right = (width - 16.0f) * scale, top = header->bottom() + 16.0f * scale;
            float bottom = top, line = top;
            std::size_t chips = 0;
            // Relies on the chips being listed in the order they flow, so a larger y means that a
            // new line has begun. line holds the top of the current one.
            for (const auto& [p, r] : b.drawn.parts) {
                if (!std::holds_alternative<part::Tag>(p)) continue;
                ++chips;
                if (r.y > line + 1e-3f) {
                    // 28 is the chip's height of 20 and the space of 8.
                    EXPECT_NEAR(r.y, line + 28.0f * scale, 1e-2f) << "the next line, 8 under a chip";
                    EXPECT_NEAR(r.x, left, 1e-2f) << "a line starts at the inset";
                    line = r.y;
                }
                // Only a chip alone on its line may pass the right inset.
                if (r.x > left + 1e-3f) {
                    EXPECT_LE(r.right(), right + 1e-2f) << width << " at " << scale;
                }
                bottom = std::max(bottom, r.bottom());
            }
            // Also catches chips left out of the parts, which the checks inside the loop can't
            // notice.
            ASSERT_EQ(chips, f.offer.all_tags().size()) << "every chip shows in an open section";
            // Of the 56, 16 lie above the chips and 16 under them, which leaves 24 for the header.
            EXPECT_NEAR(height_of(b, Section::Tags).drawn, bottom - top + 56.0f * scale, 1e-2f);
        }
    }
}

TEST(BrowserSections, FlowStartsALineOnlyAfterAChip) {
    struct Case {
        std::vector<float> widths;
        float available;
        std::vector<vantel::graphics::Point> at;
        float height;
    };
    // Chips are 20 high with 8 between them both ways. In 120, the second chip starts at 50 + 8 =
    // 58 and ends at 118, so it fits; the 200 goes to the next line at 28, for a height of 48. A
    // chip that is too wide still takes the first line, with no empty line above it, and one that
    // ends exactly at the limit (48 + 40 = 88) fits.
    for (const Case& c :
         {Case{{}, 100.0f, {}, 0.0f}, Case{{50.0f, 60.0f, 200.0f}, 120.0f, {{0, 0}, {58, 0}, {0, 28}}, 48.0f},
          Case{{300.0f, 300.0f}, 100.0f, {{0, 0}, {0, 28}}, 48.0f},
          Case{{40.0f, 40.0f}, 88.0f, {{0, 0}, {48, 0}}, 20.0f}}) {
        const body::Flowed got = body::flow(c.widths, c.available, 1.0f);
        ASSERT_EQ(got.at.size(), c.at.size());
        for (std::size_t i = 0; i < c.at.size(); ++i) {
            EXPECT_EQ(got.at[i].x, c.at[i].x) << i;
            EXPECT_EQ(got.at[i].y, c.at[i].y) << i;
        }
        EXPECT_EQ(got.height, c.height);
        // The scale applies to the spaces and the chip's height only. The widths are used as
        // given, so callers must measure them at the scale they pass.
        EXPECT_EQ(body::flow(c.widths, c.available * 2.0f, 2.0f).height, c.height * 2.0f) << "widths come scaled";
    }
}

// The Listing's least height is six rows under its bars, which take a second line when the
// filter field would be left narrower than 96 units beside the sort keys.
TEST(BrowserSections, TheListingsLeastFollowsItsBars) {
    struct Case {
        float width;
        float least;  // unscaled
    };
    // The difference of 32 between 208 and 240 is the second line of bars.
    for (const Case& c : {Case{600.0f, 208.0f}, Case{300.0f, 240.0f}, Case{200.0f, 240.0f}}) {
        for (const float scale : {1.0f, 1.5f}) {
            Fixture f;
            f.s = scale;
            Browser b = f.open(vantel::config::previews::Mode::Text);
            // The column is short on purpose, so that the Listing is pressed down to its least and
            // the drawn height can be checked against it.
            f.draw(b, c.width, 480.0f);
            EXPECT_NEAR(height_of(b, Section::Listing).least, c.least * scale, 1e-2f) << c.width;
            EXPECT_NEAR(height_of(b, Section::Listing).drawn, c.least * scale, 1e-2f)
                << "a short column gives it no more";
        }
    }
}

// A field being typed into in a section too short for it is scrolled into view, clear of the fade
// at the section's foot, and the section keeps its whole (pinned) height.
TEST(BrowserSections, TheFieldTypedIntoIsScrolledIntoView) {
    using Kind = vantel_dsp::modules::ModuleDiscriminants;
    // The four ways to begin typing: two of them open a field in Collections and two in Info.
    enum class Start { New, Rename, Tag, Hotkey };
    for (const Start start : {Start::New, Start::Rename, Start::Tag, Start::Hotkey}) {
        Fixture f;
        // Twelve collections are far more than 90 units can show. "Set 10" is made first and so is
        // the first of them in the list.
        for (int k = 0; k < 12; ++k)
            f.usage.collections.put(*vantel::usage::UserLabel::try_from("Set " + std::to_string(10 + k)), {});
        Browser b = f.open(vantel::config::previews::Mode::Text);
        const bool info = start == Start::Tag || start == Start::Hotkey;
        const Section section = info ? Section::Info : Section::Collections;
        // Pinned low so that the field lies outside the visible part. Typing must scroll to it,
        // not make the section taller.
        b.style.pinned[section] = 90.0f;
        // Info needs a selected kind to have a tag or hotkey field for.
        b.selected = Kind::Sin;
        f.draw(b);
        Part edited = part::NewCollection{};
        switch (start) {
            case Start::New: b.name_collection(std::nullopt); break;
            case Start::Rename:
                // From the foot of the list back up to its first row.
                b.scrollers[static_cast<std::size_t>(section)].spring.target = 1e4f;
                b.advance(3.0f);
                f.draw(b);
                b.rename_collection("Set 10", vantel::usage::default_icon());
                // A collection is renamed in place, so the part to look for is its own row and not
                // a separate field.
                edited = part::Scope{listing::Collection{*vantel::usage::UserLabel::try_from("Set 10")}};
                break;
            case Start::Tag:
                b.add_tag_to(Kind::Sin);
                edited = part::TagEntry{};
                break;
            case Start::Hotkey:
                b.assign_hotkey_to(Kind::Sin);
                edited = part::HotkeyEntry{};
                break;
        }
        f.draw(b);
        // Parts are cut to what is visible, so a field not yet in view is either missing or less
        // than its 20 high. This shows that the scroll eases and doesn't jump.
        const auto hidden = rect_of(b, edited);
        EXPECT_TRUE(!hidden || hidden->h < 20.0f - 1e-3f) << static_cast<int>(start) << ": out of view at first";
        // Three seconds let the scroll come to rest, and the checks read the settled layout.
        b.advance(3.0f);
        f.draw(b);
        f.draw(b);
        EXPECT_NEAR(height_of(b, section).drawn, 90.0f, 1e-2f);
        const auto shown = rect_of(b, edited);
        ASSERT_TRUE(shown) << static_cast<int>(start);
        // The view is the part of the section in which its content shows. Were it missing, the
        // empty rectangle would fail the check on the field's bottom.
        const Rect view = [&] {
            for (const auto& [sec, r] : b.drawn.viewports)
                if (sec == section) return r;
            return Rect{};
        }();
        EXPECT_GE(shown->y, view.y - 1e-2f) << static_cast<int>(start);
        // The last 4 units of the view are taken up by the fade.
        EXPECT_LE(shown->bottom(), view.bottom() - 4.0f + 1e-2f) << static_cast<int>(start) << ": above the fade";
        EXPECT_GE(shown->h, 20.0f - 1e-2f) << "whole, not cut";
    }
}

// An offset past the end of a section's content snaps to the end and stops there; content that
// fits its section shows from the top.
TEST(BrowserSections, AScrollPastTheContentSnapsToItsEndAndStops) {
    for (const float scale : {1.0f, 2.0f}) {
        Fixture f;
        f.s = scale;
        Browser b = f.open(vantel::config::previews::Mode::Text);
        // A reference into the browser, so the loop sees what each draw does to the spring.
        auto& spring = b.scrollers[static_cast<std::size_t>(Section::Tags)].spring;
        // At 120 the chips overflow the section and there is an end to snap to; at 1000 they all
        // fit, and the only valid offset is 0.
        for (const float pinned : {120.0f, 1000.0f}) {
            b.style.pinned[Section::Tags] = pinned;
            // Both value and target are moved past the end, with some speed left. Correcting only
            // one of them would let the spring pull the content out of range again.
            spring.value = spring.target = 1e4f;
            spring.velocity = 300.0f;
            f.draw(b, 300.0f, 2400.0f);
            // There is no advance in this test, so it is the draw that corrects the offset, in the
            // very frame that finds it out of range. It has to, since the content's height is
            // known only once it is laid out.
            EXPECT_EQ(spring.velocity, 0.0f);
            Rect view{};
            for (const auto& [section, r] : b.drawn.viewports)
                if (section == Section::Tags) view = r;
            // Collects the lowest bottom and the highest top of the chips; first starts out huge
            // so that any chip replaces it.
            float last = 0.0f, first = 1e9f;
            for (const auto& [p, r] : b.drawn.parts)
                if (std::holds_alternative<part::Tag>(p))
                    last = std::max(last, r.bottom()), first = std::min(first, r.y);
            if (pinned < 500.0f) {
                EXPECT_NEAR(last, view.bottom() - 16.0f * scale, 1e-2f) << "the last line 16 over the foot";
            } else {
                // Exactly 0 and not merely close: content that fits has no range to scroll over.
                EXPECT_EQ(spring.value, 0.0f);
                EXPECT_NEAR(first, view.y + 16.0f * scale, 1e-2f) << "the first line 16 under the header";
            }
        }
    }
}

}  // namespace
