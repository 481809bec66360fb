/*
 * Turns a batch of dropped files into one slot configuration on a detached thread.
 * start_slot_drop_loader moves everything the work needs into the thread, which calls
 * load_slot_drop, sends the result through load.reply, releases the old table and then raises the
 * finished flag. Files that fail are skipped, and a batch without a single loaded file sends no
 * message.
 */
#include "vantel/file_drop/slot_loader.hpp"

#include <fmt/format.h>

#include <new>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <variant>
#include <vector>

#include "vantel_core/fatal.hpp"
#include "vantel_core/log.hpp"
#include "vantel_dsp/sample/loader.hpp"

namespace vantel::file_drop {

namespace {

constexpr const char* kTarget = "vantel::file_drop";

namespace slot_table = vantel_dsp::sample::slot_table;
using vantel_dsp::sample::data::SharedSample;

}  // namespace

std::optional<slot_table::SlotConfig> load_slot_drop(const SlotDropBatch& batch, std::uint64_t max_bytes,
                                                     const slot_table::SlotTable* current) {
    std::vector<std::pair<std::string, SharedSample>> kept;
    for (const std::filesystem::path& path : batch.files) {
        std::string error;
        // The try sits inside the loop so that running out of memory on one file costs only that
        // file; the next ones are still attempted.
        try {
            auto loaded = vantel_dsp::sample::loader::load_sample(path, max_bytes);
            if (loaded.ok()) {
                // Failed files leave no gap: if the second of three files dropped on slot 5 fails,
                // the first and third take slots 5 and 6.
                kept.emplace_back(file_name(path), std::make_shared<const vantel_dsp::sample::data::SampleData>(
                                                       std::move(loaded).value()));
                continue;
            }
            error = loaded.error().message();
        } catch (const std::bad_alloc&) {
            error = "there is not enough memory to decode it";
        }
        VANTEL_WARN(kTarget, "Failed to load {:?}: {}", path.string(), error);
    }
    if (kept.empty()) return std::nullopt;
    const auto& target = batch.target.v;
    if (std::holds_alternative<AudioDropTarget::Keyzone>(target))
        return slot_table::SlotConfig{slot_table::SlotConfig::Keyzone{
            std::make_shared<const slot_table::KeyzoneConfig>(slot_table::KeyzoneConfig::scattered(std::move(kept)))}};
    const auto* cell = std::get_if<AudioDropTarget::Cell>(&target);
    // Anything but a cell (a Sampler's file never comes in a batch) appends.
    return slot_table::SlotConfig{slot_table::SlotConfig::Flat{std::make_shared<const slot_table::SlotTable>(
        dropped_table(current, cell == nullptr, cell ? cell->slot : 0, std::move(kept)))}};
}

void start_slot_drop_loader(SlotDropLoad load) {
    try {
        // The closure owns the whole load because the detached thread can outlive the caller's
        // frame. It is mutable so that the thread can move from the load and reset it.
        std::thread([load = std::move(load)]() mutable {
            auto config = load_slot_drop(load.batch, load.max_bytes, load.current.get());
            if (config) {
                // Read before the message is built, because the configuration is moved into that
                // same message.
                const std::uint8_t keyzone = config->addressing() == slot_table::SlotAddressing::Keyzone ? 1 : 0;
                pump::send(load.reply, pump::UiMsg{pump::UiMsg::SlotConfig{keyzone, std::move(*config), load.generation,
                                                                           load.module}});
            }
            // The old table goes before the UI hears that this loader is done.
            load.current.reset();
            // The release store lets a thread that reads true with acquire ordering also see the
            // send and the table's release as done. The flag is optional.
            if (load.finished) load.finished->store(true, std::memory_order_release);
        }).detach();
    } catch (const std::system_error& e) {
        vantel_core::fatal(fmt::format("a slot-drop loader thread starts: {}", e.what()));
    }
}

}  // namespace vantel::file_drop
