#include "vantel_dsp/modules/generator/machine.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <variant>

#include "vantel_core/fatal.hpp"
#include "vantel_core/overload.hpp"
#include "vantel_dsp/module/module_pack_impl.hpp"
#include "vantel_dsp/view_event.hpp"

namespace vantel_dsp::modules::machine {

using sample::slot_table::ChokeAction;
using sample::slot_table::Slot;
using sample::slot_table::SlotTable;
using vantel_core::param::LayoutParamId;
using vantel_core::param::LayoutParamSpec;

void apply_main_cells(State& s, const ParamValue& v) {
    if (auto* u = v.get_if<ParamValue::U16>()) s.main_cells = std::clamp<std::uint16_t>(u->value, 6, 24);
}
ParamValue read_main_cells(const State& s) { return ParamValue::U16{s.main_cells}; }
void apply_cross_cells(State& s, const ParamValue& v) {
    if (auto* u = v.get_if<ParamValue::U16>()) s.cross_cells = std::clamp<std::uint16_t>(u->value, 3, 16);
}
ParamValue read_cross_cells(const State& s) { return ParamValue::U16{s.cross_cells}; }

namespace {
const LayoutParamSpec<State> kLayout[] = {
    {&apply_main_cells, &read_main_cells, LayoutParamId{0}},
    {&apply_cross_cells, &read_cross_cells, LayoutParamId{1}},
};
}  // namespace

std::span<const LayoutParamSpec<State>> State::layout_params() { return kLayout; }

Grid slot_grid(std::uint16_t main_cells, std::uint16_t cross_cells) noexcept {
    const unsigned m = std::clamp<unsigned>(main_cells, 6, 24);
    const unsigned c = std::clamp<unsigned>(cross_cells, 3, 16);
    return Grid{static_cast<std::uint16_t>(m * 86 / 256), static_cast<std::uint16_t>(c / 2)};
}

ChokeSummary choke_summary(const SlotTable& table) noexcept {
    std::array<std::uint64_t, 4> used{};
    std::size_t count = 0;
    bool free = false;
    for (const Slot& s : table.slots) {
        if (!s.choke) {
            free = true;
            continue;
        }
        const std::uint8_t g = s.choke->value;
        const std::uint64_t bit = std::uint64_t{1} << (g % 64);
        if ((used[g / 64] & bit) == 0) {
            used[g / 64] |= bit;
            ++count;
        }
    }
    if (count == 0) return {ChokeSummary::Kind::Empty, 0};
    if (count == 1 && !free) return {ChokeSummary::Kind::All, 1};
    return {ChokeSummary::Kind::Count, count};
}

std::string_view choke_text(const ChokeSummary& summary, std::span<char> buffer) {
    switch (summary.kind) {
        case ChokeSummary::Kind::None:
        case ChokeSummary::Kind::Empty: return {};
        case ChokeSummary::Kind::All: return "Choke: all";
        case ChokeSummary::Kind::Count: break;
    }
    constexpr std::string_view lead = "Choke: ";
    if (buffer.size() < lead.size()) vantel_core::fatal("a group count fits a readout");
    std::copy(lead.begin(), lead.end(), buffer.begin());
    const auto [end, ec] = std::to_chars(buffer.data() + lead.size(), buffer.data() + buffer.size(), summary.count);
    if (ec != std::errc{}) vantel_core::fatal("a group count fits a readout");
    return {buffer.data(), static_cast<std::size_t>(end - buffer.data())};
}

KitRoom KitRoom::for_pads(std::size_t pads) {
    KitRoom room;
    room.voices.reserve(pads);
    room.pad_frames.reserve(pads);
    room.row.reserve(pads);
    return room;
}

Machine::Machine() : table(std::make_shared<const SlotTable>()) {}

KitLeftovers Machine::set_table(sample::slot_table::SharedTable kit, std::optional<KitRoom> room) {
    const std::size_t pads = kit->slots.size();
    const bool prepared = room && room->fits(pads);
    KitRoom lists = prepared ? std::move(*room) : KitRoom::for_pads(pads);
    lists.voices.clear();
    lists.pad_frames.clear();
    lists.row.clear();
    const std::size_t kept = std::min(pads, voices.size());
    lists.voices.insert(lists.voices.end(), voices.begin(), voices.begin() + static_cast<std::ptrdiff_t>(kept));
    lists.voices.resize(pads);
    for (const Slot& s : kit->slots) lists.pad_frames.push_back(s.sample ? s.sample->frames : 0);
    lists.row.resize(pads);
    voices.swap(lists.voices);
    pad_frames.swap(lists.pad_frames);
    row.swap(lists.row);
    // The readings grow only off the audio path; a kit wider than their room on a worker loses
    // its readings until the views are sized again.
    if (!prepared && readings.width() < pads && readings.width() != 0) readings.lend(pads);
    return KitLeftovers{std::exchange(table, std::move(kit)), std::move(lists)};
}

void Machine::on_param_changed(ParamId id, const ParamValue& value) noexcept {
    const auto* f = value.get_if<ParamValue::F32>();
    if (f == nullptr || id.value < 64 || id.value >= 128) return;
    const std::uint64_t bit = std::uint64_t{1} << (id.value - 64);
    pressed = f->value > 0.5f ? pressed | bit : pressed & ~bit;
}

void Machine::strike(std::size_t k, double offset) {
    const SlotTable& t = *table;
    const Slot& slot = t.slots[k];
    if (slot.choke) {
        const auto group = *slot.choke;
        const ChokeAction& action = t.action(group);
        for (std::size_t j = 0; j < voices.size(); ++j) {
            SlotVoice& other = voices[j];
            if (j == k || !other.active || t.slots[j].choke != group) continue;
            std::visit(vantel_core::Overload{[&](const ChokeAction::Release&) { other.active = false; },
                                             [&](const ChokeAction::Cut&) { other.choke_cut(); },
                                             [&](const ChokeAction::Fade& f) {
                                                 other.choke_fade(sample::slot_table::fade_frames(f.ms, sample_rate));
                                             }},
                       action.v);
        }
    }
    voices[k].start(k, slot.gains(), sampler::start_position(static_cast<float>(offset), slot.sample->frames));
}

std::optional<std::uint64_t> Machine::process_wide(module::io::WideContext<5, 1>& ctx) {
    if (!ctx.outputs[0]) return std::nullopt;
    const std::size_t pads = voices.size();
    if (pads == 0) return 0;
    const auto& gate = ctx.inputs[0];
    const auto& cv = ctx.inputs[1];
    const auto& velocity = ctx.inputs[2];
    const auto& retrigger = ctx.inputs[3];
    const auto& offset = ctx.inputs[4];
    const SlotTable& t = *table;
    const SamplerMode mode = state.mode;
    const InterpMode interp = state.interp;
    const double engine_rate = static_cast<double>(sample_rate);
    float* out = ctx.outputs[0]->samples;
    const std::size_t stride = ctx.outputs[0]->stride;
    // Gate and retrigger are one lane per pad, not spread: pad k past their lanes reads 0.
    auto own = [](const std::optional<module::io::PortBuf>& port, std::size_t k, std::size_t f) {
        return port && k < port->stride ? port->samples[f * port->stride + k] : 0.0f;
    };
    for (std::size_t f = 0; f < ctx.rows; ++f) {
        for (std::size_t k = 0; k < pads; ++k) {
            const float press = k < 64 && (pressed >> k & 1) != 0 ? 1.0f : 0.0f;
            const float level = std::max(own(gate, k, f), press);
            SlotVoice& v = voices[k];
            if (sampler::note_starts(v, level, own(retrigger, k, f)) && t.slots[k].playable())
                strike(k, sampler::voice_lane(offset, k, 0.0f).at(f));
            if (mode == SamplerMode::Gate && !sampler::high(level)) v.active = false;
        }
        float left = 0.0f, right = 0.0f;
        for (std::size_t k = 0; k < pads; ++k) {
            const Slot& slot = t.slots[k];
            if (!slot.playable()) continue;
            SlotVoice& v = voices[k];
            if (!v.active) continue;
            const double pitch = static_cast<double>(sampler::voice_lane(cv, k, 0.0f).at(f));
            const sample::data::SampleData& s = *slot.sample;
            const double rate = sampler::pitch_ratio(v, pitch) * (static_cast<double>(s.sample_rate) / engine_rate);
            const auto frame = v.render(s, rate, interp);
            if (!frame || slot.muted) continue;
            const float vel = sampler::voice_lane(velocity, k, 1.0f).at(f);
            left += frame->first * vel;
            right += frame->second * vel;
        }
        out[f * stride] = left;
        out[f * stride + 1] = right;
    }
    sounding = std::any_of(voices.begin(), voices.end(), [](const SlotVoice& v) { return v.active; });
    return 2;
}

void Machine::read_block(const ReadingSpan& span, ViewBufferPool<float>&) {
    if (voices.empty()) return;
    for (std::size_t k = 0; k < voices.size(); ++k) row[k] = voices[k].progress(pad_frames[k]);
    readings.record(span, std::span<const std::optional<float>>(row));
}

void Machine::service_view(std::uint64_t, std::uint32_t, ViewSink& sink) {
    const ChokeSummary now = choke_summary(*table);
    if (now.kind != shown_choke.kind || (now.kind == ChokeSummary::Kind::Count && now.count != shown_choke.count)) {
        std::array<char, InlineText::kCapacity> buffer{};
        if (!sink.send_readout(vantel_core::param::ReadoutId{0}, choke_text(now, buffer))) shown_choke = now;
    }
    readings.send(sink, [](BlockRows<std::optional<float>>&& rows) {
        return ViewPayload{ViewPayload::Display{DisplayPayload{DisplayPayload::Machine{std::move(rows)}}}};
    });
}

void Machine::size_view(const CallbackSize& size) {
    readings.readings().clear();
    readings.reconfigure(size);
    readings.lend(std::max(voices.size(), kReadingRoom));
}

module::RetiredReadings Machine::reconfigure_view(const CallbackSize& size) {
    return module::RetiredReadings{readings.reconfigure(size)};
}

}  // namespace vantel_dsp::modules::machine

template class VANTEL_PACK_OF(vantel_dsp::modules::machine::Machine);
