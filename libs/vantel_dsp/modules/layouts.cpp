#include "vantel_dsp/modules/layouts.hpp"

#include <array>

#include "vantel_dsp/modules/data/arranger_layout.hpp"
#include "vantel_dsp/modules/tool/attn_layout.hpp"
#include "vantel_dsp/modules/mix/audio_collector_layout.hpp"
#include "vantel_dsp/modules/tool/bank_layout.hpp"
#include "vantel_dsp/modules/function/biuni_layout.hpp"
#include "vantel_dsp/modules/filter/butterworth_layout.hpp"
#include "vantel_dsp/modules/mix/channel_merge_layout.hpp"
#include "vantel_dsp/modules/mix/channel_split_layout.hpp"
#include "vantel_dsp/modules/mix/clipper_layout.hpp"
#include "vantel_dsp/modules/clock/clock_layout.hpp"
#include "vantel_dsp/modules/mix/declick_layout.hpp"
#include "vantel_dsp/modules/tool/delay_layout.hpp"
#include "vantel_dsp/modules/tool/dispatcher_layout.hpp"
#include "vantel_dsp/modules/envelope/envelope_layout.hpp"
#include "vantel_dsp/modules/mix/fold_layout.hpp"
#include "vantel_dsp/modules/function/headroom_layout.hpp"
#include "vantel_dsp/modules/system/key_poly_layout.hpp"
#include "vantel_dsp/modules/generator/keyzone_sampler_layout.hpp"
#include "vantel_dsp/modules/generator/machine_layout.hpp"
#include "vantel_dsp/modules/mix/mixer_layout.hpp"
#include "vantel_dsp/modules/tool/motion_detector_layout.hpp"
#include "vantel_dsp/modules/generator/noise_layout.hpp"
#include "vantel_dsp/modules/filter/one_pole_layout.hpp"
#include "vantel_dsp/modules/system/out_layout.hpp"
#include "vantel_dsp/modules/mix/pan_layout.hpp"
#include "vantel_dsp/modules/generator/phasor_layout.hpp"
#include "vantel_dsp/modules/pitch/quantize_layout.hpp"
#include "vantel_dsp/modules/envelope/retro_mseg_layout.hpp"
#include "vantel_dsp/modules/generator/roller_layout.hpp"
#include "vantel_dsp/modules/generator/sampler_layout.hpp"
#include "vantel_dsp/modules/display/scope_layout.hpp"
#include "vantel_dsp/modules/data/seq_layout.hpp"
#include "vantel_dsp/modules/function/sin_layout.hpp"
#include "vantel_dsp/modules/tool/snh_layout.hpp"
#include "vantel_dsp/modules/display/spectrum_layout.hpp"
#include "vantel_dsp/modules/function/sqr_layout.hpp"
#include "vantel_dsp/modules/mix/stack_layout.hpp"
#include "vantel_dsp/modules/generator/stereo_unison_layout.hpp"
#include "vantel_dsp/modules/tool/teleport_layout.hpp"
#include "vantel_dsp/modules/data/tracker_sequencer_layout.hpp"
#include "vantel_dsp/modules/tool/trig_layout.hpp"
#include "vantel_dsp/modules/tool/trigger_layout.hpp"
#include "vantel_dsp/modules/data/trigseq_layout.hpp"
#include "vantel_dsp/modules/function/unibi_layout.hpp"
#include "vantel_dsp/modules/mix/unison_fold_layout.hpp"
#include "vantel_dsp/modules/generator/unison_layout.hpp"
#include "vantel_dsp/modules/tool/value_layout.hpp"
#include "vantel_dsp/modules/mix/vca_layout.hpp"
#include "vantel_dsp/modules/mix/voice_fold_layout.hpp"
#include "vantel_dsp/modules/display/voice_meter_layout.hpp"
#include "vantel_panel_decl/decl.hpp"

namespace vantel_dsp::modules::layouts {
namespace {
using vantel_panel_decl::decl::CellPair;
using vantel_panel_decl::decl::PanelDecl;

// In the order of ModuleDiscriminants.
constexpr std::array<const PanelDecl*, kModuleKindCount> kLayouts{
    &arranger::LAYOUT,          &audio_collector::LAYOUT, &envelope::ad::LAYOUT,     &envelope::adsr::LAYOUT,
    &attn::LAYOUT,              &bank::LAYOUT,            &biuni::LAYOUT,            &butterworth::LAYOUT,
    &channel_merge::LAYOUT,     &channel_split::LAYOUT,   &clipper::LAYOUT,          &clock::LAYOUT,
    &declick::LAYOUT,           &delay::LAYOUT,           &machine::LAYOUT,          &dispatcher::LAYOUT,
    &fold::LAYOUT,              &headroom::LAYOUT,        &one_pole::HPF_LAYOUT,     &key_poly::LAYOUT,
    &one_pole::LPF_LAYOUT,      &mixer::LAYOUT,           &motion_detector::LAYOUT,  &noise::LAYOUT,
    &out::LAYOUT,               &pan::LAYOUT,             &phasor::LAYOUT,           &voice_fold::LAYOUT,
    &quantize::LAYOUT,          &snh::LAYOUT,             &keyzone_sampler::LAYOUT,  &retro_mseg::LAYOUT,
    &roller::LAYOUT,            &sampler::LAYOUT,         &scope::LAYOUT,            &seq::LAYOUT,
    &tracker_sequencer::LAYOUT, &trigseq::LAYOUT,         &sin::LAYOUT,              &spectrum::LAYOUT,
    &sqr::LAYOUT,               &teleport::tx::LAYOUT,    &teleport::rx::LAYOUT,     &stack::LAYOUT,
    &stereo_unison::LAYOUT,     &trigger::LAYOUT,         &trig::LAYOUT,             &unibi::LAYOUT,
    &unison::LAYOUT,            &unison_fold::LAYOUT,     &value::LAYOUT,            &vca::LAYOUT,
    &voice_meter::LAYOUT,
};
}  // namespace

std::span<const PanelDecl* const, kModuleKindCount> all() { return kLayouts; }

const PanelDecl& layout_of(ModuleDiscriminants kind) { return *kLayouts[index_of(kind)]; }

std::optional<std::uint64_t> relayed_input(ModuleDiscriminants kind, std::uint64_t output) {
    return layout_of(kind).relayed_input(output);
}
bool output_is_event(ModuleDiscriminants kind, std::uint64_t output) {
    for (const auto& p : layout_of(kind).ports)
        if (p.is_signal() && p.direction == vantel_core::ids::Direction::Out && p.index == output)
            return p.glyph == vantel_panel_decl::decl::PortGlyph::Square;
    return false;
}
std::optional<std::uint16_t> panel_main_cells(ModuleDiscriminants kind) { return layout_of(kind).fixed_main_cells(); }
std::optional<std::uint16_t> panel_cross_cells(ModuleDiscriminants kind) { return layout_of(kind).fixed_cross_cells(); }
std::optional<CellPair> panel_cells(ModuleDiscriminants kind) { return layout_of(kind).fixed_cells(); }

}  // namespace vantel_dsp::modules::layouts
