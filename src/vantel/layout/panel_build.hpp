#pragma once
// Filling a module panel from a panel descriptor, and the handle through which the factory and
// the window move a panel: picked up, dragged, dropped and gliding to its cell.
#include <cstdint>
#include <optional>
#include <span>
#include <tuple>
#include <vector>

#include "vantel/layout/panel_map.hpp"
#include "vantel/utils/butter_spring.hpp"
#include "vantel/utils/geometry.hpp"
#include "vantel_dsp/layout_ctx.hpp"
#include "vantel_dsp/module/input_policy.hpp"
#include "vantel_dsp/rail.hpp"

namespace vantel::fonts {
class Fonts;
}
namespace vantel_dsp::modules {
class Module;
}
namespace vantel::cord {
class CordStore;
}
namespace vantel::cord::wiring {
class Wiring;
}
namespace vantel::engine::ui_param_store {
class UiParamStore;
}
namespace vantel::layout::dispatch {
struct Source;
struct KindHooks;
}  // namespace vantel::layout::dispatch

namespace vantel::layout::module_panel {

// One cord arriving at an input, as the build sees it.
struct PanelCord {
    CordId id;
    float coef = 1.0f;
};

// What the widgets are built with.
struct BuildContext {
    fonts::Fonts* fonts = nullptr;
};

// The cords arriving at each input of a live module, input by input.
std::vector<std::vector<PanelCord>> input_cords_of(const vantel_dsp::modules::Module& module);
// The same from a cord manager's (source, socket, gain) lists of module `id`.
std::vector<std::vector<PanelCord>> panel_cords(
    ModuleId id,
    const std::vector<std::vector<std::tuple<vantel_core::ids::OutputAddr, vantel_dsp::rail::RailSocket, float>>>&
        data);
// Each input's combining policy for the kind.
std::vector<vantel_dsp::module::InputPolicy> input_policies_of(vantel_dsp::modules::ModuleDiscriminants kind);

// Lays the descriptor out and fills the panel from it. Drawn ports are rebuilt; port motions of
// ports that still exist and badges of cords that still arrive keep their state; a descriptor
// without a `ResizeSpec` leaves the panel's own. The mirror must already hold `d`.
void apply_descriptor(ModulePanel& panel, descriptor::PanelDescriptor d, const BuildContext& ctx,
                      std::span<const std::vector<PanelCord>> cords,
                      std::span<const vantel_dsp::module::InputPolicy> policies);

// The spring every drop glides on: a natural period of 0.35 s, damped at 0.85.
utils::butter_spring::Spring landing_spring();

class PanelManipulator {
public:
    explicit PanelManipulator(ModulePanel& panel) : panel_(&panel) {}
    ModulePanel& panel() const { return *panel_; }

    // Evaluates the declaration of the source's kind with the panel's port flow and the kind's
    // hooks, mirrors the result and applies it with the source's cords.
    void materialize_declarative(const dispatch::Source& source, std::span<const std::vector<PanelCord>> cords,
                                 const vantel_dsp::layout_ctx::UiConcepts& concepts, const BuildContext& ctx,
                                 const dispatch::KindHooks& hooks);
    // The same from a live module, without hooks.
    void materialize_declarative(const vantel_dsp::modules::Module& module,
                                 const vantel_dsp::layout_ctx::UiConcepts& concepts, const BuildContext& ctx);
    // Rebuilds the panel of its kind from the store's values and the drawn cords, through the
    // factory's rebuild (widgets/module_ui/factory.cpp); a panel without a kind is left alone.
    void materialize_from_mirror(const BuildContext& ctx, const cord::CordStore& cords,
                                 const cord::wiring::Wiring& wiring, const vantel_dsp::layout_ctx::UiConcepts& concepts,
                                 const engine::ui_param_store::UiParamStore& store);

    // Picks the panel up at the cell it holds (settled, dragged towards or landing on).
    void begin_drag();
    void drag_to(float x, float y, std::int32_t cell_x, std::int32_t cell_y);
    // Starts, or bends while gliding, the glide to a cell. A panel already landing keeps its
    // position and velocity.
    void land(std::int32_t cell_x, std::int32_t cell_y, const utils::butter_spring::Spring& tmpl);
    // One step of a landing panel: how far it moved, or none when it is not landing. The step
    // that settles it reports the rest of the way to the exact cell.
    std::optional<graphics::Point> advance_landing(float dt);
    // Flips the way the panel's ports run and forgets every port motion.
    void reverse_ports();

private:
    ModulePanel* panel_;
};

}  // namespace vantel::layout::module_panel
