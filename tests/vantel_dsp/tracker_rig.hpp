#pragma once
// A tracker sequencer processor driven by hand: songs built cell by cell, clock edges one sample
// at a time, and whole blocks through its block loop with every output kept.
#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>
#include <optional>
#include <vector>

#include "vantel_dsp/modules/data/tracker_sequencer.hpp"
#include "vantel_dsp/modules/shared/output_rows.hpp"

namespace tracker_rig {

namespace ts = vantel_dsp::modules::tracker_sequencer;
using ts::EffectCode;
using ts::NoteEvent;
using ts::OrderSlot;
using ts::Pattern;
using ts::TrackerSequencer;
using vantel_dsp::formats::types::NewNoteAction;
using vantel_dsp::formats::types::SongRules;
using vantel_dsp::formats::types::TrackerFormat;
using vantel_dsp::song_data::LaneInfo;
using Inputs = vantel_dsp::module::processor::Inputs<8>;

inline NoteEvent note(std::uint8_t n, std::uint8_t instrument = 0, EffectCode fx = EffectCode::None,
                      std::uint8_t value = 0) {
    NoteEvent e;
    e.note = n;
    e.instrument = instrument;
    e.effect_cmd = fx;
    e.effect_val = value;
    return e;
}
inline NoteEvent global(EffectCode cmd, std::uint8_t value) {
    NoteEvent e;
    e.global_cmd = cmd;
    e.global_val = value;
    return e;
}

// A pattern of `rows` rows over `lanes` columns, with the given cells set.
struct Cell {
    std::size_t row = 0;
    std::size_t column = 0;
    NoteEvent event;
};
inline Pattern pattern(std::uint16_t rows, std::uint16_t lanes, std::vector<Cell> cells = {}) {
    Pattern p = Pattern::empty(rows, lanes);
    for (const Cell& c : cells) p.at(c.row, c.column) = c.event;
    return p;
}

inline std::vector<LaneInfo> lanes_of(std::size_t count) {
    std::vector<LaneInfo> out;
    for (std::size_t i = 0; i < count; ++i) out.push_back(LaneInfo{i, i, 0.5f, 1.0f});
    return out;
}

inline std::vector<OrderSlot> order(std::initializer_list<int> slots) {
    std::vector<OrderSlot> out;
    for (int s : slots) out.push_back(s < 0 ? OrderSlot::empty() : OrderSlot::to(static_cast<std::uint16_t>(s)));
    return out;
}

// Instrument 1 with the new-note action given, the rest without tables.
inline ts::InstrumentVoices with_action(NewNoteAction action) {
    ts::InstrumentVoices t;
    t.instrument_nna = {NewNoteAction::Cut, action};
    return t;
}

inline TrackerSequencer track(std::size_t lanes, std::vector<Pattern> patterns, std::vector<OrderSlot> sequence,
                              TrackerFormat format = TrackerFormat::XM,
                              std::optional<ts::InstrumentVoices> tables = std::nullopt) {
    TrackerSequencer t;
    t.load_track(lanes_of(lanes), std::move(patterns), std::move(sequence), SongRules::of(format));
    if (tables) t.set_instrument_voices(std::move(*tables));
    return t;
}

// One sample with nothing but the given inputs; every other input unpatched.
inline bool step(TrackerSequencer& t, Inputs in = {}) { return t.advance_one_sample(in); }

// A line edge: a sample at 1 after one at 0 (JT patched and low when `song`).
inline void line(TrackerSequencer& t, bool song = false) {
    Inputs low{};
    low[0] = 0.0f;
    Inputs high{};
    high[0] = 1.0f;
    if (song) low[7] = high[7] = 0.0f;
    step(t, low);
    step(t, high);
}
inline void tick(TrackerSequencer& t) {
    Inputs low{};
    low[1] = 0.0f;
    Inputs high{};
    high[1] = 1.0f;
    step(t, low);
    step(t, high);
}

// Blocks through `process_wide`: inputs per sample, every output kept per sample and voice.
struct BlockRun {
    static constexpr std::size_t kRows = 64;
    std::size_t capacity = 0;
    float dt = 1.0f / 44100.0f;
    std::array<std::vector<float>, 8> in;  // an empty input is unpatched
    std::array<std::vector<float>, 8> out;
    std::size_t rows_per_block = kRows;
    // When given, the blocks' lengths in turn (each at most `rows_per_block`), in place of
    // `rows_per_block` for every one.
    std::vector<std::size_t> block_rows;
    std::size_t done = 0;
    std::vector<std::uint64_t> live;  // per block
    // Per block: its first sample, its rows and each output's repeat record.
    struct Record {
        std::size_t start = 0;
        std::size_t rows = 0;
        std::array<std::size_t, 8> repeats_from{};
    };
    std::vector<Record> records;
    // Where each block is written: straight into `out`, or into one block of memory per output
    // as into a socket, copied to `out` after. A socket's memory holds the block before, its
    // lanes past the live count cleared as publishing clears them, and is handed over as kept
    // after a whole block; `Foreign` memory holds another writer's leftovers every third block
    // (and before the first), and is not kept then.
    enum class Memory { Direct, Kept, Foreign };
    Memory memory = Memory::Direct;
    std::array<std::vector<float>, 8> socket;
    std::size_t blocks = 0;
    // Samplers coupled to the voice pool that sound each voice while its slot plays and ring a
    // released one on until every fourth block, so that kept notes take pool voices and give
    // them back.
    bool samplers = false;
    // Each patched input carries the repeat record its writer would publish: one past the last
    // row that differs bit for bit from the row before it.
    bool input_records = false;
    // The most voices a patched input publishes (0: each its one lane): the loops' live count
    // takes the widest of the inputs and the tracker's own.
    std::uint64_t input_voices = 0;
    // Bit o for each output a socket takes: the others get no port (and `out` keeps +0).
    std::uint32_t wired = 0xFF;

    explicit BlockRun(std::size_t cap) : capacity(cap) {}

    // Another writer's leftovers: NaN, -0, 1 and values that no output would hold.
    void scribble(std::vector<float>& memory_of_output) const {
        constexpr std::array<float, 5> junk{std::numeric_limits<float>::quiet_NaN(), -0.0f, 1.0f, 0.3f, -7.0f};
        for (std::size_t i = 0; i < memory_of_output.size(); ++i) memory_of_output[i] = junk[(i * 7 + blocks) % 5];
    }

    // Runs the samples given on the patched inputs (all of one length) in blocks of 64.
    void run(TrackerSequencer& t, std::size_t samples) {
        for (std::size_t o = 0; o < 8; ++o) out[o].resize((done + samples) * capacity, 0.0f);
        std::size_t at = 0;
        while (at < samples) {
            const std::size_t length = block_rows.empty() ? rows_per_block : block_rows[blocks % block_rows.size()];
            const std::size_t rows = std::min(length, samples - at);
            vantel_dsp::module::io::WideContext<8, 8> ctx;
            for (std::size_t i = 0; i < 8; ++i)
                if (!in[i].empty()) {
                    const float* x = in[i].data() + done + at;
                    ctx.inputs[i] = vantel_dsp::module::io::PortBuf{x, rows, 1};
                    if (input_records) ctx.inputs[i]->repeats_from = vantel_dsp::modules::last_change(x, rows) + 1;
                }
            for (std::size_t o = 0; o < 8; ++o) {
                if ((wired >> o & 1) == 0) continue;
                if (memory == Memory::Direct) {
                    ctx.outputs[o] = vantel_dsp::module::io::PortBufMut{out[o].data() + (done + at) * capacity,
                                                                        rows * capacity, capacity};
                    continue;
                }
                auto& mem = socket[o];
                const bool foreign = mem.empty() || (memory == Memory::Foreign && blocks % 3 == 0);
                const bool whole = !records.empty() && records.back().rows == rows_per_block;
                mem.resize(rows_per_block * capacity);
                if (foreign) scribble(mem);
                const std::size_t kept =
                    foreign || !whole ? vantel_dsp::module::io::NO_REPEATS : records.back().repeats_from[o];
                ctx.outputs[o] = vantel_dsp::module::io::PortBufMut{mem.data(), rows * capacity, capacity,
                                                                    vantel_dsp::module::io::ALL_VOICES, kept};
            }
            ctx.rows = rows;
            ctx.capacity = capacity;
            ctx.shape = vantel_dsp::stream::StreamShape{1, static_cast<std::uint16_t>(capacity), 1};
            ctx.dt = dt;
            std::vector<vantel_dsp::module::processor::NoLaneState> none(1);
            if (samplers) {
                t.hold_reader.set_coupled(true);
                std::uint64_t playing = 0;
                for (std::size_t v = 0; v < std::min<std::size_t>(t.pool.slots.size(), 64); ++v)
                    if (t.pool.slots[v].state == ts::SlotState::Playing ||
                        (t.pool.slots[v].state == ts::SlotState::Released && blocks % 4 != 0))
                        playing |= std::uint64_t{1} << v;
                t.hold_reader.cell->held.store(playing);
            }
            t.pre_block(none);
            ctx.lanes = std::max<std::uint64_t>(
                std::min<std::uint64_t>(std::max(t.live_voices(ctx.shape), input_voices), capacity), 1);
            live.push_back(t.process_wide(ctx).value_or(0));
            records.push_back(Record{done + at, rows, ctx.output_repeats_from});
            ++blocks;
            if (memory != Memory::Direct) {
                for (std::size_t o = 0; o < 8; ++o) {
                    if ((wired >> o & 1) == 0) continue;
                    auto& mem = socket[o];
                    for (std::size_t r = 0; r < rows_per_block; ++r)
                        for (std::size_t v = live.back(); v < capacity; ++v) mem[r * capacity + v] = 0.0f;
                    std::copy_n(mem.begin(), rows * capacity, out[o].begin() + (done + at) * capacity);
                }
            }
            at += rows;
        }
        done += samples;
    }
    float at(std::size_t output, std::size_t sample, std::size_t voice) const {
        return out[output][sample * capacity + voice];
    }
};

// An input that is 0 except for one-sample pulses at the given samples.
inline std::vector<float> pulses(std::size_t length, std::initializer_list<std::size_t> at) {
    std::vector<float> x(length, 0.0f);
    for (std::size_t a : at) x[a] = 1.0f;
    return x;
}

}  // namespace tracker_rig
