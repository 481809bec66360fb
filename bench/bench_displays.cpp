// One frame of a display: staging the engine's readings, servicing the view and drawing it, for
// a 192 kHz scope, a 4,096-point spectrum, a 64-voice envelope and a 16-pad machine; with what a
// steady frame allocates.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <numbers>
#include <vector>

#include "support/alloc_count.hpp"
#include "vantel/elevation/shadow.hpp"
#include "vantel/engine/params/ui_param_store.hpp"
#include "vantel/fonts/fonts.hpp"
#include "vantel/graphics/scene.hpp"
#include "vantel/surface/scaled.hpp"
#include "vantel/theme/theme.hpp"
#include "vantel/widgets/display.hpp"
#include "vantel/widgets/display_view.hpp"
#include "vantel/widgets/machine.hpp"
#include "vantel_dsp/modules/module_discriminants.hpp"
#include "vantel_dsp/sample/data.hpp"
#include "vantel_dsp/view_event.hpp"

namespace {

using namespace std::chrono_literals;
using namespace vantel::widgets;
using vantel_core::param::ParamId;
using vantel_core::param::ParamValue;
using vantel_core::param::ToggleId;
using vantel_dsp::DisplayPayload;
using K = vantel_dsp::modules::ModuleDiscriminants;
using Clock = staging::Clock;

// The one module id that the store, the settings and the staged readings share; the display finds
// its values under the id its readings arrive with.
constexpr vantel_core::ids::ModuleId kM{1};
// A sixtieth of a second, to the nearest nanosecond. `show` also passes 1/60 as a float to the
// view's service, so the two must change together.
constexpr Clock::duration kFrame = 16'666'667ns;

// What a display needs around it for a frame, kept from one frame to the next. `g` is built from
// `scene` and `shadows`, and members are initialised in declaration order, so it must stay below
// both.
struct Rig {
    vantel::engine::ui_param_store::UiParamStore store;
    vantel::theme::Theme theme;
    vantel::fonts::Fonts fonts;
    vantel::elevation::ShadowRenderer shadows;
    vantel::graphics::Scene scene;
    vantel::surface::ScaledGraphics g{scene, shadows, 1.0f, 800.0f, 500.0f};
    // A clock moved by hand, one kFrame per frame, so the readings' spacing is the same on a fast
    // machine and a slow one. It starts 10 s after the clock's epoch, which leaves room for times
    // earlier than the first frame.
    Clock::time_point now = Clock::time_point{} + 10s;

    // Declares the module before a benchmark writes any parameter or toggle for it.
    Rig() { store.declare(kM, {}); }
    vantel::engine::ui_param_store::Settings settings() const { return {store, kM}; }
};

// One frame: the block of readings `make` gives staged, the service and the draw.
void show(Rig& r, display::DisplayViewKind& view, display::DisplayKind& d, DisplayPayload&& payload) {
    // The reading must be staged before the service, and the service must run before the draw that
    // shows its result. The payload was stamped before the clock moves on below, so the service
    // sees a reading one frame old.
    view.receive(kM, std::move(payload));
    r.now += kFrame;
    const auto settings = r.settings();
    view.service({r.now, 0ms, settings, nullptr, &d, 1.0f / 60.0f});
    r.scene.reset();
    d.draw({.g = r.g, .theme = r.theme, .fonts = r.fonts, .settings = settings, .view = &view});
}

// The payloads are the engine's to make: the steady count covers only the UI's frame.
template <class Make>
void run(benchmark::State& state, Rig& r, display::DisplayViewKind& view, display::DisplayKind& d, Make&& make) {
    // 120 untimed frames, two seconds of the rig's clock, let buffers and caches grow before
    // anything is measured. The timed loop below still includes `make`; only the allocation count
    // leaves it out.
    for (int i = 0; i < 120; ++i) show(r, view, d, make(r.now));
    for (auto _ : state) show(r, view, d, make(r.now));
    std::size_t allocations = 0;
    for (int i = 0; i < 10; ++i) {
        // Built before counting is switched on, then moved into the frame, so the copy of the
        // sample block is not charged to the display.
        DisplayPayload payload = make(r.now);
        vantel_test_support::count_this_thread(true);
        {
            // Marking the thread and opening the count go together: this counter takes in marked
            // threads only. The total is read inside the scope, while the counter is still alive.
            vantel_test_support::AllocationCount count(vantel_test_support::CountedThreads::Marked);
            show(r, view, d, std::move(payload));
            allocations += count.allocations();
        }
        vantel_test_support::count_this_thread(false);
    }
    // A mean over the ten counted frames, so 25 allocations in all would show as 2.5.
    state.counters["steady_allocations"] = static_cast<double>(allocations) / 10.0;
}

// A frame's worth of a sine at `rate`, in one payload.
std::vector<float> sine(float rate, float hz) {
    // One sixtieth of a second of samples, with any fraction dropped: 3200 at 192 kHz and 735 at
    // 44.1 kHz.
    std::vector<float> s(static_cast<std::size_t>(rate / 60.0f));
    for (std::size_t i = 0; i < s.size(); ++i)
        s[i] = std::sin(2.0f * std::numbers::pi_v<float> * hz * static_cast<float>(i) / rate);
    return s;
}

void BM_Scope192k(benchmark::State& state) {
    Rig r;
    r.store.set_toggle(kM, ToggleId{0}, false);
    display::DisplayViewKind view = *display::display_view(K::Scope);
    display::DisplayKind d{scope::ScopeDisplay{240.0f, 120.0f}};
    const std::vector<float> block = sine(192'000.0f, 440.0f);
    // `block` is const and captured by reference, so every frame sends the same samples and only
    // the time stamp changes.
    run(state, r, view, d, [&](Clock::time_point at) {
        return DisplayPayload{DisplayPayload::Scope{vantel_dsp::Pooled<float>(block, nullptr), at, 1, 192'000.0f}};
    });
}
BENCHMARK(BM_Scope192k)->Unit(benchmark::kMicrosecond);

void BM_Spectrum4096(benchmark::State& state) {
    Rig r;
    r.store.set_param(kM, ParamId{0}, ParamValue::U8{3});
    r.store.set_toggle(kM, ToggleId{0}, true);
    display::DisplayViewKind view = *display::display_view(K::Spectrum);
    display::DisplayKind d{spectrum::SpectrumDisplay{240.0f, 120.0f}};
    // Each payload brings 735 samples, so 4,096 points take six of them; the untimed frames supply
    // that many times over.
    const std::vector<float> block = sine(44'100.0f, 440.0f);
    run(state, r, view, d, [&](Clock::time_point at) {
        return DisplayPayload{DisplayPayload::Spectrum{vantel_dsp::Pooled<float>(block, nullptr), at, 44'100.0f}};
    });
}
BENCHMARK(BM_Spectrum4096)->Unit(benchmark::kMicrosecond);

void BM_Envelope64Voices(benchmark::State& state) {
    Rig r;
    const std::vector<vantel_dsp::modules::envelope::Handle> controls{
        {0, 0, {0}}, {0, 1, {1}}, {2, 0, {2}}, {0, 2, {3}}, {1, 0, {4}}, {1, 1, {5}}, {1, 2, {6}}};
    // Parameters 0 to 6 each get a value, 0.3 for controls of kind 1 and 0.2 for the rest. The
    // display is built from the same list, so each of its handles has a stored value to read.
    for (const auto& h : controls) r.store.set_param(kM, h.param, ParamValue::F32{h.kind == 1 ? 0.3f : 0.2f});
    display::DisplayViewKind view = *display::display_view(K::Adsr);
    display::DisplayKind d{envelope_display::EnvelopeDisplay{240.0f, 120.0f, 1, controls}};
    using Report = vantel_dsp::modules::envelope::LaneReport<vantel_dsp::modules::envelope::Holds>;
    std::vector<std::optional<Report>> row(64);
    // The first figure climbs by 0.01 per voice, from 0.1 to 0.73, so no two voices report the
    // same envelope. All stand at the same point of the decay.
    for (std::size_t i = 0; i < row.size(); ++i)
        row[i] = Report{
            {0.1f + 0.01f * static_cast<float>(i), 0.2f, 0.3f, 0.5f},
            vantel_dsp::modules::envelope::LanePosition{vantel_dsp::modules::envelope::Phase::Decay, 0.7f, 0.5f}};
    run(state, r, view, d, [&](Clock::time_point at) {
        vantel_dsp::BlockRows<std::optional<Report>> rows{
            vantel_dsp::Pooled<std::optional<Report>>(row, nullptr), {at, 1ms}, 64};
        return DisplayPayload{
            DisplayPayload::Envelope{vantel_dsp::EnvelopeRows{vantel_dsp::EnvelopeRows::Holds{std::move(rows)}}}};
    });
}
BENCHMARK(BM_Envelope64Voices)->Unit(benchmark::kMicrosecond);

// Sixteen pads with samples, four playing, the pointer on one.
void BM_Machine16Pads(benchmark::State& state) {
    Rig r;
    std::vector<float> values(44'100);
    for (std::size_t i = 0; i < values.size(); ++i) values[i] = std::sin(static_cast<float>(i) * 0.05f);
    // One second of mono sound, held by a shared pointer: all sixteen pads point at this one
    // sample rather than at copies.
    const auto sample =
        std::make_shared<const vantel_dsp::sample::data::SampleData>(vantel_dsp::sample::data::SampleData::from_values(
            std::move(values), 1, 44'100, vantel_dsp::sample::data::BitDepth::F32));
    std::vector<machine::PadDisplayInfo> pads(16);
    for (std::size_t i = 0; i < pads.size(); ++i) {
        pads[i].name = "pad " + std::to_string(i);
        pads[i].sample = sample;
    }
    machine::MachineWidget grid(pads, 320.0f, 160.0f, 0, 0, 4, 4);
    machine::MachineView view;
    // Entries 4 to 15 are never filled and stay empty, which marks their pads as not playing.
    std::vector<std::optional<float>> row(16);
    float at = 0.0f;
    // The engine's reading, made outside the counted frame as the other runs make theirs.
    const auto reading = [&] {
        // Moves on by a hundredth per reading and wraps below 1, so the four playing pads sweep
        // the sample about every 100 frames.
        at = std::fmod(at + 0.01f, 1.0f);
        for (std::size_t i = 0; i < 4; ++i) row[i] = at;
        return vantel_dsp::BlockRows<std::optional<float>>{
            vantel_dsp::Pooled<std::optional<float>>(row, nullptr), {r.now, 1ms}, 16};
    };
    // The same order as `show`: stage, advance the clock, service, clear the scene, draw. This
    // widget and its view are not a DisplayKind and DisplayViewKind, so `run` cannot drive them.
    const auto frame = [&](const vantel_dsp::BlockRows<std::optional<float>>& rows) {
        view.push_positions(rows);
        r.now += kFrame;
        view.service(r.now, 0ms);
        r.scene.reset();
        grid.draw({r.g, r.theme, r.fonts, {}, view, vantel::graphics::Point{50.0f, 20.0f}});
    };
    // More frames than one sweep of the position, so the wrap back to the start has happened once
    // before timing begins.
    for (int i = 0; i < 120; ++i) frame(reading());
    for (auto _ : state) frame(reading());
    std::size_t allocations = 0;
    for (int i = 0; i < 10; ++i) {
        // Made before the count opens and destroyed after it closes, so neither building nor
        // freeing the reading is counted.
        const auto rows = reading();
        vantel_test_support::count_this_thread(true);
        {
            vantel_test_support::AllocationCount count(vantel_test_support::CountedThreads::Marked);
            frame(rows);
            allocations += count.allocations();
        }
        vantel_test_support::count_this_thread(false);
    }
    state.counters["steady_allocations"] = static_cast<double>(allocations) / 10.0;
}
BENCHMARK(BM_Machine16Pads)->Unit(benchmark::kMicrosecond);

}  // namespace
