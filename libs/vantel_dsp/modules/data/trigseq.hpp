#pragma once
// The TrigSeq kind: 16 steps, each a switch and a ratchet; toggle 2k is step k's switch and
// parameter 2k + 1 its ratchet. A clock rise on a lit step fires a one-tick trigger, and the
// ratchet repeats it evenly over the last measured clock interval. All times are in ticks.
#include <array>
#include <cstdint>
#include <optional>
#include <span>

#include "vantel_dsp/module/module_pack.hpp"
#include "vantel_dsp/module/settings.hpp"
#include "vantel_dsp/modules/data/step_row.hpp"
#include "vantel_dsp/modules/module_discriminants.hpp"

namespace vantel_dsp::modules::trigseq {

using vantel_core::param::LayoutParamId;
using vantel_core::param::ParamId;
using vantel_core::param::ParamValue;
using vantel_core::param::ToggleId;
using utils::kRowLength;

struct StepData {
    bool active = false;
    std::uint8_t ratchet = 0;
    template <class V>
    void fields(V& v) {
        v.required("active", active);
        v.required("ratchet", ratchet);
    }
    bool operator==(const StepData&) const = default;
};

// Triggers per clock by ratchet index; an index past the table fires once.
inline constexpr std::array<std::uint32_t, 14> kRatchets{1, 2, 3, 4, 5, 6, 8, 10, 12, 16, 24, 32, 48, 64};

struct State final : module::settings::Settings<State> {
    std::array<StepData, kRowLength> steps{};
    utils::StepCount<kRowLength> count = utils::StepCount<kRowLength>::make(8);

    // The panel only sends its own ids and variants: anything else breaks its contract.
    std::vector<std::pair<ParamId, ParamValue>> params() const override;
    std::optional<ParamValue> get_param(ParamId id) const override;
    void set_param(ParamId id, const ParamValue& value) override;
    bool get_toggle(ToggleId id) const override;
    void set_toggle(ToggleId id, bool on) override;
    static std::span<const vantel_core::param::LayoutParamSpec<State>> layout_params();

    bool operator==(const State&) const = default;
};

struct TrigSeq : utils::StepTransport {
    static constexpr ModuleDiscriminants KIND = ModuleDiscriminants::TrigSeq;
    static constexpr module::Hooks HOOKS{
        module::Hook::OnLayoutParamChanged, module::Hook::ReadBlock, module::Hook::SetWatch,
        module::Hook::ServiceView,          module::Hook::SizeView,  module::Hook::ReconfigureView};
    using State = ::vantel_dsp::modules::trigseq::State;

    State state;
    std::uint64_t ticks = 0;
    std::optional<std::uint64_t> last_rise;
    std::uint64_t period = 0;
    std::uint64_t repeat_interval = 0;
    std::uint64_t next_repeat = 0;
    std::uint32_t repeats_left = 0;

    module::processor::Outputs<1> tick_mut(module::processor::NoLaneState&, const module::processor::Inputs<2>& in,
                                           float);
    void on_layout_param_changed(LayoutParamId id) { fit(id, state.count.get()); }

private:
    float fire();
};

}  // namespace vantel_dsp::modules::trigseq

template <>
struct vantel_core::notation::Codec<vantel_dsp::modules::trigseq::State>
    : vantel_dsp::modules::utils::RowStateCodec<vantel_dsp::modules::trigseq::State,
                                                vantel_dsp::modules::trigseq::StepData,
                                                vantel_dsp::modules::utils::kRowLength> {};

extern template class VANTEL_PACK_OF(vantel_dsp::modules::trigseq::TrigSeq);
