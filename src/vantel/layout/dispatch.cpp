/*
 * Turns one module into an evaluator input and runs the evaluator on it. The overload for a live
 * module wraps it in a LiveSettings, lets source_of collect its kind, id, layout values and
 * connected inputs, and hands the result to the overload for a Source. That one finds the
 * declaration by kind, runs the backdrop hook if there is one, and evaluates.
 */
#include "vantel/layout/dispatch.hpp"

#include "vantel_dsp/modules/layouts.hpp"
#include "vantel_dsp/modules/module.hpp"

namespace vantel::layout::dispatch {

std::optional<vantel_core::param::ParamValue> LiveSettings::get_param(vantel_core::param::ParamId id) const {
    return m_.param_setting(id);
}
bool LiveSettings::get_toggle(vantel_core::param::ToggleId id) const { return m_.toggle_setting(id); }

Source source_of(const vantel_dsp::modules::Module& module, const LiveSettings& settings) {
    return Source{module.kind(), module.id(), &settings, module.layout_values(), module.connected_inputs_bitmask()};
}

descriptor::PanelDescriptor dispatch_build(vantel_panel_decl::orient::PortFlow flow, const Source& source,
                                           const vantel_dsp::layout_ctx::UiConcepts& concepts, const KindHooks& hooks) {
    evaluator::EvalInput in;
    in.decl = &vantel_dsp::modules::layouts::layout_of(source.kind);
    in.state = source.state;
    in.layout_params = source.layout_params;
    in.port_flow = flow;
    in.concepts = concepts;
    in.module = source.module;
    in.connected_inputs = source.connected_inputs;
    in.kind_name = vantel_dsp::modules::name(source.kind);
    in.menu_fn = hooks.menu;
    // The hook gets a context without layout parameters, and source.state is dereferenced for it,
    // so a Source filled by hand must point at its settings before a backdrop hook is used.
    if (hooks.backdrop) {
        evaluator::Ctx bare;
        bare.concepts = concepts;
        bare.module = in.module;
        bare.connected_inputs = in.connected_inputs;
        in.backdrop = hooks.backdrop(*source.state, bare);
    }
    return evaluator::dispatch_evaluate(in);
}

descriptor::PanelDescriptor dispatch_build(vantel_panel_decl::orient::PortFlow flow,
                                           const vantel_dsp::modules::Module& module,
                                           const vantel_dsp::layout_ctx::UiConcepts& concepts, const KindHooks& hooks) {
    // The Source holds a pointer to this local, which lives until the evaluation has returned.
    const LiveSettings settings(module);
    return dispatch_build(flow, source_of(module, settings), concepts, hooks);
}

}  // namespace vantel::layout::dispatch
