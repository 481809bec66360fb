// The Clock and the Arranger write whole blocks through their own loops; every output of every
// sample must carry the bits their per-sample operation gives, whatever the song does within a
// block or between blocks.
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "kind_rig.hpp"
#include "vantel_dsp/modules/clock/clock.hpp"
#include "vantel_dsp/modules/data/arranger.hpp"
#include "vantel_dsp/modules/module.hpp"
#include "vantel_dsp/transport_state.hpp"

namespace {

using namespace vantel_dsp;
using formats::explode::EffectCode;
using formats::explode::OrderSlot;
using formats::explode::Pattern;
using formats::types::RowDelay;
using formats::types::TrackerFormat;
using modules::Module;
using song_data::SharedSong;
using song_data::TrackList;
using test_support::KindRig;
using test_support::Row;
using vantel_core::param::ParamId;
using vantel_core::param::ParamValue;
using vantel_core::param::ToggleId;
using K = modules::ModuleDiscriminants;
using R = rail::RailSocket;
using Shape = stream::StreamShape;

// A fast time base: ticks of a few dozen samples, so that lines end within blocks.
constexpr float kDt = 1.0f / 2000.0f;
constexpr float kNan = std::numeric_limits<float>::quiet_NaN();

using Effects = std::map<std::uint16_t, std::pair<EffectCode, std::uint8_t>>;

SharedSong song(TrackerFormat format, std::vector<std::uint16_t> order,
                std::vector<std::pair<std::uint16_t, Effects>> patterns, RowDelay delay = RowDelay::Repeats) {
    song_data::SequencerPatternData s;
    s.format = format;
    s.row_delay = delay;
    for (const auto& [rows, fx] : patterns) {
        Pattern p = Pattern::empty(rows, 1);
        for (const auto& [row, e] : fx) {
            p.at(row, 0).effect_cmd = e.first;
            p.at(row, 0).effect_val = e.second;
        }
        s.patterns.push_back(std::move(p));
    }
    for (std::uint16_t o : order) s.sequence.push_back(OrderSlot::to(o));
    s.lanes.push_back(song_data::LaneInfo{0, 0});
    return std::make_shared<const song_data::SequencerPatternData>(std::move(s));
}

// Speed and tempo commands on rows of their own and on one row together, at the tempo's top.
SharedSong changing_speeds() {
    return song(TrackerFormat::XM, {0, 0},
                {{8,
                  {{0, {EffectCode::SetSpeed, 0xFF}},
                   {1, {EffectCode::SetSpeed, 3}},
                   {3, {EffectCode::SetSpeed, 0x50}},
                   {4, {EffectCode::SetSpeed, 1}},
                   {6, {EffectCode::SetSpeed, 0x20}}}}});
}

// Slow tempos and speeds set on most rows: ticks of a few blocks each, which change at the first
// tick of a line.
SharedSong slow_speed_changes() {
    return song(TrackerFormat::XM, {0, 0},
                {{8,
                  {{0, {EffectCode::SetSpeed, 0x21}},
                   {1, {EffectCode::SetSpeed, 1}},
                   {2, {EffectCode::SetSpeed, 0x27}},
                   {3, {EffectCode::SetSpeed, 2}},
                   {4, {EffectCode::SetSpeed, 0x20}},
                   {5, {EffectCode::SetSpeed, 0x2C}},
                   {6, {EffectCode::SetSpeed, 1}}}}});
}

// A break into the next position's row 2, then a jump back to the first position.
SharedSong breaks_and_jumps() {
    return song(TrackerFormat::S3M, {0, 1, 0},
                {{6, {{0, {EffectCode::SetSpeed, 2}}, {3, {EffectCode::PatternBreak, 0x02}}}},
                 {5, {{4, {EffectCode::PositionJump, 0}}}}});
}

SharedSong row_delays(RowDelay delay) {
    return song(
        TrackerFormat::IT, {0},
        {{6, {{0, {EffectCode::SetSpeed, 2}}, {2, {EffectCode::Extended, 0xE3}}, {4, {EffectCode::Extended, 0xE1}}}}},
        delay);
}

// The song's global volume set, slid per tick and slid finely.
SharedSong global_volume() {
    return song(TrackerFormat::IT, {0, 0},
                {{8,
                  {{0, {EffectCode::SetGlobalVolume, 0x60}},
                   {1, {EffectCode::GlobalVolumeSlide, 0x04}},
                   {3, {EffectCode::GlobalVolumeSlide, 0x00}},
                   {5, {EffectCode::GlobalVolumeSlide, 0xF2}},
                   {6, {EffectCode::PositionJump, 1}}}}});
}

void give_song(Module& m, const std::optional<SharedSong>& s) {
    if (s) m.song_data_consumer()->set_tracks(TrackList::prepared({*s}));
}

std::size_t rows_of(const KindRig& rig, std::size_t block) { return block == 0 ? rig.frames() : block; }

void expect_bits(float block, float single, const std::string& where) {
    ASSERT_EQ(std::bit_cast<std::uint32_t>(block), std::bit_cast<std::uint32_t>(single))
        << where << ": block path " << block << ", per sample " << single;
}

// A block's repeat record, where one is published, is exact: every row from it on repeats the one
// before bit for bit, and the row just before it does not, so readers that skip the repeated rows
// lose nothing and a record that claims too little shows as well.
void expect_exact_repeats(const KindRig& rig, R s, std::size_t rows, const std::string& where) {
    const std::size_t from = rig.pool.read_socket_repeats_from(s);
    if (from == static_cast<std::size_t>(-1)) return;
    ASSERT_GE(from, 1u) << where;
    ASSERT_LE(from, rows) << where;
    const auto bits = [&](std::size_t r) { return std::bit_cast<std::uint32_t>(rig.at(s, r, 0)); };
    for (std::size_t r = from; r < rows; ++r) ASSERT_EQ(bits(r), bits(r - 1)) << where << ", row " << r;
    if (from >= 2) {
        ASSERT_NE(bits(from - 1), bits(from - 2)) << where << ", the row before the record";
    }
}

std::vector<std::size_t> whole_blocks(std::size_t n) { return std::vector<std::size_t>(n, 0); }

// Another writer's block in an output's memory, the k-th of a run: NaN but for its second row,
// which holds +0 or 1.0 by turns, the value a held gate, trigger or volume often holds. A kind
// that took that row for its own kept block would leave the NaN standing.
void feed_foreign(KindRig& rig, R s, std::size_t k) {
    const float second = k % 2 == 0 ? 0.0f : 1.0f;
    rig.feed(
        s, [second](std::size_t r, std::size_t) { return r == 1 ? second : kNan; }, 1);
}

struct ClockCase {
    std::string what;
    std::optional<SharedSong> song = {};
    float bpm = 125.0f;
    std::uint8_t speed = 3;
    float swing = 0.0f;
    std::vector<std::size_t> blocks = whole_blocks(60);
    // Writes made between blocks, before block b.
    std::function<void(Module&, std::size_t b)> between = {};
    buffer::SubBlockPreset preset = buffer::SubBlockPreset::Samples64;
    // The outputs given a cord, one bit each; the others are left unwired.
    unsigned wired = 0b1111;
    // Every this many blocks the wired outputs' memory is another writer's block (`feed_foreign`)
    // before the clock runs (0: never), as where the engine leaves a whole-block writer's outputs
    // uncleared; between those blocks it holds the clock's own block before.
    std::size_t foreign_every = 0;
};

Module clock_for(const ClockCase& c) {
    Module m = Module::create(K::Clock, vantel_core::ids::ModuleId{1});
    m.set_param(ParamId{0}, ParamValue::F32{c.bpm});
    m.set_param(ParamId{1}, ParamValue::U8{c.speed});
    m.set_param(ParamId{2}, ParamValue::F32{c.swing});
    give_song(m, c.song);
    m.set_toggle(ToggleId{0}, true);
    return m;
}

void expect_clock_bits(const ClockCase& c) {
    SCOPED_TRACE(c.what);
    KindRig rig({Shape{}, Shape{}, Shape{}, Shape{}}, c.preset);
    Module block = clock_for(c);
    Module single = clock_for(c);
    const auto wired = [&](std::uint64_t o) { return (c.wired >> o & 1u) != 0; };
    for (std::uint64_t o = 0; o < 4; ++o)
        if (wired(o)) rig.wire_out(block, R{o}, o);
    std::vector<float> out(4);
    for (std::size_t b = 0; b < c.blocks.size(); ++b) {
        if (c.between) {
            c.between(block, b);
            c.between(single, b);
        }
        block.pre_block({});
        single.pre_block({});
        if (c.foreign_every != 0 && b % c.foreign_every == 0)
            for (std::uint64_t o = 0; o < 4; ++o)
                if (wired(o)) feed_foreign(rig, R{o}, b / c.foreign_every);
        const std::size_t rows = rows_of(rig, c.blocks[b]);
        rig.run(block, kDt, rows);
        for (std::uint64_t o = 0; o < 4; ++o)
            if (wired(o)) {
                ASSERT_EQ(rig.live(R{o}), 1u) << "block " << b << ", output " << o;
            }
        for (std::uint64_t o = 0; o < 4; ++o)
            if (wired(o))
                expect_exact_repeats(rig, R{o}, rows, "block " + std::to_string(b) + ", output " + std::to_string(o));
        for (std::size_t r = 0; r < rows; ++r) {
            single.tick_sample_lane(0, Row{}, kDt, out);
            for (std::size_t o = 0; o < 4; ++o)
                if (wired(o))
                    expect_bits(
                        rig.at(R{o}, r, 0), out[o],
                        "block " + std::to_string(b) + ", row " + std::to_string(r) + ", output " + std::to_string(o));
        }
    }
}

TEST(TransportBlockPaths, ClockMatchesItsPerSampleOperation) {
    const std::vector<ClockCase> cases = {
        {"at the knob's tempo", std::nullopt},
        {"swung", std::nullopt, 140.0f, 2, 0.35f},
        {"at tempo 0", std::nullopt, 0.0f},
        {"a song's speed and tempo changes within blocks", changing_speeds()},
        {"pattern breaks and position jumps", breaks_and_jumps(), 200.0f},
        {"row delays that repeat", row_delays(RowDelay::Repeats)},
        {"row delays that stretch", row_delays(RowDelay::Stretches), 125.0f, 3, 0.2f},
        {"partial blocks", breaks_and_jumps(), 125.0f, 3, 0.0f, {17, 0, 63, 1, 5, 0, 40, 2, 0, 33, 0, 0, 9, 0, 0, 0}},
        {"stopped and started between blocks, reset on stop", changing_speeds(), 125.0f, 3, 0.0f, whole_blocks(40),
         [](Module& m, std::size_t b) {
             if (b == 10) {
                 m.set_toggle(ToggleId{3}, true);
                 m.set_toggle(ToggleId{0}, false);
             }
             if (b == 14) m.set_toggle(ToggleId{0}, true);
         }},
        {"stopped and started between blocks, reset on run", std::nullopt, 125.0f, 3, 0.0f, whole_blocks(30),
         [](Module& m, std::size_t b) {
             if (b == 7) m.set_toggle(ToggleId{0}, false);
             if (b == 9) m.set_toggle(ToggleId{0}, true);
         }},
        {"tempo and speed written between blocks", std::nullopt, 125.0f, 3, 0.0f, whole_blocks(30),
         [](Module& m, std::size_t b) {
             if (b == 5) m.set_param(ParamId{0}, ParamValue::F32{250.0f});
             if (b == 9) m.set_param(ParamId{1}, ParamValue::U8{1});
             if (b == 13) m.set_param(ParamId{0}, ParamValue::F32{0.0f});
             if (b == 17) m.set_param(ParamId{0}, ParamValue::F32{33.0f});
         }},
        {"the longest sub-blocks",
         changing_speeds(),
         125.0f,
         3,
         0.1f,
         {0, 0, 0, 200, 0, 0, 255, 0},
         nullptr,
         buffer::SubBlockPreset::Samples256},
        // An imported song's clock: its phase output feeds nothing, and the others must not
        // depend on whether it is written.
        {"line, reset and tick wired, the phase not",
         breaks_and_jumps(),
         125.0f,
         3,
         0.2f,
         {17, 0, 63, 1, 5, 0, 40, 2, 0, 33, 0, 0, 9, 0, 0, 0},
         nullptr,
         buffer::SubBlockPreset::Samples64,
         0b1011},
        {"the phase alone wired", changing_speeds(), 140.0f, 2, 0.35f, whole_blocks(40), nullptr,
         buffer::SubBlockPreset::Samples64, 0b0100},
        // Ticks of several blocks: most blocks hold both gates, some move one, and the reset
        // fires after a stop; the memory kept from block to block, or foreign now and then.
        {"slow ticks, the phase unwired", std::nullopt, 11.0f, 2, 0.3f, whole_blocks(120),
         [](Module& m, std::size_t b) {
             if (b == 50) m.set_toggle(ToggleId{0}, false);
             if (b == 52) m.set_toggle(ToggleId{0}, true);
         },
         buffer::SubBlockPreset::Samples64, 0b1011},
        {"slow ticks over foreign memory every third block", std::nullopt, 9.0f, 3, 0.0f, whole_blocks(120), nullptr,
         buffer::SubBlockPreset::Samples64, 0b1011, 3},
        {"slow ticks in partial blocks, the tick alone wired",
         changing_speeds(),
         7.0f,
         1,
         0.1f,
         {0, 0, 17, 0, 0, 0, 63, 1, 0, 0, 0, 40, 0, 0, 0, 0, 0, 0, 5, 0, 0, 0, 0, 0, 0, 0, 0, 0},
         nullptr,
         buffer::SubBlockPreset::Samples64,
         0b1000,
         5},
        {"slow ticks of a song, the phase unwired", breaks_and_jumps(), 12.0f, 3, 0.25f, whole_blocks(150), nullptr,
         buffer::SubBlockPreset::Samples256, 0b1011, 7},
        // Slow ticks whose gates hold over whole blocks, where a stop and a start between the
        // same two blocks leave a reset due.
        {"slow ticks stopped and started between the same two blocks, reset on stop", std::nullopt, 11.0f, 2, 0.0f,
         whole_blocks(60),
         [](Module& m, std::size_t b) {
             if (b == 3) m.set_toggle(ToggleId{3}, true);
             if (b == 20 || b == 41) {
                 m.set_toggle(ToggleId{0}, false);
                 m.set_toggle(ToggleId{0}, true);
             }
         },
         buffer::SubBlockPreset::Samples64, 0b1011},
        // Cues to rows that set another tempo: the first block after each takes the row's tempo up,
        // whether its gates would have held at the tempo before or not.
        {"slow ticks cued to rows of other tempos", slow_speed_changes(), 20.0f, 2, 0.0f, whole_blocks(120),
         [cue = std::make_shared<song_data::TransportCue>(), cued = std::make_shared<std::size_t>(0)](Module& m,
                                                                                                      std::size_t b) {
             if (b == 0) m.song_data_consumer()->set_transport_cue(cue, 0);
             // Once for both clocks, which read the same cue.
             if (b % 7 == 3 && *cued != b) {
                 *cued = b;
                 cue->publish(0, b % 2 == 0 ? 4 : 5, false);
             }
         },
         buffer::SubBlockPreset::Samples64, 0b1011},
        // A tick of 257 samples: its gate falls exactly between the second and the third block,
        // whose memory still holds the gate high as the block before left it.
        {"a gate that turns at a block's edge", std::nullopt, 5000.0f / 257.0f, 2, 0.0f, whole_blocks(40), nullptr,
         buffer::SubBlockPreset::Samples64, 0b1011},
    };
    for (const ClockCase& c : cases) expect_clock_bits(c);
}

// The Clock's line, tick and reset of a song, sample by sample, as an Arranger's inputs.
std::vector<std::vector<float>> clock_gates(const std::optional<SharedSong>& s, std::size_t samples) {
    ClockCase c{"gates", s};
    Module clock = clock_for(c);
    std::vector<std::vector<float>> gates(3);
    std::vector<float> out(4);
    for (std::size_t n = 0; n < samples; ++n) {
        if (n % 64 == 0) clock.pre_block({});
        clock.tick_sample_lane(0, Row{}, kDt, out);
        gates[0].push_back(out[modules::clock::Clock::kLine]);
        gates[1].push_back(out[modules::clock::Clock::kTick]);
        gates[2].push_back(out[modules::clock::Clock::kReset]);
    }
    return gates;
}

struct ArrangerCase {
    std::string what;
    std::optional<SharedSong> song = {};
    std::vector<std::size_t> blocks = whole_blocks(60);
    // The arranger as set up before the first block, and its writes before block b.
    std::function<void(Module&)> setup = {};
    std::function<void(Module&, std::size_t b)> between = {};
    // Changes to the gates at overall sample n: input i's value, or none for a source that
    // publishes nothing in that sample's block.
    std::function<std::optional<float>(std::size_t i, std::size_t n, float gate)> gate = {};
    std::size_t inputs = 3;  // the first inputs wired
    // Whether the clocks publish the repeat records of their rows, as a Clock does.
    bool records = true;
    // Every this many blocks the outputs' memory is another writer's block (`feed_foreign`) before
    // the arranger runs (0: never); between those blocks it holds the arranger's own block before.
    std::size_t foreign_every = 0;
    // The outputs given a cord, one bit each; the others are left unwired.
    unsigned wired = 0b11111;
};

modules::arranger::Arranger& arranger_of(Module& m) { return m.as<modules::ArrangerPack>()->processor(); }

// The arranger's clocks of one block, from overall sample n0, written to their sockets (input i at
// socket 5 + i) and published as a Clock publishes them; answers which ones are live.
std::vector<bool> publish_clocks(KindRig& rig, const ArrangerCase& c, const std::vector<std::vector<float>>& gates,
                                 std::size_t n0) {
    const auto value = [&](std::size_t i, std::size_t n) -> std::optional<float> {
        const float g = gates[i][n];
        return c.gate ? c.gate(i, n, g) : std::optional<float>{g};
    };
    std::vector<bool> live(3);
    for (std::size_t i = 0; i < c.inputs; ++i) {
        live[i] = value(i, n0).has_value();
        const R s{5 + i};
        auto gate = rig.pool.write(s);
        std::uint16_t record = 0xFFFF;
        for (std::size_t r = 0; r < rig.frames(); ++r) {
            gate[r] = value(i, n0 + r).value_or(0.0f);
            if (r == 0 || std::bit_cast<std::uint32_t>(gate[r]) != std::bit_cast<std::uint32_t>(gate[r - 1]))
                record = static_cast<std::uint16_t>(r + 1);
        }
        rig.pool.publish_socket(s, live[i] ? 1 : 0, 1, stream::ALL_VOICES, c.records ? record : 0xFFFF);
    }
    return live;
}

// Before block 10, an order whose first slots are empty, loaded without song data: the position
// the outputs hold moves to 2 with no clock rising.
void load_order_with_empty_first_slots(Module& m, std::size_t b) {
    if (b != 10) return;
    formats::explode::ParsedSong parsed;
    parsed.patterns = {Pattern::empty(4, 1)};
    parsed.orders = {OrderSlot::empty(), OrderSlot::empty(), OrderSlot::to(0)};
    arranger_of(m).load_song(parsed);
}

void expect_arranger_bits(const ArrangerCase& c) {
    SCOPED_TRACE(c.what);
    std::size_t total = 0;
    KindRig rig(std::vector<Shape>(8, Shape{}));
    for (std::size_t b : c.blocks) total += rows_of(rig, b);
    const auto gates = clock_gates(c.song, total + rig.frames());
    const auto make = [&] {
        Module m = Module::create(K::Arranger, vantel_core::ids::ModuleId{1});
        give_song(m, c.song);
        if (c.setup) c.setup(m);
        return m;
    };
    Module block = make();
    Module single = make();
    for (std::uint64_t i = 0; i < c.inputs; ++i) rig.plug(block, i, R{5 + i});
    for (std::uint64_t o = 0; o < 5; ++o) rig.wire_out(block, R{o}, o);
    std::vector<float> out(5);
    std::size_t n0 = 0;
    for (std::size_t b = 0; b < c.blocks.size(); ++b) {
        if (c.between) {
            c.between(block, b);
            c.between(single, b);
        }
        block.pre_block({});
        single.pre_block({});
        if (c.foreign_every != 0 && b % c.foreign_every == 0)
            for (std::uint64_t o = 0; o < 5; ++o) feed_foreign(rig, R{o}, b / c.foreign_every);
        const std::size_t rows = rows_of(rig, c.blocks[b]);
        const auto value = [&](std::size_t i, std::size_t n) -> std::optional<float> {
            const float g = gates[i][n];
            return c.gate ? c.gate(i, n, g) : std::optional<float>{g};
        };
        const std::vector<bool> live = publish_clocks(rig, c, gates, n0);
        rig.run(block, kDt, rows);
        for (std::uint64_t o = 0; o < 5; ++o)
            expect_exact_repeats(rig, R{o}, rows, "block " + std::to_string(b) + ", output " + std::to_string(o));
        for (std::size_t r = 0; r < rows; ++r) {
            Row row(3);
            for (std::size_t i = 0; i < c.inputs; ++i)
                if (live[i]) row[i] = value(i, n0 + r);
            single.tick_sample_lane(0, row, kDt, out);
            for (std::size_t o = 0; o < 5; ++o)
                expect_bits(
                    rig.at(R{o}, r, 0), out[o],
                    "block " + std::to_string(b) + ", row " + std::to_string(r) + ", output " + std::to_string(o));
        }
        n0 += rows;
    }
}

// The line rising at each row of a block in turn, block 4j at row j % 64 after a low block, and
// falling at that row in block 4j + 2 after a high one: each follows a block that held, so a
// block taken from the sockets looks at it too. In every third rising block a NaN stands on the
// row before the rise, which then rises nowhere. The rows are compared a few at a time: a rise
// must be found at any row of a step, and none where the line falls.
std::optional<float> line_moving_row_by_row(std::size_t i, std::size_t n, float) {
    if (i != 0) return 0.0f;
    const std::size_t b = n / 64;
    const std::size_t r = n % 64;
    const std::size_t k = b / 4 % 64;
    switch (b % 4) {
        case 0:
            if (b % 12 == 8 && k > 0 && r + 1 == k) return kNan;
            return r < k ? 0.0f : 1.0f;
        case 1: return 1.0f;
        case 2: return r < k ? 1.0f : 0.0f;
        default: return 0.0f;
    }
}

TEST(TransportBlockPaths, ArrangerMatchesItsPerSampleOperation) {
    using modules::arranger::Division;
    using modules::arranger::LaunchMode;
    const auto cue_at = [](std::size_t when, std::uint16_t target) {
        return [when, target](Module& m, std::size_t b) {
            if (b == when) m.set_param(ParamId{0}, ParamValue::U16{target});
        };
    };
    // A line every 448 samples, rising in a block's first row (every seventh block), a tick every
    // 192, rising within a block, and one reset.
    const auto slow_gates = [](std::size_t i, std::size_t n, float) -> std::optional<float> {
        if (i == 0) return n % 448 < 200 ? 1.0f : 0.0f;
        if (i == 1) return (n + 50) % 192 < 96 ? 1.0f : 0.0f;
        return n == 1500 ? 1.0f : 0.0f;
    };
    const std::vector<ArrangerCase> cases = {
        {"speed and tempo changes", changing_speeds()},
        {"pattern breaks and position jumps", breaks_and_jumps()},
        {"row delays", row_delays(RowDelay::Repeats)},
        {"the global volume set and slid", global_volume()},
        {"partial blocks", global_volume(), {17, 0, 63, 1, 5, 0, 40, 2, 0, 33, 0, 0, 9, 0, 0, 0}},
        {"a loop over the first position", breaks_and_jumps(), whole_blocks(60),
         [](Module& m) {
             auto& a = arranger_of(m);
             a.state.looping = true;
             a.state.loop_start = 0;
             a.state.loop_end = 0;
         }},
        {"a cue launched at once", breaks_and_jumps(), whole_blocks(40), nullptr, cue_at(6, 2)},
        {"a cue launched on the division", global_volume(), whole_blocks(40),
         [](Module& m) {
             arranger_of(m).state.launch_mode = LaunchMode::Sync;
             arranger_of(m).state.division = Division::Lines4;
         },
         cue_at(3, 1)},
        {"following another arranger", breaks_and_jumps(), whole_blocks(20),
         [](Module& m) { m.song_data_consumer()->set_transport_cue(std::make_shared<song_data::TransportCue>(), 1); },
         cue_at(4, 2)},
        {"NaN and -0 in the clocks", changing_speeds(), whole_blocks(40), nullptr, nullptr,
         [](std::size_t i, std::size_t n, float g) -> std::optional<float> {
             if ((n + i) % 37 == 0) return kNan;
             if ((n + 3 * i) % 29 == 0) return -0.0f;
             return g;
         }},
        {"a tick clock silent for some blocks", global_volume(), whole_blocks(40), nullptr, nullptr,
         [](std::size_t i, std::size_t n, float g) -> std::optional<float> {
             if (i == 1 && (n / 64) % 3 == 1) return std::nullopt;
             return g;
         }},
        {"no reset clock", breaks_and_jumps(), whole_blocks(30), nullptr, nullptr, nullptr, 2},
        {"a line rising and falling at each row in turn", global_volume(), whole_blocks(264), nullptr, nullptr,
         line_moving_row_by_row},
        {"clocks that publish no repeat records", breaks_and_jumps(), whole_blocks(30), nullptr, nullptr, nullptr, 3,
         false},
        // Lines and ticks several blocks long: most blocks hold every output, some take a line, a
        // tick or a reset, in a block's first row or later; the memory kept from block to block,
        // or foreign now and then.
        {"slow clocks over kept and foreign memory", global_volume(), whole_blocks(120), nullptr, nullptr, slow_gates,
         3, true, 4},
        {"slow clocks in partial blocks",
         breaks_and_jumps(),
         {0, 0, 17, 0, 0, 63, 1, 0, 0, 40, 0, 0, 0, 5, 0, 0, 0},
         nullptr,
         nullptr,
         slow_gates,
         3,
         true,
         3},
        {"slow clocks with a cue launched at once", breaks_and_jumps(), whole_blocks(60), nullptr, cue_at(20, 1),
         slow_gates, 2, true, 5},
        // Without song data, an order loaded between blocks whose first slots are empty moves the
        // position the outputs hold to 2 with no clock rising: the block after, which holds every
        // output, finds its memory holding the block before's position.
        {"an order loaded between blocks moves the held position", std::nullopt, whole_blocks(30), nullptr,
         load_order_with_empty_first_slots, slow_gates},
    };
    for (const ArrangerCase& c : cases) expect_arranger_bits(c);
}

// A whole block that holds every output is taken from the sockets alone where the outputs'
// memory keeps the arranger's own block before. A twin whose outputs' memory is another writer's
// before every block can never take it, and runs every block through its loops: both must leave
// the same bits in every row, publish the same records and leave their clocks' detectors alike.
void expect_kept_as_twin(const ArrangerCase& c) {
    SCOPED_TRACE(c.what);
    // Outputs at sockets 0 to 4 (the arranger that may keep its blocks) and 8 to 12 (the twin),
    // the clocks at 5 to 7.
    constexpr std::uint64_t kTwin = 8;
    KindRig rig(std::vector<Shape>(13, Shape{}));
    std::size_t total = 0;
    for (std::size_t b : c.blocks) total += rows_of(rig, b);
    const auto gates = clock_gates(c.song, total + rig.frames());
    const auto wired = [&](std::uint64_t o) { return (c.wired >> o & 1u) != 0; };
    const auto make = [&](std::uint64_t first_output) {
        Module m = Module::create(K::Arranger, vantel_core::ids::ModuleId{1});
        give_song(m, c.song);
        if (c.setup) c.setup(m);
        for (std::uint64_t i = 0; i < c.inputs; ++i) rig.plug(m, i, R{5 + i});
        for (std::uint64_t o = 0; o < 5; ++o)
            if (wired(o)) rig.wire_out(m, R{first_output + o}, o);
        return m;
    };
    Module kept = make(0);
    Module twin = make(kTwin);
    std::size_t n0 = 0;
    for (std::size_t b = 0; b < c.blocks.size(); ++b) {
        const std::string where = "block " + std::to_string(b);
        if (c.between) {
            c.between(kept, b);
            c.between(twin, b);
        }
        kept.pre_block({});
        twin.pre_block({});
        for (std::uint64_t o = 0; o < 5; ++o) {
            if (!wired(o)) continue;
            feed_foreign(rig, R{kTwin + o}, b);
            if (c.foreign_every != 0 && b % c.foreign_every == 0) feed_foreign(rig, R{o}, b / c.foreign_every);
        }
        const std::size_t rows = rows_of(rig, c.blocks[b]);
        (void)publish_clocks(rig, c, gates, n0);
        rig.run(kept, kDt, rows);
        rig.run(twin, kDt, rows);
        for (std::uint64_t o = 0; o < 5; ++o) {
            if (!wired(o)) continue;
            const std::string out = where + ", output " + std::to_string(o);
            const R k{o};
            const R t{kTwin + o};
            EXPECT_EQ(rig.live(k), rig.live(t)) << out;
            EXPECT_EQ(rig.pool.read_socket_repeats_from(k), rig.pool.read_socket_repeats_from(t)) << out;
            EXPECT_EQ(rig.pool.read_socket_sounding(k), rig.pool.read_socket_sounding(t)) << out;
            for (std::size_t r = 0; r < rows; ++r)
                expect_bits(rig.at(k, r, 0), rig.at(t, r, 0), out + ", row " + std::to_string(r));
        }
        const auto& a = arranger_of(kept);
        const auto& d = arranger_of(twin);
        const auto bits = [](float x) { return std::bit_cast<std::uint32_t>(x); };
        EXPECT_EQ(bits(a.line.last), bits(d.line.last)) << where;
        EXPECT_EQ(bits(a.tick.last), bits(d.tick.last)) << where;
        EXPECT_EQ(bits(a.reset.last), bits(d.reset.last)) << where;
        EXPECT_EQ(a.jump_fired, d.jump_fired) << where;
        EXPECT_EQ(a.pending_jump, d.pending_jump) << where;
        EXPECT_EQ(a.shown_position, d.shown_position) << where;
        n0 += rows;
    }
}

TEST(TransportBlockPaths, ArrangerBlocksKeptFromTheSocketsMatchTheLoops) {
    // A line every 448 samples, rising in a block's first row (every seventh block), a tick every
    // 192, rising within a block, and a reset in the 24th block.
    const auto slow_gates = [](std::size_t i, std::size_t n, float) -> std::optional<float> {
        if (i == 0) return n % 448 < 200 ? 1.0f : 0.0f;
        if (i == 1) return (n + 50) % 192 < 96 ? 1.0f : 0.0f;
        return n == 1500 ? 1.0f : 0.0f;
    };
    // The same clocks held still from the 20th block on: the line high, the tick and reset low.
    const auto stopping = [slow_gates](std::size_t i, std::size_t n, float g) -> std::optional<float> {
        if (n < 20 * 64) return slow_gates(i, n, g);
        return i == 0 ? 1.0f : 0.0f;
    };
    // The line rising in a block's last row instead, and every 416 samples, in a block's last row
    // and its row 31 by turns.
    const auto last_rows = [slow_gates](std::size_t i, std::size_t n, float g) -> std::optional<float> {
        if (i == 0) return (n + 448 - 63) % 448 < 150 ? 1.0f : 0.0f;
        return slow_gates(i, n, g);
    };
    const auto late_lines = [slow_gates](std::size_t i, std::size_t n, float g) -> std::optional<float> {
        if (i == 0) return (n + 416 - 63) % 416 < 150 ? 1.0f : 0.0f;
        return slow_gates(i, n, g);
    };
    // The reset rising alone instead, in the 16th block's row 40, which neither the line nor the
    // tick rises in.
    const auto lone_reset = [slow_gates](std::size_t i, std::size_t n, float g) -> std::optional<float> {
        if (i == 2) return n >= 1000 && n < 1010 ? 1.0f : 0.0f;
        return slow_gates(i, n, g);
    };
    const auto cue_at = [](std::size_t when, std::uint16_t target) {
        return [when, target](Module& m, std::size_t b) {
            if (b == when) m.set_param(ParamId{0}, ParamValue::U16{target});
        };
    };
    const auto loop_first = [](Module& m) {
        auto& a = arranger_of(m);
        a.state.looping = true;
        a.state.loop_start = 0;
        a.state.loop_end = 0;
    };
    const std::vector<ArrangerCase> cases = {
        {"a steady clock that stops", breaks_and_jumps(), whole_blocks(60), nullptr, nullptr, stopping},
        {"lines and ticks rising within blocks and on their first rows, jumps and breaks", breaks_and_jumps(),
         whole_blocks(120), nullptr, nullptr, slow_gates},
        // A loop over the first position jumps back to where it stands: the jump's pulse alone
        // moves, in a block's last row (the pulse ending in the next block's first) or mid-block.
        {"a loop's jumps pulsing in blocks' last rows", breaks_and_jumps(), whole_blocks(120), loop_first, nullptr,
         last_rows},
        {"a loop's jumps pulsing late in blocks", breaks_and_jumps(), whole_blocks(120), loop_first, nullptr,
         late_lines},
        // Unwired, the trigger's memory does not hold a block back after its pulse.
        {"a loop's jumps in blocks' last rows, the trigger unwired", breaks_and_jumps(), whole_blocks(120), loop_first,
         nullptr, last_rows, 3, true, 0, 0b10111},
        {"an imported song's outputs, the position unwired", global_volume(), whole_blocks(120), nullptr, nullptr,
         late_lines, 3, true, 0, 0b11110},
        {"jumps and breaks late in blocks", breaks_and_jumps(), whole_blocks(120), nullptr, nullptr, late_lines},
        {"a reset alone in its block", global_volume(), whole_blocks(40), nullptr, nullptr, lone_reset},
        {"a reset and clocks without records", breaks_and_jumps(), whole_blocks(60), nullptr, nullptr, slow_gates, 3,
         false},
        {"the clock's own gates, several rises a block", breaks_and_jumps(), whole_blocks(60)},
        {"a line rising and falling at each row in turn", global_volume(), whole_blocks(264), nullptr, nullptr,
         line_moving_row_by_row},
        {"a cue waiting, launched at once", breaks_and_jumps(), whole_blocks(60), nullptr, cue_at(9, 1), slow_gates},
        {"a cue waiting for its division", global_volume(), whole_blocks(80),
         [](Module& m) {
             arranger_of(m).state.launch_mode = modules::arranger::LaunchMode::Sync;
             arranger_of(m).state.division = modules::arranger::Division::Lines4;
         },
         cue_at(5, 1), slow_gates},
        {"the global volume set and slid by ticks", global_volume(), whole_blocks(120), nullptr, nullptr, slow_gates},
        {"a loop toggled and its range written between blocks", breaks_and_jumps(), whole_blocks(100), nullptr,
         [](Module& m, std::size_t b) {
             if (b == 10) m.set_toggle(ToggleId{0}, true);
             if (b == 30) arranger_of(m).state.loop_end = 1;
             if (b == 60) m.set_toggle(ToggleId{0}, false);
         },
         slow_gates},
        {"an order loaded between blocks moves the held position", std::nullopt, whole_blocks(30), nullptr,
         load_order_with_empty_first_slots, slow_gates},
        {"following another arranger with a cue", breaks_and_jumps(), whole_blocks(40),
         [](Module& m) { m.song_data_consumer()->set_transport_cue(std::make_shared<song_data::TransportCue>(), 1); },
         cue_at(4, 2), slow_gates},
        {"a tick clock silent for some blocks, no reset", global_volume(), whole_blocks(60), nullptr, nullptr,
         [slow_gates](std::size_t i, std::size_t n, float g) -> std::optional<float> {
             if (i == 1 && (n / 64) % 3 == 1) return std::nullopt;
             return slow_gates(i, n, g);
         },
         2},
        {"the arranger's own memory foreign now and then", global_volume(), whole_blocks(80), nullptr, nullptr,
         slow_gates, 3, true, 5},
        {"partial blocks between whole ones",
         breaks_and_jumps(),
         {0, 0, 17, 0, 0, 63, 1, 0, 0, 40, 0, 0, 0, 5, 0, 0, 0},
         nullptr,
         nullptr,
         slow_gates},
    };
    for (const ArrangerCase& c : cases) expect_kept_as_twin(c);
}

}  // namespace
