// Display dispatch, the views' staging and what the displays draw into the scene.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <numbers>
#include <vector>

#include "display_stage.hpp"
#include "support/expect_fatal.hpp"
#include "support/fonts.hpp"
#include "vantel/elevation/shadow.hpp"
#include "vantel/engine/params/ui_param_store.hpp"
#include "vantel/graphics/scene.hpp"
#include "vantel/surface/scaled.hpp"
#include "vantel/theme/theme.hpp"
#include "vantel/widgets/display.hpp"
#include "vantel/widgets/display_view.hpp"
#include "vantel/widgets/panel_view.hpp"
#include "vantel/widgets/random.hpp"
#include "vantel_dsp/modules/module_discriminants.hpp"
#include "vantel_dsp/sample/data.hpp"
#include "vantel_dsp/view_event.hpp"

using namespace std::chrono_literals;
using namespace vantel::widgets;
using display::DisplayKind;
using display::DisplayViewKind;
using staging::Clock;
using vantel_core::ids::ModuleId;
using vantel_core::param::ParamId;
using vantel_core::param::ParamValue;
using vantel_core::param::ToggleId;
using vantel_dsp::DisplayPayload;
using vantel_dsp::modules::ModuleDiscriminants;
using namespace vantel::test::displays;

namespace {

DisplayPayload scope_payload(std::vector<float> samples, Clock::time_point at, float rate = 44'100.0f,
                             std::uint64_t lanes = 1) {
    return {DisplayPayload::Scope{vantel_dsp::Pooled<float>(std::move(samples), nullptr), at, lanes, rate}};
}

// `n` samples of a 441 Hz sine at 44.1 kHz: 100 samples a period, 25 columns of 4.
std::vector<float> tone_441(std::size_t n) {
    // The phase of 0.3 keeps every sample off zero: 2 pi i / 100 + 0.3 reaches a multiple of pi
    // only between whole values of i. A sample of exactly 0 counts as neither side of a crossing
    // and could change where the window stands.
    std::vector<float> sine(n);
    for (std::size_t i = 0; i < n; ++i)
        sine[i] = std::sin(2.0f * std::numbers::pi_v<float> * static_cast<float>(i) / 100.0f + 0.3f);
    return sine;
}

}  // namespace

TEST(DisplayDispatch, PayloadsOfAnotherKindAndPanelsWithoutAViewDie) {
    DisplayViewKind clipper = view_of(ModuleDiscriminants::Clipper);
    EXPECT_FATAL(clipper.receive(kM, scope_payload({0.0f}, t0)),
                 "the Clipper display view of 7 was sent a Scope payload");
    panel_view::PanelView mixer = panel_view::PanelView::of(ModuleDiscriminants::Mixer);
    EXPECT_FATAL(mixer.receive("Mixer", kM, scope_payload({0.0f}, t0)),
                 "Mixer has no display view, and was sent a Scope payload");
}

TEST(DisplayDispatch, OnlyGripDisplaysDragAndOnlyABankOpens) {
    DisplayKind scope{scope::ScopeDisplay{100.0f, 40.0f}};
    DisplayKind keys{keyzone_sampler::KeyzoneSamplerDisplay{100.0f, 40.0f, {}}};
    Store store;
    display::DisplayGrip grip{display::DisplayGrip::Bank{}};
    const display::GripMotion motion{display::GripMotion::By{}};
    EXPECT_FATAL(scope.drag(grip, motion, {}, store.settings()),
                 "vantel::widgets::scope::ScopeDisplay answers no grip to drag");
    EXPECT_FATAL(keys.drag(grip, motion, {}, store.settings()),
                 "vantel::widgets::keyzone_sampler::KeyzoneSamplerDisplay answers no grip to drag");
    random::Random rng{3};
    EXPECT_TRUE(scope.open(1, store.settings(), rng).empty());

    DisplayKind bank{slider_bank::SliderBank{100.0f, 40.0f, 0, {}}};
    // Three lanes along the voices, bipolar.
    store.store.set_param(kM, ParamId{0}, ParamValue::U8{1});
    store.store.set_param(kM, ParamId{2}, ParamValue::F32{3.0f});
    store.store.set_toggle(kM, ToggleId{1}, false);
    store.store.set_toggle(kM, ToggleId{0}, true);
    // open's first argument picks what the lanes are filled with: 0 resets them to 0, 1 draws
    // random values from 0 to 1, and 2 gives the neutral, which is 0.5 on a bipolar bank. Toggle 0
    // makes the bank bipolar.
    const auto reset = bank.open(0, store.settings(), rng);
    ASSERT_EQ(reset.size(), 3u);
    // Lane i is held at parameter 4 + i, so the last of three lanes is 6 and lane 1 in the grip
    // below is 5.
    EXPECT_EQ(reset[2],
              (vantel::engine::ModuleWrite{vantel::engine::ModuleWrite::Param{ParamId{6}, ParamValue::F32{0.0f}}}))
        << "a reset is 0 even on a bipolar bank";
    const auto neutral = bank.open(2, store.settings(), rng);
    EXPECT_EQ(std::get<vantel::engine::ModuleWrite::Param>(neutral[0].v).value, ParamValue{ParamValue::F32{0.5f}});
    for (const auto& w : bank.open(1, store.settings(), rng)) {
        const float v = std::get<ParamValue::F32>(std::get<vantel::engine::ModuleWrite::Param>(w.v).value.v).value;
        EXPECT_TRUE(v >= 0.0f && v <= 1.0f) << v;
    }
    EXPECT_EQ(display::neutral(display::DisplayGrip{display::DisplayGrip::Bank{1}}, store.settings()),
              (std::pair{ParamId{5}, ParamValue{ParamValue::F32{0.5f}}}));
}

// Ten values in rows of four make two whole rows; the last two values, 8 and 9, fill no row and
// are dropped. The second row is 4 to 7, so the first position is 4 once its instant has passed.
TEST(DisplayDispatch, AMachineStagesWholeRowsAtTheirReadingsInstants) {
    DisplayViewKind view = view_of(ModuleDiscriminants::Machine);
    std::vector<std::optional<float>> values(10);
    for (std::size_t i = 0; i < values.size(); ++i) values[i] = static_cast<float>(i);
    view.receive(kM, DisplayPayload{DisplayPayload::Machine{rows(values, t0, 4)}});
    auto& machine = std::get<display::MachineView>(view.v);
    EXPECT_EQ(machine.playheads.size(), 2u);
    Store store;
    service(view, nullptr, store, t0 + 10ms);
    ASSERT_EQ(machine.positions().size(), 4u);
    EXPECT_EQ(machine.positions()[0], 4.0f) << "the second row, heard at reading 1";

    DisplayViewKind zero = view_of(ModuleDiscriminants::Machine);
    EXPECT_FATAL(zero.receive(kM, DisplayPayload{DisplayPayload::Machine{rows(values, t0, 0)}}),
                 "a Machine's row holds one position a pad");
}

// The named slot is the shown one if set, otherwise the followed one, and is held within the
// table: 7 in a table of three gives 2. An empty table or no display leaves nothing to name, so
// the answer is empty.
TEST(DisplayDispatch, ARollerNamesItsShownSlotWithinItsTable) {
    DisplayViewKind view = view_of(ModuleDiscriminants::Roller);
    auto& roller = std::get<display::RollerView>(view.v);
    DisplayKind table{roller::RollerDisplay{100.0f, 40.0f, std::vector<roller::SlotDisplayInfo>(3)}};
    DisplayKind empty{roller::RollerDisplay{100.0f, 40.0f, {}}};
    EXPECT_EQ(view.names(&table), (display::NamedItem{3, 0}));
    roller.followed = 1;
    EXPECT_EQ(view.names(&table), (display::NamedItem{3, 1}));
    // A parameter write moves the shown slot only while one is shown.
    view.on_param(ParamId{3}, ParamValue::U16{7});
    EXPECT_EQ(roller.shown, std::nullopt);
    roller.shown = 0;
    view.on_param(ParamId{3}, ParamValue::U16{7});
    EXPECT_EQ(view.names(&table), (display::NamedItem{3, 2}));
    EXPECT_EQ(view.names(&empty), std::nullopt);
    EXPECT_EQ(view.names(nullptr), std::nullopt);
}

TEST(DisplayDispatch, AClipperHoldsItsEdgesAndFallsAt36DbASecond) {
    DisplayViewKind view = view_of(ModuleDiscriminants::Clipper);
    // The rows are two wide, so 0.5 and 1.0 form one row and the odd 0.0 is dropped. In decibels
    // the two are about -6.02 and 0.
    view.receive(kM, DisplayPayload{DisplayPayload::Clipper{rows<float>({0.5f, 1.0f, 0.0f}, t0, 2)}});
    Store store;
    service(view, nullptr, store, t0, 0.0f);
    const auto& clipper = std::get<display::ClipperView>(view.v);
    EXPECT_NEAR(clipper.levels[1], 0.0f, 1e-5f);
    EXPECT_NEAR(clipper.levels[0], 20.0f * std::log10(0.5f), 1e-4f);
    // The last reading still counts while no new one comes.
    service(view, nullptr, store, t0 + 500ms, 0.5f);
    EXPECT_NEAR(clipper.levels[1], 0.0f, 1e-5f);
    // Silence lets the edge fall: 36 dB a second over the 0.5 s given to service is 18, from 0 to
    // -18. The fall uses that elapsed time, not the 100 ms between the instants.
    view.receive(kM, DisplayPayload{DisplayPayload::Clipper{rows<float>({0.0f, 0.0f}, t0 + 600ms, 2)}});
    service(view, nullptr, store, t0 + 600ms, 0.5f);
    EXPECT_NEAR(clipper.levels[1], -18.0f, 1e-4f);
    EXPECT_FATAL(view.receive(kM, DisplayPayload{DisplayPayload::Clipper{rows<float>({0.0f}, t0, 1)}}),
                 "a Clipper's spread is two edges, not 1");
}

TEST(ScopeDisplay, ColumnsFormFromHeardSamplesAndTheWindowStandsOnARisingCrossing) {
    Store store;
    // Toggle 0 off is the fast mode, with columns of 4 samples at 44.1 kHz; on, it is the slow
    // mode, with 128.
    store.store.set_toggle(kM, ToggleId{0}, false);
    DisplayViewKind view = view_of(ModuleDiscriminants::Scope);
    DisplayKind d{scope::ScopeDisplay{10.0f, 20.0f}};
    view.receive(kM, scope_payload(tone_441(1000), t0, 44'100.0f, 4));
    const auto& scope = std::get<scope::ScopeView>(view.v);
    service(view, &d, store, t0 - 1ms);
    EXPECT_TRUE(scope.columns().empty()) << "nothing is heard before its instant";
    service(view, &d, store, t0 + 1s);
    // 250 columns cut to 4W = 40, then to the crossing after the drawn window of 2W = 20.
    ASSERT_GE(scope.columns().size(), 21u);
    EXPECT_LE(scope.columns().size(), 40u);
    // Column 20 is the first after the drawn window, so the window ends at a crossing. Reading it
    // needs the 21 columns asserted above.
    EXPECT_TRUE(scope.columns()[20].crossed);
    // Four lanes halve the level.
    float top = 0.0f;
    for (const auto& c : scope.columns()) top = std::max(top, c.highest);
    EXPECT_NEAR(top, 0.5f, 0.01f);

    // Switching to slow drops the columns.
    store.store.set_toggle(kM, ToggleId{0}, true);
    // Serviced at the same instant with no new payload, so the columns can only have gone because
    // of the changed mode.
    service(view, &d, store, t0 + 1s);
    EXPECT_TRUE(scope.columns().empty());
}

// A tone whose period is a whole number of columns, arriving in blocks that fit neither the
// period nor the frames, draws the same trace every frame: the window stands on a crossing, so
// neither the blocks' timing nor the frame's instant moves what is drawn, and a window at rest
// records nothing new.
TEST(ScopeDisplay, ASteadyToneDrawsTheSameTraceEveryFrame) {
    Store store;
    store.store.set_toggle(kM, ToggleId{0}, false);
    DisplayViewKind view = view_of(ModuleDiscriminants::Scope);
    DisplayKind d{scope::ScopeDisplay{184.0f, 88.0f}};
    // Each sample taken from one period's table, so every period is the same to the bit.
    const std::vector<float> period = tone_441(100);
    constexpr std::size_t kBlock = 1024;
    // The instant is worked out from the total sample count, not added up block by block, so
    // rounding to the clock's ticks does not build up.
    const auto block_time = [](std::size_t n) {
        return std::chrono::duration_cast<Clock::duration>(
            std::chrono::duration<double>(static_cast<double>(n) / 44'100.0));
    };
    std::size_t sent = 0;
    vantel::graphics::Scene last;
    int same = 0, drawn = 0;
    for (int frame = 0; frame < 120; ++frame) {
        const Clock::time_point now = t0 + std::chrono::duration_cast<Clock::duration>(frame * 1s / 60.0);
        // The engine runs a little ahead of what is heard.
        while (t0 + block_time(sent) <= now + 50ms) {
            std::vector<float> block(kBlock);
            for (std::size_t i = 0; i < kBlock; ++i) block[i] = period[(sent + i) % period.size()];
            view.receive(kM, scope_payload(std::move(block), t0 + block_time(sent)));
            sent += kBlock;
        }
        service(view, &d, store, now);
        Stage stage;
        stage.draw(d, view, {10.0f, 5.0f});
        // The first 30 frames, half a second, let the window fill and settle. An empty scene is
        // skipped too, but the expected 90 = 120 - 30 then requires that none is empty after the
        // start.
        if (frame < 30 || stage.scene.commands().empty()) continue;
        ++drawn;
        if (stage.scene == last) ++same;
        last = stage.scene;
    }
    EXPECT_EQ(drawn, 90);
    // The first counted frame is compared with an empty scene and cannot match it, hence one less
    // than the number drawn.
    EXPECT_EQ(same, drawn - 1);
}

// The columns are -1, 0, 1, 1 and -1, 0.5, 0.5, 0.5. The first rises through a sample of exactly
// 0, which is neither below nor above, so it has no crossing. The second steps straight from -1 to
// 0.5 and has one.
TEST(ScopeDisplay, ZeroIsNoCrossingOnEitherSide) {
    Store store;
    store.store.set_toggle(kM, ToggleId{0}, false);
    DisplayViewKind view = view_of(ModuleDiscriminants::Scope);
    DisplayKind d{scope::ScopeDisplay{100.0f, 20.0f}};
    view.receive(kM, scope_payload({-1.0f, 0.0f, 1.0f, 1.0f, -1.0f, 0.5f, 0.5f, 0.5f}, t0));
    service(view, &d, store, t0 + 1s);
    const auto& columns = std::get<scope::ScopeView>(view.v).columns();
    ASSERT_EQ(columns.size(), 2u);
    EXPECT_FALSE(columns[0].crossed);
    EXPECT_TRUE(columns[1].crossed);
}

TEST(ScopeDisplay, TheScopeDrawsOnlyFromItsView) {
    DisplayKind d{scope::ScopeDisplay{100.0f, 20.0f}};
    Stage stage;
    DisplayViewKind other = view_of(ModuleDiscriminants::Clipper);
    EXPECT_FATAL(stage.draw(d, other), "a scope draws from a scope's view");
}

TEST(ScopeDisplay, DrawsABandAndAMidLineWithinThePointBudget) {
    Store store;
    store.store.set_toggle(kM, ToggleId{0}, true);  // slow: the window scrolls, every column stays
    DisplayViewKind view = view_of(ModuleDiscriminants::Scope);
    DisplayKind d{scope::ScopeDisplay{100.0f, 40.0f}};
    // 200 columns of 128 samples, full scale and beyond.
    std::vector<float> samples(200 * 128);
    for (std::size_t i = 0; i < samples.size(); ++i) samples[i] = (i % 2) ? 3.0f : -3.0f;
    view.receive(kM, scope_payload(samples, t0));
    service(view, &d, store, t0 + 2s);
    ASSERT_EQ(std::get<scope::ScopeView>(view.v).columns().size(), 200u);

    // At 0.25 pixels a unit and a detail of 2: P = 12, 8 columns a point, 25 points.
    Stage stage(0.25f, 2.0f);
    stage.draw(d, view, {10.0f, 5.0f});
    const auto fills = stage.commands<vantel::graphics::cmd::Fill>();
    const auto strokes = stage.commands<vantel::graphics::cmd::Stroke>();
    ASSERT_EQ(fills.size(), 1u);
    ASSERT_EQ(strokes.size(), 1u);
    // The outline runs 25 tops and 25 bottoms (and closes); the mid line has 25 points.
    EXPECT_EQ(stage.scene.path(fills[0]->path).size(), 51u);
    EXPECT_EQ(stage.scene.path(strokes[0]->path).size(), 25u);
    // Clamped to the display: the tops sit on its top edge, the bottoms on its bottom edge.
    const auto outline = stage.scene.path(fills[0]->path);
    // Scene pixels are the offset plus y, times the scale: the top is 5 * 0.25 = 1.25 and the
    // bottom (5 + 40) * 0.25 = 11.25. Element 25 is the first bottom, as 25 tops come before it.
    EXPECT_NEAR(outline[0].p[0].y, 5.0 * 0.25, 1e-4);
    EXPECT_NEAR(outline[25].p[0].y, 45.0 * 0.25, 1e-4);

    // Fewer than 3 columns draw nothing at all.
    DisplayViewKind fresh = view_of(ModuleDiscriminants::Scope);
    Stage empty;
    empty.draw(d, fresh);
    EXPECT_TRUE(empty.scene.commands().empty());
}

// 100 units at a scale of 1 and a detail of 2 give 50 points. A detail of zero or less sets no
// limit, so the largest size_t comes back; not-a-number and a huge detail come out at 2 points.
// Converting an infinite or NaN float to an integer is undefined in C++, so these must be caught
// before a cast.
TEST(ScopeDisplay, PointBudgetsSaturate) {
    const struct {
        float detail;
        std::size_t points;
    } cases[] = {
        {2.0f, 50},
        {0.0f, std::numeric_limits<std::size_t>::max()},
        {-1.0f, std::numeric_limits<std::size_t>::max()},
        {std::nanf(""), 2},
        {1e30f, 2},
    };
    for (const auto& c : cases) EXPECT_EQ(scope::point_budget(100.0f, 1.0f, c.detail, 2), c.points) << c.detail;
}

namespace {

std::vector<float> tone(float hz, float amplitude, std::size_t n, float rate = 44'100.0f) {
    std::vector<float> s(n);
    for (std::size_t i = 0; i < n; ++i)
        s[i] = amplitude * std::sin(2.0f * std::numbers::pi_v<float> * hz * static_cast<float>(i) / rate);
    return s;
}

DisplayPayload spectrum_payload(std::vector<float> samples, Clock::time_point at, float rate = 44'100.0f) {
    return {DisplayPayload::Spectrum{vantel_dsp::Pooled<float>(std::move(samples), nullptr), at, rate}};
}

// A spectrum's settings: the window choice and the axis.
Store spectrum_store(bool log_axis) {
    // The window must be stored as a U8 index that the choice offers; a float here or an index of
    // 4 makes the view die when it is serviced.
    Store s;
    s.store.set_param(kM, ParamId{0}, ParamValue::U8{1});
    s.store.set_toggle(kM, ToggleId{0}, log_axis);
    return s;
}

}  // namespace

TEST(SpectrumDisplay, TheHannWindowIsZeroAtBothEnds) {
    // The window is symmetric, dividing by n - 1: entry 1 of 5 is (1 - cos(2 pi / 4)) / 2 = 0.5.
    // Dividing by n would leave the last entry at about 0.35 in place of 0.
    const std::vector<float> w = spectrum::hann_window(5);
    const std::vector<float> expected{0.0f, 0.5f, 1.0f, 0.5f, 0.0f};
    for (std::size_t i = 0; i < w.size(); ++i) EXPECT_NEAR(w[i], expected[i], 1e-6f) << i;
}

// generation counts the reshapes. 48 kHz belongs to the same multiple as 44.1 kHz, so just the
// rate changes; 88.2 kHz is twice it, and 2048 samples there last as long as 1024 at 44.1 kHz.
TEST(SpectrumDisplay, ARateOfAnotherMultipleReshapesTheAnalysis) {
    DisplayViewKind view = view_of(ModuleDiscriminants::Spectrum);
    const auto& spectrum = std::get<spectrum::SpectrumView>(view.v);
    view.receive(kM, spectrum_payload({0.0f}, t0, 44'100.0f));
    view.receive(kM, spectrum_payload({0.0f}, t0, 48'000.0f));
    EXPECT_EQ(spectrum.generation(), 0u) << "48 kHz keeps the analysis";
    EXPECT_EQ(spectrum.sample_rate(), 48'000.0f);
    view.receive(kM, spectrum_payload({0.0f}, t0, 88'200.0f));
    EXPECT_EQ(spectrum.generation(), 1u);
    EXPECT_EQ(spectrum.window().size(), 2048u);

    Store store;
    store.store.set_param(kM, ParamId{0}, ParamValue::F32{1.0f});
    EXPECT_FATAL(service(view, nullptr, store, t0), "the analyser's window is a choice");
    store.store.set_param(kM, ParamId{0}, ParamValue::U8{4});
    EXPECT_FATAL(service(view, nullptr, store, t0), "the store holds a window the choice offers");
}

TEST(SpectrumDisplay, LevelsRiseFastAndFallSlowly) {
    const Store store = spectrum_store(false);
    DisplayViewKind view = view_of(ModuleDiscriminants::Spectrum);
    DisplayKind d{spectrum::SpectrumDisplay{200.0f, 50.0f}};
    // The levels live in the display and are smoothed from one draw to the next, so the same
    // display must serve all the frames here.
    auto& display = std::get<spectrum::SpectrumDisplay>(d.v);
    Stage stage;
    // The view is serviced with store, but the display draws with the stage's own, so the window
    // and axis are set alike in both.
    stage.store.store.set_param(kM, ParamId{0}, ParamValue::U8{1});
    stage.store.store.set_toggle(kM, ToggleId{0}, false);
    // Bin 64 of 1024 falls in column 25 of 200 on the linear axis.
    const float hz = 64.0f * 44'100.0f / 1024.0f;
    Clock::time_point at = t0;
    // Each call sends a full 1024 samples and moves on by a second, so the block is heard whole
    // and nothing of the earlier tone remains in the window. Service must come before draw, which
    // reads what it analysed.
    const auto frame = [&](float amplitude) {
        view.receive(kM, spectrum_payload(tone(hz, amplitude, 1024), at));
        at += 1s;
        service(view, &d, store, at);
        stage.draw(d, view);
        return display.levels.at(25);
    };
    // 0.01 is -40 dB, and the Hann window's mean of one half takes off about 6 more. There is no
    // earlier level on the first frame, so the measured one is taken as it is.
    const float quiet = frame(0.01f);
    EXPECT_NEAR(quiet, -46.0f, 0.5f);
    // 40 dB up: 0.7 of the way at once (like -60 to -20 reading -32).
    EXPECT_NEAR(frame(1.0f), quiet + 40.0f - 12.0f, 0.05f);
    // Back down: a quarter of the way (like -20 to -60 reading -30).
    const float loud = display.levels.at(25);
    // With quiet at -46 and loud at -18, the fall reads 0.25 * -46 + 0.75 * -18 = -25. loud has to
    // be copied first, because frame overwrites the levels.
    EXPECT_NEAR(frame(0.01f), 0.25f * quiet + 0.75f * loud, 0.05f);
}

TEST(SpectrumDisplay, ATonePeaksInItsColumnOnTheLogAxis) {
    const Store store = spectrum_store(true);
    DisplayViewKind view = view_of(ModuleDiscriminants::Spectrum);
    DisplayKind d{spectrum::SpectrumDisplay{200.0f, 50.0f}};
    Stage stage;
    stage.store.store.set_toggle(kM, ToggleId{0}, true);
    view.receive(kM, spectrum_payload(tone(220.0f, 0.5f, 1024), t0));
    service(view, &d, store, t0 + 1s);
    stage.draw(d, view);
    const auto& levels = std::get<spectrum::SpectrumDisplay>(d.v).levels;
    ASSERT_EQ(levels.size(), 200u);
    // The axis spans three decades from 20 Hz, so 220 Hz belongs at 1.0414 / 3 * 200 = 69.4. Bins
    // are 44,100 / 1024 = 43.07 Hz apart and the nearest, the fifth, is at 215.3 Hz, column 68.8;
    // the tolerance of 2 covers that.
    const auto peak = std::max_element(levels.begin(), levels.end()) - levels.begin();
    // log10(220 / 20) / log10(1000) of 200 units; the nearest bin lies 5 Hz below.
    EXPECT_NEAR(static_cast<double>(peak), std::log10(11.0) / 3.0 * 200.0, 2.0);
    EXPECT_FALSE(stage.commands<vantel::graphics::cmd::Stroke>().empty());
}

TEST(SpectrumDisplay, ADisplayUnderOneUnitWideAnalysesAndDrawsNothing) {
    const Store store = spectrum_store(false);
    DisplayViewKind view = view_of(ModuleDiscriminants::Spectrum);
    DisplayKind d{spectrum::SpectrumDisplay{0.5f, 50.0f}};
    Stage stage;
    stage.store.store.set_toggle(kM, ToggleId{0}, false);
    view.receive(kM, spectrum_payload(tone(1000.0f, 0.5f, 1024), t0));
    service(view, &d, store, t0 + 1s);
    stage.draw(d, view);
    EXPECT_TRUE(std::get<spectrum::SpectrumDisplay>(d.v).levels.empty());
    EXPECT_TRUE(stage.scene.commands().empty());
}

namespace {

namespace env = vantel::widgets::envelope_display;

// An envelope display over the kind's own handle table, with every stage at 0.1 s, straight, and
// an ADSR's sustain at one half.
struct Envelope {
    Store store;
    DisplayKind display;
    Envelope(bool adsr, float width, float height)
        : display(env::EnvelopeDisplay{width, height, static_cast<std::uint8_t>(adsr ? 1 : 0), controls(adsr)}) {
        for (const auto& h : controls(adsr))
            store.store.set_param(kM, h.param, ParamValue::F32{h.kind == 0 ? 0.1f : h.kind == 2 ? 0.5f : 0.0f});
    }
    // A handle is its kind, its stage and its parameter: kind 0 is a stage's time, 1 its bend and
    // 2 the sustain level. An ADSR uses ids 0 to 6 with bends at 4, 5 and 6, an AD ids 0 to 3 with
    // bends at 2 and 3.
    static std::vector<vantel_dsp::modules::envelope::Handle> controls(bool adsr) {
        if (adsr) return {{0, 0, {0}}, {0, 1, {1}}, {2, 0, {2}}, {0, 2, {3}}, {1, 0, {4}}, {1, 1, {5}}, {1, 2, {6}}};
        return {{0, 0, {0}}, {0, 1, {1}}, {1, 0, {2}}, {1, 1, {3}}};
    }
    const env::EnvelopeDisplay& plot() const { return std::get<env::EnvelopeDisplay>(display.v); }
    env::Timeline timeline() const {
        return env::Timeline::of(plot().adsr(), plot().read(store.settings()), plot().width, plot().height);
    }
    std::optional<display::DisplayGrip> grab(vantel::graphics::Point at) const {
        return display.grip_at(at, {}, store.settings(), false);
    }
    display::ParamWrites drag(display::DisplayGrip& grip, float dx, float dy) const {
        return display.drag(grip, display::GripMotion{display::GripMotion::By{{dx, dy}}}, {}, store.settings());
    }
    static float value(const display::ParamWrites& w, std::size_t i) {
        return std::get<ParamValue::F32>(w.at(i).second.v).value;
    }
};

using Part = display::EnvelopeGrip::Part;

}  // namespace

TEST(EnvelopeDisplay, AHandleIsGrabbedWithinSevenUnitsAndEndPointsWin) {
    const Envelope adsr(true, 100.0f, 80.0f);
    const auto end = adsr.timeline().centre(Part::End, 0);
    const auto grip = adsr.grab({end.x, end.y + 7.0f});
    ASSERT_TRUE(grip);
    const auto& held = std::get<display::DisplayGrip::Envelope>(grip->v).grip;
    EXPECT_EQ(held.part, Part::End);
    EXPECT_EQ(held.stage, 0);
    // The grip keeps the handle's centre, not the pointer's place 7 units below it, so grabbing
    // off-centre does not by itself shift the handle.
    EXPECT_EQ(held.at, end);
    EXPECT_FALSE(adsr.grab({end.x, end.y + 7.01f}));

    // A flat plot puts the attack's end 4 units above its bend: the nearer bend loses.
    Envelope flat(true, 100.0f, 40.0f);
    flat.store.store.set_param(kM, ParamId{0}, ParamValue::F32{0.001f});
    const auto bend = flat.timeline().centre(Part::Bend, 0);
    // The plot is 40 - 32 = 8 high, with the end at the top and the bend halfway. This point is 1
    // from the bend and about 3 from the end, both within reach, and the end still wins.
    const auto near_bend = flat.grab({bend.x, bend.y - 1.0f});
    ASSERT_TRUE(near_bend);
    EXPECT_EQ(std::get<display::DisplayGrip::Envelope>(near_bend->v).grip.part, Part::End);
}

TEST(EnvelopeDisplay, DragsWriteClampedTimesSustainsAndBends) {
    const Envelope adsr(true, 100.0f, 80.0f);
    // The grip is returned by value, so each drag can start from an untouched one. A grip used
    // before has already been moved by its drag.
    const auto grab = [&](Part part, std::size_t stage) {
        const auto c = adsr.timeline().centre(part, stage);
        return *adsr.grab(c);
    };
    auto attack = grab(Part::End, 0);
    EXPECT_FLOAT_EQ(Envelope::value(adsr.drag(attack, -1000.0f, 0.0f), 0), 0.001f);
    auto attack_right = grab(Part::End, 0);
    EXPECT_NEAR(Envelope::value(adsr.drag(attack_right, 1000.0f, 0.0f), 0), 5.0f, 1e-4f);
    auto decay = grab(Part::End, 1);
    // The decay's end sets two things, so a drag writes the decay time first and the sustain
    // second, under parameter 2. The sustain is held between 0.001 and 1.
    const auto up = adsr.drag(decay, 0.0f, -1000.0f);
    ASSERT_EQ(up.size(), 2u);
    EXPECT_EQ(up[1].first, ParamId{2});
    EXPECT_FLOAT_EQ(Envelope::value(up, 1), 1.0f);
    auto decay_down = grab(Part::End, 1);
    EXPECT_FLOAT_EQ(Envelope::value(adsr.drag(decay_down, 0.0f, 1000.0f), 1), 0.001f);

    // The AD attack's bend pulled to three quarters of the plot's height at mid-stage.
    const Envelope ad(false, 100.0f, 80.0f);
    auto bend = *ad.grab(ad.timeline().centre(Part::Bend, 0));
    // The insets take 32 of the height, leaving 48, with the plot's top at 24. The straight bend
    // sits at 24 + 24 = 48, and pulling it up by 12 puts it at 36, three quarters of the way up.
    const float h = 80.0f - 32.0f;
    const auto bent = ad.drag(bend, 0.0f, -0.25f * h);
    ASSERT_EQ(bent.size(), 1u);
    EXPECT_EQ(bent[0].first, ParamId{2});
    EXPECT_NEAR(Envelope::value(bent, 0), 0.396f, 0.001f);
    EXPECT_NEAR(std::get<display::DisplayGrip::Envelope>(bend.v).grip.at.y, 24.0f + 0.25f * h, 1e-3f)
        << "the grip follows its handle";

    EXPECT_FATAL(
        ad.display.drag(bend, display::GripMotion{display::GripMotion::To{{1.0f, 2.0f}}}, {}, ad.store.settings()),
        "a handle holds the pointer and moves by the hand's travel, not To(1, 2)");
}

TEST(EnvelopeDisplay, APlotOfNoHeightWritesNothing) {
    // The insets use up all 32, so the plot has no height to turn a drag into a level. Even the
    // sideways part of the drag, which could still give a time, is not written.
    const Envelope squashed(true, 100.0f, 32.0f);
    auto grip = display::DisplayGrip{display::DisplayGrip::Envelope{display::EnvelopeGrip{
        display::EnvelopeGrip::Family::Adsr, Part::End, 1, {20.0f, 24.0f}, Envelope::controls(true)}}};
    EXPECT_TRUE(squashed.drag(grip, 5.0f, 5.0f).empty());
}

TEST(EnvelopeDisplay, OnlyABendHasANeutral) {
    const Envelope adsr(true, 100.0f, 80.0f);
    const auto settings = adsr.store.settings();
    const auto end = *adsr.grab(adsr.timeline().centre(Part::End, 1));
    EXPECT_EQ(display::neutral(end, settings), std::nullopt);
    // A bend's neutral is 0, the straight line, written to the stage's own parameter: stage 1 is
    // 5. The end handle above answers with nothing.
    const auto bend = *adsr.grab(adsr.timeline().centre(Part::Bend, 1));
    EXPECT_EQ(display::neutral(bend, settings), (std::pair{ParamId{5}, ParamValue{ParamValue::F32{0.0f}}}));
}

namespace {}  // namespace

TEST(SamplerDisplay, AnOlderLoadsFailureReachesNoOne) {
    DisplayViewKind view = view_of(ModuleDiscriminants::Sampler);
    auto& sampler = std::get<sampler::SamplerView>(view.v);
    sampler.set_loading("slow.wav");
    // Each set_loading begins a new load, and progress_tx gives the sender of the current one. The
    // older sender must be taken before the second call, and what it sends afterwards changes
    // nothing.
    auto older = sampler.progress_tx();
    sampler.set_loading("quick.wav");
    auto newer = sampler.progress_tx();
    (void)older.send({std::string("slow.wav is unreadable")});
    (void)newer.send({1.7f});
    Store store;
    service(view, nullptr, store, t0);
    const auto* loading = std::get_if<sampler::SampleState::Loading>(&sampler.state().v);
    ASSERT_NE(loading, nullptr);
    EXPECT_EQ(loading->name, "quick.wav");
    EXPECT_EQ(loading->target, 1.0f) << "a fraction beyond 1 is clamped";
    // shown trails the target, so one service brings it 0.15 of the way from 0 to 1 and the
    // progress does not jump.
    EXPECT_FLOAT_EQ(loading->shown, 0.15f);
    (void)newer.send({std::string("quick.wav is unreadable")});
    service(view, nullptr, store, t0);
    ASSERT_TRUE(std::holds_alternative<sampler::SampleState::Failed>(sampler.state().v));
    EXPECT_EQ(std::get<sampler::SampleState::Failed>(sampler.state().v).message, "quick.wav is unreadable");
}

TEST(SamplerDisplay, TheWaveformsColumnsFollowTheLevelOfDetail) {
    const auto sample = sample_of(4096);
    // A width of 20 divided by the detail gives the columns: 20 / 2 = 10, 20 / 0.25 = 80, and 20 /
    // 8 = 2.5 is cut down to 2.
    const struct {
        float detail;
        std::size_t columns;
    } cases[] = {{2.0f, 10}, {8.0f, 2}, {0.25f, 80}};
    for (const auto& c : cases) {
        Stage stage(1.0f, c.detail);
        sampler::WaveformView waveform;
        waveform.draw(stage.g, 0.0f, 0.0f, 20.0f, 10.0f, *sample, {}, stage.theme.current.muted, stage.theme);
        const auto fills = stage.commands<vantel::graphics::cmd::Fill>();
        ASSERT_EQ(fills.size(), 1u) << c.detail;
        // Tops left to right and bottoms back, closed.
        EXPECT_EQ(stage.scene.path(fills[0]->path).size(), 2 * c.columns + 1) << c.detail;
        EXPECT_EQ(waveform.mid.size(), c.columns);
        // Beyond full scale the edges sit on the box.
        EXPECT_EQ(waveform.outline.front().y, 0.0f);
    }
}

TEST(SamplerDisplay, OnlyPlayheadsFromStartToEndAreDrawnAndLongSamplesThinTheMidLine) {
    // Playheads count from 0 to 1 with both ends included; one outside that range or not a number
    // draws no line. The mid line is 1 wide at 4096 frames and half as wide at 4097.
    const struct {
        std::size_t frames;
        std::vector<float> playheads;
        std::size_t lines;  // playhead lines
        double mid_width;
    } cases[] = {
        {4096, {-0.1f, 1.2f, std::nanf("")}, 0, 1.0},
        {4096, {0.0f, 1.0f}, 2, 1.0},
        {4097, {0.5f}, 1, 0.5},
    };
    for (const auto& c : cases) {
        Stage stage;
        sampler::WaveformView waveform;
        waveform.draw(stage.g, 0.0f, 0.0f, 100.0f, 10.0f, *sample_of(c.frames), c.playheads, stage.theme.current.muted,
                      stage.theme);
        const auto strokes = stage.commands<vantel::graphics::cmd::Stroke>();
        ASSERT_EQ(strokes.size(), 1 + c.lines) << c.frames;
        EXPECT_DOUBLE_EQ(strokes[0]->style.width, c.mid_width);
        const auto* fill = stage.commands<vantel::graphics::cmd::Fill>().at(0);
        // The glow follows the lines drawn, not the playheads passed in: the first case passes
        // three that are all dropped and gets no gradient.
        EXPECT_EQ(std::holds_alternative<vantel::graphics::LinearGradient>(fill->brush), c.lines > 0)
            << "a playhead makes the brush a glow";
    }
}

namespace {

// A bank of `lanes` lanes along the voices, 100 x 60 with no insets, values rising by lane.
Store bank_store(std::uint16_t lanes, bool bipolar = false) {
    Store s;
    s.store.set_param(kM, ParamId{0}, ParamValue::U8{1});
    s.store.set_param(kM, ParamId{2}, ParamValue::F32{static_cast<float>(lanes)});
    s.store.set_toggle(kM, ToggleId{0}, bipolar);
    s.store.set_toggle(kM, ToggleId{1}, false);
    for (std::uint16_t i = 0; i < lanes; ++i)
        s.store.set_param(kM, ParamId{4u + i}, ParamValue::F32{0.25f * static_cast<float>(i)});
    return s;
}

}  // namespace

TEST(SliderBank, APlainDragPaintsTheLanesItCrossesAndATurnMovesOneLane) {
    const Store store = bank_store(4);
    DisplayKind bank{slider_bank::SliderBank{100.0f, 60.0f, 0, {}}};
    // Four sliders of 16 (capped), 2 apart: a row of 70 centred at 15.
    auto paint = bank.grip_at({16.0f, 30.0f}, {}, store.settings(), false);
    ASSERT_TRUE(paint);
    EXPECT_EQ(std::get<display::DisplayGrip::Bank>(paint->v).lane, 0);
    const auto painted =
        bank.drag(*paint, display::GripMotion{display::GripMotion::To{{84.0f, 15.0f}}}, {}, store.settings());
    // The point is over lane 3, which covers 69 to 85, and 15 down from the top of 60 is 1 - 15 /
    // 60 = 0.75. The motion gives a single write, for the lane it arrives at, parameter 4 + 3 = 7.
    ASSERT_EQ(painted.size(), 1u);
    EXPECT_EQ(painted[0].first, ParamId{7});
    EXPECT_EQ(painted[0].second, ParamValue{ParamValue::F32{0.75f}});
    EXPECT_FALSE(bank.grip_at({14.0f, 30.0f}, {}, store.settings(), false)) << "left of the row";

    // x 35 lies in lane 1, which covers 33 to 49. The last argument asks for a turn, which starts
    // from the lane's stored 0.25, not from the pointer's height, and stays with that lane.
    auto turn = *bank.grip_at({35.0f, 30.0f}, {}, store.settings(), true);
    const auto turned =
        bank.drag(turn, display::GripMotion{display::GripMotion::By{{0.0f, -30.0f}}}, {}, store.settings());
    ASSERT_EQ(turned.size(), 1u);
    EXPECT_EQ(turned[0].first, ParamId{5});
    EXPECT_EQ(turned[0].second, ParamValue{ParamValue::F32{0.75f}}) << "0.25 raised by half the height";

    random::Random rng{1};
    EXPECT_EQ(bank.open(0, store.settings(), rng).size(), 4u) << "the lane count comes from the settings";
}
