// The Headroom's block over many voices a lane each, both inputs read lane for lane: whichever way
// its sounding lanes are walked (down their columns, gathered, or eight neighbours across a row),
// each value is `scaled` of its own lane's two values and no silent lane is written.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "vantel_dsp/module/io.hpp"
#include "vantel_dsp/modules/function/headroom.hpp"

using namespace vantel_dsp;
using modules::headroom::Headroom;
using module::io::VoiceMask;

namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
// What an output lane holds before the block: a lane left silent must still hold it.
constexpr std::uint32_t kUntouched = 0x7FA5A5A5;

struct Case {
    std::string name;
    std::size_t lanes;
    std::size_t rows;
    // The modulation's sounding voices, below 64 and from 64 up.
    VoiceMask sounding, sounding_high;
    // The position's repeat record (`module::io::NO_REPEATS`: none); the modulation moves on
    // every row.
    std::size_t position_record;
    float ceiling = 1.0f;
    // The position's live lanes (0: all of them); past them it counts as 0.
    std::size_t position_live = 0;
};

// Bit l of a mask for each listed lane below 64.
constexpr VoiceMask lanes_of(std::initializer_list<unsigned> lanes) {
    VoiceMask m = 0;
    for (unsigned l : lanes) m |= VoiceMask{1} << l;
    return m;
}

// A position a lane that leaves every kind of room: none (past the ceiling, NaN), all of it
// (+0, -0), and parts between, of either sign. Lanes of `moving` (each by its lane modulo 8) move
// up to rows of their own, standing on from there; all stand from the record's last row.
float position(std::size_t r, std::size_t l, std::size_t record) {
    static constexpr float kAt[] = {0.3f, -0.45f, 1.5f, -0.0f, 0.0f, 0.999f, -2.0f, 0.125f, 0.7f, -0.6f, 0.05f};
    static constexpr std::size_t kMovesTo[] = {0, 3, 0, 17, 1, 0, 9, 40};
    if (l % 13 == 6) return kNaN;
    std::size_t row = std::min(r, kMovesTo[l % 8]);
    if (record != module::io::NO_REPEATS) row = std::min(row, std::max<std::size_t>(record, 1) - 1);
    return kAt[l % 11] + 0.01f * static_cast<float>(row);
}

float modulation(std::size_t r, std::size_t l) {
    if ((r * 7 + l) % 29 == 0) return kNaN;
    return 0.5f - 0.013f * static_cast<float>((r * 3 + l * 5) % 71);
}

// `poisoned`: the position's rows from its record on hold other values, as a summed position's
// rows there are left unwritten; the block takes each to be the record's last moving row.
void expect_rows(const Case& c, bool poisoned) {
    const std::size_t n = c.lanes;
    const std::size_t live = c.position_live != 0 ? c.position_live : n;
    const std::size_t x_last =
        c.position_record < c.rows ? std::max<std::size_t>(c.position_record, 1) - 1 : c.rows - 1;
    std::vector<float> x(c.rows * n), y(c.rows * n), out(c.rows * n, std::bit_cast<float>(kUntouched));
    for (std::size_t r = 0; r < c.rows; ++r)
        for (std::size_t l = 0; l < n; ++l) {
            x[r * n + l] = poisoned && r > x_last ? 0.25f + static_cast<float>(r) : position(r, l, c.position_record);
            y[r * n + l] = modulation(r, l);
        }
    const stream::StreamShape shape{1, static_cast<std::uint16_t>(n), 1};
    module::io::WideContext<2, 1> ctx;
    ctx.rows = c.rows;
    ctx.capacity = n;
    ctx.lanes = n;
    ctx.shape = shape;
    ctx.dt = 1.0f / 48000.0f;
    ctx.input_shapes = {shape, shape};
    ctx.input_live = {live, n};
    module::io::PortBuf p{};
    p.samples = x.data();
    p.len = x.size();
    p.stride = n;
    p.repeats_from = c.position_record;
    ctx.inputs[0] = p;
    module::io::PortBuf m{};
    m.samples = y.data();
    m.len = y.size();
    m.stride = n;
    m.sounding = c.sounding;
    m.sounding_high = c.sounding_high;
    ctx.inputs[1] = m;
    module::io::PortBufMut o{};
    o.samples = out.data();
    o.len = out.size();
    o.stride = n;
    // Nothing left from a block before, so no lane is cleared.
    o.held = 0;
    o.held_high = 0;
    ctx.outputs[0] = o;

    Headroom h;
    h.state.ceiling = vantel_core::param::ClampedF32::make(c.ceiling, 0.0f, 1.0f);
    ASSERT_EQ(h.process_wide(ctx), std::optional<std::uint64_t>(n));
    EXPECT_EQ(ctx.output_sounding[0], c.sounding);
    EXPECT_EQ(ctx.output_sounding_high, c.sounding_high);
    for (std::size_t l = 0; l < n; ++l) {
        const bool sounds = l < 64 ? (c.sounding >> l & 1) != 0 : (c.sounding_high >> (l - 64) & 1) != 0;
        for (std::size_t r = 0; r < c.rows; ++r) {
            const float p = l < live ? x[std::min(r, x_last) * n + l] : 0.0f;
            const std::uint32_t want =
                sounds ? std::bit_cast<std::uint32_t>(Headroom::scaled(c.ceiling, p, y[r * n + l])) : kUntouched;
            ASSERT_EQ(std::bit_cast<std::uint32_t>(out[r * n + l]), want) << "row " << r << ", lane " << l;
        }
    }
}

}  // namespace

// Windows of eight lanes holding from one to eight sounding neighbours, in number (more than are
// walked side by side, and counts that leave one, two and three over), across the masks' seam, in
// a row that is not a whole number of windows (its last window's lanes go down their columns),
// over odd and short blocks; positions standing from row 0 and lanes of one window moving to rows
// of their own.
TEST(HeadroomRows, EachSoundingLaneIsItsRoomTimesItsModulationAndNoSilentLaneIsWritten) {
    const std::size_t none = module::io::NO_REPEATS;
    const VoiceMask pairs = 0x0300'0C00'3000'C003;
    const VoiceMask every_window = 0x8142'2418'1824'4281;
    const VoiceMask piled = 0xF7DE'7B1F'EC6D'B37E;
    const Case cases[] = {
        {"lone lanes", 128, 64, lanes_of({0, 9, 18, 27, 36, 45, 54, 63}), lanes_of({0, 13, 63}), 1},
        {"pairs", 128, 64, pairs, pairs, 1},
        {"a window a word", 128, 64, lanes_of({8, 9, 10}), 0, 1},
        {"three windows", 128, 64, 0x0000'00E0'0700'3C00, 0, 1},
        {"every window sounding", 128, 64, every_window, every_window, 1},
        {"every window sounding, a third ceiling", 128, 64, every_window, every_window >> 3, 1, 0.35f},
        {"piled up voices", 128, 64, piled, ~piled, 1},
        {"every lane", 128, 64, ~VoiceMask{0}, ~VoiceMask{0}, 1},
        {"across the masks' seam", 128, 64, VoiceMask{0x7} << 61, 0x1F, 1},
        {"a row that ends inside a window", 86, 64, piled, 0x3F'F0F0, 1},
        {"an odd block", 128, 37, piled, every_window, 1},
        {"one row", 128, 1, piled, pairs, 1},
        {"lanes moving to rows of their own", 128, 64, piled, every_window | pairs, none},
        {"lanes moving up to the position's record", 128, 64, piled, ~piled, 12},
        {"lanes moving, a row that ends inside a window, an odd block", 86, 45, every_window, 0x3F'FFFF, none},
        // Runs of sounding lanes reaching past the position's live ones: those are read value by value.
        {"a position of fewer lanes, every lane sounding", 128, 64, ~VoiceMask{0}, ~VoiceMask{0}, 1, 1.0f, 70},
        {"a position of fewer lanes, moving to its record", 128, 64, piled, every_window, 12, 0.6f, 61},
        {"a position of fewer lanes, no record", 128, 64, every_window, piled, none, 1.0f, 100},
    };
    for (const bool avx : {false, true}) {
        if (modules::headroom::take_avx_kernels(avx) != avx) continue;
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(avx ? "AVX, " : "SSE2, ") + c.name);
            expect_rows(c, false);
            if (c.position_record < c.rows) {
                SCOPED_TRACE("the rows past the position's record unwritten");
                expect_rows(c, true);
            }
        }
    }
    modules::headroom::take_avx_kernels(true);
}

// A summed position's rows past its record are left unwritten exactly where the block takes both
// inputs lane for lane, as `process_wide` does: a block it declines is read row by row, every row.
TEST(HeadroomRows, ThePositionsRowsPastItsRecordAreLeftUnwrittenOnlyWhereTheBlockReadsThemSo) {
    const stream::StreamShape shape{1, 96, 1};
    const stream::StreamShape stereo{2, 48, 1};
    const VoiceMask sounding = 0x00F0'0000'0000'8421;
    struct Ask {
        std::string name;
        std::size_t input = 0;
        std::size_t width = 96;
        stream::StreamShape combined_shape{1, 96, 1};
        bool modulation_made = true;
        std::size_t modulation_stride = 96;
        stream::StreamShape modulation_shape{1, 96, 1};
        VoiceMask modulation_sounding = sounding;
        VoiceMask modulation_sounding_high = 0;
        VoiceMask modulation_left = 0;
        std::uint64_t lanes = 96;
        bool unread;
    };
    const Ask asks[] = {
        {.name = "both lane for lane", .unread = true},
        {.name = "a block of fewer live lanes, every sounding voice among them", .lanes = 60, .unread = true},
        {.name = "the modulation", .input = 1, .unread = false},
        {.name = "the modulation not yet made", .modulation_made = false, .unread = false},
        {.name = "a position of other lanes", .width = 48, .combined_shape = {1, 48, 1}, .unread = false},
        {.name = "a position of another shape", .combined_shape = stereo, .unread = false},
        {.name = "a modulation of one lane", .modulation_stride = 1, .unread = false},
        {.name = "a modulation of another shape", .modulation_shape = stereo, .unread = false},
        {.name = "a modulation with lanes left out", .modulation_left = 0x2, .unread = false},
        // Lanes past the block's voices are left out of the position, which the modulation says
        // may sound: the block declines.
        {.name = "a modulation sounding past the block's lanes",
         .modulation_sounding = sounding | VoiceMask{1} << 62,
         .lanes = 60,
         .unread = false},
        {.name = "... past them in the further word",
         .modulation_sounding = 0x1,
         .modulation_sounding_high = 0x4,
         .lanes = 60,
         .unread = false},
    };
    const Headroom h;
    for (const Ask& a : asks) {
        SCOPED_TRACE(a.name);
        std::array<std::optional<module::io::PortBuf>, 2> made;
        if (a.modulation_made) {
            module::io::PortBuf m{};
            m.stride = a.modulation_stride;
            m.sounding = a.modulation_sounding;
            m.sounding_high = a.modulation_sounding_high;
            m.unit_left = a.modulation_left;
            made[1] = m;
        }
        const std::array<stream::StreamShape, 2> shapes{a.combined_shape, a.modulation_shape};
        module::policy_lane::CombineAsk ask{a.input, a.lanes, 96, shape, a.width};
        ask.combined_shape = a.combined_shape;
        ask.made = made.data();
        ask.made_shapes = shapes.data();
        EXPECT_EQ(h.combined_rows_past_record_unread(ask), a.unread);
    }
}
