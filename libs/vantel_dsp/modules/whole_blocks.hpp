#pragma once
// The kinds whose every block, whichever way it goes, writes each lane it publishes in every row
// of the block, in each output, and reads no sample of its outputs before writing it: the
// tracker sequencer, whose outputs are among the widest blocks of an imported song, the Dispatcher
// (its three outputs per group, the groups past its count written +0), the Declick and RetroMseg
// (an imported envelope fills its level in every live lane), the VCA and the Pan (every voice
// but the silent ones they publish silent, and of those each one the memory still holds
// something in, `held`), and the Roller and the Sampler (each voice `held` names cleared in the
// rows no frame of it is written to), and the song's fixed chain: the Clock and the Arranger (one
// lane, every wired output written in every row), the 1-Pole HPF and the Attn (every live lane
// of every row, or nothing published when no input sounds), and the mixing of an imported song's
// rows: the Mixer (each voice written by the first input that sounds in it, or every lane of its
// block cleared first where its inputs are laid out otherwise, the voices no input sounds in
// cleared as `held` names them) and VoiceFold (its one voice written whole), and the Noise (every live lane of every
// row, a clocked block's rows that repeat its memory's block before left as they stand), and the Headroom (every voice
// its modulation may sound in, and of the others each one `held` names cleared). Their sockets need no clearing
// before they run, only what another writer left elsewhere than their own lanes
// (`BufferPool::clear_for_overwrite`). A kind listed here that stops keeping that promise leaves
// stale samples in its outputs.
#include <cstdint>

namespace vantel_dsp::modules {

enum class ModuleDiscriminants : std::uint8_t;

bool writes_whole_blocks(ModuleDiscriminants kind) noexcept;

}  // namespace vantel_dsp::modules
