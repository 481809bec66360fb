// The key-zone, roller, breakpoint-envelope and clipper displays: their views and what they draw.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "display_stage.hpp"
#include "support/expect_fatal.hpp"
#include "vantel/widgets/panel_context.hpp"

using namespace vantel::test::displays;
using namespace vantel::widgets;
using vantel::graphics::Color;
using vantel::graphics::cmd::Fill;
using vantel::graphics::cmd::GlyphRun;
using vantel::graphics::cmd::Stroke;
using vantel_core::param::ParamId;
using vantel_core::param::ParamValue;
using vantel_dsp::DisplayPayload;

namespace {

using Info = keyzone_sampler::KeyzoneDisplayInfo;

// The corners a path runs through, in scene pixels.
std::vector<vantel::graphics::Point> corners(const Stage& stage, vantel::graphics::PathRange path) {
    // Each element adds its end point, so a curve is reduced to where it finishes and its control
    // points are lost. Close is skipped because it returns to a corner already listed, and
    // counting it would add a point the drawing code did not place.
    std::vector<vantel::graphics::Point> out;
    for (const auto& el : stage.scene.path(path))
        if (el.verb != vantel::graphics::Verb::Close)
            out.push_back({static_cast<float>(el.end().x), static_cast<float>(el.end().y)});
    return out;
}

// std::get throws when the brush holds something other than a flat colour, such as a gradient, so
// a test that calls this fails instead of comparing the wrong thing.
Color fill_colour(const Fill* f) { return std::get<Color>(f->brush); }

}  // namespace

// The third number of a range counts keys with both ends included: 36 to 59 is 59 - 36 + 1 = 24. A
// gap between zones still counts, so 0 to 11 with 60 to 71 gives 72 keys, and two zones on the
// single key 64 give 1.
TEST(KeyzoneDisplay, TheKeyRangeIsTheZonesHull) {
    const struct {
        std::vector<Info> zones;
        keyzone_sampler::KeyRange range;
    } cases[] = {
        {{{"", true, 36, 59}}, {36, 59, 24.0f}},
        {{{"", true, 0, 11}, {"", true, 60, 71}}, {0, 71, 72.0f}},
        // A zone below another, overlapping a third: the union's hull.
        {{{"", true, 50, 60}, {"", true, 20, 30}, {"", true, 25, 55}}, {20, 60, 41.0f}},
        {{{"", true, 64, 64}, {"", true, 64, 64}}, {64, 64, 1.0f}},
    };
    for (const auto& c : cases) EXPECT_EQ(keyzone_sampler::key_range(c.zones), c.range) << c.range.lowest;
    EXPECT_EQ(keyzone_sampler::key_range({}), std::nullopt);
}

// The payload's first number is a bit set of slots and its second the map. Sets received between
// two frames are joined, 0b01 | 0b10 = 0b11, and the next frame falls back to the last set alone,
// 0b10. A changed map clears what was lit first, so 0b100 shows without the old 0b10.
TEST(KeyzoneDisplay, ASlotThatSoundedBetweenFramesLightsOneFrameAndANewMapStartsAfresh) {
    DisplayViewKind view = view_of(ModuleDiscriminants::KeyzoneSampler);
    Store store;
    const auto& keys = std::get<keyzone_sampler::KeyzoneView>(view.v);
    view.receive(kM, DisplayPayload{DisplayPayload::Keyzone{0b01, 0}});
    view.receive(kM, DisplayPayload{DisplayPayload::Keyzone{0b10, 0}});
    service(view, nullptr, store, t0);
    EXPECT_EQ(keys.shown, 0b11u) << "both sounded since the last frame";
    service(view, nullptr, store, t0);
    EXPECT_EQ(keys.shown, 0b10u) << "the latest set stays lit until the module sends another";
    view.receive(kM, DisplayPayload{DisplayPayload::Keyzone{0b100, 3}});
    service(view, nullptr, store, t0);
    EXPECT_EQ(keys.shown, 0b100u) << "another map drops what sounded on the old one";
    EXPECT_EQ(keys.map, 3u);
}

TEST(KeyzoneDisplay, BandsTileTheStripAndLightByTheirSlot) {
    // Two zones over 24 keys on a strip 96 wide: the second band starts at the middle. The first
    // plays slot 3 and holds a sample, the second plays slot 0 and holds none.
    auto d = keyzone_sampler::KeyzoneSamplerDisplay::build({{{"kick", true, 36, 47, 3}, {"", false, 48, 59, 0}}}, 96.0f,
                                                           40.0f);
    ASSERT_EQ(d.labels.size(), 2u);
    DisplayKind kind{std::move(d)};
    DisplayViewKind view = view_of(ModuleDiscriminants::KeyzoneSampler);
    auto& keys = std::get<keyzone_sampler::KeyzoneView>(view.v);
    // Bit n of shown stands for slot n, not for band n. Here 1u << 3 lights the first band and 1u
    // the second, the reverse of what band order would give, and all ones light both.
    const struct {
        std::uint64_t shown;
        bool first_lit;
        bool second_lit;
    } cases[] = {{0, false, false}, {1u << 3, true, false}, {1u, false, true}, {~std::uint64_t{0}, true, true}};
    for (const auto& c : cases) {
        keys.shown = c.shown;
        Stage stage;
        stage.draw(kind, view);
        const auto& colours = stage.theme.current;
        const auto fills = stage.commands<Fill>();
        // An unlit even band is shaded, an unlit odd one is not.
        ASSERT_EQ(fills.size(), 1u + (c.second_lit ? 1u : 0u)) << c.shown;
        EXPECT_EQ(fill_colour(fills[0]),
                  c.first_lit ? colours.muted.with_alpha(0.15f) : colours.surface_low.with_alpha(0.3f));
        if (c.second_lit) {
            EXPECT_EQ(corners(stage, fills[1]->path).front().x, 48.0f);
        }
        // One edge between the bands, at the middle.
        const auto strokes = stage.commands<Stroke>();
        ASSERT_EQ(strokes.size(), 1u);
        EXPECT_EQ(corners(stage, strokes[0]->path).front().x, 48.0f);
        // The name turned to read upward, and a "?" upright.
        const auto runs = stage.commands<GlyphRun>();
        ASSERT_EQ(runs.size(), 2u);
        EXPECT_NEAR(runs[0]->transform.b, -1.0, 1e-9) << "turned a quarter";
        EXPECT_NEAR(runs[1]->transform.b, 0.0, 1e-9);
    }
}

// A sample's name is left out at a width of 4 and drawn at 4.5, while a missing sample's question
// mark is left out at 12 and drawn at 12.5. Each pair of cases sits on the two sides of one limit.
TEST(KeyzoneDisplay, NarrowBandsDropTheirTextAndAMissingMapFallsBackToTheFirst) {
    const struct {
        float width;
        bool has_sample;
        std::size_t texts;
    } cases[] = {{4.0f, true, 0}, {4.5f, true, 1}, {12.0f, false, 0}, {12.5f, false, 1}};
    for (const auto& c : cases) {
        // The two maps are told apart by their bands: the first has one and so no edge, the second
        // has two and would draw a stroke between them. The stroke count of 0 below therefore
        // shows that map 0 was drawn.
        DisplayKind kind{keyzone_sampler::KeyzoneSamplerDisplay::build(
            {{{"a", c.has_sample, 0, 0}}, {{"b", true, 0, 0}, {"c", true, 1, 1}}}, c.width, 40.0f)};
        DisplayViewKind view = view_of(ModuleDiscriminants::KeyzoneSampler);
        std::get<keyzone_sampler::KeyzoneView>(view.v).map = 5;  // past the two maps: map 0
        Stage stage;
        stage.draw(kind, view);
        EXPECT_EQ(stage.commands<GlyphRun>().size(), c.texts) << c.width;
        EXPECT_EQ(stage.commands<Stroke>().size(), 0u) << "one band has no edge";
    }
}

TEST(KeyzoneDisplay, NoZonesInviteADropAndAnAimedFileOutlinesTheStrip) {
    DisplayKind kind{keyzone_sampler::KeyzoneSamplerDisplay::build({}, 96.0f, 40.0f)};
    DisplayViewKind view = view_of(ModuleDiscriminants::KeyzoneSampler);
    Stage stage;
    stage.drop_aim = true;
    stage.draw(kind, view);
    EXPECT_EQ(stage.commands<Fill>().size(), 0u);
    EXPECT_EQ(stage.commands<Stroke>().size(), 4u);
    const auto runs = stage.commands<GlyphRun>();
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0]->color, stage.theme.current.surface_mid);
    DisplayViewKind other = view_of(ModuleDiscriminants::Roller);
    EXPECT_FATAL(stage.draw(kind, other), "a keyzone sampler draws from a keyzone sampler's view");
}

namespace {

using vantel_dsp::modules::roller::Followed;

// The last argument is the row width. At 1, every reading is a row of its own, and an empty
// optional is a reading that names no slot.
DisplayPayload roller_payload(std::vector<std::optional<Followed>> readings, Clock::time_point at) {
    return {DisplayPayload::Roller{rows(std::move(readings), at, 1)}};
}

Followed playing(std::uint64_t slot, float progress) {
    return {slot, vantel_dsp::sample::slot_table::Playhead{progress, 1}};
}

// Services the view as a frame would, with the panel's selection in the context, which is what
// pins a Roller's slot. The store, labels and context live only for this call, so a view that kept
// a pointer to them would be left with a dangling one.
void service_selected(DisplayViewKind& view, const DisplayKind& d, bool selected, Clock::time_point now) {
    Store store;
    const vantel::widgets::panel_context::ArrangerLabels labels;
    const vantel::widgets::panel_context::PanelContext frame{labels, selected};
    view.service({now, 0ms, store.settings(), &frame, &d, 1.0f / 60.0f});
}

}  // namespace

TEST(RollerDisplay, SelectingThePanelPinsItsSlotAndDeselectingFollowsAgain) {
    // Eight slots keep 5 and 6 inside the table. In a table of three, names would clamp both to 2
    // and the pin could not be seen.
    DisplayKind table{roller::RollerDisplay{100.0f, 40.0f, std::vector<roller::SlotDisplayInfo>(8)}};
    DisplayViewKind view = view_of(ModuleDiscriminants::Roller);
    const auto& r = std::get<roller::RollerView>(view.v);
    view.receive(kM, roller_payload({playing(5, 0.25f)}, t0));
    service_selected(view, table, true, t0);
    EXPECT_EQ(r.followed, 5u);
    EXPECT_EQ(r.playhead, 0.25f);
    view.receive(kM, roller_payload({playing(6, 0.5f)}, t0 + 10ms));
    service_selected(view, table, true, t0 + 10ms);
    EXPECT_EQ(view.names(&table), (display::NamedItem{3, 5})) << "pinned while selected";
    // A reading naming no slot keeps the last one and its playhead.
    view.receive(kM, roller_payload({std::nullopt}, t0 + 20ms));
    // The latest reading names no slot, so 6 can only come from the reading taken in while the
    // panel was selected: the pin hides later slots but does not discard them.
    service_selected(view, table, false, t0 + 20ms);
    EXPECT_EQ(view.names(&table), (display::NamedItem{3, 6}));
    EXPECT_EQ(r.playhead, 0.5f);
}

TEST(RollerDisplay, OnlyTheFollowedSlotShowsAPlayhead) {
    const auto sample = sample_of(4096);
    std::vector<roller::SlotDisplayInfo> slots{{"one", sample}, {"two", sample}, {"empty", nullptr}};
    // shown overrides followed when it is set. Unset, the followed slot 0 is drawn with its
    // playhead; 1 has a sample but is not followed; 2 has none and gets the prompt; 9 lies past
    // the table and is clamped to the last slot, 2.
    const struct {
        std::optional<std::uint64_t> shown;
        std::size_t playhead_lines;
        std::size_t fills;    // the waveform
        std::size_t prompts;  // "Empty slot"
    } cases[] = {{std::nullopt, 1, 1, 0}, {1, 0, 1, 0}, {2, 0, 0, 1}, {9, 0, 0, 1}};
    for (const auto& c : cases) {
        DisplayKind d{roller::RollerDisplay{100.0f, 40.0f, slots}};
        DisplayViewKind view = view_of(ModuleDiscriminants::Roller);
        auto& r = std::get<roller::RollerView>(view.v);
        r.followed = 0;
        r.playhead = 0.5f;
        r.shown = c.shown;
        Stage stage;
        stage.draw(d, view);
        EXPECT_EQ(stage.commands<Fill>().size(), c.fills);
        // The waveform's mid line and a line per playhead.
        EXPECT_EQ(stage.commands<Stroke>().size(), c.fills + c.playhead_lines);
        // The slot's name is drawn in every case.
        EXPECT_EQ(stage.commands<GlyphRun>().size(), 1u + c.prompts);
    }
    DisplayKind none{roller::RollerDisplay{100.0f, 40.0f, {}}};
    DisplayViewKind view = view_of(ModuleDiscriminants::Roller);
    Stage stage;
    stage.draw(none, view);
    EXPECT_EQ(stage.commands<GlyphRun>().size(), 1u) << "Drop samples, and nothing else";
    EXPECT_EQ(stage.scene.commands().size(), 1u);
    DisplayViewKind other = view_of(ModuleDiscriminants::Sampler);
    EXPECT_FATAL(stage.draw(none, other), "a Roller draws from a Roller's view");
}

namespace {

namespace rm = vantel_dsp::modules::retro_mseg;

// The shape number tells one envelope from another. It matters to the glide, which joins two
// readings only when their shapes agree, so a test passes 1 to get a reading of another shape.
rm::MsegReading at(float position, float value, std::uint16_t shape = 0) {
    return {rm::MsegCursor{position, value}, shape};
}

}  // namespace

// Tick 32 of 64 lands in the middle of 128, at x 64, and value 1 is at the top for both roles.
// Value 0 is at the bottom for Level, y 64, but at mid-height for Position, y 32, which leaves
// room below it for negative values.
TEST(RetroMsegDisplay, SegmentsFollowTheRoleAndThePlayheadStaysOnTheDisplay) {
    const auto shape = rm::EnvelopeData::moving({{0, 0.0f}, {32, 1.0f}, {64, 0.0f}}, 0.0f);
    const struct {
        rm::EnvelopeRole role;
        float edge_y;  // the first and last point's height
    } cases[] = {{rm::EnvelopeRole::Level, 64.0f}, {rm::EnvelopeRole::Position, 32.0f}};
    for (const auto& c : cases) {
        DisplayKind d{retro_mseg::RetroMsegDisplay::build({shape}, static_cast<std::uint8_t>(c.role), 128.0f, 64.0f)};
        DisplayViewKind view = view_of(ModuleDiscriminants::RetroMseg);
        Stage stage;
        stage.draw(d, view);
        const auto strokes = stage.commands<Stroke>();
        ASSERT_EQ(strokes.size(), 2u) << "two segments, no playhead before a reading";
        EXPECT_EQ(corners(stage, strokes[0]->path), (std::vector<vantel::graphics::Point>{{0, c.edge_y}, {64, 0}}));
        EXPECT_EQ(corners(stage, strokes[1]->path), (std::vector<vantel::graphics::Point>{{64, 0}, {128, c.edge_y}}));
        EXPECT_EQ(stage.commands<Fill>().size(), 3u) << "a square a point";
    }
    // Past the end and below the floor: the right edge and the bottom edge.
    DisplayKind d{retro_mseg::RetroMsegDisplay::build({shape}, 0, 128.0f, 64.0f)};
    DisplayViewKind view = view_of(ModuleDiscriminants::RetroMseg);
    // The position is clamped to 1, x 128, and the value to 0, y 64. Role 0 matters: with zero at
    // mid-height, -0.2 would lie on the display at 32 + 0.2 * 32 = 38.4 and would not be clamped.
    std::get<retro_mseg::RetroMsegView>(view.v).shown = at(1.3f, -0.2f);
    Stage stage;
    stage.draw(d, view);
    const auto strokes = stage.commands<Stroke>();
    ASSERT_EQ(strokes.size(), 4u);
    EXPECT_EQ(corners(stage, strokes[2]->path), (std::vector<vantel::graphics::Point>{{128, 0}, {128, 64}}));
    const auto circle = corners(stage, strokes[3]->path);
    // y grows downward, so the lowest place on the circle has the largest y. corners keeps only
    // where each curve ends, and the check relies on one of those ends being the circle's bottom,
    // 2.5 below the centre.
    float lowest = 0.0f;
    for (const auto& p : circle) lowest = std::max(lowest, p.y);
    EXPECT_NEAR(lowest, 64.0f + 2.5f, 1e-3f) << "the circle is centred on the bottom edge";
}

TEST(RetroMsegDisplay, SustainLoopAndCaptionsByTheShape) {
    auto shape = rm::EnvelopeData::moving({{0, 0.5f}}, 0.0f);
    DisplayViewKind view = view_of(ModuleDiscriminants::RetroMseg);
    {
        // A lone point at tick 0 sits on the left edge; no segment.
        DisplayKind d{retro_mseg::RetroMsegDisplay::build({shape}, 0, 128.0f, 64.0f)};
        Stage stage;
        stage.draw(d, view);
        EXPECT_EQ(stage.commands<Stroke>().size(), 0u);
        ASSERT_EQ(stage.commands<Fill>().size(), 1u);
        EXPECT_EQ(corners(stage, stage.commands<Fill>()[0]->path).front().x, -1.5f);
    }
    // The last tick, 20, spans the full width, so the sustain point at tick 10 is drawn at 100 *
    // 10 / 20 = 50. The sustain and loop fields are indices into points, not ticks: loop_end 2 is
    // the third point.
    shape.points = {{0, 0.0f}, {10, 1.0f}, {20, 0.5f}};
    shape.sustain_on = true;
    shape.sustain_point = 1;
    shape.loop_on = true;
    shape.loop_start = 0;
    shape.loop_end = 2;
    {
        DisplayKind d{retro_mseg::RetroMsegDisplay::build({shape}, 0, 100.0f, 50.0f)};
        Stage stage;
        stage.draw(d, view);
        // Sustain line and two segments; the loop's shade and three points.
        EXPECT_EQ(stage.commands<Stroke>().size(), 3u);
        EXPECT_EQ(corners(stage, stage.commands<Stroke>()[0]->path).front().x, 50.0f);
        ASSERT_EQ(stage.commands<Fill>().size(), 4u);
        EXPECT_EQ(fill_colour(stage.commands<Fill>()[0]), stage.theme.current.muted.with_alpha(0.07f));
    }
    shape.sustain_point = 3;  // no such point: no mark
    // An index past the last point drops the loop's shade as a whole; it is not cut short at the
    // last point. The enabled case shows it, with 3 fills for the points and no fourth.
    shape.loop_end = 9;
    shape.enabled = false;
    for (const bool enabled : {true, false}) {
        shape.enabled = enabled;
        DisplayKind d{retro_mseg::RetroMsegDisplay::build({shape}, 0, 100.0f, 50.0f)};
        Stage stage;
        stage.draw(d, view);
        EXPECT_EQ(stage.commands<GlyphRun>().size(), enabled ? 0u : 1u) << "no envelope";
        EXPECT_EQ(stage.commands<Stroke>().size(), enabled ? 2u : 0u);
        EXPECT_EQ(stage.commands<Fill>().size(), enabled ? 3u : 0u);
    }
    DisplayKind none{retro_mseg::RetroMsegDisplay::build({}, 0, 100.0f, 50.0f)};
    Stage stage;
    stage.draw(none, view);
    EXPECT_TRUE(stage.scene.commands().empty());
    DisplayViewKind other = view_of(ModuleDiscriminants::Scope);
    EXPECT_FATAL(stage.draw(none, other), "an envelope's shape draws from its own view");
}

TEST(RetroMsegDisplay, TheValueGlidesWithinOneShapeAndTheFirstPositionHolds) {
    DisplayViewKind view = view_of(ModuleDiscriminants::RetroMseg);
    // Two readings 20 ms apart, each a row of one. Service at 5 ms is a quarter of the way, so the
    // value is 0.2 + 0.25 * (0.6 - 0.2) = 0.3, while the position is taken from the first reading
    // unchanged: 0.1.
    view.receive(kM, DisplayPayload{DisplayPayload::RetroMseg{
                         rows<rm::MsegReading>({at(0.1f, 0.2f), at(0.4f, 0.6f)}, t0, 1, 20ms)}});
    Store store;
    service(view, nullptr, store, t0 - 1ms);
    const auto& shown = std::get<retro_mseg::RetroMsegView>(view.v).shown;
    EXPECT_FALSE(shown.cursor) << "nothing heard yet";
    service(view, nullptr, store, t0 + 5ms);
    ASSERT_TRUE(shown.cursor);
    EXPECT_NEAR(shown.cursor->value, 0.3f, 1e-5f);
    EXPECT_EQ(shown.cursor->position, 0.1f);
    // Another shape, or a stopped envelope, does not glide.
    EXPECT_EQ(retro_mseg::toward(at(0.1f, 0.2f), at(0.4f, 0.6f, 1), 0.5f), at(0.1f, 0.2f));
    EXPECT_EQ(retro_mseg::toward(at(0.1f, 0.2f), rm::MsegReading{}, 0.5f), at(0.1f, 0.2f));
    EXPECT_FATAL(
        view.receive(kM, DisplayPayload{DisplayPayload::RetroMseg{rows<rm::MsegReading>({at(0, 0), at(0, 0)}, t0, 2)}}),
        "a row of 2 values is not one reading");
}

namespace {

// A clipper's knee and softness, parameters 0 and 1.
Store clipper_store(float knee, float softness) {
    Store s;
    s.store.set_param(kM, ParamId{0}, ParamValue::F32{knee});
    s.store.set_param(kM, ParamId{1}, ParamValue::F32{softness});
    return s;
}

}  // namespace

// The level axis runs from -12 dB at x 8 to 6 dB at x 108. -6 is 6 of those 18 dB along, 8 + 100 /
// 3 = 41.3; 30 is held at the right edge; -12 and -70 leave an area without width, which is not
// drawn.
TEST(ClipperDisplay, TheHeldLevelsShadeUnderTheCurveUpToTheirReach) {
    // 116 x 76 gives a plot of 100 x 60 at (8, 8).
    const struct {
        float held;
        std::size_t areas;
        float reach;  // the shaded area's right end
    } cases[] = {
        {-70.0f, 0, 0.0f}, {-12.0f, 0, 0.0f}, {-6.0f, 1, 8.0f + 100.0f / 3.0f}, {6.0f, 1, 108.0f}, {30.0f, 1, 108.0f}};
    for (const auto& c : cases) {
        DisplayKind d{clipper_display::ClipperDisplay{116.0f, 76.0f, {ParamId{0}, ParamId{1}}}};
        DisplayViewKind view = view_of(ModuleDiscriminants::Clipper);
        auto& clipper = std::get<clipper_display::ClipperView>(view.v);
        clipper.levels = {-70.0f, c.held};
        Stage stage;
        stage.store = clipper_store(0.5f, 0.5f);
        stage.draw(d, view);
        const auto fills = stage.commands<Fill>();
        ASSERT_EQ(fills.size(), c.areas) << c.held;
        // Six grid lines and the curve, 101 points over 100 units.
        const auto strokes = stage.commands<Stroke>();
        ASSERT_EQ(strokes.size(), 7u);
        EXPECT_EQ(std::get<clipper_display::ClipperDisplay>(d.v).curve.size(), 101u);
        EXPECT_EQ(stage.commands<GlyphRun>().size(), 1u);
        if (c.areas == 0) continue;
        float right = 0.0f;
        for (const auto& p : corners(stage, fills[0]->path)) right = std::max(right, p.x);
        EXPECT_NEAR(right, c.reach, 1e-3f) << c.held;
    }
}

TEST(ClipperDisplay, AFlatSlopeIsTheIdentityAndASmallDisplayDrawsNothing) {
    DisplayKind d{clipper_display::ClipperDisplay{116.0f, 76.0f, {ParamId{0}, ParamId{1}}}};
    DisplayViewKind view = view_of(ModuleDiscriminants::Clipper);
    Stage stage;
    stage.store = clipper_store(0.0f, 0.0f);  // a slope of 1: the threshold is infinite
    stage.draw(d, view);
    // 68 is the plot's bottom, 8 + 60. A plot 60 high over 100 wide turns the identity into 0.6
    // units up for each unit right, so x 58 must have y 38.
    for (const auto& p : std::get<clipper_display::ClipperDisplay>(d.v).curve)
        EXPECT_NEAR(68.0f - p.y, (p.x - 8.0f) * 0.6f, 1e-3f) << "output equals input on both axes";
    // A knee pulls the top down below the identity.
    stage.store = clipper_store(1.0f, 0.0f);
    stage.draw(d, view);
    EXPECT_GT(std::get<clipper_display::ClipperDisplay>(d.v).curve.back().y, 8.0f + 1.0f);

    // The insets take 8 on each side, so 16 in either direction leaves a plot of no size. The test
    // expects no grid or caption either.
    for (const auto size : {std::array{16.0f, 76.0f}, std::array{116.0f, 16.0f}}) {
        DisplayKind small{clipper_display::ClipperDisplay{size[0], size[1], {ParamId{0}, ParamId{1}}}};
        Stage empty;
        empty.draw(small, view);
        EXPECT_TRUE(empty.scene.commands().empty());
    }
    DisplayViewKind other = view_of(ModuleDiscriminants::Scope);
    EXPECT_FATAL(stage.draw(d, other), "the Clipper's curve draws from the Clipper's view");
}
