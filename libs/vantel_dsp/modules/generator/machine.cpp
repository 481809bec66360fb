#include "vantel_dsp/modules/generator/machine.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <variant>

#include "vantel_core/fatal.hpp"
#include "vantel_core/overload.hpp"
#include "vantel_dsp/module/module_pack_impl.hpp"
#include "vantel_dsp/modules/generator/voice_rows.hpp"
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

namespace {

// Rows a pad renders at once: its rates and frames live on the stack.
constexpr std::size_t kRunRows = 64;

// Renders pad k's voice over rows [at, end) for as long as it sounds, and adds each frame times
// the row's velocity into the stereo pair `out` (rows `stride` apart). A muted pad moves its
// playhead and adds nothing. Called pad by pad in pad order over rows that start from +0, each
// row's sums take their terms in the order a pad-by-pad walk of that row would. Answers whether
// any frame was added.
bool add_pad_rows(SlotVoice& v, const Slot& slot, std::size_t k, std::size_t at, std::size_t end,
                  const sampler::PitchLanes& pitch, const sampler::VoiceLanes& velocity, double engine_rate,
                  InterpMode interp, float* out, std::size_t stride) noexcept {
    const sample::data::SampleData& s = *slot.sample;
    const double scale = static_cast<double>(s.sample_rate) / engine_rate;
    const bool write = !slot.muted;
    std::array<double, kRunRows> rates;
    std::array<float, 2 * kRunRows> frames;
    constexpr float kZero = 0.0f;
    constexpr float kOne = 1.0f;
    bool added = false;
    while (at < end && v.active) {
        const std::size_t len = std::min(end - at, kRunRows);
        std::size_t step = 0;
        const float* values = pitch.lanes.from(at, k, kZero, step);
        // A row the pitch's writer says repeats the one before gives the same rate.
        const std::size_t fresh = pitch.repeats_from <= at ? 1 : std::min(len, pitch.repeats_from - at);
        for (std::size_t j = 0; j < fresh; ++j)
            rates[j] = sampler::pitch_ratio(v, static_cast<double>(values[j * step])) * scale;
        std::fill(rates.begin() + static_cast<std::ptrdiff_t>(fresh), rates.begin() + static_cast<std::ptrdiff_t>(len),
                  rates[fresh - 1]);
        const std::size_t done = v.render_run(s, rates.data(), len, interp, frames.data(), 2, write);
        if (done == 0) break;
        if (write) {
            std::size_t vstep = 0;
            const float* vel = velocity.from(at, k, kOne, vstep);
            float* row = out + at * stride;
            for (std::size_t i = 0; i < done; ++i, row += stride) {
                row[0] += frames[2 * i] * vel[i * vstep];
                row[1] += frames[2 * i + 1] * vel[i * vstep];
            }
            added = true;
        }
        at += done;
    }
    return added;
}

}  // namespace

std::optional<std::uint64_t> Machine::process_wide(module::io::WideContext<5, 1>& ctx) {
    if (!ctx.outputs[0]) return std::nullopt;
    const std::size_t pads = voices.size();
    if (pads == 0) return 0;
    const auto& gate = ctx.inputs[0];
    const auto& retrigger = ctx.inputs[3];
    const SlotTable& t = *table;
    const SamplerMode mode = state.mode;
    const InterpMode interp = state.interp;
    const double engine_rate = static_cast<double>(sample_rate);
    float* out = ctx.outputs[0]->samples;
    const std::size_t stride = ctx.outputs[0]->stride;
    const std::size_t rows = ctx.rows;
    // Gate and retrigger are one lane per pad, not spread: pad k past their lanes reads 0.
    auto own = [](const std::optional<module::io::PortBuf>& port, std::size_t k, std::size_t f) {
        return port && k < port->stride ? port->samples[f * port->stride + k] : 0.0f;
    };
    // The pads add into rows that start at +0, as an empty sum does; memory the block before left
    // silent already reads so.
    if ((ctx.outputs[0]->held & 1) != 0)
        for (std::size_t f = 0; f < rows; ++f) out[f * stride] = out[f * stride + 1] = 0.0f;

    // The note logic runs only on the rows where a gate or retrigger lane changes: on a repeated
    // row it starts nothing (no rise) and releases nothing a row before did not (the panel's
    // presses change between blocks only, and the offset is read at a strike only).
    std::array<sampler::Watched, 2> watching{};
    std::size_t count = 0;
    for (const std::size_t i : {0u, 3u})
        if (const auto w = sampler::watched(ctx.inputs[i], ctx.input_live[i], pads)) watching[count++] = *w;
    const std::span<const sampler::Watched> inputs(watching.data(), count);

    const sampler::VoiceLanes offset_in(ctx.inputs[4]);
    const sampler::VoiceLanes velocity_in(ctx.inputs[2]);
    const sampler::PitchLanes pitch_in(ctx.inputs[1]);
    bool played = false;
    for (std::size_t f = 0; f < rows;) {
        const std::size_t next = sampler::next_change(inputs, f + 1, rows);
        // Every pad's note logic before any rendering, so a choke is heard in its frame.
        for (std::size_t k = 0; k < pads; ++k) {
            const float press = k < 64 && (pressed >> k & 1) != 0 ? 1.0f : 0.0f;
            const float level = std::max(own(gate, k, f), press);
            const float again = own(retrigger, k, f);
            SlotVoice& v = voices[k];
            // A silent pad reading what its note logic saw last starts and releases nothing.
            if (!v.active && sampler::reads_as_before(v, level, again)) continue;
            if (sampler::note_starts(v, level, again) && t.slots[k].playable()) strike(k, offset_in.at(f, k));
            if (mode == SamplerMode::Gate && !sampler::high(level)) v.active = false;
        }
        // Each sounding pad renders the rows up to the next change at once.
        for (std::size_t k = 0; k < pads; ++k) {
            const Slot& slot = t.slots[k];
            if (voices[k].active && slot.playable())
                played = add_pad_rows(voices[k], slot, k, f, next, pitch_in, velocity_in, engine_rate, interp, out,
                                      stride) ||
                         played;
        }
        f = next;
    }
    sounding = std::any_of(voices.begin(), voices.end(), [](const SlotVoice& v) { return v.active; });
    // A block no pad added a frame to is +0 throughout: its readers may pass it over.
    ctx.output_sounding[0] = played ? module::io::VoiceMask{1} : 0;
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
