// Samples and slot tables the user hands to modules (the slot-drop loaders and what they send
// back), and the preview notes the keys play on the KeyPoly panels.
#include <algorithm>
#include <atomic>
#include <memory>
#include <utility>
#include <vector>

#include "vantel/app/my_window_handler.hpp"
#include "vantel/app/routed_writes.hpp"
#include "vantel/file_drop/slot_loader.hpp"

namespace vantel {

using vantel_core::ids::ModuleId;

void MyWindowHandler::process_slot_drops() {
    for (auto& [module, batch] : take_slot_drops()) {
        // A batch dropped on a world since replaced has no module left to fill.
        if (batch.generation == generation_) held_slot_drops_[module].push_back(std::move(batch));
    }
    // A loader that has finished sent its table before it said so: the table is installed by the
    // end of this pump, and the module's next batch starts from it on the next one.
    std::vector<ModuleId> settling;
    for (auto it = slot_loaders_.begin(); it != slot_loaders_.end();) {
        const SlotLoader& loader = it->second;
        if (loader.generation != generation_) {
            it = slot_loaders_.erase(it);
            continue;
        }
        if (loader.finished->load(std::memory_order_acquire)) {
            settling.push_back(it->first);
            it = slot_loaders_.erase(it);
            continue;
        }
        ++it;
    }
    const std::uint64_t limit = files_.settings.value().engine.max_sample_bytes();
    for (auto it = held_slot_drops_.begin(); it != held_slot_drops_.end();) {
        auto& [module, batches] = *it;
        std::erase_if(batches, [&](const file_drop::SlotDropBatch& b) { return b.generation != generation_; });
        const bool waits =
            slot_loaders_.contains(module) || std::find(settling.begin(), settling.end(), module) != settling.end();
        if (!batches.empty() && !waits) {
            auto finished = std::make_shared<std::atomic<bool>>(false);
            slot_loaders_[module] = SlotLoader{generation_, finished};
            file_drop::start_slot_drop_loader(file_drop::SlotDropLoad{
                .batch = std::move(batches.front()),
                .reply = ui_sender_,
                .max_bytes = limit,
                .current = world_.slot_configs.flat(module),
                .generation = generation_,
                .module = module,
                .finished = std::move(finished),
            });
            batches.pop_front();
        }
        it = batches.empty() ? held_slot_drops_.erase(it) : std::next(it);
    }
}

void MyWindowHandler::take_slot_config(pump::UiMsg::SlotConfig& loaded) {
    if (loaded.generation != generation_) return;
    // A module removed while its files loaded takes nothing, nor do its samples enter the
    // registry for it.
    if (!world_.registry.contains(loaded.module)) return;
    for (const auto& slot : loaded.config.slots())
        if (slot.sample) (void)world_.samples.register_slot(loaded.module, slot.sample, slot.name);
    install_slot_config(loaded.module, std::move(loaded.config));
    document_.mark_dirty();
}

void MyWindowHandler::send_note_event(std::uint8_t note, bool on) {
    // A KeyPoly takes a note command past 127 for a broken module: such a note never leaves here.
    if (note > 127) return;
    std::vector<ModuleId> targets;
    // A module the engine has not been handed yet has no worker to play the note on.
    for (const auto& [id, panel] : world_.panels)
        if (panel.kind == vantel_dsp::modules::ModuleDiscriminants::KeyPoly && panel.keyboard_listener &&
            destinations_.contains(id))
            targets.push_back(id);
    if (targets.empty()) return;
    RoutedWrites writes = routed_writes();
    const vantel_core::param::ParamId param{128u + note};
    // A note is played, not edited: whatever the router asks of the graph waits for a real edit.
    for (ModuleId id : targets)
        (void)writes.write_param(id, param, vantel_core::param::ParamValue::F32{on ? 1.0f : 0.0f});
}

}  // namespace vantel
