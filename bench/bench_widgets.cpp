// Recording a panel-full of controls: 500 widgets of mixed kinds (knobs, buttons, faders,
// sliders, ranges, selectors, spinners, lamps, titles) drawn into a scene once a frame, with what a steady frame
// allocates and frees. The widgets come from their specs as panels realise them.
#include <benchmark/benchmark.h>

#include <vector>

#include "harness/steady_frames.hpp"
#include "vantel/elevation/shadow.hpp"
#include "vantel/fonts/fonts.hpp"
#include "vantel/layout/widget_spec.hpp"
#include "vantel/surface/scaled.hpp"
#include "vantel/theme/theme.hpp"
#include "vantel/widgets/meter.hpp"
#include "vantel/widgets/widget.hpp"

namespace {

using namespace vantel::widgets;
using namespace vantel::layout::widget_spec;
using F32 = vantel_core::param::ParamValue::F32;

constexpr std::size_t kWidgets = 500;

// Cycles through nine kinds by `i % 9`. With 500 widgets the first five kinds get 56 each and the
// other four get 55.
std::vector<widget::Widget> mixed_widgets() {
    std::vector<widget::Widget> out;
    for (std::size_t i = 0; out.size() < kWidgets; ++i) {
        const auto p = ParamId{i};
        // A grid of 20 columns, 50 apart across and 60 down: widget 47 is in column 7 of row 2, at
        // x 380 and y 150.
        const float x = 30.0f + static_cast<float>(i % 20) * 50.0f;
        const float y = 30.0f + static_cast<float>(i / 20) * 60.0f;
        // The lamp is the starting value, so remainder 8, which falls to `default`, keeps it.
        WidgetSpec spec = LedSpec{};
        switch (i % 9) {
            case 0: spec = KnobSpec{"Cutoff", p, {0.0f, 1.0f}, 0.5f, false, false, KnobMode::Linear}; break;
            case 1: {
                ButtonSpec b;
                b.label = "Mute";
                b.size = ButtonSpec::Size::Wide;
                spec = b;
                break;
            }
            case 2: spec = FaderSpec{p, 8.0f, 48.0f, 0.0f, 1.0f, 0.5f}; break;
            case 3: spec = SliderSpec{p, 40.0f, 8.0f, {-1.0f, 1.0f}, 0.0f, false, true}; break;
            // A range drives two parameters. The second id is offset by 1000, clear of the ids 0
            // to 499 that the widgets use as their first.
            case 4: spec = RangeSpec{p, ParamId{i + 1000}, 40.0f, 8.0f, {0.0f, 1.0f}, false}; break;
            case 5: spec = TitleSpec{"Filter"}; break;
            case 6: spec = CycleSelectorSpec{std::nullopt, {"Sin", "Tri", "Saw"}, 0, p}; break;
            case 7: {
                using Spinner = vantel_panel_decl::decl::SlotControl::Spinner;
                spec = NumberSpinnerSpec{p, 0.0f, 255.0f, Spinner::Form{Spinner::HexU16{}}};
                break;
            }
            default: break;
        }
        // The spec is just a description; `realize` turns it into the widget that gets drawn. The
        // centre is stored beside it, and the frame loop reads it back as the drawing position.
        out.push_back(
            {spec.realize(static_cast<std::uint8_t>(i % 4), 40.0f, 16.0f, nullptr), std::nullopt, {x, y}, 0, {}});
    }
    return out;
}

// The graphics object, text batch and scene are made once and reused, so their setup is no part of
// a frame. `g` is built on `scene` and `shadows`, which must therefore be declared before it.
void BM_RecordMixedWidgets500(benchmark::State& state) {
    vantel::fonts::Fonts fonts;
    const vantel::theme::Theme theme;
    vantel::elevation::ShadowRenderer shadows;
    vantel::graphics::Scene scene;
    vantel::fonts::TextBatch batch;
    const vantel::fonts::TextSettings settings;
    vantel::surface::ScaledGraphics g(scene, shadows, 1.0f, 1920.0f, 1080.0f);
    g.set_text(batch, settings);
    std::vector<widget::Widget> widgets = mixed_widgets();
    const meter::LevelMeter meter;
    const F32 value{0.4f};

    auto frame = [&] {
        // Without the reset, each frame's commands would pile up on those of the frame before.
        scene.reset();
        g.batch_text([&](vantel::surface::ScaledGraphics& s) {
            for (std::size_t i = 0; i < widgets.size(); ++i) {
                widget::Widget& w = widgets[i];
                const float x = w.centre.x, y = w.centre.y;
                // 11 and 9 share no factor, so the hover moves through the kinds instead of
                // sticking to one: widgets 0, 11 and 22 are a knob, a fader and a range.
                const bool hovered = i % 11 == 0;
                // The `draw` signatures differ between kinds, so the choice has to be made with
                // `if constexpr`: a plain `if` would have to compile each call for each type. A
                // kind that matches no branch draws nothing and gives no error, so a kind added to
                // `mixed_widgets` needs a branch here too.
                std::visit(
                    [&](auto& k) {
                        using T = std::decay_t<decltype(k)>;
                        if constexpr (std::is_same_v<T, knob::RotaryKnob>) {
                            k.draw(s, x, y, fonts, theme, value, std::nullopt, false, false);
                        } else if constexpr (std::is_same_v<T, button::Button>) {
                            // Buttons sit at i = 1, 10, 19 and so on, so `i % 2` flips from one
                            // button to the next and both states are drawn.
                            k.draw(s, x, y, fonts, theme, i % 2 == 0, {1.2f, 0.3f, i % 3 == 0 ? 1.0f : 0.0f}, hovered,
                                   false);
                        } else if constexpr (std::is_same_v<T, fader::Fader>) {
                            k.draw(s, x, y, theme, 0.4f, meter, hovered);
                        } else if constexpr (std::is_same_v<T, slider::Slider>) {
                            k.draw(s, x, y, theme, 0.4f, hovered);
                        } else if constexpr (std::is_same_v<T, range::Range>) {
                            k.draw(s, x, y, theme, 0.2f, 0.7f, 0.5f, hovered);
                        } else if constexpr (std::is_same_v<T, cycle_selector::CycleSelector>) {
                            k.draw(s, x, y, fonts, theme, 1, hovered, false);
                        } else if constexpr (std::is_same_v<T, number_spinner::NumberSpinner>) {
                            k.draw(s, x, y, fonts, theme, false, std::nullopt, 42.0f, number_spinner::ZoneShown::None);
                        } else if constexpr (std::is_same_v<T, led::Led>) {
                            k.draw(s, x, y, theme, 0.5f);
                        } else if constexpr (std::is_same_v<T, title::Title>) {
                            k.draw(s, x, y, fonts, theme);
                        }
                    },
                    w.kind.v);
            }
        });
    };
    frame();  // text caches and the scene's storage are made once
    // Passing the command data to `DoNotOptimize` keeps the recording from being dropped as unused
    // work.
    vantel_bench::steady_frames(state, [&] {
        frame();
        benchmark::DoNotOptimize(scene.commands().data());
    });
    // The reset comes at the start of a frame, so the scene still holds the last one, and this is
    // the command count of a single frame.
    state.counters["commands"] = double(scene.commands().size());
}
BENCHMARK(BM_RecordMixedWidgets500)->Unit(benchmark::kMillisecond);

}  // namespace
