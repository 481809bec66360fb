/*
 * Answers from a fixed list of kinds whether a module's output sockets may go uncleared before it
 * runs.
 */
#include "vantel_dsp/modules/whole_blocks.hpp"

#include "vantel_dsp/modules/module_discriminants.hpp"

namespace vantel_dsp::modules {

bool writes_whole_blocks(ModuleDiscriminants kind) noexcept {
    switch (kind) {
        case ModuleDiscriminants::TrackerSequencer:
        case ModuleDiscriminants::Declick:
        case ModuleDiscriminants::Dispatcher:
        case ModuleDiscriminants::RetroMseg:
        case ModuleDiscriminants::Vca:
        case ModuleDiscriminants::Pan:
        case ModuleDiscriminants::Roller:
        case ModuleDiscriminants::Sampler:
        case ModuleDiscriminants::Clock:
        case ModuleDiscriminants::Arranger:
        case ModuleDiscriminants::Hpf:
        case ModuleDiscriminants::Attn:
        case ModuleDiscriminants::Mixer:
        case ModuleDiscriminants::VoiceFold:
        case ModuleDiscriminants::Noise:
        case ModuleDiscriminants::Headroom: return true;
        // False is the cautious answer, so a new kind falls here until someone lists it. Add one
        // only after checking that it keeps the promise described in the header.
        default: return false;
    }
}

}  // namespace vantel_dsp::modules
