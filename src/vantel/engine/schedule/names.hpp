#pragma once
// The engine's names for its neighbours' types: identifiers, the socket arena, stream shapes,
// cords, modules, populations and voice hold come from the core and DSP libraries, the run
// state and the barrier from the schedule's own side (the garbage bins and the sync modes, which
// only the threads use, are named in run/names.hpp). `Module` is only
// named here: the schedule works on ids and kinds, and what holds or runs modules includes
// modules/module.hpp itself.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <utility>
#include <variant>
#include <vector>

#include "vantel/engine/schedule/barrier.hpp"
#include "vantel/engine/schedule/module_write.hpp"
#include "vantel/engine/schedule/param_address.hpp"
#include "vantel/utils/flat_map.hpp"
#include "vantel_core/ids.hpp"
#include "vantel_core/param.hpp"
#include "vantel_dsp/buffer.hpp"
#include "vantel_dsp/module/cordman.hpp"
#include "vantel_dsp/module/io.hpp"
#include "vantel_dsp/module/module_pack.hpp"
#include "vantel_dsp/module/policy_scratch.hpp"
#include "vantel_dsp/modules/module_fwd.hpp"
#include "vantel_dsp/population.hpp"
#include "vantel_dsp/rail.hpp"
#include "vantel_dsp/sample/data.hpp"
#include "vantel_dsp/sample/slot_table.hpp"
#include "vantel_dsp/song_data.hpp"
#include "vantel_dsp/stream.hpp"
#include "vantel_dsp/view_event.hpp"
#include "vantel_dsp/voice_hold.hpp"

namespace vantel::engine {

using vantel_core::ids::CordId;
using vantel_core::ids::DrawnCord;
using vantel_core::ids::Incarnation;
using vantel_core::ids::InputAddr;
using vantel_core::ids::ModuleId;
using vantel_core::ids::OutputAddr;
using vantel_core::param::LayoutParamId;
using vantel_core::param::ParamId;
using vantel_core::param::ParamValue;
using vantel_core::param::ToggleId;
using vantel_dsp::buffer::BufferPool;
using vantel_dsp::buffer::BufferStorage;
using vantel_dsp::buffer::SocketStorage;
using vantel_dsp::buffer::SubBlockPreset;
using vantel_dsp::module::BlockView;
using vantel_dsp::module::InputRow;
using vantel_dsp::module::PolicyScratch;
using vantel_dsp::module::cordman::InputCord;
using vantel_dsp::module::io::SubBlockValues;
using vantel_dsp::modules::Module;
using vantel_dsp::modules::ModuleDiscriminants;
using vantel_dsp::rail::RailSocket;
using vantel_dsp::stream::StreamShape;
using vantel_dsp::voice_hold::VoiceHoldCell;
using vantel_dsp::voice_hold::VoiceHoldReader;
using vantel_dsp::voice_hold::VoiceHoldWriter;
using vantel::utils::FlatMap;

using barrier::Barrier;
using barrier::Outcome;
using barrier::RenderGroup;
using barrier::RenderRole;
using barrier::RunState;
using barrier::Termination;

using Instant = std::chrono::steady_clock::time_point;

// 64, 128 or 256.
std::size_t preset_samples(SubBlockPreset preset);
// The byte form 0, 1, 2; any other byte is a caller's broken contract.
SubBlockPreset preset_from_byte(std::uint8_t byte);

// The block start as modules receive it: whole seconds and the nanoseconds past them.
SubBlockValues sub_block_values(Instant at) noexcept;

using vantel_dsp::sample::data::SampleData;
using vantel_dsp::song_data::SequencerPatternData;
using vantel_dsp::song_data::SongDataConsumer;
using PatternRef = vantel_dsp::song_data::SharedSong;
using SlotConfigRef = vantel_dsp::sample::slot_table::SlotConfig;

// --- the view side -------------------------------------------------------------------------

using vantel_dsp::ViewEvent;
using ViewBufferPool = vantel_dsp::ViewBufferPool<float>;
using ViewEventProducer = vantel_dsp::ViewEventRing::Producer;
using ViewEventConsumer = vantel_dsp::ViewEventRing::Consumer;

// --- populations and control messages ------------------------------------------------------

// Feedback groups hand each member at most this many outputs per sample.
inline constexpr std::size_t kRowPorts = 48;

using Population = vantel_dsp::population::Population<Module>;
using PreparedPopulation = vantel_dsp::population::PreparedPopulation<Module>;
using IndexedPopulation = vantel_dsp::population::IndexedPopulation<Module>;
using MemberList = vantel_dsp::population::MemberList<Module>;
using WatchSet = vantel_dsp::population::WatchSet;

struct VoiceHoldCoupling {
    std::shared_ptr<VoiceHoldCell> cell;
    ModuleId writer;
    ModuleId reader;
};

using vantel_dsp::ControlCut;
using vantel_dsp::ControlFence;
using vantel_dsp::WorkerMessage;

using KindLookup = std::function<ModuleDiscriminants(ModuleId)>;

}  // namespace vantel::engine
