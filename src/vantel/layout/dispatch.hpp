#pragma once
// The entry point of panel layout for one module: its layout parameters and connected inputs
// are gathered from the live module, its backdrop made when the kind has one, and its kind's
// declaration evaluated.
#include <cstdint>
#include <functional>
#include <optional>

#include "vantel/layout/evaluator.hpp"

namespace vantel_dsp::modules {
class Module;
}

namespace vantel::layout::dispatch {

// Makes a kind's backdrop display from its settings and a layout context without layout
// parameters.
using BackdropFactory =
    std::function<widget_spec::WidgetSpec(const vantel_core::param::HasParamDispatch&, const evaluator::Ctx&)>;

struct KindHooks {
    BackdropFactory backdrop{};
    widgets::menu::PanelMenuFn menu{};
};

// What an evaluation reads of one module: its settings record, its layout values and which of
// its inputs hold a cord. A live module gives them, and so does a module the engine holds, from
// the parameter store and the cords drawn on the canvas.
struct Source {
    vantel_dsp::modules::ModuleDiscriminants kind{};
    vantel_core::ids::ModuleId module{};
    const vantel_core::param::HasParamDispatch* state = nullptr;
    evaluator::LayoutValues layout_params;
    std::uint64_t connected_inputs = 0;
};

// A live module's settings as the evaluator asks for them.
class LiveSettings : public vantel_core::param::HasParamDispatch {
public:
    explicit LiveSettings(const vantel_dsp::modules::Module& m) : m_(m) {}
    std::optional<vantel_core::param::ParamValue> get_param(vantel_core::param::ParamId id) const override;
    bool get_toggle(vantel_core::param::ToggleId id) const override;

private:
    const vantel_dsp::modules::Module& m_;
};
// `settings` must be the module's own and outlive the source.
Source source_of(const vantel_dsp::modules::Module& module, const LiveSettings& settings);

descriptor::PanelDescriptor dispatch_build(vantel_panel_decl::orient::PortFlow flow, const Source& source,
                                           const vantel_dsp::layout_ctx::UiConcepts& concepts,
                                           const KindHooks& hooks = {});
descriptor::PanelDescriptor dispatch_build(vantel_panel_decl::orient::PortFlow flow,
                                           const vantel_dsp::modules::Module& module,
                                           const vantel_dsp::layout_ctx::UiConcepts& concepts,
                                           const KindHooks& hooks = {});

}  // namespace vantel::layout::dispatch
