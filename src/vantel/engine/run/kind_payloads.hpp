#pragma once
// The payloads that go to one module's kind, written once for the two messages that carry them:
// the UI's request to the engine (`EngineReq`, which adds the world generation it was made in)
// and the engine's signal to the worker that owns the module (`WorkerSignal`). Each list is the
// members of a struct, so both keep their member names and their aggregate order; the types are
// those of run/names.hpp, and the kit room and the song swap, each in a header of its own so
// that carrying them compiles no kind.
#include "vantel_dsp/modules/data/tracker_song_swap.hpp"
#include "vantel_dsp/modules/generator/machine_kit_room.hpp"

// `name` is what the sampler keeps as its file path; `shown`, the name its panel shows, is
// derived from it when the request is made, so that the worker only moves text.
#define VANTEL_ENGINE_SAMPLE_PAYLOAD          \
    ModuleId target;                          \
    std::shared_ptr<const SampleData> sample; \
    std::string name;                         \
    std::optional<std::string> shown = std::nullopt;

// The configuration's alternative is its one-byte choice: 0 a slot table, 1 a key-zone map.
// Making the request drops choke groups the table does not define and makes the room a Machine
// needs for the kit, so that the worker allocates nothing.
#define VANTEL_ENGINE_SLOT_CONFIG_PAYLOAD \
    ModuleId target;                      \
    SlotConfigRef config;                 \
    std::optional<vantel_dsp::modules::machine::KitRoom> room = std::nullopt;

// A tracker's new song, with the lane states and voice pool a change of lanes needs.
#define VANTEL_ENGINE_PATTERN_DATA_PAYLOAD \
    ModuleId target;                       \
    vantel_dsp::modules::tracker_sequencer::SongSwap swap;
