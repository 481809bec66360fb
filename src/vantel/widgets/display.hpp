#pragma once
// The displays a panel places among its widgets, one type per kind, and what it keeps of its
// machine pads and its arrangement matrix until they draw. A display owns its layout and its
// drawing lists, never the engine's readings: those live in the panel's display view.
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "vantel/engine/schedule/module_write.hpp"
#include "vantel/widgets/arrangement_matrix.hpp"
#include "vantel/widgets/clipper_display.hpp"
#include "vantel/widgets/display_ctx.hpp"
#include "vantel/widgets/display_info.hpp"
#include "vantel/widgets/envelope_display.hpp"
#include "vantel/widgets/keyzone_display.hpp"
#include "vantel/widgets/machine.hpp"
#include "vantel/widgets/retro_mseg_display.hpp"
#include "vantel/widgets/roller_display.hpp"
#include "vantel/widgets/sampler.hpp"
#include "vantel/widgets/scope.hpp"
#include "vantel/widgets/spectrum.hpp"
#include "vantel/widgets/tracker_pattern.hpp"
#include "vantel/widgets/widget_key.hpp"
#include "vantel_dsp/modules/envelope/envelope_bank.hpp"
#include "vantel_dsp/modules/envelope/handle.hpp"

namespace vantel_dsp::song_data {
struct SequencerPatternData;
}
namespace vantel::widgets::random {
class Random;
}

namespace vantel::widgets::slider_bank {
// Lane n is parameter n + 4; the polarity is toggle 0.
struct SliderBank {
    float width = 0.0f;
    float height = 0.0f;
    std::uint16_t lanes = 0;
    std::array<float, 2> insets{};  // across and along
};
}  // namespace vantel::widgets::slider_bank

namespace vantel::widgets::display {

// The parameter writes of a display's drag: at most two.
using ParamWrites = std::vector<std::pair<vantel_core::param::ParamId, vantel_core::param::ParamValue>>;

// One display, of one of ten kinds in the order of DisplayKindDiscriminant; every operation is a
// switch over the kind.
struct DisplayKind {
    using Variant =
        std::variant<scope::ScopeDisplay, spectrum::SpectrumDisplay, clipper_display::ClipperDisplay,
                     envelope_display::EnvelopeDisplay, sampler::SamplerDisplay, keyzone_sampler::KeyzoneSamplerDisplay,
                     roller::RollerDisplay, retro_mseg::RetroMsegDisplay, slider_bank::SliderBank,
                     tracker_pattern::TrackerPatternWidget>;
    Variant v;

    template <class T>
        requires std::is_constructible_v<Variant, T> DisplayKind(T x) : v(std::move(x)) {}

        DisplayKindDiscriminant kind() const noexcept { return static_cast<DisplayKindDiscriminant>(v.index()); }
        std::array<float, 2> size() const noexcept;
        // The display type's full name, as fatal messages give it.
        std::string_view type_name() const noexcept;

        void draw(const DisplayDrawCtx& ctx);
        // The grip under the canvas point; only envelope plots and slider banks give one.
        std::optional<DisplayGrip> grip_at(graphics::Point point, graphics::Point origin,
                                           const engine::ui_param_store::Settings& settings, bool one_lane) const;
        ParamWrites drag(DisplayGrip& grip, const GripMotion& motion, graphics::Point origin,
                         const engine::ui_param_store::Settings& settings) const;
        // Mode 0 resets, 1 randomises; only a slider bank writes.
        std::vector<engine::ModuleWrite> open(std::uint8_t mode, const engine::ui_param_store::Settings& settings,
                                              random::Random& rng) const;
        void service() {}
        void on_param(vantel_core::param::ParamId, const vantel_core::param::ParamValue&) {}
        void on_toggle(vantel_core::param::ToggleId, bool) {}
};

// The write that resets the grip's value, if it has one: a bank lane to its neutral, an
// envelope bend to straight.
std::optional<std::pair<vantel_core::param::ParamId, vantel_core::param::ParamValue>> neutral(
    const DisplayGrip& grip, const engine::ui_param_store::Settings& settings);

using ArrangementMatrixWidget = arrangement_matrix::ArrangementMatrixWidget;

using machine::MachineWidget;

}  // namespace vantel::widgets::display
