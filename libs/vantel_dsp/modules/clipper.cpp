/*
 * Exposes the clipper's section placement as a layout parameter, through two wrappers over the
 * shared panel helpers, and instantiates its pack.
 */
#include "vantel_dsp/modules/clipper.hpp"

#include "vantel_dsp/module/module_pack_impl.hpp"

namespace vantel_dsp::modules::clipper {

using module::settings::apply_choice;
using module::settings::apply_optional_count;
using vantel_core::param::LayoutParamId;
using vantel_core::param::LayoutParamSpec;

void apply_section(State& s, const ParamValue& v) { panel::apply_section(s.section, v); }
ParamValue read_section(const State& s) { return panel::read_section(s.section); }

namespace {
// Layout ids are numbered apart from each_param, where 0 is the knee.
const LayoutParamSpec<State> kLayout[] = {
    {&apply_section, &read_section, LayoutParamId{0}},
};
}  // namespace

// The span views a static table, so it outlives any State.
std::span<const LayoutParamSpec<State>> State::layout_params() { return kLayout; }

}  // namespace vantel_dsp::modules::clipper

template class vantel_dsp::module::ModulePack<vantel_dsp::modules::clipper::Clipper, 1, 1>;
