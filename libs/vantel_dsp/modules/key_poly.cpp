/*
 * Turns parameter changes with ids 128 to 255 into queued note presses and releases, in the order
 * they arrive.
 */
#include "vantel_dsp/modules/key_poly.hpp"

#include "vantel_dsp/module/module_pack_impl.hpp"

namespace vantel_dsp::modules::key_poly {

void KeyPoly::on_param_changed(ParamId id, const ParamValue& value) {
    const auto* f = value.get_if<ParamValue::F32>();
    if (f == nullptr || id.value < 128) return;
    if (id.value >= 384) vantel_core::fatal("note command ID must fit a MIDI note");
    if (id.value >= 256) vantel_core::fatal("note command must name MIDI note 0..127");
    // Negated so that exactly 0.5 and NaN both count as a release. Id 188 with value 1.0 queues
    // (false, 60).
    const bool release = !(f->value > 0.5f);
    pending_notes.emplace_back(release, static_cast<std::uint8_t>(id.value - 128));
}

}  // namespace vantel_dsp::modules::key_poly

template class vantel_dsp::module::ModulePack<vantel_dsp::modules::key_poly::KeyPoly, 0, 2>;
