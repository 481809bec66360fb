#include "vantel/layout/dispatch.hpp"

#include "vantel_dsp/modules/layouts.hpp"
#include "vantel_dsp/modules/module.hpp"

namespace vantel::layout::dispatch {

namespace {
// The live module's settings as the evaluator asks for them.
class ModuleState : public vantel_core::param::HasParamDispatch {
public:
    explicit ModuleState(const vantel_dsp::modules::Module& m) : m_(m) {}
    std::optional<vantel_core::param::ParamValue> get_param(vantel_core::param::ParamId id) const override {
        return m_.param_setting(id);
    }
    bool get_toggle(vantel_core::param::ToggleId id) const override { return m_.toggle_setting(id); }

private:
    const vantel_dsp::modules::Module& m_;
};
}  // namespace

descriptor::PanelDescriptor dispatch_build(vantel_panel_decl::orient::PortFlow flow,
                                           const vantel_dsp::modules::Module& module,
                                           const vantel_dsp::layout_ctx::UiConcepts& concepts, const KindHooks& hooks) {
    const ModuleState state(module);
    evaluator::EvalInput in;
    in.decl = &vantel_dsp::modules::layouts::layout_of(module.kind());
    in.state = &state;
    in.layout_params = module.layout_values();
    in.port_flow = flow;
    in.concepts = concepts;
    in.module = module.id();
    in.connected_inputs = module.connected_inputs_bitmask();
    in.kind_name = vantel_dsp::modules::name(module.kind());
    in.menu_fn = hooks.menu;
    if (hooks.backdrop) {
        evaluator::Ctx bare;
        bare.concepts = concepts;
        bare.module = in.module;
        bare.connected_inputs = in.connected_inputs;
        in.backdrop = hooks.backdrop(state, bare);
    }
    return evaluator::dispatch_evaluate(in);
}

}  // namespace vantel::layout::dispatch
