#pragma once
// The Dispatcher kind: routes notes to instrument groups, three outputs per group. Its routing is
// still to come; the settings and the instruments it answers the UI are here.
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <vector>

#include "vantel_dsp/module/module_pack.hpp"
#include "vantel_dsp/module/settings.hpp"
#include "vantel_dsp/modules/module_discriminants.hpp"

namespace vantel_dsp::modules::dispatcher {

using vantel_core::param::ParamValue;

inline constexpr std::uint64_t kMaxGroups = 16;

struct State final : module::settings::Settings<State> {
    // Instrument number to group index; an instrument that is not a key is unassigned.
    std::map<std::uint8_t, std::uint64_t> instrument_to_group;
    std::uint64_t num_groups = 0;

    template <class V>
    void fields(V& v) {
        v("instrument_to_group", instrument_to_group);
        v("num_groups", num_groups);
    }
    static std::span<const vantel_core::param::LayoutParamSpec<State>> layout_params();

    // One instrument per group in group order, or none while a group is empty or an entry names
    // a group past the count.
    std::optional<std::vector<std::uint8_t>> instruments() const;

    // A saved count above the largest is brought down to it.
    void settle();
    bool operator==(const State&) const = default;
};

// A U8 count, capped at 16; other value kinds are ignored.
void apply_num_groups(State& s, const ParamValue& v);
ParamValue read_num_groups(const State& s);

struct Dispatcher {
    static constexpr ModuleDiscriminants KIND = ModuleDiscriminants::Dispatcher;
    static constexpr module::Hooks HOOKS{module::Hook::DemuxInstruments};
    using State = ::vantel_dsp::modules::dispatcher::State;

    State state;

    // Outputs nothing until the kind's routing is built.
    module::processor::Outputs<48> tick(const module::processor::Inputs<4>&, float) const { return {}; }
    std::uint64_t live_voices(const stream::StreamShape& shape) const { return shape.voices; }
    std::optional<std::vector<std::uint8_t>> demux_instruments() const { return state.instruments(); }
};

}  // namespace vantel_dsp::modules::dispatcher

extern template class VANTEL_PACK_OF(vantel_dsp::modules::dispatcher::Dispatcher);
