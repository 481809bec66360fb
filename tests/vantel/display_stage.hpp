#pragma once
// What the display tests share: a module's settings, a recording scene with a draw context for
// one display, readings in rows, and a short sample.
#include <chrono>
#include <memory>
#include <vector>

#include "support/fonts.hpp"
#include "vantel/elevation/shadow.hpp"
#include "vantel/engine/params/ui_param_store.hpp"
#include "vantel/graphics/scene.hpp"
#include "vantel/surface/scaled.hpp"
#include "vantel/theme/theme.hpp"
#include "vantel/widgets/display.hpp"
#include "vantel/widgets/display_view.hpp"
#include "vantel_dsp/modules/module_discriminants.hpp"
#include "vantel_dsp/sample/data.hpp"
#include "vantel_dsp/view_event.hpp"

namespace vantel::test::displays {

using namespace std::chrono_literals;
using vantel::widgets::display::DisplayKind;
using vantel::widgets::display::DisplayViewKind;
using vantel::widgets::staging::Clock;
using vantel_core::ids::ModuleId;
using vantel_dsp::modules::ModuleDiscriminants;

inline const Clock::time_point t0 = Clock::time_point{} + 10s;
inline constexpr ModuleId kM{7};

template <class T>
vantel_dsp::BlockRows<T> rows(std::vector<T> values, Clock::time_point start, std::uint64_t width,
                              Clock::duration period = 10ms) {
    return {vantel_dsp::Pooled<T>(std::move(values), nullptr), {start, period}, width};
}

inline DisplayViewKind view_of(ModuleDiscriminants kind) { return *vantel::widgets::display::display_view(kind); }

// A module's settings with its toggles and parameters as a test sets them.
struct Store {
    vantel::engine::ui_param_store::UiParamStore store;
    Store() { store.declare(kM, {}); }
    vantel::engine::ui_param_store::Settings settings() const { return {store, kM}; }
};

// A scene at a zoom and level of detail, and a draw context for one display at the origin.
struct Stage {
    vantel::theme::Theme theme;
    vantel::elevation::ShadowRenderer shadows;
    vantel::graphics::Scene scene;
    vantel::surface::ScaledGraphics g;
    Store store;
    bool drop_aim = false;  // a file is aimed at the panel
    explicit Stage(float zoom = 1.0f, float detail = 2.0f) : g(scene, shadows, zoom, 800.0f, 500.0f, detail) {}

    void draw(DisplayKind& d, const DisplayViewKind& view, vantel::graphics::Point origin = {}) {
        const auto settings = store.settings();
        d.draw(vantel::widgets::display::DisplayDrawCtx{.g = g,
                                                        .theme = theme,
                                                        .fonts = vantel::test::shared_fonts(),
                                                        .settings = settings,
                                                        .origin = origin,
                                                        .view = &view,
                                                        .drop_aim = drop_aim});
    }
    template <class C>
    std::vector<const C*> commands() const {
        std::vector<const C*> out;
        for (const auto& c : scene.commands())
            if (const auto* x = std::get_if<C>(&c)) out.push_back(x);
        return out;
    }
};

// Services `view` at `now` as the panel does, with the display and the module's settings.
inline void service(DisplayViewKind& view, const DisplayKind* d, const Store& store, Clock::time_point now,
                    float dt = 1.0f / 60.0f) {
    const auto settings = store.settings();
    view.service({now, 0ms, settings, nullptr, d, dt});
}

inline std::shared_ptr<const vantel_dsp::sample::data::SampleData> sample_of(std::size_t frames) {
    std::vector<float> values(frames);
    for (std::size_t i = 0; i < frames; ++i) values[i] = (i % 2) ? 2.0f : -2.0f;
    return std::make_shared<const vantel_dsp::sample::data::SampleData>(
        vantel_dsp::sample::data::SampleData::from_values(std::move(values), 1, 44'100,
                                                          vantel_dsp::sample::data::BitDepth::F32));
}

}  // namespace vantel::test::displays
