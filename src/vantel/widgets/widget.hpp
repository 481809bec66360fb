#pragma once
// One control or display placed on a module panel: the closed set of kinds, the key it is found
// again by, and the operations that go by kind. Each kind's drawing and dragging is its own.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "vantel/engine/schedule/module_write.hpp"
#include "vantel/utils/geometry.hpp"
#include "vantel/widgets/button.hpp"
#include "vantel/widgets/cycle_selector.hpp"
#include "vantel/widgets/display.hpp"
#include "vantel/widgets/fader.hpp"
#include "vantel/widgets/icon.hpp"
#include "vantel/widgets/knob.hpp"
#include "vantel/widgets/led.hpp"
#include "vantel/widgets/multi_led.hpp"
#include "vantel/widgets/number_spinner.hpp"
#include "vantel/widgets/range.hpp"
#include "vantel/widgets/readout.hpp"
#include "vantel/widgets/slider.hpp"
#include "vantel/widgets/title.hpp"
#include "vantel/widgets/widget_key.hpp"

namespace vantel::engine::ui_param_store {
class Settings;
}
namespace vantel::widgets::random {
class Random;
}

namespace vantel::widgets::widget {

using widgets::Discriminant;
using widgets::DisplayKindDiscriminant;
using widgets::WidgetKey;
using widgets::WidgetKindDiscriminant;

// The records in the order of WidgetKindDiscriminant.
using KindVariant = std::variant<display::DisplayKind, display::ArrangementMatrixWidget, button::Button,
                                 knob::RotaryKnob, cycle_selector::CycleSelector, display::MachineWidget, fader::Fader,
                                 icon::IconWidget, number_spinner::NumberSpinner, led::Led, multi_led::MultiLed,
                                 readout::Readout, range::Range, slider::Slider, title::Title>;
static_assert(std::variant_size_v<KindVariant> == kWidgetKindCount);

struct WidgetKind {
    KindVariant v;

    template <class T>
        requires std::is_constructible_v<KindVariant, T> WidgetKind(T x) : v(std::move(x)) {}

        template <class T>
        T* get_if() noexcept {
            return std::get_if<T>(&v);
        }
        template <class T>
        const T* get_if() const noexcept {
            return std::get_if<T>(&v);
        }

        Discriminant discriminant() const noexcept;
        // What opening the widget writes: mode 0 initialise, 1 randomise, 2 double-click reset. The
        // write is handed back, not applied. Only value widgets write.
        std::optional<engine::ModuleWrite> open(std::uint8_t mode, const engine::ui_param_store::Settings& settings,
                                                knob::SwingMap& swings, random::Random& rng) const;
        // A display's grip under the canvas point, the display's top-left corner at `origin`; none
        // for every other kind.
        std::optional<display::DisplayGrip> grip_at(graphics::Point point, graphics::Point origin,
                                                    const engine::ui_param_store::Settings& settings,
                                                    bool one_lane) const;
        // Value widgets read the store when they draw, so a change needs nothing of them.
        void on_param(vantel_core::param::ParamId, const vantel_core::param::ParamValue&) {}
        void on_toggle(vantel_core::param::ToggleId, bool) {}
};

// Hover help: owned text, or text that lives as long as the program.
struct Hint {
    std::variant<std::string, std::string_view> text;
    std::string_view view() const {
        if (const auto* s = std::get_if<std::string>(&text)) return *s;
        return std::get<std::string_view>(text);
    }
};

struct Widget {
    WidgetKind kind;
    std::optional<Hint> hint{};
    graphics::Point centre{};
    std::uint8_t keep = 0;  // 1: left alone when the whole panel is randomised
    WidgetKey key{};
};

}  // namespace vantel::widgets::widget
