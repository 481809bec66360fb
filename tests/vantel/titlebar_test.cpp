/*
 * Drives the title bar, its level meter, text fitting and the theme picker without a window, by
 * drawing into a scratch scene and then querying the objects. Title bar layout and hits come from
 * the last draw, so a test draws first and draws again after a change that moves things. Time is
 * an argument: meter and click tests take one clock reading and add fixed offsets, so nothing
 * sleeps. Several expectations are exact pixel or decibel values worked out from the scale, the
 * bar's 28 units of height and the sample values passed in.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "support/fonts.hpp"
#include "vantel/theme/theme.hpp"
#include "vantel/titlebar/theme_picker.hpp"
#include "vantel/titlebar/titlebar.hpp"
#include "vantel/widgets/fit.hpp"

using namespace vantel::titlebar;
using Clock = vantel::widgets::staging::Clock;
using namespace std::chrono_literals;

namespace {

vantel::fonts::Fonts& fonts() { return vantel::test::shared_fonts(); }

// The context keeps a pointer to this theme, so it is a function static that outlives each draw.
// It is const because tests share it; tests that select or fade a theme make their own.
const vantel::theme::Theme& aura() {
    static const vantel::theme::Theme t;
    return t;
}

// A title bar drawn once into a scratch scene, which it returns.
vantel::graphics::Scene draw(Titlebar& bar, float width, float scale, TitlebarContext ctx = {}) {
    vantel::graphics::Scene scene;
    vantel::elevation::ShadowRenderer shadows;
    // Width is already in physical pixels while the height is 28 units times the scale, so a
    // caller at scale 2 passes a doubled width itself.
    vantel::surface::ScaledGraphics g(scene, shadows, scale, width, 28 * scale);
    // The context is a copy, so filling in a missing theme leaves the caller's context as it was.
    if (!ctx.theme) ctx.theme = &aura();
    bar.draw(g, fonts(), width, scale, ctx);
    return scene;
}

}  // namespace

TEST(Titlebar, ResizeEdgesAndCorners) {
    struct Case {
        float x, y;
        std::optional<ResizeDir> want;
    };
    // The window is 800 by 600, so (797, 597) lies 3 px from both far edges and gives a corner.
    // (10, 10) is inside the band of neither edge, yet (10, 2) is a corner: once the top band is
    // hit, the corner reaches further along it than the band is thick.
    const Case cases[] = {
        {3, 3, ResizeDir::NorthWest},   {3, 100, ResizeDir::West},        {100, 3, ResizeDir::North},
        {10, 10, std::nullopt},         {797, 597, ResizeDir::SouthEast}, {799, 300, ResizeDir::East},
        {3, 590, ResizeDir::SouthWest}, {790, 2, ResizeDir::NorthEast},   {400, 596, ResizeDir::South},
        {10, 2, ResizeDir::NorthWest},  // the top band within reach of the west edge
    };
    for (const Case& c : cases)
        EXPECT_EQ(Titlebar::resize_edge(c.x, c.y, 800, 600, 1.0f, false), c.want) << c.x << "," << c.y;
    // At scale 2 the point (9, 9) is 4.5 units from both edges and so inside the band, though at
    // scale 1 even (10, 10) is outside.
    EXPECT_EQ(Titlebar::resize_edge(9, 9, 800, 600, 2.0f, false), ResizeDir::NorthWest);
    // The last argument turns resizing off altogether: the same point gave NorthWest with false.
    EXPECT_FALSE(Titlebar::resize_edge(3, 3, 800, 600, 1.0f, true));
}

TEST(Titlebar, DoubleClicksOnTheEmptyArea) {
    Titlebar bar(false);
    const auto t0 = Clock::now();
    // The presses share one bar and depend on their order. A press that fails to pair becomes the
    // first of a new pair: the one at 110 is 7 units from 103 and fails, the next comes 500 ms
    // after it and fails, and the last comes 100 ms after that one and pairs.
    EXPECT_FALSE(bar.take_double_click(100, 10, t0, 400ms, 1.0f));
    EXPECT_TRUE(bar.take_double_click(103, 10, t0 + 300ms, 400ms, 1.0f));
    EXPECT_FALSE(bar.take_double_click(103, 10, t0 + 350ms, 400ms, 1.0f));  // a third press starts afresh
    EXPECT_FALSE(bar.take_double_click(110, 10, t0 + 400ms, 400ms, 1.0f));  // too far
    EXPECT_FALSE(bar.take_double_click(110, 10, t0 + 900ms, 400ms, 1.0f));  // too late
    EXPECT_TRUE(bar.take_double_click(117, 10, t0 + 1000ms, 400ms, 2.0f));  // 7 px at scale 2 is 3.5 units
}

TEST(Titlebar, MeterBallisticsClipLampsAndPulses) {
    const auto t0 = Clock::now();
    struct Case {
        const char* what;
        std::vector<OutputLevelSample> readings;
        float peak_db, rms_db;
        bool clip;
    };
    // This is a NaN in spite of its name. As a peak it is shown as the largest finite float, about
    // 770 dB, and counts as clipping; as an RMS value it falls to the -70 dB floor.
    const float big = std::numeric_limits<float>::quiet_NaN();
    // A reading holds two peaks, then two RMS values, each pair by channel. With two readings in
    // one frame the larger peak wins, 0.7079 or -3 dB, but the later RMS wins: 0.01 gives -40 dB
    // although 0.1 came before it.
    const Case cases[] = {
        {"full scale", {{1.0f, 0, 0.5f, 0}}, 0.0f, -6.0206f, true},
        {"just below", {{0.999f, 0, 0, 0}}, -0.0087f, -70.0f, false},
        {"two in one frame", {{0.5012f, 0, 0.1f, 0}, {0.7079f, 0, 0.01f, 0}}, -3.0f, -40.0f, false},
        {"not finite", {{big, 0, big, 0}}, 20.0f * std::log10(std::numeric_limits<float>::max()), -70.0f, true},
    };
    for (const Case& c : cases) {
        Meter m;
        for (const auto& r : c.readings) m.push(t0, r);
        // The reading was pushed at t0 and the delay is 50 ms, so at t0 + 50 ms it is just due.
        m.advance(1.0f / 12.0f, t0 + 50ms, 50ms);  // 12 dt = 1: the RMS reaches its target
        EXPECT_NEAR(m.levels().shown_peak(0), c.peak_db, 1e-2) << c.what;
        EXPECT_NEAR(m.levels().rms(0), c.rms_db, 1e-2) << c.what;
        EXPECT_EQ(m.clip_hold(0) > 0.0f, c.clip) << c.what;
    }

    Meter m;
    // Pushed at 100 ms with a 20 ms delay, this reading is held back until 120 ms. The next
    // advance at 100 ms must therefore still show the floor.
    m.push(t0 + 100ms, {1.0f, 1.0f, 1.0f, 1.0f});
    m.advance(0.01f, t0 + 100ms, 20ms);  // not audible yet
    EXPECT_EQ(m.levels().shown_peak(0), -70.0f);
    // A step of zero time still takes in the reading, which shows that a peak rises at once and
    // that the clip lamp starts with its full hold of 1.2.
    m.advance(0.0f, t0 + 120ms, 20ms);
    EXPECT_EQ(m.levels().shown_peak(1), 0.0f);
    EXPECT_FLOAT_EQ(m.clip_hold(1), 1.2f);
    int frames = 0;
    // The peak falls 36 dB per second, so the 70 dB down to the floor take about 1.94 s, or some
    // 195 steps of 0.01. The tolerance allows for one step of rounding, and the 1.2 hold of the
    // clip lamp has run out by then.
    while (m.levels().shown_peak(0) > -70.0f) {
        m.advance(0.01f, t0 + 120ms, 20ms);
        ++frames;
    }
    EXPECT_NEAR(frames * 0.01f, 70.0f / 36.0f, 0.011f);
    EXPECT_EQ(m.clip_hold(0), 0.0f);

    EXPECT_FLOAT_EQ(pulse(0.0f), 0.35f);
    EXPECT_FLOAT_EQ(pulse(0.5f), 1.0f);
    Titlebar bar(false);
    // A quarter of a second brings the mute phase to 0.5, where the pulse is brightest, so a full
    // cycle lasts half a second.
    bar.advance(0.25f, t0, 0ms);
    EXPECT_FLOAT_EQ(bar.mute_phase(), 0.5f);
    // The bar has already advanced by 0.25 here, so a phase of 0 shows that the badge does not
    // join a cycle already under way.
    bar.set_oversampling(true);
    EXPECT_EQ(bar.badge_phase(), 0.0f);  // the badge starts dim
}

// A steady tone's readings waver a little from block to block; a meter whose levels stay within
// their pixels records the same bar, so the frame stays steady, while a level a pixel away draws.
TEST(Titlebar, AMeterThatStaysWithinItsPixelsDrawsTheSame) {
    const auto t0 = Clock::now();
    Titlebar bar(false);
    const auto frame = [&](float peak, float rms) {
        bar.push_levels(t0, {peak, peak, rms, rms});
        // With no delay the reading pushed just before is due in this same step. The peak can fall
        // by 3 dB in a step, 36 / 12, which covers the small drops between the frames compared
        // here.
        bar.advance(1.0f / 12.0f, t0, 0ms);  // 12 dt = 1: the RMS bar reaches its reading
        return draw(bar, 1200, 1.0f);
    };
    (void)frame(0.5f, 0.3536f);
    // The frame before this one is thrown away, so the reference is taken from a meter that had
    // already risen from the floor.
    const auto settled = frame(0.5f, 0.3536f);
    EXPECT_TRUE(frame(0.5002f, 0.3537f) == settled) << "a level moved by a fraction of a pixel";
    EXPECT_TRUE(frame(0.5f, 0.3536f) == settled);
    // The peak is kept while the RMS goes from about -9 to -6 dB. The next frame brings the RMS
    // back to its old reading in one step, so there the peak alone makes the difference.
    EXPECT_FALSE(frame(0.5f, 0.5f) == settled) << "the RMS bar moved by pixels";
    EXPECT_FALSE(frame(0.9f, 0.3536f) == settled) << "the peak moved by pixels";
}

TEST(Titlebar, HitsFollowTheLastDraw) {
    Titlebar bar(false);
    // Hits are looked up in the stored layout, and before the first draw there is none, so the
    // answer is empty even over the mark.
    EXPECT_FALSE(bar.hit(20, 10));  // nothing drawn yet
    draw(bar, 1200, 1.0f);
    struct Case {
        float x, y;
        std::optional<TitlebarHit> want;
    };
    // This refers to the layout inside the bar, so the checks after the second draw ask for the
    // layout again.
    const Layout& l = *bar.layout();
    // Boxes contain their left and top edges but not their right and bottom ones: y 27.9 hits and
    // 28 does not, x 41.9 is on the mark and 42 is past it.
    const Case cases[] = {
        {41.9f, 10, TitlebarHit{HitCode::MarkButton}},
        {2, 3, TitlebarHit{HitCode::MarkButton}},
        {1063, 5, TitlebarHit{HitCode::WindowButton, kMinimise}},
        {1110, 27.9f, TitlebarHit{HitCode::WindowButton, kMaximise}},
        {1199, 0, TitlebarHit{HitCode::WindowButton, kClose}},
        {10, 28, std::nullopt},
        {l.zoom.x + 1, 10, TitlebarHit{HitCode::ZoomStep, 0}},
        {l.zoom.x + 30, 10, TitlebarHit{HitCode::ZoomValue}},
        {l.zoom.x + 77, 10, TitlebarHit{HitCode::ZoomStep, 1}},
        {l.load.x, l.load.y, TitlebarHit{HitCode::DspLoad}},
        {l.mute.x + 10, 10, TitlebarHit{HitCode::Mute}},
        {l.swatch.x + 2, 14, TitlebarHit{HitCode::ThemeControl}},
        {600, 14, TitlebarHit{HitCode::DocumentName}},
        {l.text_buttons[0]->x + 1, 10, TitlebarHit{HitCode::TextButton, 0}},
        {l.text_buttons[1]->x + 1, 10, TitlebarHit{HitCode::TextButton, 1}},
    };
    for (const Case& c : cases) EXPECT_EQ(bar.hit(c.x, c.y), c.want) << c.x << "," << c.y;
    const auto past_mark = bar.hit(42, 10);
    ASSERT_TRUE(past_mark);
    EXPECT_NE(past_mark->code, HitCode::MarkButton);
    EXPECT_EQ(l.meter.right(), l.mute.x - 10);
    EXPECT_EQ(l.load.right(), l.meter.x - 22);
    EXPECT_FALSE(l.badge);

    EXPECT_NEAR(l.name_box.x + l.name_box.w / 2, 600.0f, 1e-3);  // room enough: centred on the window
    bar.set_oversampling(true);
    // Switching oversampling on does not place the badge by itself; the layout gains it in this
    // draw.
    draw(bar, 1200, 1.0f);
    ASSERT_TRUE(bar.layout()->badge);
    EXPECT_EQ(bar.hit(bar.layout()->badge->x + 5, 10), TitlebarHit{HitCode::OversamplingBadge});
    bar.hovered = TitlebarHit{HitCode::OversamplingBadge};
    EXPECT_EQ(bar.hinted(), bar.hovered);
}

TEST(Titlebar, DocksAndTheNameRegion) {
    Titlebar right(false);
    TitlebarContext both;
    both.prefs_right = both.sidebar_right = true;
    draw(right, 1600, 2.0f, both);
    const Layout& l = *right.layout();
    EXPECT_GT(l.text_buttons[0]->x, l.text_buttons[1]->x);  // Preferences nearest the window buttons
    // Pixel values at scale 2: the button ends 152 units, or 304 px, before the window's right
    // edge, at 1296. The gaps of 44 px checked below are 22 units each.
    EXPECT_EQ(l.text_buttons[0]->right(), 1600 - 152 * 2);
    EXPECT_EQ(l.text_buttons[1]->right(), l.text_buttons[0]->x - 44);
    EXPECT_EQ(l.mute.right(), l.text_buttons[1]->x - 44);

    // A narrow window: the name is shortened to nothing and its box centred on its region.
    Titlebar narrow(false);
    TitlebarContext named;
    named.document_name = "A patch with a long name";
    draw(narrow, 400, 1.0f, named);
    const Layout& n = *narrow.layout();
    const float region_left = n.text_buttons[1]->right() + 22, region_right = n.theme_name.x - 28;
    EXPECT_LT(region_right - region_left, 76.0f);
    EXPECT_NEAR(n.name_box.x + n.name_box.w / 2, (region_left + region_right) / 2, 1e-3);
    ASSERT_TRUE(narrow.title_fit());
    // The fitted width must equal that of three dots alone at the same size and scale, which
    // proves that no letter of the name was kept.
    const auto dots = fonts().layout_medium_uncached("...", 12, 1.0f);
    EXPECT_NEAR(narrow.title_fit()->text_w, dots.width(), 1e-3);
}

TEST(Titlebar, MarkAndLoadShapes) {
    const float S = 16;
    // The mark is centred on x 22 and S wide, and its points run from right to left: 22 + 8 = 30
    // first, 22 - 8 = 14 last.
    const auto p = mark_points(22, 14, S);
    EXPECT_FLOAT_EQ(p.front().x, 30.0f);
    EXPECT_FLOAT_EQ(p.back().x, 14.0f);
    const float ends = 14 - 0.42f * 0.276f * S;
    EXPECT_FLOAT_EQ(p.front().y, ends);
    // Y grows downwards, so the lowest point on screen has the largest y. The strict comparison
    // keeps the first of equal points.
    std::size_t lowest = 0;
    for (std::size_t i = 0; i < p.size(); ++i)
        if (p[i].y > p[lowest].y) lowest = i;
    EXPECT_EQ(lowest, 8u);
    EXPECT_NEAR(p[8].y - ends, 0.75f * 1.34f * 0.276f * S, 1e-4);

    std::vector<Point> out;
    std::vector<float> zeros(30, 0.0f);
    // Thirty values make 33 points: one for each value, oldest at the left, and three more that
    // close the shape. With a step of 2 the first is at 100 - 58 = 42.
    load_outline(zeros, 0.0f, 100, 50, 2, 19, out);
    ASSERT_EQ(out.size(), 33u);
    for (const Point& q : out) EXPECT_EQ(q.y, 50.0f);
    EXPECT_EQ(out[29].x, 100.0f);
    EXPECT_EQ(out[0].x, 100.0f - 29 * 2);
    std::vector<float> loud(30, 3.0f);
    // The same vector is passed again and its old points are replaced. A load of 3 is drawn at the
    // full height, 50 - 19 = 31, and not beyond it; the values shift left by 1 px while point 30
    // stays on the right edge.
    load_outline(loud, 1.0f, 100, 50, 2, 19, out);  // nine of 18 reports: half a step left
    EXPECT_EQ(out[0].y, 31.0f);
    EXPECT_EQ(out[29].x, 99.0f);
    EXPECT_EQ(out[30].x, 100.0f);
}

TEST(FitMeasured, KeepsTheLongestBeginningThatFits) {
    // One unit per byte makes the arithmetic plain: in 7 units the three dots leave room for four
    // letters. The dots stay even when the room is 0.
    auto measure = [](std::string_view t) { return float(t.size()); };
    EXPECT_EQ(vantel::widgets::fit_measured("Untitled", 8, measure), "Untitled");
    EXPECT_EQ(vantel::widgets::fit_measured("Untitled", 7, measure), "Unti...");
    EXPECT_EQ(vantel::widgets::fit_measured("My patch", 6, measure), "My...");  // trailing space dropped
    EXPECT_EQ(vantel::widgets::fit_measured("X", 0, measure), "...");
    EXPECT_EQ(vantel::widgets::fit_measured("Long name", 0, measure), "...");
}

TEST(ThemePicker, RowsPreviewPressAndHiding) {
    using namespace vantel::titlebar::theme_picker;
    vantel::theme::Theme theme;
    // The last argument picks the listing: false gives the themes that are not hidden, true the
    // hidden ones. Rows are indices into the theme's entries, so 41 less two hidden leaves 39.
    EXPECT_EQ(ThemePicker::rows_for(theme, {}, false).size(), 41u);
    EXPECT_TRUE(ThemePicker::rows_for(theme, {}, true).empty());
    const std::set<std::string> two{"Dracula", "Tomorrow"};
    const auto kept = ThemePicker::rows_for(theme, two, false);
    EXPECT_EQ(kept.size(), 39u);
    EXPECT_TRUE(std::is_sorted(kept.begin(), kept.end()));
    EXPECT_EQ(ThemePicker::rows_for(theme, two, true), (std::vector<std::size_t>{13, 40}));
    EXPECT_EQ(ThemePicker::names(theme.entries(), {13, 40}), (std::vector<std::string>{"Dracula", "Tomorrow"}));

    // The selected theme hidden: the first row is highlighted.
    theme.select("Dracula");
    auto hidden_open = ThemePicker::open({600, 28}, 1.0f, theme, two, false);
    EXPECT_EQ(hidden_open.picker().highlight(), 0u);
    // Opening remembers the selected theme, 13, apart from the highlight, since a hidden theme has
    // no row to highlight.
    EXPECT_EQ(hidden_open.opened_with(), 13u);

    vantel::graphics::Scene scene;
    vantel::elevation::ShadowRenderer shadows;
    vantel::surface::ScaledGraphics g(scene, shadows, 1.0f, 800, 600);
    vantel::theme::Theme t;
    auto p = ThemePicker::open({600, 28}, 1.0f, t, {}, false);
    EXPECT_EQ(p.picker().highlight(), 3u);  // Aura
    EXPECT_EQ(p.picker().style().placeholder, "Filter themes");
    EXPECT_EQ(p.picker().style().empty_message, "No theme matches");
    EXPECT_TRUE(p.picker().popover().attached);
    ASSERT_TRUE(p.draw(g, fonts(), t, 0.0f, 1.0f));
    // Rows of 24 under the filter band, the picker's right edge on the anchor.
    const Rect row5{600 - 264, 28 + 33 + 24 * 5, 264, 24};
    EXPECT_EQ(p.picker().popover().position.x, 600 - 264);
    EXPECT_EQ(p.picker().height(), 24 * 12 + 66.0f);
    p.pointer_moved(row5.x + 100, row5.y + 5);
    p.preview(t);
    EXPECT_EQ(t.index(), 5u);
    EXPECT_TRUE(t.fading());
    // The first fade must be finished here, or the check after the next preview could not tell it
    // from a new one.
    t.process(1.0f);
    p.preview(t);  // the same row again: no new fade
    EXPECT_FALSE(t.fading());

    // The eye of the highlighted row is tested before the row under it.
    ASSERT_TRUE(p.draw(g, fonts(), t, 0.0f, 1.0f));
    ASSERT_TRUE(p.hide_button());
    // The eye belongs to the row highlighted at the last draw, hence the redraw after the pointer
    // moved. Its right edge is exclusive, so a press there picks the row instead.
    const Rect eye = *p.hide_button();
    EXPECT_EQ(eye.right(), row5.right() - 13);
    EXPECT_EQ(p.press(eye.x, eye.y), (ThemePress{ThemePress::Kind::ToggleHidden, 5}));
    EXPECT_EQ(p.press(eye.right(), eye.y), (ThemePress{ThemePress::Kind::Picked, 5}));
    EXPECT_EQ(p.press(row5.x + 5, row5.y + 2 * 24 + 1), (ThemePress{ThemePress::Kind::Picked, 7}));
    EXPECT_EQ(p.press(0, 0), ThemePress{});

    std::set<std::string> hidden{"Aura"};
    // The result says whether to stay in the hidden listing. The set goes from Aura alone to both,
    // back to Aura, then empty; the last call asks to stay and gets false because nothing is left
    // to list.
    EXPECT_TRUE(toggle_hidden(hidden, "Dracula", true));
    EXPECT_FALSE(toggle_hidden(hidden, "Dracula", false));
    EXPECT_FALSE(toggle_hidden(hidden, "Aura", true));  // the last hidden theme back: the kept listing
    EXPECT_TRUE(hidden.empty());

    // Keys: typing previews the first match; a filter nothing matches keeps the theme and the
    // eye away.
    using vantel::widgets::picker::KeyOutcome;
    for (char32_t c : std::u32string_view(U"drac")) EXPECT_EQ(p.key(std::nullopt, c, {}), KeyOutcome::Handled);
    p.preview(t);
    EXPECT_EQ(t.name(), "Dracula");
    // These letters add to the filter, making "draczzz", which matches no row.
    for (char32_t c : std::u32string_view(U"zzz")) (void)p.key(std::nullopt, c, {});
    p.preview(t);
    EXPECT_EQ(t.name(), "Dracula");
    ASSERT_TRUE(p.draw(g, fonts(), t, 0.0f, 1.0f));
    EXPECT_FALSE(p.hide_button());
    EXPECT_EQ(p.key(vantel::input::KeyCode::Enter, std::nullopt, {}), KeyOutcome::Chosen);

    // Hiding the highlighted row keeps the position, or the last one.
    const vantel::theme::Theme fresh;
    auto q = ThemePicker::open({600, 28}, 1.0f, fresh, {}, false);
    EXPECT_EQ(q.picker().highlight(), 3u);
    const std::set<std::string> aura{"Aura"};
    q.refresh(fresh, aura, false);
    EXPECT_EQ(q.listed().size(), 40u);
    // Position 3 now holds the entry that followed Aura, as the rows below moved up by one.
    EXPECT_EQ(q.picker().highlight(), 3u);
}
