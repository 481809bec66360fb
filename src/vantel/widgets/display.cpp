/*
 * Routes each operation on a panel's display to the concrete kind held in a variant, so the panel
 * can size, draw, press and drag a display without knowing which one it has. A press goes through
 * grip_at, which yields a DisplayGrip; later motions hand that same grip back to drag, which
 * returns parameter writes instead of applying them. Only envelope plots and slider banks take
 * part in that exchange, and giving one the other's grip is fatal. Current values come from the
 * settings passed to each call.
 */
#include "vantel/widgets/display.hpp"

#include "vantel/engine/params/ui_param_store.hpp"
#include "vantel/widgets/random.hpp"
#include "vantel/widgets/slider_bank.hpp"
#include "vantel_core/fatal.hpp"

namespace vantel::widgets::display {

namespace {

// Merges the lambdas' call operators into one overload set, so std::visit picks a lambda by the
// alternative's type.
template <class... F>
struct Overloaded : F... {
    using F::operator()...;
};

using vantel_core::param::ParamId;
using vantel_core::param::ParamValue;

bool bipolar(const engine::ui_param_store::Settings& settings) {
    const std::optional<bool> on = settings.switch_(vantel_core::param::ToggleId{0});
    VANTEL_ASSERT(on.has_value(), "a bank's polarity is a setting");
    return *on;
}

// Lane parameters start at id 4: lane 0 is parameter 4 and lane 3 is parameter 7. Both open and
// neutral go through here, so the offset is kept in one place for them.
ParamId lane_param(std::uint32_t lane) { return ParamId{lane + 4}; }

}  // namespace

// Leaves out the handle's position and the lane's value, which differ between presses, so two
// presses on one handle compare equal. AD and ADSR handles both give family 0.
GripHandle GripHandle::of(const DisplayGrip& grip) {
    return std::visit(Overloaded{[](const DisplayGrip::Envelope& e) {
                                     return GripHandle{0, static_cast<std::uint8_t>(e.grip.part), e.grip.stage};
                                 },
                                 [](const DisplayGrip::Bank& b) {
                                     return GripHandle{1, 0, b.lane};
                                 }},
                      grip.v);
}

std::array<float, 2> DisplayKind::size() const noexcept {
    return std::visit([](const auto& d) { return std::array<float, 2>{d.width, d.height}; }, v);
}

std::string_view DisplayKind::type_name() const noexcept {
    static constexpr std::string_view kNames[] = {
        "vantel::widgets::scope::ScopeDisplay",
        "vantel::widgets::spectrum::SpectrumDisplay",
        "vantel::widgets::clipper_display::ClipperDisplay",
        "vantel::widgets::envelope_display::EnvelopeDisplay",
        "vantel::widgets::sampler::SamplerDisplay",
        "vantel::widgets::keyzone_sampler::KeyzoneSamplerDisplay",
        "vantel::widgets::roller::RollerDisplay",
        "vantel::widgets::retro_mseg::RetroMsegDisplay",
        "vantel::widgets::slider_bank::SliderBank",
        "vantel::widgets::tracker_pattern::TrackerPatternWidget",
    };
    // Names are found by variant index, so the list must follow the order of Variant. This catches
    // a missing entry but not two swapped ones.
    static_assert(std::size(kNames) == std::variant_size_v<Variant>);
    return kNames[v.index()];
}

void DisplayKind::draw(const DisplayDrawCtx& ctx) {
    // The kinds that draw nothing yet have no `draw`.
    std::visit(
        [&](auto& d) {
            // SliderBank has no draw member, so without this branch it would still compile and
            // silently draw nothing.
            if constexpr (std::is_same_v<std::decay_t<decltype(d)>, slider_bank::SliderBank>)
                slider_bank::draw(d, ctx);
            else if constexpr (requires { d.draw(ctx); })
                d.draw(ctx);
        },
        v);
}

std::optional<DisplayGrip> DisplayKind::grip_at(graphics::Point point, graphics::Point origin,
                                                const engine::ui_param_store::Settings& settings, bool one_lane) const {
    if (const auto* e = std::get_if<envelope_display::EnvelopeDisplay>(&v)) {
        if (auto grip = e->grip_at(point, origin, settings))
            return DisplayGrip{DisplayGrip::Envelope{std::move(*grip)}};
    }
    if (const auto* bank = std::get_if<slider_bank::SliderBank>(&v))
        return slider_bank::grip_at(*bank, point, origin, settings, one_lane);
    return std::nullopt;
}

ParamWrites DisplayKind::drag(DisplayGrip& grip, const GripMotion& motion, graphics::Point origin,
                              const engine::ui_param_store::Settings& settings) const {
    if (const auto* e = std::get_if<envelope_display::EnvelopeDisplay>(&v)) {
        auto* held = std::get_if<DisplayGrip::Envelope>(&grip.v);
        // The grip must come from this same display's grip_at; a mismatch is a caller's error, not
        // a drag to ignore.
        if (!held) vantel_core::fatal("an envelope carries its own handles, not Bank");
        return e->drag(held->grip, motion, settings);
    }
    if (const auto* bank = std::get_if<slider_bank::SliderBank>(&v)) {
        auto* lane = std::get_if<DisplayGrip::Bank>(&grip.v);
        if (!lane) vantel_core::fatal("a slider bank takes its own grip, not Envelope");
        return slider_bank::drag(*bank, *lane, motion, origin, settings);
    }
    vantel_core::fatal(std::string(type_name()) + " answers no grip to drag");
}

std::vector<engine::ModuleWrite> DisplayKind::open(std::uint8_t mode, const engine::ui_param_store::Settings& settings,
                                                   random::Random& rng) const {
    std::vector<engine::ModuleWrite> writes;
    const auto* bank = std::get_if<slider_bank::SliderBank>(&v);
    if (!bank) return writes;
    const float rest = mode == 0 || mode == 1 ? 0.0f : (bipolar(settings) ? 0.5f : 0.0f);
    // The count is read from the settings, so the writes follow the current row and not the bank's
    // own lanes field.
    const std::size_t lanes = slider_bank::Row::of(settings).lanes;
    for (std::uint32_t lane = 0; lane < lanes; ++lane) {
        // Randomising takes one fresh number per lane; the other modes leave the generator
        // untouched.
        const float value = mode == 1 ? rng.unit_inclusive() : rest;
        writes.push_back(engine::ModuleWrite{engine::ModuleWrite::Param{lane_param(lane), ParamValue::F32{value}}});
    }
    return writes;
}

std::optional<std::pair<ParamId, ParamValue>> neutral(const DisplayGrip& grip,
                                                      const engine::ui_param_store::Settings& settings) {
    // For lane 3 this gives parameter 7, at 0.5 when the bank is bipolar and 0 when it is not.
    if (const auto* b = std::get_if<DisplayGrip::Bank>(&grip.v))
        return std::pair{lane_param(b->lane), ParamValue{ParamValue::F32{bipolar(settings) ? 0.5f : 0.0f}}};
    const auto& e = std::get<DisplayGrip::Envelope>(grip.v).grip;
    return envelope_display::neutral(e, e.controls);
}

}  // namespace vantel::widgets::display
