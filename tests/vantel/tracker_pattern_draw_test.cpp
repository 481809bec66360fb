/*
 * Checks the tracker pattern widget: the layout of its lanes, how points map to cells and back,
 * how the cursor is clamped, how text fades and dims, and how the view scrolls. Helpers build a
 * small song, wrap it in a measured widget and size a matching view, and the stage draws that
 * widget through the same display variant a panel would use. After a draw, the tests read the
 * widget's glyph page, whose colour buckets show which text was written and at what alpha. The
 * scrolling tests need no drawing: they set the view's top row or playing position, run its
 * service step and look at where the top row ends up.
 */
#include <gtest/gtest.h>

#include "support/expect_fatal.hpp"
#include "support/fonts.hpp"
#include "vantel/elevation/shadow.hpp"
#include "vantel/engine/params/ui_param_store.hpp"
#include "vantel/graphics/scene.hpp"
#include "vantel/surface/scaled.hpp"
#include "vantel/theme/theme.hpp"
#include "vantel/widgets/display.hpp"
#include "vantel/widgets/display_view.hpp"
#include "vantel/widgets/panel_context.hpp"
#include "vantel/widgets/tracker_ink.hpp"
#include "vantel/widgets/tracker_pattern.hpp"
#include "vantel_dsp/modules/module_discriminants.hpp"

using namespace vantel::widgets::tracker_pattern;
using vantel::graphics::Point;
namespace display = vantel::widgets::display;

namespace {

// One empty pattern, and a sequence whose only slot points at it, so order 0 leads to pattern 0. A
// test that needs notes writes them into the pattern before handing the song over, because the
// widget holds it as const.
Song song_of(TrackerFormat format, std::uint16_t rows, std::uint16_t channels) {
    Song s;
    s.format = format;
    s.patterns.push_back(Pattern::empty(rows, channels));
    s.sequence.push_back(OrderSlot::to(0));
    for (std::uint16_t c = 0; c < channels; ++c) s.lanes.push_back({c, c, 0.5f, 1.0f});
    return s;
}

// The song comes first here so that both masks can default to 0. Each mask has one bit per lane:
// compact 0b010 narrows lane 1 only, and solo 0b001 solos lane 0. Measuring sets the glyph width
// that layout and hit tests depend on, so it has to happen before the widget is returned.
TrackerPatternWidget widget_of(Song s, std::uint16_t visible, std::uint64_t compact = 0, std::uint64_t solo = 0) {
    auto w = TrackerPatternWidget::build(compact, solo, std::make_shared<const Song>(std::move(s)), visible, 800, 600);
    w.measure(vantel::test::shared_fonts());
    return w;
}

// The lane count a hit test works with comes from the view, not from the song: a view of one lane
// over a three-lane song answers as a single lane, without headers.
TrackerView view_of(std::size_t lanes) {
    TrackerView v;
    v.lanes.resize(lanes);
    return v;
}

// The members are initialised in the order they are declared, so the scene and the shadows must
// stay above the scaled graphics that is constructed from them. Module id 1, declared here without
// parameters, is the one the draw settings refer to.
struct Stage {
    vantel::theme::Theme theme;
    vantel::elevation::ShadowRenderer shadows;
    vantel::graphics::Scene scene;
    vantel::surface::ScaledGraphics g;
    vantel::engine::ui_param_store::UiParamStore store;
    explicit Stage(float zoom = 1.0f) : g(scene, shadows, zoom, 1600.0f, 1200.0f) {
        store.declare(vantel_core::ids::ModuleId{1}, {});
    }

    void draw(TrackerPatternWidget& w, const TrackerView& v,
              const vantel::widgets::panel_context::TrackerShare* editor = nullptr) {
        // The draw goes through the variant, which has to own the widget, so the caller's widget
        // is moved in and is only usable again once it is moved back.
        display::DisplayKind kind{std::move(w)};
        const display::DisplayViewKind view{v};
        const vantel::engine::ui_param_store::Settings settings(store, vantel_core::ids::ModuleId{1});
        kind.draw(display::DisplayDrawCtx{.g = g,
                                          .theme = theme,
                                          .fonts = vantel::test::shared_fonts(),
                                          .settings = settings,
                                          .origin = {},
                                          .view = &view,
                                          .editor = editor});
        // Brings back the drawn state as well, which is why a test can read the widget's page
        // after this call.
        w = std::move(std::get<TrackerPatternWidget>(kind.v));
    }
};

}  // namespace

TEST(TrackerPatternLayout, CompactLanesAndTheirHits) {
    auto w = widget_of(song_of(TrackerFormat::XM, 64, 3), 16, 0b010);
    const float g = w.glyph_width;
    ASSERT_GT(g, 0.0f);
    const GridLayout grid = w.layout(3, 0.0f);
    ASSERT_EQ(grid.lanes.size(), 3u);
    EXPECT_FLOAT_EQ(grid.lanes[0][1] - grid.lanes[0][0], 14 * g);
    EXPECT_FLOAT_EQ(grid.lanes[1][1] - grid.lanes[1][0], 4 * g);
    EXPECT_FLOAT_EQ(grid.lanes[2][1] - grid.lanes[2][0], 14 * g);
    EXPECT_NEAR(grid.lanes[2][1] - grid.x0, 38 * g, 1e-3f);  // the total: row numbers, gaps and cells
    // Centred in the 800 wide widget, with a left margin of at least 8. If a glyph were 10 wide,
    // the grid would take 380 and start at 210.
    EXPECT_FLOAT_EQ(grid.x0, std::max(8.0f, (800 - 38 * g) / 2));

    // Hits, with the origin at the widget's centre.
    const TrackerView view = view_of(3);
    const Point centre{400, 300};
    // A 16 high header, two rows of 24 and 5 more gives y = 69, inside the third row. The widget's
    // half height and the centre's y cancel, since a centre of (400, 300) puts its top left corner
    // at the origin.
    const float row_y = 16 + 2 * 24 + 5 - 300 + centre.y;  // screen row 2
    const auto at = [&](float glyph) { return w.cell_at_point(view, grid.lanes[0][0] + glyph * g, row_y, centre); };
    ASSERT_TRUE(at(7.5f));
    EXPECT_EQ(*at(7.5f), (Cursor{2, 0, SubCol::VolHi}));
    EXPECT_FALSE(at(6.5f));  // the gap glyph between InstLo and VolHi
    EXPECT_EQ(at(13.2f)->sub, SubCol::FxLo);
    EXPECT_FALSE(w.cell_at_point(view, grid.lanes[0][0] + g, 10, centre));  // the header
    EXPECT_EQ(w.lane_header_at(view, grid.lanes[1][0] + g, 5, centre), std::uint8_t{1});
    EXPECT_FALSE(w.lane_header_at(view, grid.lanes[1][0] + g, 17, centre));
    EXPECT_FALSE(w.lane_header_at(view_of(1), grid.lanes[0][0] + g, 5, centre));  // one lane has no headers

    const auto anchor = w.cell_anchor(view, Cursor{2, 2, SubCol::FxCmd}, centre);
    ASSERT_TRUE(anchor);
    // The command digit sits 11 glyphs into a full lane, two before the last glyph, which the hit
    // test above finds at 13.
    EXPECT_FLOAT_EQ(anchor->x, grid.lanes[2][0] + 11 * g);
    EXPECT_FLOAT_EQ(anchor->y, 16 + 2 * 24 + w.text_drop);
    EXPECT_FALSE(w.cell_anchor(view, Cursor{16, 0, SubCol::Note}, centre));  // below the window

    // Unmeasured, nothing answers.
    auto fresh = TrackerPatternWidget::build(0, 0, nullptr, 16, 800, 600);
    EXPECT_FALSE(fresh.cell_at_point(view, 100, 100, centre));
}

TEST(TrackerPatternLayout, CursorDrawInfoClampsAndHides) {
    auto w = widget_of(song_of(TrackerFormat::MOD, 32, 2), 16);
    TrackerView view = view_of(2);
    // Lane 9 is clamped to the last lane, 1, and a volume sub-column falls back to the note in a
    // MOD song.
    EXPECT_EQ(w.cursor_draw_info(view, Cursor{3, 9, SubCol::VolHi}), (CursorDrawInfo{1, SubCol::Note, 3}));
    view.top_row = 16;
    // Row 99 is clamped to 31, the last of 32 rows. With the top at 16 the window covers rows 16
    // to 31, so it is still visible, and the row reported is the pattern's, not the screen's.
    EXPECT_EQ(w.cursor_draw_info(view, Cursor{99, 0, SubCol::FxLo}), (CursorDrawInfo{0, SubCol::FxLo, 31}));
    // Row 3 lies above the window, so there is nothing to draw.
    EXPECT_FALSE(w.cursor_draw_info(view, Cursor{3, 0, SubCol::Note}));
}

TEST(TrackerPatternDraw, GlyphsFadeInFromSevenPixels) {
    for (const auto& [pixels, shown, opacity] : {std::tuple{6.9f, false, 0.0f}, std::tuple{7.2f, true, 0.2f},
                                                 std::tuple{8.0f, true, 1.0f}, std::tuple{16.0f, true, 1.0f}}) {
        // The grid's text is 16 high at zoom 1, so a zoom of 7.2 / 16 = 0.45 gives 7.2 pixels. The
        // expected opacity is the height above 7 pixels, capped at 1.
        Stage stage(pixels / 16.0f);
        auto w = widget_of(song_of(TrackerFormat::XM, 16, 2), 16);
        stage.draw(w, view_of(2));
        EXPECT_EQ(w.page.shown(), shown) << pixels;
        if (shown) {
            EXPECT_NEAR(w.page.opacity(), opacity, 1e-4f) << pixels;
        }
    }
}

TEST(TrackerPatternDraw, DimmedAndJumpingSpans) {
    auto& fonts = vantel::test::shared_fonts();
    const vantel::theme::Theme theme;
    const auto inks = vantel::widgets::tracker_ink::TrackerInks::resolve(theme.current);
    NoteEvent cell;
    cell.note = 49;
    cell.instrument = 2;
    cell.global_cmd = EffectCode::PatternBreak;
    cell.global_val = 0x10;
    // Sorted alphas put the faintest text first and the brightest last, whatever order the buckets
    // were filled in.
    const auto alphas = [&](bool jumps, bool dimmed) {
        vantel::fonts::MonoPage page;
        page.begin(fonts.grid_face(16, 1), 1, 0, 0, true, 1);
        write_lane(page, inks, 0, 0, cell, 8, TrackerFormat::XM, jumps, false, false, dimmed);
        std::vector<float> out;
        for (std::size_t i = 0; i < page.used(); ++i) out.push_back(page.buckets()[i].color.a);
        std::sort(out.begin(), out.end());
        return out;
    };
    for (float a : alphas(false, true)) EXPECT_FLOAT_EQ(a, 0.25f);
    const auto jumping = alphas(true, false);
    ASSERT_FALSE(jumping.empty());
    EXPECT_FLOAT_EQ(jumping.front(), 0.5f);  // the global command, while jumps come from outside
    EXPECT_FLOAT_EQ(jumping.back(), 1.0f);
    // The two factors multiply: 0.5 * 0.25 = 0.125.
    EXPECT_FLOAT_EQ(alphas(true, true).front(), 0.125f);
}

TEST(TrackerPatternDraw, OneLaneIsPulledBackToThePatternsEnd) {
    // 32 rows less a window of 16 leaves 16 as the furthest top. A pattern shorter than the
    // window, 12 rows here, stays at 0, and a top already within range is kept.
    EXPECT_EQ(pulled_back_top(24, 16, 32), 16);
    EXPECT_EQ(pulled_back_top(24, 16, 12), 0);
    EXPECT_EQ(pulled_back_top(10, 16, 32), 10);
    // The view's service keeps a single lane's window inside the pattern, and shows the cursor.
    auto w = widget_of(song_of(TrackerFormat::XM, 32, 1), 16);
    TrackerView view;
    view.top_row = 24;
    view.service_at(std::chrono::seconds(0), FollowMode::Off, w, nullptr);
    EXPECT_EQ(view.top_row, 16);
    vantel::widgets::panel_context::TrackerShare editor;
    editor.cursor = {3, 0, 0};
    // Row 3 is above the window that starts at 16, so the view moves up until that row is its
    // first.
    view.service_at(std::chrono::seconds(0), FollowMode::Off, w, &editor);
    EXPECT_EQ(view.top_row, 3);
    EXPECT_EQ(view.last_cursor.row, 3);
}

TEST(TrackerPatternDraw, HexTableAndTheWrongView) {
    EXPECT_EQ(hex_table()[0], "00");
    EXPECT_EQ(hex_table()[0x1F], "1F");
    EXPECT_EQ(hex_table()[255], "FF");
    Stage stage;
    display::DisplayKind kind{widget_of(song_of(TrackerFormat::XM, 16, 1), 16)};
    const display::DisplayViewKind scope = *display::display_view(vantel_dsp::modules::ModuleDiscriminants::Scope);
    const vantel::engine::ui_param_store::Settings settings(stage.store, vantel_core::ids::ModuleId{1});
    EXPECT_FATAL(kind.draw(display::DisplayDrawCtx{.g = stage.g,
                                                   .theme = stage.theme,
                                                   .fonts = vantel::test::shared_fonts(),
                                                   .settings = settings,
                                                   .view = &scope}),
                 "a tracker's grid draws from a tracker's view");
}

TEST(TrackerPatternDraw, ASoloMaskDimsTheOtherLanesToAQuarter) {
    Song song = song_of(TrackerFormat::XM, 16, 3);
    for (std::uint16_t c = 0; c < 3; ++c) song.patterns[0].at(0, c).note = 49;
    Stage stage;
    auto w = widget_of(std::move(song), 4, 0, 0b001);
    stage.draw(w, view_of(3));
    const auto inks = vantel::widgets::tracker_ink::TrackerInks::resolve(stage.theme.current);
    float note_alpha_full = 0, note_alpha_dim = 0;
    for (std::size_t i = 0; i < w.page.used(); ++i) {
        const auto& bucket = w.page.buckets()[i];
        // Dimming changes only the alpha, so the note's buckets are found by red, green and blue,
        // and their alpha then tells the soloed lane from the others.
        if (bucket.color.r != inks.note.r || bucket.color.g != inks.note.g || bucket.color.b != inks.note.b) continue;
        (bucket.color.a == inks.note.a ? note_alpha_full : note_alpha_dim) = bucket.color.a;
    }
    EXPECT_FLOAT_EQ(note_alpha_full, inks.note.a);  // the soloed lane's note
    EXPECT_FLOAT_EQ(note_alpha_dim, inks.note.a * 0.25f);
}

TEST(TrackerPatternView, WriteModeHoldsTheViewWhileItPlays) {
    auto w = widget_of(song_of(TrackerFormat::XM, 64, 1), 16);
    vantel::widgets::panel_context::TrackerShare editor;
    editor.entry.write_mode = 1;
    editor.cursor = {2, 0, 0};
    TrackerView view;
    // Playback is at row 40, outside the 16 rows from the top, so following it by page would carry
    // the cursor's row 2 out of sight.
    view.push_cursor(0, 0, 40, false, 1, 0);
    view.service_at(std::chrono::seconds(1), FollowMode::Page, w, &editor);
    EXPECT_EQ(view.play_row, 40);
    EXPECT_EQ(view.top_row, 0);  // the cursor's row stays in sight
    // Without a sub-column the cursor is forgotten.
    editor.cursor.column = 255;
    view.service_at(std::chrono::seconds(1), FollowMode::Page, w, &editor);
    EXPECT_FALSE(view.last_cursor.sub_col());
}
