/*
 * Hands samples, envelope banks and slot configurations to modules, and converts slot sets between
 * table, kit and chain form. A hand-over finds the processor by casting the module to the pack it
 * expects; the sample and slot hand-overs swap the new data in and return what it displaced. A
 * slot configuration can first go through drop_undefined_chokes and kit_room_for, whose results
 * apply_slot_config then takes. The conversions build new tables and leave their input as it was.
 */
#include "vantel_dsp/modules/generator/sample_tables.hpp"

#include <algorithm>
#include <cmath>

#include "vantel_core/fatal.hpp"
#include "vantel_core/log.hpp"
#include "vantel_dsp/modules/module.hpp"
#include "vantel_dsp/modules/shared/folded_pan.hpp"

namespace vantel_dsp::modules {
namespace {

using sample::slot_table::Slot;

// Instrument numbers are 8-bit: a table longer than this has slots no number reaches.
constexpr std::size_t kMaxSlots = 256;

// A choke value indexes the groups of its own table. The conversions here build tables without
// copying groups, so a value carried along would point at nothing.
Slot unchoked(const Slot& s) {
    Slot out = s;
    out.choke.reset();
    return out;
}

}  // namespace

std::string sample_name(const std::string& path) {
    const std::size_t end = path.find_last_not_of('/');
    if (end == std::string::npos) return path;
    // The search starts at the last character that is not a separator, so trailing ones are
    // skipped: "a/kick.wav/" gives end 9, slash 1 and begin 2, hence "kick.wav".
    const std::size_t slash = path.rfind('/', end);
    const std::size_t begin = slash == std::string::npos ? 0 : slash + 1;
    std::string last = path.substr(begin, end + 1 - begin);
    // A dot component names no file, so the whole path is shown instead.
    if (last == "." || last == "..") return path;
    return last;
}

SampleLeftovers apply_sample(Module& module, sample::data::SharedSample sample, std::string path,
                             std::optional<std::string> name) {
    SampleLeftovers left;
    auto* pack = module.as<SamplerPack>();
    if (pack == nullptr) {
        // Both sample and path go back to the caller, and the module stays untouched.
        left.sample = std::move(sample);
        left.path = std::move(path);
        return left;
    }
    // The name is derived while path still holds its text; path may only be moved from after this.
    auto swap = pack->processor().set_sample(std::move(sample), name ? std::move(*name) : sample_name(path));
    left.sample = std::move(swap.previous);
    left.message = std::move(swap.dropped);
    // The previous path leaves with the leftovers rather than being freed here.
    auto& kept = pack->state().file_path;
    left.path = std::move(kept);
    // Moving from an optional leaves it engaged, so without the reset an empty new path would
    // leave a moved-from string behind as the file path.
    kept.reset();
    if (!path.empty()) kept = std::move(path);
    return left;
}

void set_envelope(Module& module, retro_mseg::EnvelopeBank bank) {
    auto* pack = module.as<RetroMsegPack>();
    // Unlike a sample, a bank sent to the wrong kind is fatal, and the replaced bank is not
    // returned.
    if (pack == nullptr) vantel_core::fatal("an envelope reached " + std::string(as_ref(module.kind())));
    pack->processor().state.envelope = std::move(bank);
}

SlotConfigLeftovers apply_slot_config(Module& module, sample::slot_table::SlotConfig config,
                                      std::optional<machine::KitRoom> room) {
    using Config = sample::slot_table::SlotConfig;
    SlotConfigLeftovers left;
    if (auto* flat = std::get_if<Config::Flat>(&config.v)) {
        VANTEL_ASSERT(flat->table != nullptr, "a slot config holds its table");
        if (auto* roller = module.as<RollerPack>()) {
            left.config = Config{Config::Flat{roller->processor().set_table(std::move(flat->table))}};
            // A Roller has no use for the room, so it goes back to the caller whole.
            if (room) left.lists = std::move(*room);
            return left;
        }
        if (auto* machine = module.as<MachinePack>()) {
            auto kit = machine->processor().set_table(std::move(flat->table), std::move(room));
            left.config = Config{Config::Flat{std::move(kit.table)}};
            left.lists = std::move(kit.lists);
            return left;
        }
    } else if (auto* keyzone = std::get_if<Config::Keyzone>(&config.v)) {
        VANTEL_ASSERT(keyzone->config != nullptr, "a slot config holds its configuration");
        if (auto* sampler = module.as<KeyzoneSamplerPack>()) {
            left.config = Config{Config::Keyzone{sampler->processor().set_config(std::move(keyzone->config))}};
            return left;
        }
    }
    // Reached when the configuration's shape is known but the module is of another kind, as well
    // as for any other shape.
    vantel_core::fatal("a slot config of the wrong shape reached " + std::string(as_ref(module.kind())));
}

std::size_t drop_undefined_chokes(sample::slot_table::SlotConfig& config) {
    using Config = sample::slot_table::SlotConfig;
    auto* flat = std::get_if<Config::Flat>(&config.v);
    if (flat == nullptr || flat->table == nullptr) return 0;
    const SlotTable& t = *flat->table;
    std::size_t dropped = 0;
    for (const Slot& s : t.slots)
        if (s.choke && s.choke->value >= t.groups.size()) ++dropped;
    // Counting first means a configuration with nothing to drop keeps its table pointer and costs
    // no copy.
    if (dropped == 0) return 0;
    // The table is shared and const, so the change is made on a copy; other holders keep the old
    // one. With two groups, choke 1 stays and choke 2 is dropped.
    SlotTable fixed = t;
    for (Slot& s : fixed.slots) {
        if (!s.choke || s.choke->value < fixed.groups.size()) continue;
        VANTEL_WARN("vantel::samples",
                    "slot \"{}\" names choke group {}, which its table does not define; it plays unchoked", s.name,
                    s.choke->value);
        s.choke.reset();
    }
    flat->table = std::make_shared<const SlotTable>(std::move(fixed));
    return dropped;
}

std::optional<machine::KitRoom> kit_room_for(const sample::slot_table::SlotConfig& config) {
    using Config = sample::slot_table::SlotConfig;
    const auto* flat = std::get_if<Config::Flat>(&config.v);
    if (flat == nullptr || flat->table == nullptr) return std::nullopt;
    return machine::KitRoom::for_pads(flat->table->slots.size());
}

// Slots 0 and 2 playable out of three give two pads with numbers 0 and 2. The length check keeps n
// at 255 or below, so the narrowing cast loses nothing.
std::pair<SlotTable, PadMap> kit_from_table(const SlotTable& table) {
    VANTEL_ASSERT(table.slots.size() <= kMaxSlots, "a table this long has no pad map to name it by");
    SlotTable pads;
    std::vector<std::uint8_t> numbers;
    for (std::size_t n = 0; n < table.slots.size(); ++n) {
        if (!table.slots[n].playable()) continue;
        pads.slots.push_back(unchoked(table.slots[n]));
        numbers.push_back(static_cast<std::uint8_t>(n));
    }
    return {std::move(pads), PadMap::from(std::move(numbers))};
}

SlotTable table_from_kit(const SlotTable& kit, const PadMap& map) {
    SlotTable table;
    if (map.pads.empty()) return table;
    // The highest number sets the size, so pads 0 and 2 make three slots and slot 1 stays default.
    // The early return above keeps max_element from yielding an end iterator.
    table.slots.resize(static_cast<std::size_t>(*std::max_element(map.pads.begin(), map.pads.end())) + 1);
    for (std::size_t k = 0; k < map.pads.size() && k < kit.slots.size(); ++k)
        table.slots[map.pads[k]] = unchoked(kit.slots[k]);
    return table;
}

std::vector<SlotChain> chains_from_table(const SlotTable& table) {
    VANTEL_ASSERT(table.slots.size() <= kMaxSlots, "a table this long has slots no instrument number reaches");
    const bool soloing = table.audibility();
    std::vector<SlotChain> chains;
    for (std::size_t n = 0; n < table.slots.size(); ++n) {
        const Slot& slot = table.slots[n];
        if (!slot.playable()) continue;
        const auto [gl, gr] = slot.gains();
        auto [level, pan] = utils::folded_pan_split(gl, gr);
        // While soloing, solo alone decides, even for a muted slot. An inaudible slot keeps its
        // chain and pan, but at level 0.
        const bool audible = soloing ? slot.solo : !slot.muted;
        if (!audible) level = 0.0f;
        chains.push_back(SlotChain{slot.name, slot.sample, level, pan, static_cast<std::uint8_t>(n)});
    }
    return chains;
}

SlotTable table_from_chains(const std::vector<SlotChain>& chains) {
    SlotTable table;
    if (chains.empty()) return table;
    std::size_t highest = 0;
    for (const auto& c : chains) highest = std::max<std::size_t>(highest, c.slot);
    table.slots.resize(highest + 1);
    for (const auto& c : chains) {
        const auto [gl, gr] = utils::folded_pan_gains(c.pan);
        // The clamp keeps both gains at 0 or above, and also turns a NaN into 0, which the
        // divisions below rely on.
        const float g0 = std::max(0.0f, c.level * gl);
        const float g1 = std::max(0.0f, c.level * gr);
        Slot slot;
        slot.name = c.name;
        slot.sample = c.sample;
        // The louder side becomes the volume and the ratio of the two the pan: gains 0.8 and 0.4
        // give volume 0.8, pan -0.5. Equal gains of 0 take this branch, where the test avoids 0/0;
        // in the other, g1 is above 0.
        if (g0 >= g1) {
            slot.volume = g0;
            slot.pan = g0 == 0.0f ? 0.0f : g1 / g0 - 1.0f;
        } else {
            slot.volume = g1;
            slot.pan = 1.0f - g0 / g1;
        }
        // When two chains name the same slot, the later one replaces the earlier.
        table.slots[c.slot] = std::move(slot);
    }
    return table;
}

}  // namespace vantel_dsp::modules
