#pragma once
// The entry point of panel layout for one module: its layout parameters and connected inputs
// are gathered from the live module, its backdrop made when the kind has one, and its kind's
// declaration evaluated.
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

descriptor::PanelDescriptor dispatch_build(vantel_panel_decl::orient::PortFlow flow,
                                           const vantel_dsp::modules::Module& module,
                                           const vantel_dsp::layout_ctx::UiConcepts& concepts,
                                           const KindHooks& hooks = {});

}  // namespace vantel::layout::dispatch
