// The handler's side of gathering percussion onto a kit: which rows take part and which hosts
// the kit is read by `rows::survey_row`, the notes are moved by the song model's gathering, and
// the songs and tables it gives are handed to the rows here.
#include <algorithm>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "vantel/app/my_window_handler.hpp"
#include "vantel/patch/row_gather.hpp"
#include "vantel_core/fatal.hpp"
#include "vantel_dsp/gather_notes.hpp"
#include "vantel_dsp/modules/module_discriminants.hpp"

namespace vantel {

namespace slot_table = vantel_dsp::sample::slot_table;
namespace gather = vantel_dsp::gather;
using vantel_dsp::modules::ModuleDiscriminants;
using vantel_core::ids::ModuleId;

namespace {

// The first row that gives up everything, preferring one whose Machine was just retyped.
std::optional<std::size_t> kit_host(const std::vector<rows::GatherRow>& found, const std::set<ModuleId>& retyped) {
    // The rows are walked twice. If rows 0 and 2 both give up everything and only 2 was retyped,
    // the first pass skips 0 and returns 2; had only 0 given up everything, the second pass would
    // return 0.
    for (const bool only_retyped : {true, false})
        for (std::size_t r = 0; r < found.size(); ++r)
            if (found[r].gives_up_everything() && (!only_retyped || retyped.contains(found[r].sampler))) return r;
    return std::nullopt;
}

// One playable slot is enough; an empty table counts as playing nothing.
bool plays_something(const slot_table::SlotTable& table) {
    return std::any_of(table.slots.begin(), table.slots.end(), [](const slot_table::Slot& s) { return s.playable(); });
}

}  // namespace

void MyWindowHandler::gather_into_kit(std::optional<ModuleId> given) {
    std::vector<ModuleId> targets = operation_targets(given);
    // Modules without a flat slot table drop out before the count, so three targets with one such
    // table between them are refused below.
    std::erase_if(targets, [&](ModuleId m) { return world_.slot_configs.flat(m) == nullptr; });
    // Nothing has been changed yet, so a message is enough here; the later exits go through
    // `refuse`.
    if (targets.size() < 2) {
        say("Gathering wants more than one row of slots");
        return;
    }
    // A kit's pads read as slots once more, so that the survey can tell its hits from its tones.
    const std::set<ModuleId> selected(selection_.begin(), selection_.end());
    // Holds only the Machines that came out of the retyping as a Roller; one that did not is given
    // no preference as host.
    std::set<ModuleId> retyped;
    for (ModuleId m : targets) {
        if (!world_.registry.is(m, ModuleDiscriminants::Machine)) continue;
        retype_slot_sampler(m);
        if (world_.registry.is(m, ModuleDiscriminants::Roller)) retyped.insert(m);
    }
    // A module swapped under its id stays where the selection had it.
    const auto reselect = [&](ModuleId m) {
        // A target that was not selected beforehand is not added to the selection, nor is one that
        // has left the registry.
        if (selected.contains(m) && world_.registry.contains(m)) selection_.insert(m);
    };
    for (ModuleId m : retyped) reselect(m);
    // By now the retyping may have altered the patch, so even a refusal has to settle the editors,
    // recompute the graph and mark the document.
    const auto refuse = [&](const std::string& text) {
        say(text);
        settle_editors();
        recompute_graph_for(crew_);
        document_.mark_dirty(clock_->now());
    };

    std::vector<rows::GatherRow> found;
    for (ModuleId m : targets) {
        rows::Survey survey = rows::survey_row(world_, m);
        if (!survey.refusal.empty()) say(survey.refusal);
        if (survey.row) found.push_back(std::move(*survey.row));
    }
    const auto host = kit_host(found, retyped);
    if (!host) {
        refuse("A kit needs a row to live on: nothing here gives up all it plays");
        return;
    }
    // The host goes first: with host 2 of three rows the order is 2, 0, 1. These pointers reach
    // into `found`, which must not grow from here on, since a reallocation would leave them
    // dangling.
    std::vector<const rows::GatherRow*> order{&found[*host]};
    for (std::size_t r = 0; r < found.size(); ++r)
        if (r != *host) order.push_back(&found[r]);

    // `offers` and `offered_by` are filled in step, and `gathered.stripped` is read by the same
    // index. A row with nothing to offer is in neither, so an index into `order` does not fit
    // them.
    std::vector<gather::Source> offers;
    std::vector<const rows::GatherRow*> offered_by;
    std::size_t instruments = 0;
    for (const rows::GatherRow* row : order) {
        gather::Source offer = row->source();
        if (offer.slots.empty()) continue;
        // Counted before the move on the next line empties the offer.
        instruments += offer.slots.size();
        offers.push_back(std::move(offer));
        offered_by.push_back(row);
    }
    if (instruments == 0) {
        refuse("Nothing here reads as percussion");
        return;
    }
    gather::Gathered gathered = gather::gather(offers);

    const rows::GatherRow& kit_row = *order.front();
    std::size_t repositioned = 0;
    for (std::size_t r = 1; r < order.size(); ++r)
        if (rows::placed_apart(kit_row.position, order[r]->position)) repositioned += order[r]->taking().size();

    hand_over_song(kit_row.tracker,
                   std::make_shared<const vantel_dsp::song_data::SequencerPatternData>(std::move(gathered.kit)));
    // Read before the table is moved out on the next line.
    const std::size_t pads = gathered.kit_slots.slots.size();
    const auto kit = std::make_shared<const slot_table::SlotTable>(std::move(gathered.kit_slots));
    // The wires are looked up as an argument, so while the old sampler is still in place.
    swap_sampler(kit_row.sampler, false, slot_table::SlotConfig{slot_table::SlotConfig::Flat{kit}},
                 rows::wires_of(world_, kit_row.sampler));
    reselect(kit_row.sampler);
    for (const auto& slot : kit->slots)
        if (slot.sample) world_.samples.register_slot(kit_row.sampler, slot.sample, slot.name);

    std::size_t silenced = 0;
    // The host is told by its address, not by index 0: it may have offered nothing, and then the
    // first offer is another row's.
    for (std::size_t o = 0; o < offers.size(); ++o) {
        const rows::GatherRow& row = *offered_by[o];
        if (&row == &kit_row) continue;
        hand_over_song(row.tracker, std::make_shared<const vantel_dsp::song_data::SequencerPatternData>(
                                        std::move(gathered.stripped[o])));
        const slot_table::SharedTable held = world_.slot_configs.flat(row.sampler);
        VANTEL_ASSERT(held != nullptr, "a slot-table edit named a module with no flat table");
        slot_table::SlotTable left = *held;
        // Taken slots are blanked, not erased, so the others keep their numbers: taking 1 out of
        // 0, 1, 2 leaves 0 and 2 where the row's remaining notes expect them.
        for (std::uint8_t slot : row.taking())
            if (slot < left.slots.size()) left.slots[slot] = slot_table::Slot{};
        if (!plays_something(left)) ++silenced;
        install_slot_config(row.sampler, slot_table::SlotConfig{slot_table::SlotConfig::Flat{
                                             std::make_shared<const slot_table::SlotTable>(std::move(left))}});
        document_.mark_dirty(clock_->now());
    }

    settle_editors();
    recompute_graph_for(crew_);
    std::string line = fmt::format("Gathered {} instruments onto {} pads", instruments, pads);
    if (repositioned != 0) line += fmt::format("; {} took the kit's position", repositioned);
    if (gathered.merged_strikes != 0) line += fmt::format("; {} strikes merged", gathered.merged_strikes);
    if (silenced != 0) line += fmt::format("; {} rows now play nothing", silenced);
    say(line);
    document_.mark_dirty(clock_->now());
}

}  // namespace vantel
