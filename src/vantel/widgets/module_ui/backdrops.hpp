#pragma once
// The displays that fill the backdrop area of eleven kinds' panels. The layout calls a kind's
// backdrop once per build with the module's settings and its layout context; what slots a
// display shows is read from the slot configurations then, its readings arrive later through
// the panel's view.
#include "vantel/layout/widget_spec.hpp"

namespace vantel_core::param {
class HasParamDispatch;
}
namespace vantel_dsp::modules::machine {
struct State;
}
namespace vantel_panel_decl::decl {
struct LayoutCtx;
}

namespace vantel::widgets::module_ui {

using layout::widget_spec::WidgetSpec;
using Settings = vantel_core::param::HasParamDispatch;
using LayoutCtx = vantel_panel_decl::decl::LayoutCtx;

// Those that read nothing of the module share the layout's backdrop shape, so they can be handed
// to it as they are.
WidgetSpec ad_backdrop(const Settings&, const LayoutCtx&);
WidgetSpec adsr_backdrop(const Settings&, const LayoutCtx&);
WidgetSpec bank_backdrop(const Settings&, const LayoutCtx&);
WidgetSpec clipper_backdrop(const Settings&, const LayoutCtx&);
WidgetSpec scope_backdrop(const Settings&, const LayoutCtx&);
WidgetSpec spectrum_backdrop(const Settings&, const LayoutCtx&);
WidgetSpec sampler_backdrop(const Settings&, const LayoutCtx&);
// One list of zones per key map of the module's key-zone configuration; none without one.
WidgetSpec keyzone_backdrop(const Settings&, const LayoutCtx& ctx);
// One entry per slot of the module's flat table; none without one.
WidgetSpec roller_backdrop(const Settings&, const LayoutCtx& ctx);
// The pad grid: one pad per slot of the flat table, the grid from the panel's extents, and how
// the pads' choke groups sum up.
WidgetSpec machine_backdrop(const vantel_dsp::modules::machine::State& machine, const LayoutCtx& ctx);
// The shapes the module carried when it was introduced; a module read past before its panel is
// built is a fault.
WidgetSpec retro_mseg_backdrop(const Settings&, const LayoutCtx& ctx);

}  // namespace vantel::widgets::module_ui
