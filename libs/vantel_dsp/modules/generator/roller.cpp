#include "vantel_dsp/modules/generator/roller.hpp"

#include "vantel_dsp/module/module_pack_impl.hpp"

template <>
struct vantel_core::notation::EnumNames<vantel_dsp::modules::roller::TriggerMode> {
    static constexpr std::string_view name = "TriggerMode";
    static constexpr std::array<std::string_view, 2> variants{"Gate", "Trig"};
};

template <>
struct vantel_core::notation::EnumNames<vantel_dsp::modules::roller::Interp> {
    static constexpr std::string_view name = "Interp";
    static constexpr std::array<std::string_view, 4> variants{"Nearest", "Linear", "Hermite", "Sinc"};
};

template <>
struct vantel_core::notation::EnumNames<vantel_dsp::modules::roller::SlotChange> {
    static constexpr std::string_view name = "SlotChange";
    static constexpr std::array<std::string_view, 3> variants{"NextNote", "LoopEnd", "AtOnce"};
};

template class VANTEL_PACK_OF(vantel_dsp::modules::roller::Roller);
