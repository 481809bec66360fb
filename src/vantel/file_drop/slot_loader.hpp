#pragma once
// The slot-drop loader: the audio files dropped on one Machine, Roller or KeyzoneSampler in one
// frame are decoded on a thread of their own, never on the UI thread, and come back as one slot
// configuration for the module.
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>

#include "vantel/file_drop/file_drop.hpp"
#include "vantel/pump/ui_msg.hpp"
#include "vantel_core/ids.hpp"
#include "vantel_dsp/sample/slot_table.hpp"

namespace vantel::file_drop {

// The configuration a batch's files make, loaded in drop order within `max_bytes` each: on key
// zones a new key-zone configuration of the loaded files alone; on a slot table `dropped_table`
// over `current` (from the cell, or after the last slot). A file that does not load is logged as
// a warning and left out; none when no file loads.
std::optional<vantel_dsp::sample::slot_table::SlotConfig> load_slot_drop(
    const SlotDropBatch& batch, std::uint64_t max_bytes, const vantel_dsp::sample::slot_table::SlotTable* current);

// What one loader thread takes along; it touches nothing of the UI's.
struct SlotDropLoad {
    SlotDropBatch batch;
    pump::UiSender reply;
    std::uint64_t max_bytes = 0;
    // The module's flat table when the batch was taken, shared, not copied; none for key zones or
    // a module without one.
    vantel_dsp::sample::slot_table::SharedTable current;
    std::uint64_t generation = 0;
    vantel_core::ids::ModuleId module;
    // Set once the loader has sent its message or found nothing to send.
    std::shared_ptr<std::atomic<bool>> finished;
};

// Starts the loader of one batch on an unnamed detached thread; it sends `UiMsg::SlotConfig` when
// a file loaded. A thread that cannot start is fatal.
void start_slot_drop_loader(SlotDropLoad load);

}  // namespace vantel::file_drop
