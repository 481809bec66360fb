// The browser body's sections as drawn: the divider under a section dragged to pin its height
// (never under its least), the fold springs easing a section shut and open again, and the zoom
// track read live under the pointer and settled at the release.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <optional>

#include "support/fonts.hpp"
#include "vantel/browser/body.hpp"
#include "vantel/elevation/shadow.hpp"
#include "vantel/graphics/scene.hpp"
#include "vantel/keymap/keymap.hpp"
#include "vantel/previews/previews.hpp"
#include "vantel/surface/scaled.hpp"
#include "vantel/theme/theme.hpp"

namespace {

using namespace vantel::browser;
using namespace std::chrono_literals;
using body::Browser;
using body::Part;
using body::Section;
using vantel::graphics::Rect;
namespace part = body::part;

constexpr std::array<Section, 5> kAll{Section::Categories, Section::Collections, Section::Listing, Section::Tags,
                                      Section::Info};

struct Fixture {
    vantel::usage::Usage usage;
    vantel::keymap::KeyMap keys;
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
        vantel::surface::ScaledGraphics g(scene, shadows, s, 1600.0f * s, 1500.0f * s);
        body::DrawContext c{g, vantel::test::shared_fonts(), theme, previews, 1.0f, s};
        const std::array<body::Column, 1> column{
            body::Column{{0.0f, 20.0f * s, width * s, height * s}, kAll, false, true}};
        b.draw(c, column, offer);
    }
    void press(Browser& b, float x, float y) { b.press(offer, x, y, 400ms, s, body::Clock::time_point{}); }
};

std::optional<Rect> rect_of(const Browser& b, const Part& p) {
    for (const auto& [part, r] : b.drawn.parts)
        if (part == p) return r;
    return std::nullopt;
}

body::Height height_of(const Browser& b, Section s) {
    const auto h = std::find_if(b.drawn.heights.begin(), b.drawn.heights.end(),
                                [&](const body::Height& d) { return d.section == s; });
    EXPECT_NE(h, b.drawn.heights.end());
    return h == b.drawn.heights.end() ? body::Height{} : *h;
}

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
        const float least = Browser::least(c.section, c.scale) / c.scale;
        const float x = 100.0f * c.scale, y = divider->y + divider->h / 2.0f;
        EXPECT_EQ(b.cursor(x, y), body::Cursor::VerticalResize);
        f.press(b, x, y);
        b.dragged(x, y + c.dy * c.scale, c.scale);
        EXPECT_EQ(b.cursor(x, 1.0f), body::Cursor::VerticalResize) << "anywhere while resizing";
        b.released();
        EXPECT_EQ(b.cursor(x, 1.0f), body::Cursor::Default);
        const float want = c.to_least ? least : before + c.dy;
        ASSERT_TRUE(b.style.pinned.contains(c.section));
        EXPECT_NEAR(b.style.pinned.at(c.section), want, 1e-3f) << static_cast<int>(c.section) << " at " << c.scale;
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
        const float base = Browser::least(Section::Categories, scale);
        ASSERT_GT(full, base);
        const auto header = rect_of(b, part::Header{Section::Categories});
        ASSERT_TRUE(header);
        f.press(b, header->x + 20.0f * scale, header->y + 5.0f * scale);
        EXPECT_TRUE(b.style.collapsed.contains(Section::Categories));
        // Part way: the extra height and the gap both follow the spring's openness.
        b.advance(0.05f);
        f.draw(b);
        const float open = b.folds.openness(Section::Categories);
        ASSERT_GT(open, 0.02f);
        ASSERT_LT(open, 0.98f);
        EXPECT_NEAR(height_of(b, Section::Categories).drawn, base + (full - base) * open, 0.05f * scale);
        const Rect collections = box_of(b, Section::Collections);
        EXPECT_NEAR(collections.h - height_of(b, Section::Collections).drawn, 12.0f * scale, 1e-2f)
            << "the open section below keeps its gap";
        b.advance(2.0f);
        f.draw(b);
        EXPECT_NEAR(height_of(b, Section::Categories).drawn, base, 1e-2f);
        EXPECT_NEAR(box_of(b, Section::Categories).h - base, 4.0f * scale, 1e-2f) << "a shut section's gap";
        for (const auto& [p, r] : b.drawn.parts)
            EXPECT_FALSE(std::holds_alternative<part::Scope>(p) &&
                         std::holds_alternative<listing::Category>(std::get<part::Scope>(p).scope))
                << "no folded row can be hit";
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
    const float full = height_of(b, Section::Collections).drawn;
    f.draw(b, 300.0f, 480.0f);
    EXPECT_NEAR(height_of(b, Section::Listing).drawn, Browser::least(Section::Listing, f.s), 1e-2f);
    EXPECT_LT(height_of(b, Section::Collections).drawn, full);
    float total = 0.0f;
    for (const auto& [section, box] : b.drawn.boxes) total += box.h;
    EXPECT_LE(total, 480.0f) << "nothing drawn past the column";
    b.name_collection(std::nullopt);
    f.draw(b, 300.0f, 480.0f);
    EXPECT_NEAR(height_of(b, Section::Collections).drawn, full, 1e-2f);
    EXPECT_NEAR(height_of(b, Section::Listing).drawn, Browser::least(Section::Listing, f.s), 1e-2f);
}

TEST(BrowserSections, TheZoomTrackReadsThePointerLiveAndSettlesAtTheRelease) {
    struct Case {
        float width;   // the column, unscaled
        float length;  // the track it gives
        float at, to;  // where along the track it is pressed and dragged, 0 its start, 1 its end
        float pressed, dragged;
    };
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
        const auto part = rect_of(b, part::ZoomTrack{});
        ASSERT_TRUE(part);
        const float y = track.y + track.h / 2.0f;
        f.press(b, track.x + c.at * track.w, y);
        EXPECT_NEAR(b.style.zoom, c.pressed, 1e-4f);
        EXPECT_EQ(b.settled_zoom, 1.0f) << "the previews wait for the release";
        b.dragged(track.x + c.to * track.w, y + 300.0f, f.s);
        EXPECT_NEAR(b.style.zoom, c.dragged, 1e-4f) << "the pointer's height does not matter";
        b.released();
        EXPECT_EQ(b.settled_zoom, b.style.zoom);
        // The buttons step both at once.
        const auto in = rect_of(b, part::ZoomIn{});
        ASSERT_TRUE(in);
        f.press(b, in->x + 2.0f, in->y + 2.0f);
        EXPECT_NEAR(b.style.zoom, std::min(c.dragged + 0.25f, 1.0f), 1e-4f);
        EXPECT_EQ(b.settled_zoom, b.style.zoom);
    }
}

}  // namespace
