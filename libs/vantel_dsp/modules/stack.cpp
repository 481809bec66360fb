/*
 * Names the VoiceCount values for notation and instantiates the Stack pack.
 */
#include "vantel_dsp/modules/stack.hpp"

#include "vantel_dsp/module/module_pack_impl.hpp"

template <>
struct vantel_core::notation::EnumNames<vantel_dsp::modules::stack::VoiceCount> {
    static constexpr std::string_view name = "VoiceCount";
    // In enumerator order: V10 has value 8 and entry 8.
    static constexpr std::array<std::string_view, 11> variants{"V1", "V2", "V3", "V4", "V5", "V6", "V7", "V8", "V10", "V12", "V16"};
};

template class vantel_dsp::module::ModulePack<vantel_dsp::modules::stack::Stack, 1, 1>;
