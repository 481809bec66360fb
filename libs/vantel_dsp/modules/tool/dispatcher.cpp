#include "vantel_dsp/modules/tool/dispatcher.hpp"

#include <algorithm>

#include "vantel_dsp/module/module_pack_impl.hpp"

namespace vantel_dsp::modules::dispatcher {

using vantel_core::param::LayoutParamId;
using vantel_core::param::LayoutParamSpec;

std::optional<std::vector<std::uint8_t>> State::instruments() const {
    std::vector<std::optional<std::uint8_t>> slots(std::min(num_groups, kMaxGroups));
    // The map walks instruments in ascending order, so a later one replaces an earlier one.
    for (const auto& [instrument, group] : instrument_to_group) {
        if (group >= slots.size()) return std::nullopt;
        slots[group] = instrument;
    }
    std::vector<std::uint8_t> out;
    out.reserve(slots.size());
    for (const auto& slot : slots) {
        if (!slot) return std::nullopt;
        out.push_back(*slot);
    }
    return out;
}

void State::settle() { num_groups = std::min(num_groups, kMaxGroups); }

void apply_num_groups(State& s, const ParamValue& v) {
    if (const auto* u = v.get_if<ParamValue::U8>()) s.num_groups = std::min<std::uint64_t>(u->value, kMaxGroups);
}
ParamValue read_num_groups(const State& s) {
    return ParamValue::U8{static_cast<std::uint8_t>(std::min(s.num_groups, kMaxGroups))};
}

namespace {
const LayoutParamSpec<State> kLayout[] = {{&apply_num_groups, &read_num_groups, LayoutParamId{0}}};
}  // namespace

std::span<const LayoutParamSpec<State>> State::layout_params() { return kLayout; }

}  // namespace vantel_dsp::modules::dispatcher

template class VANTEL_PACK_OF(vantel_dsp::modules::dispatcher::Dispatcher);
