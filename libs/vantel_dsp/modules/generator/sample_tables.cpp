#include "vantel_dsp/modules/generator/sample_tables.hpp"

#include <algorithm>
#include <cmath>

#include "vantel_core/fatal.hpp"
#include "vantel_dsp/modules/module.hpp"
#include "vantel_dsp/modules/shared/folded_pan.hpp"

namespace vantel_dsp::modules {
namespace {

using sample::slot_table::Slot;

// Instrument numbers are 8-bit: a table longer than this has slots no number reaches.
constexpr std::size_t kMaxSlots = 256;

// The last component of a path, ignoring separators at its end; the whole path when there is none.
std::string sample_name(const std::string& path) {
    const std::size_t end = path.find_last_not_of('/');
    if (end == std::string::npos) return path;
    const std::size_t slash = path.rfind('/', end);
    const std::size_t begin = slash == std::string::npos ? 0 : slash + 1;
    std::string last = path.substr(begin, end + 1 - begin);
    if (last == "." || last == "..") return path;
    return last;
}

Slot unchoked(const Slot& s) {
    Slot out = s;
    out.choke.reset();
    return out;
}

}  // namespace

void apply_sample(Module& module, sample::data::SharedSample sample, std::string path) {
    auto* pack = module.as<SamplerPack>();
    if (pack == nullptr) return;
    pack->processor().set_sample(std::move(sample), sample_name(path));
    module.set_param(ParamId{2}, ParamValue::Str{std::move(path)});
}

void set_envelope(Module& module, retro_mseg::EnvelopeBank bank) {
    auto* pack = module.as<RetroMsegPack>();
    if (pack == nullptr) vantel_core::fatal("an envelope reached " + std::string(as_ref(module.kind())));
    pack->processor().state.envelope = std::move(bank);
}

void apply_slot_config(Module& module, sample::slot_table::SlotConfig config) {
    using Config = sample::slot_table::SlotConfig;
    if (auto* flat = std::get_if<Config::Flat>(&config.v)) {
        if (auto* roller = module.as<RollerPack>()) return roller->processor().set_table(std::move(flat->table));
        if (auto* machine = module.as<MachinePack>()) return machine->processor().set_table(std::move(flat->table));
    } else if (auto* keyzone = std::get_if<Config::Keyzone>(&config.v)) {
        if (auto* sampler = module.as<KeyzoneSamplerPack>()) {
            sampler->processor().config = std::move(keyzone->config);
            return;
        }
    }
    vantel_core::fatal("a slot config of the wrong shape reached " + std::string(as_ref(module.kind())));
}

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
        const float g0 = std::max(0.0f, c.level * gl);
        const float g1 = std::max(0.0f, c.level * gr);
        Slot slot;
        slot.name = c.name;
        slot.sample = c.sample;
        if (g0 >= g1) {
            slot.volume = g0;
            slot.pan = g0 == 0.0f ? 0.0f : g1 / g0 - 1.0f;
        } else {
            slot.volume = g1;
            slot.pan = 1.0f - g0 / g1;
        }
        table.slots[c.slot] = std::move(slot);
    }
    return table;
}

}  // namespace vantel_dsp::modules
