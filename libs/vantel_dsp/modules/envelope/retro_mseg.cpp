#include "vantel_dsp/modules/envelope/retro_mseg.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <type_traits>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include "vantel_dsp/avx_choice.hpp"
#if defined(VANTEL_AVX_AT_RUN_TIME)
#include <immintrin.h>
#endif

#include "vantel_dsp/module/module_pack_impl.hpp"
#include "vantel_dsp/module/steady_lanes.hpp"
#include "vantel_dsp/view_event.hpp"

namespace vantel_dsp::modules::retro_mseg {

namespace {
// Whether the glides and the kept tests take their AVX kernels.
AvxChoice g_avx;
}  // namespace

bool take_avx_kernels(bool wanted) noexcept { return g_avx.take(wanted); }

namespace {

enum class Zone : std::uint8_t { On, Off, Fade, Kill };

Zone zone_of(float g) {
    if (g >= 0.5f) return Zone::On;
    if (g < -0.5f) return Zone::Kill;
    if (g < -0.125f) return Zone::Fade;
    // Off, and where a value reads as nothing at all (NaN).
    return Zone::Off;
}

bool rises(float before, float now) { return before < 0.5f && now >= 0.5f; }

std::uint16_t next_frame(std::uint16_t tick) { return tick == 0xFFFF ? tick : static_cast<std::uint16_t>(tick + 1); }

// The slot SEL names: nearest whole number, halves away from zero; negative or NaN is shape 0.
ShapeId select_shape(const EnvelopeBank& bank, float sel) {
    const float r = std::round(sel);
    if (!(r >= 0.0f)) return 0;
    if (static_cast<double>(r) >= static_cast<double>(bank.by_slot.size())) return 0;
    return bank.slot_shape(static_cast<std::uint64_t>(r));
}

float glide(const RetroMsegVoice& v, std::uint32_t since) {
    const float f = std::min(static_cast<float>(since) / static_cast<float>(v.tick_period), 1.0f);
    return v.glide_from + (v.value * v.fade_level - v.glide_from) * f;
}

// Whether the smoothed output is still on its way down to a level of zero.
bool gliding_to_silence(const RetroMsegVoice& v, bool smooth) {
    return smooth && v.value * v.fade_level == 0.0f && v.glide_from != 0.0f && v.since_tick < v.tick_period;
}

// The frame after an advance, bent by the sustain point and the loop.
std::uint16_t walk(const EnvelopeData& s, EnvelopeWalk how, std::uint16_t tick, bool released) {
    const std::uint16_t next = next_frame(tick);
    const std::size_t n = s.points.size();
    const bool sustaining = s.sustain_on && !released && s.sustain_point < n;
    const bool looping = s.loop_on && s.loop_start < n && s.loop_end < n;
    if (how == EnvelopeWalk::Wrapped) {
        if (sustaining) {
            const std::uint16_t at = s.points[s.sustain_point].first;
            return next > at ? at : next;
        }
        if (looping) return next > s.points[s.loop_end].first ? s.points[s.loop_start].first : next;
        return next;
    }
    std::uint16_t t = next;
    if (looping && next == s.points[s.loop_end].first) t = s.points[s.loop_start].first;
    if (sustaining) {
        const std::uint16_t at = s.points[s.sustain_point].first;
        if (t == next_frame(at)) return at;
    }
    return t;
}

// A released level envelope without loop or fade-out heads for 0 on its last segment.
bool zero_end(const RetroMsegVoice& v, const EnvelopeData& s, bool level) {
    return v.released && !s.loop_on && s.fadeout_per_tick == 0.0f && level;
}

bool spent(const EnvelopeData& s, std::uint16_t tick) { return !s.points.empty() && tick >= s.points.back().first; }

// Whether a level envelope's fade-out starts at a tick that leaves the voice on `tick`, its gate
// in `zone`.
bool fade_starts(FadeStart from, const EnvelopeData& s, Zone zone, bool released, std::uint16_t tick) {
    if (zone == Zone::Fade) return true;
    if (from == FadeStart::Released || s.loop_on || !s.moves()) return released;
    if (!s.sustain_on) return spent(s, tick);
    return released && spent(s, tick);
}

std::uint16_t position_tick(float p) { return static_cast<std::uint16_t>(std::min(p, 65535.0f)); }

// The tick a position on SP leaves the voice where it is: the voice stands on it with the level it
// would read there and no glide under way, so a step would only write the same state again. An
// unconnected SP reads -1 and pins nothing.
std::optional<std::uint16_t> pinned_tick(const RetroMsegVoice& v, const EnvelopeData& s, bool level) {
    const float at = v.value * v.fade_level;
    if (std::bit_cast<std::uint32_t>(at) != std::bit_cast<std::uint32_t>(v.glide_from)) return std::nullopt;
    if (std::bit_cast<std::uint32_t>(s.value_at(v.tick, zero_end(v, s, level))) !=
        std::bit_cast<std::uint32_t>(v.value))
        return std::nullopt;
    return v.tick;
}

// The first row after `k` at which CLK rises.
struct ClockRises {
    // For a clock every lane reads alike, the rows past the first at which it rises, in order;
    // otherwise each lane scans its own. Left unset past `count`: a clock rises a few times a
    // block, and the block should not pay for the rows it does not.
    std::array<std::uint16_t, module::io::ZEROS_LEN> rows_at;
    std::size_t count = 0;
    bool shared = false;

    // `clock`: the lane's own rows, read where the lanes do not read one clock alike.
    template <class Lane>
    std::size_t next(const Lane& clock, std::size_t k, std::size_t rows) const {
        if (shared) {
            const auto* end = rows_at.data() + count;
            const auto* at = std::upper_bound(rows_at.data(), end, k);
            return at == end ? rows : *at;
        }
        return k + 1 < rows ? clock.next_rise(k + 1, rows, clock.at(k)) : rows;
    }
};

using F4 = float __attribute__((vector_size(16)));
using I4 = std::int32_t __attribute__((vector_size(16)));

// The rows 1..rows - 1 at which a clock read `stride` apart rises over the row before it. Side
// by side rows are tested four or eight at a time: the rises are rare, and the test is most of
// the scan.
void find_rises(ClockRises& rises_at, const float* at, std::size_t stride, std::size_t rows) {
    const auto push = [&](std::size_t k) { rises_at.rows_at[rises_at.count++] = static_cast<std::uint16_t>(k); };
    std::size_t k = 1;
#if defined(__SSE2__)
    if (stride == 1) {
        // Eight rows a test, each four the rows against the four before them straight from memory,
        // and the or of both told by one mask: most blocks' clock rises once, and the four lanes'
        // or taken apart had been most of the scan. The compares are ordered, as in `rises`.
        const __m128 half = _mm_set1_ps(0.5f);
        const auto four = [&](std::size_t r) __attribute__((always_inline)) {
            return _mm_and_ps(_mm_cmplt_ps(_mm_loadu_ps(at + r - 1), half), _mm_cmple_ps(half, _mm_loadu_ps(at + r)));
        };
        const auto push_four = [&](std::size_t r, __m128 up) __attribute__((always_inline)) {
            for (auto m = static_cast<unsigned>(_mm_movemask_ps(up)); m != 0; m &= m - 1)
                push(r + static_cast<std::size_t>(std::countr_zero(m)));
        };
        for (; k + 8 <= rows; k += 8) {
            const __m128 a = four(k);
            const __m128 b = four(k + 4);
            if (_mm_movemask_ps(_mm_or_ps(a, b)) == 0) continue;
            push_four(k, a);
            push_four(k + 4, b);
        }
        if (k + 4 <= rows) {
            push_four(k, four(k));
            k += 4;
        }
    }
#else
    if (stride == 1) {
        const F4 half{0.5f, 0.5f, 0.5f, 0.5f};
        for (; k + 4 <= rows; k += 4) {
            F4 before;
            F4 now;
            std::memcpy(&before, at + k - 1, sizeof before);
            std::memcpy(&now, at + k, sizeof now);
            const I4 up = (before < half) & (now >= half);
            if ((up[0] | up[1] | up[2] | up[3]) == 0) continue;
            for (std::size_t j = 0; j < 4; ++j)
                if (up[j] != 0) push(k + j);
        }
    }
#endif
    for (; k < rows; ++k)
        if (rises(at[(k - 1) * stride], at[k * stride])) push(k);
}

// The first row from `r` at which a step does more than glide and count: a rise of CLK, G or
// RT, a release or kill edge of G, or a position on SP other than the tick the voice is pinned
// to. The rows before it only move the glide, and a tick's 882 samples are mostly such rows. In a
// lane whose G, SP and RT hold one value over the block (`steady`), every row past the first reads
// as its first did, and only CLK can end the run; so does every row past `settles_from` - 1, from
// which G, SP and RT repeat their rows.
// The lanes are read through `Lane::at`, and a clock the lanes do not read alike through
// `Lane::next_rise`.
template <class Lane>
std::size_t quiet_until(const Lane& clock, const Lane& gate, const Lane& sp, const Lane& rt, std::size_t r,
                        std::size_t rows, const RetroMsegVoice& v, const EnvelopeData& s, bool level, bool steady,
                        std::size_t settles_from, const ClockRises& clock_rises) {
    // Asked once, at the first position: nothing the answer reads changes over quiet rows.
    std::optional<std::optional<std::uint16_t>> pinned;
    float clock_before = v.last_clock;
    float gate_before = v.last_gate;
    float rt_before = v.last_retrigger;
    for (std::size_t k = r; k < rows; ++k) {
        const float c = clock.at(k);
        const float g = gate.at(k);
        const float t = rt.at(k);
        if (rises(clock_before, c) || rises(gate_before, g) || rises(rt_before, t)) return k;
        // Released: from On to Off or Fade (neither On nor Kill); killed: into Kill.
        if (gate_before >= 0.5f && !(g >= 0.5f) && !(g < -0.5f)) return k;
        if (gate_before >= -0.5f && g < -0.5f) return k;
        if (const float p = sp.at(k); p >= 0.0f) {
            if (!pinned) pinned = pinned_tick(v, s, level);
            if (!*pinned || position_tick(p) != **pinned) return k;
        }
        if (steady || k + 1 >= settles_from) return clock_rises.next(clock, k, rows);
        clock_before = c;
        gate_before = g;
        rt_before = t;
    }
    return rows;
}

// A lane's rows as a run and a step, a lane nothing feeds stepping 0 over its one value; made only
// where every row of the block lies within the lane's run, so that no row is tested again. A lane
// whose G, SP or RT changes in a block is read row by row up to its next step, and the view's
// tests of each row had been most of what the rows cost.
struct Column {
    const float* run = nullptr;
    std::size_t stride = 0;
    // The rows before the port's repeat record (at least the first): each row from there on
    // repeats the one before it, bit for bit, and so rises nowhere over it.
    std::size_t moves = 1;

    float at(std::size_t r) const { return run[r * stride]; }
    // `LaneBuf::next_rise` through a half. Four rows a compare: a row rises where it reads at
    // least a half and the row before it below one (two ordered compares, so that a NaN rises
    // nowhere and lets nothing after it rise, as `rises` has it). A still shape's lane whose gate
    // moved in a block is scanned down all its rows for the next note, and the scan had been most
    // of such a lane's block.
    // Only the rows before the repeat record are read (`previous` being the row before `from`
    // where `from` lies past the first): a gate moves at a note's row, and the rows scanned after
    // it had been most of the scan.
    std::size_t next_rise(std::size_t from, std::size_t until, float previous) const {
        if (stride == 0) return rises(previous, *run) ? std::min(from, until) : until;
        const std::size_t to = std::min(until, moves);
        const float* p = run + from * stride;
        std::size_t i = from;
#if defined(__SSE2__)
        const __m128 half = _mm_set1_ps(0.5f);
        // Bit 0: the row before the four read below a half.
        unsigned below = previous < 0.5f ? 1u : 0u;
        for (const std::size_t s4 = 4 * stride; i + 4 <= to; i += 4, p += s4) {
            const __m128 now = _mm_setr_ps(p[0], p[stride], p[2 * stride], p[3 * stride]);
            const auto low = static_cast<unsigned>(_mm_movemask_ps(_mm_cmplt_ps(now, half)));
            const auto high = static_cast<unsigned>(_mm_movemask_ps(_mm_cmpge_ps(now, half)));
            if (const unsigned up = (low << 1 | below) & high; up != 0)
                return i + static_cast<std::size_t>(std::countr_zero(up));
            below = low >> 3;
        }
        // The rows left are read on from the last row the compares took.
        if (i != from) previous = *(p - stride);
#endif
        for (; i < to; ++i, p += stride) {
            if (rises(previous, *p)) return i;
            previous = *p;
        }
        return until;
    }
};

// A lane's view where its rows do not all lie within its run: read through the view's tests, as a
// `Column` is read.
struct ViewRows {
    module::io::LaneBuf lane;

    float at(std::size_t r) const { return lane.at(r); }
    std::size_t next_rise(std::size_t from, std::size_t to, float previous) const {
        return lane.next_rise(from, to, previous, 0.5f);
    }
};

// One input's rows as a block's moving lanes read them, worked out once for the block: a lane's
// four views and their tests had cost a moving lane of a block run in full some 300 instructions
// before it read a row.
struct PortRows {
    const float* samples = nullptr;
    std::size_t stride = 0;
    std::size_t len = 0;
    std::size_t moves = 1;
    // The lanes from the first whose every row of the block lies within the run: worked out once,
    // where each lane's test had multiplied the rows out again.
    std::size_t within = 0;
    // What a port nothing feeds reads.
    float constant = 0.0f;

    PortRows(const std::optional<module::io::PortBuf>& port, std::size_t rows, float fallback) : constant(fallback) {
        if (!port || port->stride == 0) return;
        samples = port->samples;
        stride = port->stride;
        len = port->len;
        moves = std::min(rows, std::max<std::size_t>(port->repeats_from, 1));
        // Lane `at` holds every row where its last row's place, (rows - 1) stride + at, lies below `len`.
        const std::size_t last_row = rows != 0 ? (rows - 1) * stride : 0;
        within = rows == 0 ? stride : len > last_row ? len - last_row : 0;
    }
    PortRows(const PortRows&) = delete;
    PortRows& operator=(const PortRows&) = delete;

    // Lane l's rows as `LaneBuf::of` views them (a lane past the port's width reads its last
    // lane); false where the block's `rows` do not all lie within its run.
    bool column(std::size_t l, Column& to) const {
        if (stride == 0) {
            to = Column{&constant, 0, 1};
            return true;
        }
        const std::size_t at = std::min(l, stride - 1);
        if (at >= within) return false;
        to = Column{samples + at, stride, moves};
        return true;
    }
};

// Stores `y` in `n` rows of one lane, four rows a pass: a resting lane's fill is a strided store a
// row, and the loop's own count and test were as many instructions again.
void fill_column(float* at, std::size_t stride, std::size_t n, float y) {
    // To an end pointer, the row offsets worked out once: inlined among a block's many live
    // values, a row count had been kept on the stack.
    const std::size_t s2 = 2 * stride;
    const std::size_t s3 = 3 * stride;
    const std::size_t s4 = 4 * stride;
    float* const fours_end = at + (n / 4) * s4;
    for (; at != fours_end; at += s4) {
        at[0] = y;
        at[stride] = y;
        at[s2] = y;
        at[s3] = y;
    }
    for (std::size_t k = 0; k < n % 4; ++k) at[k * stride] = y;
}

// std::min(f, 1.0f) four at once, as `glide` takes it: `one < f ? one : f`, which is what `minps`
// gives with its operands in this order, a NaN or a zero of either sign included.
F4 min_one(F4 f, F4 one) {
#if defined(__SSE2__)
    return _mm_min_ps(one, f);
#else
    return one < f ? one : f;
#endif
}

// A glide's ends and the count of its first row, as `glide` takes them.
struct GlideSpan {
    float from;
    float span;
    float period;
    std::int32_t since;
};

// Rows k.. (a multiple of four) of the glide down one lane, four counts a pass, up to the last
// whole four of `n`: each row's fraction is the same division of the same two values, made four
// at a time, so the bits do not change. Answers the rows stored.
std::size_t glide_fours(float* at, std::size_t stride, std::size_t k, std::size_t n, const GlideSpan& g) {
    const F4 fromv{g.from, g.from, g.from, g.from};
    const F4 spanv{g.span, g.span, g.span, g.span};
    const F4 periodv{g.period, g.period, g.period, g.period};
    const F4 one{1.0f, 1.0f, 1.0f, 1.0f};
    const auto s = g.since + static_cast<std::int32_t>(k);
    I4 count{s, s + 1, s + 2, s + 3};
    const I4 four{4, 4, 4, 4};
    // To an end pointer, as `fill_column` runs.
    const std::size_t s2 = 2 * stride;
    const std::size_t s3 = 3 * stride;
    const std::size_t s4 = 4 * stride;
    float* row = at + k * stride;
    for (float* const fours_end = at + (n / 4) * s4; row != fours_end; row += s4) {
        const F4 f = __builtin_convertvector(count, F4) / periodv;
        const F4 y = fromv + spanv * min_one(f, one);
        row[0] = y[0];
        row[stride] = y[1];
        row[s2] = y[2];
        row[s3] = y[3];
        count += four;
    }
    return n / 4 * 4;
}

#if defined(VANTEL_AVX_AT_RUN_TIME)
// Counts up to here are whole floats, and so are their sums: a count taken on by adding 8.0 reads
// as its conversion from the integer would.
constexpr std::uint64_t kExactCounts = std::uint64_t{1} << 24;

// The counts `since` to `since + 7` as floats. Their sums with 0 to 7 are whole and exact as the
// counts are, so they read as the counts' own conversions would: a lane's eight conversions had
// cost its glide more set-up than one conversion and an add.
[[gnu::always_inline, gnu::target("avx")]] inline __m256 first_counts(std::int32_t since) {
    return _mm256_add_ps(_mm256_set1_ps(static_cast<float>(since)),
                         _mm256_setr_ps(0.0f, 1.0f, 2.0f, 3.0f, 4.0f, 5.0f, 6.0f, 7.0f));
}

// A smooth glide's eight rows at the counts `count`: from `from` by `span` times the fraction of
// the period, with no fused step, as the lane's own rows are computed.
[[gnu::always_inline, gnu::target("avx")]] inline __m256 glide_rows(__m256 from, __m256 span, __m256 count,
                                                                    __m256 period) {
    return _mm256_add_ps(from, _mm256_mul_ps(span, _mm256_div_ps(count, period)));
}

// The rows of the sub-blocks the engine runs.
constexpr std::size_t kSubBlockRows = 64;

// The row offsets of eight rows down a lane that one base reaches: 2s and 6s are s and 3s scaled
// by the address, so a pass of eight rows bumps one pointer.
struct EightRows {
    std::size_t s;
    std::size_t s3;
    std::size_t s4;
    std::size_t s5;
    std::size_t s7;
};

// Stores the eight values of `y` down one lane from `row`, each from its register and all from the
// one base, the second half extracted first so that the first half is stored from the vector's own
// register rather than a copy of it.
[[gnu::always_inline, gnu::target("avx")]] inline void store_eight_from(float* row, const EightRows& o, __m256 y) {
    const auto put = [](float* to, int bits) { std::memcpy(to, &bits, sizeof bits); };
    const __m128 b = _mm256_extractf128_ps(y, 1);
    const __m128 a = _mm256_castps256_ps128(y);
    _mm_store_ss(row, a);
    put(row + o.s, _mm_extract_ps(a, 1));
    put(row + 2 * o.s, _mm_extract_ps(a, 2));
    put(row + o.s3, _mm_extract_ps(a, 3));
    _mm_store_ss(row + o.s4, b);
    put(row + o.s5, _mm_extract_ps(b, 1));
    put(row + 2 * o.s3, _mm_extract_ps(b, 2));
    put(row + o.s7, _mm_extract_ps(b, 3));
}

// The first `k` (fewer than eight) of the rows `store_eight_from` stores, each straight from its
// register: a glide's last few rows had gone through the stack, a load and a store a row.
[[gnu::always_inline, gnu::target("avx")]] inline void store_first_rows(float* row, const EightRows& o, __m256 y,
                                                                        std::size_t k) {
    const auto put = [](float* to, int bits) { std::memcpy(to, &bits, sizeof bits); };
    const __m128 b = _mm256_extractf128_ps(y, 1);
    const __m128 a = _mm256_castps256_ps128(y);
    switch (k) {
        case 7: put(row + 2 * o.s3, _mm_extract_ps(b, 2)); [[fallthrough]];
        case 6: put(row + o.s5, _mm_extract_ps(b, 1)); [[fallthrough]];
        case 5: _mm_store_ss(row + o.s4, b); [[fallthrough]];
        case 4: put(row + o.s3, _mm_extract_ps(a, 3)); [[fallthrough]];
        case 3: put(row + 2 * o.s, _mm_extract_ps(a, 2)); [[fallthrough]];
        case 2: put(row + o.s, _mm_extract_ps(a, 1)); [[fallthrough]];
        case 1: _mm_store_ss(row, a); break;
        default: break;
    }
}

// A glide eight counts a pass, for the `n` rows from row 0 (the whole eights, then the rest from
// one more eight), every count at most `kExactCounts`: each lane the same fraction, minimum,
// product and sum (no fused step), so the same bits. A gliding lane's rows are most of a fading
// song's envelope cost, and the strided stores take each value straight from its register where
// the four-wide pass had shuffled three of every four out.
[[gnu::noinline, gnu::target("avx")]] std::size_t glide_eights_avx(float* at, std::size_t stride, std::size_t n,
                                                                   const GlideSpan& g) {
    const __m256 fromv = _mm256_set1_ps(g.from);
    const __m256 spanv = _mm256_set1_ps(g.span);
    const __m256 periodv = _mm256_set1_ps(g.period);
    const __m256 one = _mm256_set1_ps(1.0f);
    const __m256 eight = _mm256_set1_ps(8.0f);
    __m256 count = first_counts(g.since);
    // One base a pass and the rows' offsets in registers, as `glide_lanes_avx` takes them.
    EightRows o{stride, 3 * stride, 4 * stride, 5 * stride, 7 * stride};
    std::size_t s8 = 8 * stride;
    asm("" : "+r"(o.s3), "+r"(o.s4), "+r"(o.s5), "+r"(o.s7), "+r"(s8));
    float* row = at;
    for (float* const eights_end = at + (n / 8) * s8; row != eights_end; row += s8) {
        const __m256 y = _mm256_add_ps(fromv, _mm256_mul_ps(spanv, _mm256_min_ps(one, _mm256_div_ps(count, periodv))));
        store_eight_from(row, o, y);
        count = _mm256_add_ps(count, eight);
    }
    // The last few rows from one more pass, as `glide_lanes_avx` ends its lanes: a four-row pass
    // and the rest row by row had cost more than the eight.
    if (const std::size_t tail = n % 8; tail != 0)
        store_first_rows(row, o,
                         _mm256_add_ps(fromv, _mm256_mul_ps(spanv, _mm256_min_ps(one, _mm256_div_ps(count, periodv)))),
                         tail);
    return n;
}
#endif

// Stores the glide's next `n` rows down one lane, from the voice's count on (all within its tick
// period), each the value `glide` gives for its count. A count is made exact in 32 bits first,
// as the scalar path makes it in 64.
void glide_column(float* at, std::size_t stride, std::size_t n, const RetroMsegVoice& v) {
    std::size_t k = 0;
    if (static_cast<std::uint64_t>(v.since_tick) + n <= static_cast<std::uint64_t>(INT32_MAX)) {
        const GlideSpan g{v.glide_from, v.value * v.fade_level - v.glide_from, static_cast<float>(v.tick_period),
                          static_cast<std::int32_t>(v.since_tick)};
#if defined(VANTEL_AVX_AT_RUN_TIME)
        if (v.since_tick + n <= kExactCounts && g_avx.taken()) k = glide_eights_avx(at, stride, n, g);
#endif
        if (k + 4 <= n) k = glide_fours(at, stride, k, n, g);
    }
    for (; k < n; ++k) at[k * stride] = glide(v, v.since_tick + static_cast<std::uint32_t>(k));
}

// Lanes taken together by a block's row-wise passes.
constexpr std::size_t kChunk = 64;
// Non-zero where a lane's value differs between two of the block's rows.
using ChunkChanges = std::array<std::uint32_t, kChunk>;

#if defined(VANTEL_AVX_AT_RUN_TIME)
// Or-s `c` into the eight counts at `to`.
[[gnu::always_inline, gnu::target("avx")]] inline void take_changes(std::uint32_t* to, __m256 c) {
    auto* const f = reinterpret_cast<float*>(to);
    _mm256_storeu_ps(f, _mm256_or_ps(_mm256_loadu_ps(f), c));
}

// The bits in which the eight lanes at `p` differ from the same lanes a row on.
[[gnu::always_inline, gnu::target("avx")]] inline __m256 row_changes(const float* p, std::size_t stride) {
    return _mm256_xor_ps(_mm256_loadu_ps(p + stride), _mm256_loadu_ps(p));
}

// The changes of the eight lanes at `p` down the rows `span` floats take.
[[gnu::always_inline, gnu::target("avx")]] inline __m256 eight_changes(const float* p, std::size_t stride,
                                                                       std::size_t span) {
    __m256 c = _mm256_setzero_ps();
    for (const float* const stop = p + span; p != stop; p += stride) c = _mm256_or_ps(c, row_changes(p, stride));
    return c;
}

// `or_changes` in the AVX encoding, for eight lanes or more, or fewer with `room` for eight: each
// row's eight lanes against the row before's, both read from memory, so that a row costs a load,
// a difference and an or for each eight lanes (the four-lane pass had also carried the row before
// from register to register). Past the last whole eight, the eight that end the lanes are taken
// again over lanes already taken (the same differences or-ed twice), or, with room, the eight
// from there with only the lanes asked about kept: the voices that may sound in a gate mostly
// come in runs of one to three lanes, which the four-lane pass had walked lane by lane.
[[gnu::noinline, gnu::target("avx")]] void or_changes_avx(std::uint32_t* acc, const float* at, std::size_t stride,
                                                          std::size_t m, std::size_t n, std::size_t room) {
    const std::size_t span = (n - 1) * stride;
    std::size_t j = 0;
    for (; j + 32 <= m; j += 32) {
        __m256 c0 = _mm256_setzero_ps(), c1 = c0, c2 = c0, c3 = c0;
        for (const float *p = at + j, *const stop = at + j + span; p != stop; p += stride) {
            c0 = _mm256_or_ps(c0, row_changes(p, stride));
            c1 = _mm256_or_ps(c1, row_changes(p + 8, stride));
            c2 = _mm256_or_ps(c2, row_changes(p + 16, stride));
            c3 = _mm256_or_ps(c3, row_changes(p + 24, stride));
        }
        take_changes(acc + j, c0);
        take_changes(acc + j + 8, c1);
        take_changes(acc + j + 16, c2);
        take_changes(acc + j + 24, c3);
    }
    for (; j + 8 <= m; j += 8) take_changes(acc + j, eight_changes(at + j, stride, span));
    if (j == m) return;
    if (j + 8 <= room) {
        std::array<std::uint32_t, 8> c;
        _mm256_storeu_ps(reinterpret_cast<float*>(c.data()), eight_changes(at + j, stride, span));
        for (std::size_t k = j; k < m; ++k) acc[k] |= c[k - j];
    } else {
        take_changes(acc + m - 8, eight_changes(at + m - 8, stride, span));
    }
}
#endif

// Or-s into `acc[j]` the bits in which lane j of `m` side by side lanes (`at`: the first's first
// row, rows `stride` apart) differs between two of rows 0..n - 1 (at least two); each row holds
// `room` lanes from `at` on (at least `m`), which may be read and not asked about. Sixteen lanes a
// step, each lane its own column down the rows with the row before kept in a register: the
// comparison is most of a changing gate's block, and lane by lane down each row it had cost some
// five instructions a value.
void or_changes(std::uint32_t* acc, const float* at, std::size_t stride, std::size_t m, std::size_t n,
                std::size_t room) {
    const auto bits = [](float x) { return std::bit_cast<std::uint32_t>(x); };
    std::size_t j = 0;
#if defined(VANTEL_AVX_AT_RUN_TIME)
    if ((m >= 8 || room >= 8) && g_avx.taken()) return or_changes_avx(acc, at, stride, m, n, room);
#endif
#if defined(__SSE2__)
    const auto load = [](const float* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); };
    const auto take = [](std::uint32_t* to, __m128i x) {
        const __m128i y = _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(to)), x);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to), y);
    };
    const float* const last_row = at + (n - 1) * stride;
    for (; j + 16 <= m; j += 16) {
        const float* p = at + j;
        __m128i b0 = load(p), b1 = load(p + 4), b2 = load(p + 8), b3 = load(p + 12);
        __m128i c0 = _mm_setzero_si128(), c1 = c0, c2 = c0, c3 = c0;
        for (const float* const stop = last_row + j; p != stop;) {
            p += stride;
            const __m128i n0 = load(p), n1 = load(p + 4), n2 = load(p + 8), n3 = load(p + 12);
            c0 = _mm_or_si128(c0, _mm_xor_si128(n0, b0));
            c1 = _mm_or_si128(c1, _mm_xor_si128(n1, b1));
            c2 = _mm_or_si128(c2, _mm_xor_si128(n2, b2));
            c3 = _mm_or_si128(c3, _mm_xor_si128(n3, b3));
            b0 = n0;
            b1 = n1;
            b2 = n2;
            b3 = n3;
        }
        take(acc + j, c0);
        take(acc + j + 4, c1);
        take(acc + j + 8, c2);
        take(acc + j + 12, c3);
    }
    for (; j + 4 <= m; j += 4) {
        const float* p = at + j;
        __m128i before = load(p);
        __m128i c = _mm_setzero_si128();
        for (const float* const stop = last_row + j; p != stop;) {
            p += stride;
            const __m128i now = load(p);
            c = _mm_or_si128(c, _mm_xor_si128(now, before));
            before = now;
        }
        take(acc + j, c);
    }
#endif
    for (; j < m; ++j) {
        std::uint32_t c = 0;
        for (std::size_t r = 1; r < n; ++r) c |= bits(at[r * stride + j]) ^ bits(at[(r - 1) * stride + j]);
        acc[j] |= c;
    }
}

// Marks, for the lanes `first` to `end` - 1 of the block (`first` a multiple of 64), those whose
// value in `port` differs between two of the block's rows (bit for bit, so a NaN or a signed zero
// counts as it reads). Lanes past the port's live count, and those of voices its mask calls
// silent, hold +0 in every row and are not read; lanes past the port's width read its last lane.
void mark_changes(const std::optional<module::io::PortBuf>& port, std::size_t live, const stream::StreamShape& shape,
                  std::size_t first, std::size_t end, std::size_t rows, ChunkChanges& changed) {
    // Rows from the writer's repeat record on change nothing: a block that repeats its first row
    // (a gate held or let go over it, the usual case) marks nothing.
    if (!port || port->stride == 0 || port->repeats_from <= 1) return;
    const std::size_t stride = port->stride;
    std::size_t w = std::min(stride, live);
    // Worked out past the tests above: SP and RT are mostly left unconnected.
    const std::size_t width = std::max<std::size_t>(shape.lanes_per_voice(), 1);
    // Voices from 128 up have no bit and may always sound; the further word speaks only where
    // the port reaches past 64 voices.
    if (w <= 128 * width) {
        const module::io::VoiceMask high = w > 64 * width ? port->sounding_high : 0;
        const auto voices =
            static_cast<std::size_t>(high != 0 ? 128 - std::countl_zero(high) : 64 - std::countl_zero(port->sounding));
        w = std::min(w, voices * width);
    }
    const std::size_t n = std::min({rows, port->len / stride, port->repeats_from});
    const auto bits = [](float x) { return std::bit_cast<std::uint32_t>(x); };
    const std::size_t upto = std::min(end, w);
    // Where the lanes read are most of the port's rows, one comparison of the block with itself a
    // row on settles the usual case, in which no lane of the port changes at all.
    if (n < 2) return;
    if (2 * (upto > first ? upto - first : 0) >= stride && module::io::rows_repeat_bitwise(*port, n)) return;
    if (first < upto) {
        const std::size_t m = upto - first;
        // A lane a voice, of a chunk the mask's words name: only the runs of voices that may sound
        // are read. A gate's voices are mostly silent, and a gate that changes in a block changes
        // in a few of them.
        const std::size_t c = first / 64;
        if (width == 1 && c < 2) {
            const std::uint64_t word = c == 0 ? port->sounding : port->sounding_high;
            for (std::uint64_t rest = m >= 64 ? word : word & ((std::uint64_t{1} << m) - 1); rest != 0;) {
                const auto a = static_cast<std::size_t>(std::countr_zero(rest));
                const std::size_t b = a + static_cast<std::size_t>(std::countr_one(rest >> a));
                or_changes(changed.data() + a, port->samples + first + a, stride, b - a, n, stride - first - a);
                rest = b >= 64 ? 0 : rest & ~((std::uint64_t{1} << b) - 1);
            }
        } else {
            or_changes(changed.data(), port->samples + first, stride, m, n, stride - first);
        }
    }
    if (end > stride && stride - 1 < w) {
        std::uint32_t last = 0;
        for (std::size_t r = 1; r < n; ++r)
            last |= bits(port->samples[r * stride + stride - 1]) ^ bits(port->samples[(r - 1) * stride + stride - 1]);
        for (std::size_t l = std::max(first, stride); l < end; ++l) changed[l - first] |= last;
    }
}

bool within_unit(float x) { return x >= 0.0f && x <= 1.0f; }

// The bits of a value within [+0, 1] are at most those of 1.0, so the largest bits of a set of
// values settle the common case in one compare; only a set they fail (a -0 among them, or a
// value out of range) is looked at value by value.
constexpr std::uint32_t kOneBits = 0x3f800000u;
std::uint32_t bits_of(float x) { return std::bit_cast<std::uint32_t>(x); }

// Whether every level the bank can give lies within [-0, 1]: its points and disabled values.
// A step between two such levels, a + (b - a) f with f within [0, 1], stays there as rounded,
// and so does a level times a fade level within [0, 1]. Value by value: the largest bits did not
// settle it.
bool bank_within_unit(const EnvelopeBank& bank) {
    for (const EnvelopeData& s : bank.shapes) {
        if (!within_unit(s.disabled_value)) return false;
        for (const Point& p : s.points)
            if (!within_unit(p.second)) return false;
    }
    return true;
}

// Whether the levels a voice carries into the block lie within [-0, 1]: a bank changed under
// it may have left others. Asked only of the lanes that move: a standing lane writes its shape's
// still level, which the bank's own check covers, whatever its voice carried.
bool voice_within_unit(const RetroMsegVoice& v) {
    if (std::max({bits_of(v.value), bits_of(v.glide_from), bits_of(v.fade_level)}) <= kOneBits) return true;
    return within_unit(v.value) && within_unit(v.glide_from) && within_unit(v.fade_level);
}

// The magnitude bits of 2^50 and 2^52. A level the bank gives lies within the hull of its points
// and disabled values (a step between two, rounded): of magnitude below 2^52 where they lie within
// 2^50. A block's level is a voice's carried value times its fade within [0, 1], or a glide from
// its carried start to that, both below 2^52: below 2^54, within the promised bound.
constexpr std::uint32_t kBankBoundBits = 0x58800000u;
constexpr std::uint32_t kVoiceBoundBits = 0x59800000u;
static_assert(std::bit_cast<float>(kBankBoundBits) == 0x1p50f && std::bit_cast<float>(kVoiceBoundBits) == 0x1p52f);
static_assert(0x1p54f <= buffer::kBoundedMagnitude);
bool magnitude_within(float x, std::uint32_t bound) { return (bits_of(x) & 0x7fffffffu) <= bound; }

// Both of the bank's ranges from one pass over its levels: the largest bits settle [-0, 1] in the
// common case, as the largest magnitude bits settle the bound; only a bank within the bound whose
// bits pass 1.0 (a -0 among its levels, or a level out of [-0, 1]) is read again.
//
// Taken a shape at a time (`take_shape`), so that a walk of the shapes for another end takes
// their levels too: a bank's per-shape cost, not its points, is most of it.
struct RangeScan {
    std::uint32_t most = 0;
    std::uint32_t magnitude = 0;
#if defined(__SSE2__)
    __m128i outside = _mm_setzero_si128();
    __m128i far = _mm_setzero_si128();
#endif

    void take(float x) {
        most = std::max(most, bits_of(x));
        magnitude = std::max(magnitude, bits_of(x) & 0x7fffffffu);
    }
    void take_shape(const EnvelopeData& s) {
        take(s.disabled_value);
        take_points(s);
    }
    // The shape's points alone: a walk that has proved each disabled value's bits the recorded ones
    // takes their largest bits from the record.
    void take_points(const EnvelopeData& s) {
        const std::size_t n = s.points.size();
        std::size_t k = 0;
#if defined(__SSE2__)
        // Four points' levels a compare, both tests at once: bits within [0, 1.0] as signed
        // integers are what the largest bits test passes, and magnitude bits past 2^50's what the
        // bound fails. Each point's level is its second float; the first holds its tick and padding.
        static_assert(sizeof(Point) == 2 * sizeof(float));
        const __m128i zero = _mm_setzero_si128();
        const __m128i one = _mm_set1_epi32(static_cast<std::int32_t>(kOneBits));
        const __m128i bound = _mm_set1_epi32(static_cast<std::int32_t>(kBankBoundBits));
        const __m128i abs_bits = _mm_set1_epi32(0x7fffffff);
        const float* const at = reinterpret_cast<const float*>(s.points.data());
        for (; k + 4 <= n; k += 4) {
            const __m128 a = _mm_loadu_ps(at + 2 * k);
            const __m128 b = _mm_loadu_ps(at + 2 * k + 4);
            const __m128i levels = _mm_castps_si128(_mm_shuffle_ps(a, b, _MM_SHUFFLE(3, 1, 3, 1)));
            outside = _mm_or_si128(outside, _mm_or_si128(_mm_cmpgt_epi32(levels, one), _mm_cmplt_epi32(levels, zero)));
            far = _mm_or_si128(far, _mm_cmpgt_epi32(_mm_and_si128(levels, abs_bits), bound));
        }
#endif
        for (; k < n; ++k) take(s.points[k].second);
    }
    // The ranges of `bank`, every shape of which was taken.
    LevelRanges ranges(const EnvelopeBank& bank) const {
        std::uint32_t top = most;
        std::uint32_t size = magnitude;
#if defined(__SSE2__)
        if (_mm_movemask_epi8(outside) != 0) top = std::numeric_limits<std::uint32_t>::max();
        if (_mm_movemask_epi8(far) != 0) size = std::numeric_limits<std::uint32_t>::max();
#endif
        if (top <= kOneBits) return {true, true};
        if (size > kBankBoundBits) return {false, false};
        return {bank_within_unit(bank), true};
    }
};

LevelRanges bank_ranges(const EnvelopeBank& bank) {
    RangeScan scan;
    for (const EnvelopeData& s : bank.shapes) scan.take_shape(s);
    return scan.ranges(bank);
}

// `take_voice` past its first test.
[[gnu::noinline]] void take_voice_apart(LevelRanges& r, const RetroMsegVoice& v) {
    if (r.unit && voice_within_unit(v)) return;
    r.unit = false;
    r.bounded = r.bounded && magnitude_within(v.value, kVoiceBoundBits) &&
                magnitude_within(v.glide_from, kVoiceBoundBits) && within_unit(v.fade_level);
}

// Narrows `r` by the levels a moving lane's voice carries into the block. Inline up to the largest
// bits' test, which settles most voices: a settled block asks it of each gliding lane, and the call
// had cost as much as the test.
[[gnu::always_inline]] inline void take_voice(LevelRanges& r, const RetroMsegVoice& v) {
    if (r.unit && std::max({bits_of(v.value), bits_of(v.glide_from), bits_of(v.fade_level)}) <= kOneBits) return;
    take_voice_apart(r, v);
}

}  // namespace

bool RetroMseg::counts_still(const EnvelopeData& shape) const {
    if (shape.moves()) return false;
    return !(state.role == EnvelopeRole::Level && shape.fadeout_per_tick > 0.0f);
}

namespace {

// Whether a released voice of a level envelope, neither killed nor gated, sounds on through its
// shape: its fade-out or its walk is still under way. Its count does not bear on it.
bool released_walk_sounds(const State& state, const RetroMsegVoice& v) {
    const EnvelopeData& s = state.envelope.shape(v.shape);
    if (s.fadeout_per_tick > 0.0f) {
        const bool silent_end = s.moves() && !s.loop_on && spent(s, v.tick) && s.points.back().second == 0.0f;
        return v.fade_level > 0.0f && !silent_end;
    }
    return !s.points.empty() && v.tick < s.points.back().first;
}

// Whether a released voice, neither killed nor gated, still sounds: a level envelope's fade-out
// or its walk is still under way.
bool sounds_released(const State& state, const RetroMsegVoice& v) {
    if (state.role != EnvelopeRole::Level) return false;
    // A release that ends in silence lets the voice go only once the glide has brought
    // the level there: stopped on the tick that reaches the end, it would click.
    return released_walk_sounds(state, v) || gliding_to_silence(v, state.smooth);
}

}  // namespace

std::uint64_t RetroMseg::hold_mask(std::span<const RetroMsegVoice> voices) const {
    std::uint64_t mask = 0;
    const std::size_t n = std::min<std::size_t>(voices.size(), 64);
    for (std::size_t i = 0; i < n; ++i) {
        const RetroMsegVoice& v = voices[i];
        const bool held = !v.killed && (v.last_gate >= 0.5f || (v.released && sounds_released(state, v)));
        if (held) mask |= voice_hold::voice_bit(v.lane);
    }
    return mask;
}

std::uint64_t RetroMseg::read_held_voices(std::span<const RetroMsegVoice> voices) {
    HoldInputs& h = hold_inputs;
    const std::size_t n = std::min<std::size_t>(voices.size(), 64);
    const auto read = [&](std::size_t i) {
        const RetroMsegVoice& v = voices[i];
        const std::uint64_t bit = std::uint64_t{1} << i;
        h.gate_high = v.last_gate >= 0.5f ? h.gate_high | bit : h.gate_high & ~bit;
        h.killed = v.killed ? h.killed | bit : h.killed & ~bit;
        h.released = v.released ? h.released | bit : h.released & ~bit;
    };
    const bool reads = h.reread != 0;
    if (h.voices != voices.data() || h.count != voices.size()) {
        h = HoldInputs{};
        for (std::size_t i = 0; i < n; ++i) {
            // Bit i stands for voice i: voices that name other lanes are walked every block.
            if (voices[i].lane != i) return hold_mask(voices);
            read(i);
        }
        h.voices = voices.data();
        h.count = voices.size();
    } else {
        const std::uint64_t all = n >= 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << n) - 1;
        for (std::uint64_t rest = h.reread & all; rest != 0; rest &= rest - 1)
            read(static_cast<std::size_t>(std::countr_zero(rest)));
    }
    h.reread = 0;
    std::uint64_t mask = h.gate_high & ~h.killed;
    // A released voice sounds on only under a level envelope: the pan's and the pitch's modules of
    // a song had asked each of theirs every block.
    if (state.role != EnvelopeRole::Level) return mask;
    // The bits were all read from the voices now (`h` renewed) or before (`released_known`).
    if (reads || !h.released_known || h.released_writes != state_writes) {
        // As `sounds_released` answers, its two parts kept apart: the walk's answer stands until
        // a block runs in full, the glide's moves with the count.
        h.released_held = 0;
        h.released_gliding = 0;
        for (std::uint64_t rest = h.released & ~h.killed & ~h.gate_high; rest != 0; rest &= rest - 1) {
            const auto i = static_cast<std::size_t>(std::countr_zero(rest));
            const RetroMsegVoice& v = voices[i];
            const std::uint64_t bit = std::uint64_t{1} << i;
            if (released_walk_sounds(state, v))
                h.released_held |= bit;
            else if (state.smooth && v.value * v.fade_level == 0.0f && v.glide_from != 0.0f)
                h.released_gliding |= bit;
        }
        h.released_known = true;
        h.released_writes = state_writes;
    }
    mask |= h.released_held;
    // `gliding_to_silence` of each, its level and start standing as they were read.
    for (std::uint64_t rest = h.released_gliding; rest != 0; rest &= rest - 1) {
        const auto i = static_cast<std::size_t>(std::countr_zero(rest));
        if (voices[i].since_tick < voices[i].tick_period) mask |= std::uint64_t{1} << i;
    }
    return mask;
}

float RetroMseg::step(RetroMsegVoice& v, const MsegInputs& in) {
    const bool level = state.role == EnvelopeRole::Level;
    const Zone zone = zone_of(in.gate);
    const bool trigger = rises(v.last_gate, in.gate) || rises(v.last_retrigger, in.retrigger);
    const bool release_edge = v.last_gate >= 0.5f && (zone == Zone::Off || zone == Zone::Fade);
    const bool kill_edge = v.last_gate >= -0.5f && zone == Zone::Kill;
    const bool clock_edge = rises(v.last_clock, in.clock);
    v.last_gate = in.gate;
    v.last_clock = in.clock;
    v.last_retrigger = in.retrigger;

    if (trigger) {
        v.killed = false;
        if (level && v.lane < 64) hold.write(voice_hold::voice_bit(v.lane));
        v.shape = select_shape(state.envelope, in.select);
    }
    const EnvelopeData& s = state.envelope.shape(v.shape);
    if (counts_still(s)) {
        v.value = s.disabled_value;
        return s.disabled_value;
    }
    if (v.tick_period == 0) {
        // 20 ms in single precision: 882 samples at 44.1 kHz, where double precision gives 881.
        const float period = rate * 0.02f;
        v.tick_period = std::max<std::uint32_t>(static_cast<std::uint32_t>(period), 1);
    }
    const float edge_value = clock_edge ? glide(v, v.since_tick) : 0.0f;
    if (trigger) {
        v.since_tick = 0;
        v.tick = 0;
        v.released = false;
        v.fading = false;
        v.fade_level = 1.0f;
        v.value = s.value_at(0, false);
        v.glide_from = v.value;
    }
    if (release_edge) v.released = true;
    if (kill_edge) {
        v.released = true;
        v.killed = true;
    }
    if (in.set_position >= 0.0f) {
        v.tick = position_tick(in.set_position);
        v.value = s.value_at(v.tick, zero_end(v, s, level));
        v.glide_from = v.value * v.fade_level;
    }
    if (clock_edge && !v.killed) {
        if (v.since_tick > 0) v.tick_period = v.since_tick;
        if (!trigger) v.glide_from = edge_value;
        v.since_tick = 0;
        v.tick = walk(s, state.walk, v.tick, v.released);
        v.value = s.value_at(v.tick, zero_end(v, s, level));
        if (level && s.fadeout_per_tick > 0.0f) {
            if (!v.fading) v.fading = fade_starts(state.fade_start, s, zone, v.released, v.tick);
            if (v.fading) v.fade_level = std::max(v.fade_level - s.fadeout_per_tick, 0.0f);
        }
    }
    const float out = state.smooth ? glide(v, v.since_tick) : v.value * v.fade_level;
    if (v.since_tick != std::numeric_limits<std::uint32_t>::max()) ++v.since_tick;
    return out;
}

module::processor::Outputs<1> RetroMseg::tick_mut(RetroMsegVoice& v, const module::processor::Inputs<5>& in, float) {
    // A lane stepped outside the block path: the hold mask's bits are read again from every voice.
    hold_inputs.voices = nullptr;
    still.forget();
    settled.valid = false;
    settled_standing.valid = false;
    return {step(v, MsegInputs{in[0].value_or(0.0f), in[1].value_or(0.0f), in[2].value_or(-1.0f), in[3].value_or(0.0f),
                               in[4].value_or(0.0f)})};
}

namespace {

// One input's first and last rows over the lanes of a chunk (lane first + j at [j]), read as a
// lane view reads them: a lane past the port's width reads its last lane, and an input nothing
// feeds reads +0, which is what the clock, the gate and the retrigger fall back to. The standing
// lanes carry only their inputs' ends from block to block, and a view built for each of them had
// cost more than what it read.
struct ChunkEnds {
    const float* first = module::io::ZEROS.data();
    const float* last = module::io::ZEROS.data();
    // Where the port is narrower than the chunk: its lanes, the last repeated, with room for a
    // fill step's overrun (two vectors) past the chunk's end.
    std::array<float, kChunk + 8> spread_first;
    std::array<float, kChunk + 8> spread_last;

    ChunkEnds(const std::optional<module::io::PortBuf>& port, std::size_t rows, std::size_t from, std::size_t end) {
        if (!port || port->stride == 0) return;
        const std::size_t stride = port->stride;
        const std::size_t last_row = (rows - 1) * stride;
        if (end <= stride) {
            VANTEL_ASSERT(last_row + end - 1 < port->len, "a lane row lies within its run");
            first = port->samples + from;
            last = port->samples + last_row + from;
            return;
        }
        VANTEL_ASSERT(last_row + stride - 1 < port->len, "a lane row lies within its run");
        std::size_t j = 0;
        for (; from + j < stride; ++j) {
            spread_first[j] = port->samples[from + j];
            spread_last[j] = port->samples[last_row + from + j];
        }
        // Eight lanes a step of four-lane stores: a port of one lane read by a whole chunk (the
        // tick clock) is the usual case, and lane by lane its fill had cost more than the lanes'
        // reads.
        const float top_first = port->samples[stride - 1];
        const float top_last = port->samples[last_row + stride - 1];
        const F4 ys{top_first, top_first, top_first, top_first};
        const F4 ye{top_last, top_last, top_last, top_last};
        for (; j < end - from; j += 8) {
            std::memcpy(spread_first.data() + j, &ys, sizeof ys);
            std::memcpy(spread_first.data() + j + 4, &ys, sizeof ys);
            std::memcpy(spread_last.data() + j, &ye, sizeof ye);
            std::memcpy(spread_last.data() + j + 4, &ye, sizeof ye);
        }
        first = spread_first.data();
        last = spread_last.data();
    }
    ChunkEnds(const ChunkEnds&) = delete;
    ChunkEnds& operator=(const ChunkEnds&) = delete;
};

// One bit for each of the first `n` (at most 64) lanes: where `changed` reads zero, where `a`
// or `b` reads a half or more, and where `last` does; with a record (`Recorded`), also where G,
// CLK and RT end on the bits it holds for the lane, and where G and RT do whatever CLK ends on.
// Four lanes a compare; the bits are what the lane by lane tests give. The record's test shares
// the walk over the lanes, and G's last row, with the others: as a pass of its own it had cost as
// much again.
struct LaneBits {
    std::uint64_t steady = 0;
    std::uint64_t high = 0;
    std::uint64_t last_high = 0;
    std::uint64_t carried = 0;
    std::uint64_t carried_but_clock = 0;
};

struct LaneEnds {
    const float* gate_first;
    const float* rt_first;
    const float* gate_last;
    const float* clock_last;
    const float* rt_last;
};

template <bool Recorded>
LaneBits lane_bits(const ChunkChanges& changed, const LaneEnds& at, const RetroMseg::StillLanes* rec, std::size_t n) {
    LaneBits bits;
    std::size_t j = 0;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    const __m128 half = _mm_set1_ps(0.5f);
    const auto load = [](const float* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); };
    // The tests of lanes j to j + 3, each lane all ones where it holds and zero where not.
    struct Tests {
        __m128i still;
        __m128i up;
        __m128i up_last;
        __m128i kept;
        __m128i kept_but_clock;
    };
    const auto tests = [&](std::size_t j) __attribute__((always_inline)) {
        Tests t;
        const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(changed.data() + j));
        t.still = _mm_cmpeq_epi32(c, zero);
        const __m128i gate_last = load(at.gate_last + j);
        // `cmpge` is false for NaN, as `>=` is.
        t.up = _mm_castps_si128(_mm_or_ps(_mm_cmpge_ps(_mm_loadu_ps(at.gate_first + j), half),
                                          _mm_cmpge_ps(_mm_loadu_ps(at.rt_first + j), half)));
        t.up_last = _mm_castps_si128(_mm_cmpge_ps(_mm_castsi128_ps(gate_last), half));
        if constexpr (Recorded) {
            const __m128i g = _mm_cmpeq_epi32(gate_last, load(rec->gate.data() + j));
            const __m128i k = _mm_cmpeq_epi32(load(at.clock_last + j), load(rec->clock.data() + j));
            const __m128i r = _mm_cmpeq_epi32(load(at.rt_last + j), load(rec->retrigger.data() + j));
            t.kept_but_clock = _mm_and_si128(g, r);
            t.kept = _mm_and_si128(t.kept_but_clock, k);
        } else {
            t.kept = zero;
            t.kept_but_clock = zero;
        }
        return t;
    };
    const auto mask4 = [](__m128i x) {
        return std::uint64_t{static_cast<unsigned>(_mm_movemask_ps(_mm_castsi128_ps(x)))};
    };
    // Lanes j to j + 3, their bits or-ed in: lanes taken twice set the same bits again.
    const auto four = [&](std::size_t j) __attribute__((always_inline)) {
        const Tests t = tests(j);
        bits.steady |= mask4(t.still) << j;
        bits.high |= mask4(t.up) << j;
        bits.last_high |= mask4(t.up_last) << j;
        if constexpr (Recorded) {
            bits.carried |= mask4(t.kept) << j;
            bits.carried_but_clock |= mask4(t.kept_but_clock) << j;
        }
    };
    // Sixteen lanes a step: the four groups' all-ones or zero lanes narrowed to one byte each
    // (saturating, so exactly) give each test's sixteen bits in one mask, placed once.
    const auto mask16 = [](__m128i a, __m128i b, __m128i c, __m128i d) {
        return std::uint64_t{
            static_cast<unsigned>(_mm_movemask_epi8(_mm_packs_epi16(_mm_packs_epi32(a, b), _mm_packs_epi32(c, d))))};
    };
    for (; j + 16 <= n; j += 16) {
        const Tests t0 = tests(j);
        const Tests t1 = tests(j + 4);
        const Tests t2 = tests(j + 8);
        const Tests t3 = tests(j + 12);
        bits.steady |= mask16(t0.still, t1.still, t2.still, t3.still) << j;
        bits.high |= mask16(t0.up, t1.up, t2.up, t3.up) << j;
        bits.last_high |= mask16(t0.up_last, t1.up_last, t2.up_last, t3.up_last) << j;
        if constexpr (Recorded) {
            bits.carried |= mask16(t0.kept, t1.kept, t2.kept, t3.kept) << j;
            bits.carried_but_clock |= mask16(t0.kept_but_clock, t1.kept_but_clock, t2.kept_but_clock, t3.kept_but_clock)
                                      << j;
        }
    }
    for (; j + 4 <= n; j += 4) four(j);
    // A chunk of four lanes or more ends on the four that end it, over lanes already taken: lane
    // by lane, its last few had cost more than one step of four.
    if (j < n && n >= 4) {
        four(n - 4);
        j = n;
    }
#endif
    for (; j < n; ++j) {
        bits.steady |= std::uint64_t{changed[j] == 0} << j;
        bits.high |= std::uint64_t{at.gate_first[j] >= 0.5f || at.rt_first[j] >= 0.5f} << j;
        bits.last_high |= std::uint64_t{at.gate_last[j] >= 0.5f} << j;
        if constexpr (Recorded) {
            const bool but_clock = bits_of(at.gate_last[j]) == bits_of(rec->gate[j]) &&
                                   bits_of(at.rt_last[j]) == bits_of(rec->retrigger[j]);
            const bool kept = but_clock && bits_of(at.clock_last[j]) == bits_of(rec->clock[j]);
            bits.carried |= std::uint64_t{kept} << j;
            bits.carried_but_clock |= std::uint64_t{but_clock} << j;
        }
    }
    return bits;
}

// A count of `since` samples `n` samples on, up to the most the count holds.
// The count `n` bounded first (which changes no sum's bound), then summed in 32 bits, a carry out
// of them the sum past the most: the lanes standing on in a settled block are each counted so, a
// few every block, and the test ahead of the sum had been a third of their pass, the sum's bound
// in 64 bits another third.
std::uint32_t counted(std::uint32_t since, std::size_t n) {
    constexpr std::uint64_t kMost = std::numeric_limits<std::uint32_t>::max();
    std::uint32_t sum = 0;
    if (__builtin_add_overflow(since, static_cast<std::uint32_t>(std::min<std::uint64_t>(n, kMost)), &sum)) [[unlikely]]
        return static_cast<std::uint32_t>(kMost);
    return sum;
}

// Counts `n` more samples since the voice's last tick, up to the most the count holds.
void count_on(RetroMsegVoice& v, std::size_t n) { v.since_tick = counted(v.since_tick, n); }

// Whether a voice of a moving shape, its G, SP and RT steady over the block, has its tick period
// and nothing started, ended or placed on its first row: with CLK not rising either, it only
// glides and counts over all of the block. Held notes, ended envelopes and glides between the
// clock's ticks are most of a song's moving lanes, and the row loop's lane views and scan had
// cost each of them more than its rows.
bool starts_nothing(const RetroMsegVoice& v, float gate, float sp, float rt) {
    if (v.tick_period == 0) return false;
    if (rises(v.last_gate, gate) || rises(v.last_retrigger, rt)) return false;
    if (v.last_gate >= 0.5f && !(gate >= 0.5f) && !(gate < -0.5f)) return false;
    if (v.last_gate >= -0.5f && gate < -0.5f) return false;
    return !(sp >= 0.0f);
}

// Whether a quiet voice's level stands from its first row on, and at which level: the glide
// moves only within a tick period of its start and while it has somewhere to go. With nothing
// between its ends, the step times the fraction is a zero of one sign whatever the fraction, and
// the level stands. Past it, and without smoothing, the level stands too.
bool level_stands(const RetroMsegVoice& v, bool smooth, float* y) {
    const bool flat = v.value * v.fade_level - v.glide_from == 0.0f;
    if (smooth && !flat && v.since_tick < v.tick_period) return false;
    *y = smooth ? glide(v, v.since_tick) : v.value * v.fade_level;
    return true;
}

// A tick's walk from one frame and the level the shape reads at the frame it walks to, for one shape
// of a bank and way of walking that stay as they are over a block: both depend on nothing else but
// whether the voice is let go. The standing lanes of a shape are mostly voices spent on one frame,
// or held on one sustain point, and each lane's search of the shape's points had cost more than
// the rest of its rises.
struct TickWalkMemo {
    bool set = false;
    bool released = false;
    ShapeId shape = 0;
    std::uint16_t from = 0;
    std::uint16_t to = 0;
    float value = 0.0f;
};

// Whether a voice for which `starts_nothing` holds writes one level over a block in which CLK
// rises (at row 0 where `first_rises`, and at the `n` rows of `at`, ascending, past it), its gate
// reading `gate`, and at which level: an envelope whose ticks only move its count, its tick
// period and a frame that reads the level it stands at (spent, or held on a sustain point, no
// fade under way and no glide), or one silenced by its fade, whose frames read levels it scales
// to +0. If so, the voice is carried to the block's end as the steps at those rows leave it, bit
// for bit; if not, it is left as it was. Most lanes of a moving shape in a block where a tick
// rises are such voices, long since let go or never struck, and the row loop's views, scans and
// stores had cost each of them more than the steps. `memo` keeps the last walk any lane took.
bool stands_through_rises(RetroMsegVoice& v, const RetroMseg& m, const EnvelopeData& s, float gate, bool first_rises,
                          const std::uint16_t* at, std::size_t n, std::size_t rows, TickWalkMemo& memo, float* y) {
    if (v.killed) {
        // A killed voice's ticks leave it alone: its glide only counts on.
        if (!level_stands(v, m.state.smooth, y)) return false;
        count_on(v, rows);
        return true;
    }
    const bool level = m.state.role == EnvelopeRole::Level;
    const bool fades = level && s.fadeout_per_tick > 0.0f;
    // A fade level of +0 stays there, whatever the fade does; any other moves under a fade.
    const bool silenced = bits_of(v.fade_level) == 0;
    if (fades && !silenced) return false;
    // The level stands where its glide ends: the edge's glide then reads it back exactly, but for
    // -0, which the glide's sum gives as +0.
    const float x = v.value * v.fade_level;
    if (bits_of(x) != bits_of(v.glide_from) || !std::isfinite(x) || bits_of(x) == 0x80000000u) return false;
    const bool to_zero = zero_end(v, s, level);
    const Zone zone = zone_of(gate);
    const std::uint32_t value_bits = bits_of(v.value);
    float value = v.value;
    bool fading = v.fading;
    std::uint16_t tick = v.tick;
    std::uint32_t period = v.tick_period;
    // The count at the start of row `from`.
    std::uint32_t since = v.since_tick;
    std::size_t from = 0;
    const auto rise = [&](std::size_t r) __attribute__((always_inline)) {
        const std::uint32_t before = counted(since, r - from);
        if (before > 0) period = before;
        since = 1;
        from = r + 1;
        if (memo.set && memo.from == tick && memo.shape == v.shape && memo.released == v.released) {
            tick = memo.to;
            value = memo.value;
        } else {
            const std::uint16_t was = tick;
            tick = walk(s, m.state.walk, tick, v.released);
            value = s.value_at(tick, to_zero);
            memo = TickWalkMemo{true, v.released, v.shape, was, tick, value};
        }
        if (fades && !fading) fading = fade_starts(m.state.fade_start, s, zone, v.released, tick);
        // Silenced, any finite level of a clear sign bit scales to +0 again.
        return silenced ? bits_of(value) < 0x7f800000u : bits_of(value) == value_bits;
    };
    if (first_rises && !rise(0)) return false;
    for (std::size_t i = 0; i < n; ++i)
        if (!rise(at[i])) return false;
    v.value = value;
    v.fading = fading;
    v.tick = tick;
    v.tick_period = period;
    v.since_tick = counted(since, rows - from);
    *y = x;
    return true;
}

// The lanes of first..end - 1 that stand over the block: still lanes that no note starts in and,
// where the clock does not rise past the first row (`clock_rests`), quiet lanes of moving shapes
// whose level stands, and where it rises at rows every lane reads alike, the lanes of moving
// shapes its ticks leave at their level (`stands_through_rises`). Their level is put in `level`
// and their state carried to the block's end,
// one bit each (lane first at bit 0). The other quiet lanes, which glide, are put in `quiet`
// with their inputs' ends carried. Only a first row of G or RT at a half or more can rise, so the
// still lanes' voices are not asked for the others; the standing lanes of a song are mostly idle
// voices, with both low. `ranges` takes the range check of the standing moving lanes.
// `gate_high` has the lanes whose G reads a half or more on the block's last row, as the
// standing and quiet lanes' voices now carry it. With `rec` (the chunk's, of the first two), the standing
// still lanes whose voices carry what they would be given are left alone, and what the others
// are given is recorded.
std::uint64_t stand_still(const RetroMseg& m, const module::io::WideContext<5, 1>& ctx,
                          std::span<RetroMsegVoice> voices, std::size_t first, std::size_t end,
                          const ChunkChanges& changed, bool clock_rests, const ClockRises& clock_rises,
                          std::array<float, kChunk>& level, RetroMseg::StillLanes* rec, std::uint64_t& quiet,
                          LevelRanges& ranges, std::uint64_t& gate_high) {
    const std::size_t rows = ctx.rows;
    const ChunkEnds clock(ctx.inputs[0], rows, first, end);
    const ChunkEnds gate(ctx.inputs[1], rows, first, end);
    const ChunkEnds rt(ctx.inputs[3], rows, first, end);
    const LaneEnds ends{gate.first, rt.first, gate.last, clock.last, rt.last};
    const LaneBits bits = rec == nullptr ? lane_bits<false>(changed, ends, rec, end - first)
                                         : lane_bits<true>(changed, ends, rec, end - first);
    gate_high = bits.last_high;
    const float* const gate_first = gate.first;
    const float* const rt_first = rt.first;
    const float* const gate_last = gate.last;
    const float* const clock_last = clock.last;
    const float* const rt_last = rt.last;
    RetroMsegVoice* const lane = voices.data() + first;
    // SP's first row of a lane, read only where a moving shape's lane may rest: a lane past the
    // port's width reads its last lane, and an unconnected SP reads -1, which places nothing.
    // The port's tests are made once, not for every lane that asks.
    static constexpr float kUnplaced = -1.0f;
    const auto& sp_port = ctx.inputs[2];
    const bool sp_fed = sp_port && sp_port->stride != 0;
    const float* const sp_row = sp_fed ? sp_port->samples : &kUnplaced;
    const std::size_t sp_top = sp_fed ? sp_port->stride - 1 : 0;
    const auto sp_first = [&](std::size_t j) { return sp_row[std::min(first + j, sp_top)]; };
    std::uint64_t standing = bits.steady;
    for (std::uint64_t rest = bits.steady & bits.high; rest != 0; rest &= rest - 1) {
        const auto j = static_cast<std::size_t>(std::countr_zero(rest));
        const RetroMsegVoice& v = lane[j];
        if (rises(v.last_gate, gate_first[j]) || rises(v.last_retrigger, rt_first[j]))
            standing &= ~(std::uint64_t{1} << j);
    }
    // Recorded still lanes whose G and RT end as recorded and only CLK's last row moved (a tracker
    // tick rose in the block): of all the still branch below gives them, only the clock is new,
    // and their voices and the record take it here. Nearly every still lane of a tick block is
    // one, and the run loop's five stores and shape test had cost each of them more.
    // Run by run of side by side lanes, a voice pointer stepped a lane: they are mostly a few long
    // runs, and a lane's bit found and its voice's place worked out had cost more than its stores.
    const std::uint64_t reclocked = rec == nullptr ? 0 : standing & rec->lanes & bits.carried_but_clock & ~bits.carried;
    // A clock of one lane (the tick clock) or none ends on one value in every lane: held in a
    // register and stored two lanes a pass.
    const bool one_clock = !ctx.inputs[0] || ctx.inputs[0]->stride <= 1;
    for (std::uint64_t rest = reclocked; rest != 0;) {
        const auto a = static_cast<std::size_t>(std::countr_zero(rest));
        const std::size_t b = a + static_cast<std::size_t>(std::countr_one(rest >> a));
        RetroMsegVoice* v = lane + a;
        if (one_clock) {
            const float c = clock_last[0];
            float* to = rec->clock.data() + a;
            RetroMsegVoice* const e = lane + b;
            for (; v + 1 < e; v += 2, to += 2) {
                v[0].last_clock = c;
                v[1].last_clock = c;
                to[0] = c;
                to[1] = c;
            }
            if (v != e) {
                v->last_clock = c;
                *to = c;
            }
        } else {
            for (std::size_t j = a; j < b; ++j, ++v) {
                const float c = clock_last[j];
                v->last_clock = c;
                rec->clock[j] = c;
            }
        }
        rest = b >= 64 ? 0 : rest & (~std::uint64_t{0} << b);
    }
    const std::uint64_t carried = rec == nullptr ? 0 : (standing & rec->lanes & bits.carried) | reclocked;
    std::uint64_t recorded = 0;
    TickWalkMemo memo;
    // Run by run of side by side lanes, each walked in order: the standing lanes of a block are
    // mostly a few runs, and finding each lane's bit had cost as much as carrying its state.
    for (std::uint64_t rest = standing & ~carried; rest != 0;) {
        const auto a = static_cast<std::size_t>(std::countr_zero(rest));
        const std::size_t run_end = a + static_cast<std::size_t>(std::countr_one(rest >> a));
        // Neighbouring voices mostly play one shape: looked up once for each run of lanes that
        // share it, outside the run's loop, which then calls nothing.
        const ShapeId id = lane[a].shape;
        const EnvelopeData& s = m.state.envelope.shape(id);
        const bool still = m.counts_still(s);
        std::size_t j = a;
        if (!still) {
            if (!clock_rises.shared) {
                while (j < run_end && lane[j].shape == id) ++j;
            } else {
                for (; j < run_end && lane[j].shape == id; ++j) {
                    RetroMsegVoice& v = lane[j];
                    const std::uint64_t bit = std::uint64_t{1} << j;
                    if (!starts_nothing(v, gate_first[j], sp_first(j), rt_first[j])) {
                        standing &= ~bit;
                        continue;
                    }
                    // Where the clock rises, at rows every lane reads alike past the first, only
                    // a voice its ticks leave at its level stands.
                    const bool first_rises = rises(v.last_clock, clock.first[j]);
                    float y = 0.0f;
                    if (clock_rests && !first_rises) {
                        v.last_gate = gate_last[j];
                        v.last_clock = clock_last[j];
                        v.last_retrigger = rt_last[j];
                        if (!level_stands(v, m.state.smooth, &y)) {
                            standing &= ~bit;
                            quiet |= bit;
                            continue;
                        }
                        count_on(v, rows);
                    } else {
                        if (!stands_through_rises(v, m, s, gate_first[j], first_rises, clock_rises.rows_at.data(),
                                                  clock_rises.count, rows, memo, &y)) {
                            standing &= ~bit;
                            continue;
                        }
                        v.last_gate = gate_last[j];
                        v.last_clock = clock_last[j];
                        v.last_retrigger = rt_last[j];
                    }
                    take_voice(ranges, v);
                    level[j] = y;
                }
            }
        } else {
            const float y = s.disabled_value;
            for (; j < run_end && lane[j].shape == id; ++j) {
                RetroMsegVoice& v = lane[j];
                v.last_gate = gate_last[j];
                v.last_clock = clock_last[j];
                v.last_retrigger = rt_last[j];
                v.value = y;
                level[j] = y;
            }
            // The run's ends, recorded side by side once the run is known: stored lane by lane
            // beside the voices', each was read again after the voice's stores.
            if (rec != nullptr) {
                const std::size_t n = (j - a) * sizeof(float);
                std::memcpy(rec->gate.data() + a, gate_last + a, n);
                std::memcpy(rec->clock.data() + a, clock_last + a, n);
                std::memcpy(rec->retrigger.data() + a, rt_last + a, n);
            }
        }
        // Lanes a..j - 1 are settled: taken from the rest, and from the standing where their shape moves.
        const std::uint64_t done =
            (j >= 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << j) - 1) & ~((std::uint64_t{1} << a) - 1);
        rest &= ~done;
        if (!still && !clock_rests && !clock_rises.shared) standing &= ~done;
        if (still) recorded |= done;
    }
    if (rec != nullptr) {
        const std::size_t n = end - first;
        const std::uint64_t chunk = n >= 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << n) - 1;
        rec->lanes = (rec->lanes & ~chunk) | carried | recorded;
    }
    return standing;
}

// Stores M vectors of four lanes each (at `lane` from `at`) in every row, two rows a pass. The
// pass runs to an end pointer, with each vector's offset in the second row worked out once: a
// row count, the rows and the doubled stride had not fitted in registers beside the offsets.
template <std::size_t M>
void store_rows(float* at, const std::array<std::size_t, 4>& lane, const std::array<F4, 4>& y, std::size_t stride,
                std::size_t rows) {
    std::array<std::size_t, 4> below{};
    for (std::size_t i = 0; i < M; ++i) below[i] = lane[i] + stride;
    const std::size_t pair = 2 * stride;
    float* const pairs_end = at + (rows / 2) * pair;
    for (; at != pairs_end; at += pair)
        for (std::size_t i = 0; i < M; ++i) {
            std::memcpy(at + lane[i], &y[i], sizeof(F4));
            std::memcpy(at + below[i], &y[i], sizeof(F4));
        }
    if (rows % 2 != 0)
        for (std::size_t i = 0; i < M; ++i) std::memcpy(at + lane[i], &y[i], sizeof(F4));
}

// Stores each standing lane's level (bit j: lane j of `out` and `level`) in every row. Up to four
// vectors of four side by side lanes go down all the rows a pass, the last four of a run ending
// at its end over lanes already stored; a run of fewer than four goes lane by lane. Row by row
// across a run, each row had been a `memcpy` call.
void fill_standing(float* out, std::size_t stride, std::size_t rows, const float* level, std::uint64_t standing) {
    for (std::uint64_t rest = standing; rest != 0;) {
        const auto a = static_cast<std::size_t>(std::countr_zero(rest));
        const auto b = a + static_cast<std::size_t>(std::countr_one(rest >> a));
        rest = b >= kChunk ? 0 : rest & ~((std::uint64_t{1} << b) - 1);
        if (b - a < 4) {
            for (std::size_t j = a; j < b; ++j) fill_column(out + j, stride, rows, level[j]);
            continue;
        }
        for (std::size_t j = a; j < b;) {
            std::array<std::size_t, 4> lane{};
            std::array<F4, 4> y{};
            std::size_t m = 0;
            for (; m < 4 && j < b; ++m) {
                lane[m] = std::min(j, b - 4);
                std::memcpy(&y[m], level + lane[m], sizeof(F4));
                j = lane[m] + 4;
            }
            switch (m) {
                case 1: store_rows<1>(out, lane, y, stride, rows); break;
                case 2: store_rows<2>(out, lane, y, stride, rows); break;
                case 3: store_rows<3>(out, lane, y, stride, rows); break;
                default: store_rows<4>(out, lane, y, stride, rows); break;
            }
        }
    }
}

// Of the lanes in `lanes` (bit j: lane j of `out`), those whose column already holds `level[j]`
// in every one of `rows` rows, each column known to hold one value down those rows: its first
// row settles it. The last row is read too, so that memory rewritten behind the record is not
// taken for the level. Four side by side lanes a compare, bit for bit, up to the last lane asked
// about (so every column read is one the block writes); the lanes not asked about drop out of
// the answer. Most lanes of a block stand over their kept columns, and a lane by lane test had
// cost more than the rest of their pass.
[[gnu::noinline]] std::uint64_t kept_columns_sse2(const float* out, std::size_t stride, std::size_t rows,
                                                  const float* level, std::uint64_t lanes) {
    std::uint64_t kept = 0;
    const float* const last = out + (rows - 1) * stride;
    const auto n = static_cast<std::size_t>(64 - std::countl_zero(lanes));
    std::size_t j = 0;
#if defined(__SSE2__)
    const auto load = [](const float* at) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at)); };
    const auto same = [&](std::size_t k) {
        const __m128i y = load(level + k);
        return _mm_and_si128(_mm_cmpeq_epi32(load(out + k), y), _mm_cmpeq_epi32(load(last + k), y));
    };
    const auto four = [&](std::size_t k) { return static_cast<unsigned>(_mm_movemask_ps(_mm_castsi128_ps(same(k)))); };
    // Sixteen lanes a step, their four compares narrowed to one byte a lane for one mask: a mask
    // for each four had been most of a wide module's test.
    for (; j + 16 <= n; j += 16) {
        const __m128i low = _mm_packs_epi32(same(j), same(j + 4));
        const __m128i high = _mm_packs_epi32(same(j + 8), same(j + 12));
        kept |= std::uint64_t{static_cast<unsigned>(_mm_movemask_epi8(_mm_packs_epi16(low, high)))} << j;
    }
    // Eight lanes a step, the halves' masks joined before they are placed.
    for (; j + 8 <= n; j += 8) kept |= std::uint64_t{four(j) | four(j + 4) << 4} << j;
    if (j + 4 <= n) {
        kept |= std::uint64_t{four(j)} << j;
        j += 4;
    }
    // The last few lanes of four or more end on the four that end them, over lanes already
    // compared (which compare the same): lane by lane, two or three of them had cost more than
    // the rest of the test.
    if (j < n && n >= 4) {
        kept |= std::uint64_t{four(n - 4)} << (n - 4);
        j = n;
    }
#endif
    for (std::uint64_t rest = j >= 64 ? 0 : lanes >> j << j; rest != 0; rest &= rest - 1) {
        const auto k = static_cast<std::size_t>(std::countr_zero(rest));
        const std::uint32_t y = bits_of(level[k]);
        if (bits_of(out[k]) == y && bits_of(last[k]) == y) kept |= std::uint64_t{1} << k;
    }
    return kept & lanes;
}

#if defined(VANTEL_AVX_AT_RUN_TIME)
// The mask `kept_columns_avx` makes of the eight lanes from `k`.
[[gnu::always_inline, gnu::target("avx")]] inline unsigned kept_eight(const float* out, const float* last,
                                                                      const float* level, std::size_t k) {
    const __m256 y = _mm256_loadu_ps(level + k);
    const __m256 d =
        _mm256_or_ps(_mm256_xor_ps(_mm256_loadu_ps(out + k), y), _mm256_xor_ps(_mm256_loadu_ps(last + k), y));
    const __m256 same = _mm256_cmp_ps(_mm256_cvtepi32_ps(_mm256_castps_si256(d)), _mm256_setzero_ps(), _CMP_EQ_OQ);
    return static_cast<unsigned>(_mm256_movemask_ps(same));
}

// `kept_columns_sse2` in the AVX encoding for eight lanes or more (`n`: the last lane asked about
// and those before it), eight side by side lanes a compare, the last eight ending at lane n - 1.
// AVX has no integer compare of eight lanes: each lane's two rows are xor-ed with its level and
// or-ed, and the bits read as an integer are turned into a float, which is zero exactly where the
// integer is (a conversion gives no denormal and no NaN), so the float compare with zero is the
// bit test. A chunk of 64 standing lanes had cost the four-lane compares some 180 instructions.
[[gnu::noinline, gnu::target("avx")]] std::uint64_t kept_columns_avx(const float* out, const float* last,
                                                                     const float* level, std::size_t n) {
    std::uint64_t kept = 0;
    std::size_t j = 0;
    for (; j + 8 <= n; j += 8) kept |= std::uint64_t{kept_eight(out, last, level, j)} << j;
    if (j < n) kept |= std::uint64_t{kept_eight(out, last, level, n - 8)} << (n - 8);
    return kept;
}
#endif

// `kept_columns_sse2`, or where it is taken `kept_columns_avx` for eight lanes or more. Inline, so
// that the choice costs no call of its own.
[[gnu::always_inline]] inline std::uint64_t kept_columns(const float* out, std::size_t stride, std::size_t rows,
                                                         const float* level, std::uint64_t lanes) {
#if defined(VANTEL_AVX_AT_RUN_TIME)
    if (const auto n = static_cast<std::size_t>(64 - std::countl_zero(lanes)); n >= 8 && g_avx.taken())
        return kept_columns_avx(out, out + (rows - 1) * stride, level, n) & lanes;
#endif
    return kept_columns_sse2(out, stride, rows, level, lanes);
}

// Whether `rec` is kept whole for `voices` and the bank, so that `renew_still_record` changes
// nothing: asked too where a block may yet be left to `process_wide`, which renews it.
// With `scan`, every shape walked is taken into it as well: where the record holds, all of them.
[[gnu::always_inline]] inline bool still_record_holds(const RetroMseg::StillRecord& rec, const RetroMseg& m,
                                                      std::span<const RetroMsegVoice> voices, RangeScan* scan) {
    if (rec.voices != voices.data() || rec.count != voices.size()) return false;
    const std::vector<EnvelopeData>& shapes = m.state.envelope.shapes;
    if (shapes.size() > RetroMseg::StillRecord::SHAPES || rec.shapes != shapes.size()) return false;
    std::uint64_t still_shapes = 0;
    for (std::size_t i = 0; i < shapes.size(); ++i) {
        if (rec.shape_bits[i] != bits_of(shapes[i].disabled_value)) return false;
        if (m.counts_still(shapes[i])) still_shapes |= std::uint64_t{1} << i;
        if (scan != nullptr) scan->take_points(shapes[i]);
    }
    // Every disabled value read as recorded: theirs are the record's largest bits.
    if (scan != nullptr) {
        scan->most = std::max(scan->most, rec.disabled_most);
        scan->magnitude = std::max(scan->magnitude, rec.disabled_magnitude);
    }
    return still_shapes == rec.still_shapes;
}

// `still_record_holds`, and the bank's `ranges`, walking the bank only where the state may have
// been written since the walk that last found the record holding.
[[gnu::always_inline]] inline bool still_record_proved(RetroMseg::StillRecord& rec, const RetroMseg& m,
                                                       std::span<const RetroMsegVoice> voices, LevelRanges& ranges) {
    if (rec.proved && rec.proved_at == m.state_writes && rec.voices == voices.data() && rec.count == voices.size()) {
        ranges = rec.proved_ranges;
        return true;
    }
    RangeScan scan;
    if (!still_record_holds(rec, m, voices, &scan)) return false;
    ranges = scan.ranges(m.state.envelope);
    rec.proved = true;
    rec.proved_at = m.state_writes;
    rec.proved_ranges = ranges;
    return true;
}

// Whether `rec` still speaks for `voices` and the bank: the record is dropped where the voices are
// others or the bank's still levels changed, and is off for a bank of more shapes than it holds.
// `held`: it was kept whole, for the same voices and the same still shapes, the bank's `ranges`
// then taken.
bool renew_still_record(RetroMseg::StillRecord& rec, const RetroMseg& m, std::span<const RetroMsegVoice> voices,
                        bool& held, LevelRanges& ranges) {
    using Record = RetroMseg::StillRecord;
    held = still_record_proved(rec, m, voices, ranges);
    if (held) return true;
    rec.forget();
    rec.proved = false;
    rec.voices = voices.data();
    rec.count = voices.size();
    const std::vector<EnvelopeData>& shapes = m.state.envelope.shapes;
    if (shapes.size() > Record::SHAPES) {
        rec.shapes = 0;
        return false;
    }
    std::uint64_t still_shapes = 0;
    RangeScan disabled;
    for (std::size_t i = 0; i < shapes.size(); ++i) {
        if (m.counts_still(shapes[i])) still_shapes |= std::uint64_t{1} << i;
        rec.shape_bits[i] = bits_of(shapes[i].disabled_value);
        disabled.take(shapes[i].disabled_value);
    }
    rec.still_shapes = still_shapes;
    rec.disabled_most = disabled.most;
    rec.disabled_magnitude = disabled.magnitude;
    rec.shapes = shapes.size();
    return true;
}

// A copy of `n` values. The tick clock is one lane read by every voice: for it, and for other
// ports as narrow, the library call cost many times the copy.
void copy_few(float* to, const float* from, std::size_t n) {
    if (n >= 4) {
        std::memcpy(to, from, n * sizeof(float));
        return;
    }
    for (std::size_t j = 0; j < n; ++j) to[j] = from[j];
}

// Whether the first `n` lanes of each of a port's `rows` rows (`at`, `stride` apart, each row from
// `repeats` on repeating the one before) read `row`, bit for bit. A writer's repeat record may
// name a later row than its block's last change where the changes lie in lanes this module does
// not read, or where it does not look for the row: a track's gates changing in other chains'
// voices are most of a song's gate blocks with a record past row 1.
//
// Rows 1 to `upto` - 1 of the same: where the lanes read are the port's whole rows, one comparison
// of the block with itself a row on; row by row, a gate's block had cost more than the block it
// spared. Apart from the first row's test, which most blocks stop at or pass alone: with the
// library call beside it, every block had saved its registers around the test.
// `module::io::same_bits`, in the AVX encoding past the widths it compares inline.
[[gnu::always_inline]] inline bool same_row_bits(const float* a, const float* b, std::size_t n) {
#if defined(VANTEL_AVX_AT_RUN_TIME)
    if (n > 16 && g_avx.taken()) return module::io::same_bits_avx(a, b, n);
#endif
    return module::io::same_bits(a, b, n);
}

[[gnu::noinline]] bool later_rows_read(const float* at, std::size_t stride, std::size_t upto, const float* row,
                                       std::size_t n) {
    if (n == stride) return same_row_bits(at, at + stride, (upto - 1) * stride);
    for (std::size_t r = 1; r < upto; ++r)
        if (!same_row_bits(at + r * stride, row, n)) return false;
    return true;
}

// All of them.
[[gnu::always_inline]] inline bool rows_read(const float* at, std::size_t stride, std::size_t rows, std::size_t repeats,
                                             const float* row, std::size_t n) {
    if (!same_row_bits(at, row, n)) return false;
    const std::size_t upto = std::min(rows, std::max<std::size_t>(repeats, 1));
    return upto <= 1 || later_rows_read(at, stride, upto, row, n);
}

// Whether a clock of one lane (`at`, its rows side by side, each row from `repeats` on repeating
// the one before) rises nowhere over the block's `rows` from the level `before` it was left at;
// `last` is given its last row. A tick's pulse mostly falls in the block after the one it rose in,
// and in that block nothing but the voices' last clock moves.
bool clock_rests_from(const float* at, std::size_t rows, std::size_t repeats, float before, float& last) {
    const std::size_t upto = std::min(rows, std::max<std::size_t>(repeats, 1));
#if defined(__SSE2__)
    if (upto >= 5) {
        // Each row against the row before it, eight a step, then four, the last four over rows
        // read before: a block with a pulse's fall in it reads some thirty rows, and row by row
        // the rises' test had cost it more than the rest of its kept block. The compares are
        // ordered, so that a NaN neither is below a half nor reaches it, as in `rises`.
        if (rises(before, at[0])) return false;
        const __m128 half = _mm_set1_ps(0.5f);
        const auto four = [&](std::size_t r) __attribute__((always_inline)) {
            return _mm_and_ps(_mm_cmplt_ps(_mm_loadu_ps(at + r - 1), half), _mm_cmple_ps(half, _mm_loadu_ps(at + r)));
        };
        __m128 up = four(upto - 4);
        std::size_t r = 1;
        for (; r + 8 <= upto; r += 8) up = _mm_or_ps(up, _mm_or_ps(four(r), four(r + 4)));
        if (r + 4 <= upto) up = _mm_or_ps(up, four(r));
        if (_mm_movemask_ps(up) != 0) return false;
        last = at[upto - 1];
        return true;
    }
#endif
    for (std::size_t r = 0; r < upto; ++r) {
        if (rises(before, at[r])) return false;
        before = at[r];
    }
    last = before;
    return true;
}

// Whether every lane of the record plays a still shape: a tick steps none of them, and a clock
// that rises in the block moves nothing but their last clock, as one that moved without rising.
// A fifth of a narrow song's settled stretches reach a tracker tick with no lane on a moving
// shape, and each such block had been run in full for its rise.
[[gnu::always_inline]] inline bool every_lane_still(const RetroMseg::SettledRecord& rec) {
    std::uint64_t moving = 0;
    for (const std::uint64_t chunk : rec.moving) moving |= chunk;
    return moving == 0;
}

// Whether CLK, G, SP and RT read in every row of the block's `rows` the last rows `rec` holds, bit
// for bit, nothing feeding a port where nothing fed it; or the same but a clock of one lane that
// rises nowhere in the block, whose last row is then put in `clock`.
bool inputs_settled(const RetroMseg::SettledRecord& rec, const std::optional<module::io::PortBuf>* inputs,
                    std::size_t lanes, std::size_t rows, std::optional<float>& clock) {
    for (std::size_t i = 0; i < RetroMseg::SettledRecord::PORTS; ++i) {
        const auto& port = inputs[i];
        const std::size_t stride = port ? port->stride : 0;
        if (stride != rec.stride[i]) return false;
        if (stride == 0) continue;
        const std::size_t n = std::min(stride, lanes);
        const std::size_t read = std::min(rows, std::max<std::size_t>(port->repeats_from, 1));
        if (port->len < (read - 1) * stride + n) return false;
        if (rows_read(port->samples, stride, rows, port->repeats_from, rec.row[i].data(), n)) continue;
        float last = 0.0f;
        if (i != 0 || stride != 1 || !clock_rests_from(port->samples, rows, port->repeats_from, rec.row[0][0], last))
            return false;
        clock = last;
    }
    return true;
}

// Records the ports' last rows for `inputs_settled`; false where a port's last row lies past its
// run, which no block is then taken to hold, or where it places a lane of `moving` on SP: such a
// lane, read again from that row, would step.
bool record_last_rows(RetroMseg::SettledRecord& rec, const module::io::WideContext<5, 1>& ctx, std::size_t lanes,
                      const std::array<std::uint64_t, RetroMseg::StillRecord::CHUNKS>& moving) {
    for (std::size_t i = 0; i < RetroMseg::SettledRecord::PORTS; ++i) {
        const auto& port = ctx.inputs[i];
        const std::size_t stride = port ? port->stride : 0;
        rec.stride[i] = stride;
        if (stride == 0) continue;
        const std::size_t n = std::min(stride, lanes);
        const std::size_t last_row = (ctx.rows - 1) * stride;
        if (port->len < last_row + n) return false;
        copy_few(rec.row[i].data(), port->samples + last_row, n);
    }
    if (rec.stride[2] != 0)
        for (std::size_t c = 0; c < moving.size(); ++c)
            for (std::uint64_t rest = moving[c]; rest != 0; rest &= rest - 1) {
                const std::size_t j = 64 * c + static_cast<std::size_t>(std::countr_zero(rest));
                if (rec.row[2][std::min(j, rec.stride[2] - 1)] >= 0.0f) return false;
            }
    return true;
}

// After a block in which some lanes stepped: whether every lane of a module of at most 128 now
// stands as a settled block takes it, given inputs that hold the block's last rows, which every
// voice now carries. A lane of a still shape carries its still level and is put in the still
// record where it is not yet; one of a moving shape has its tick period, so that with nothing
// starting, ending or placed it only stands or glides on.
bool record_stepped_lanes(RetroMseg::StillRecord& rec, const RetroMseg& m, std::span<const RetroMsegVoice> voices,
                          std::size_t lanes) {
    for (std::size_t c = 0; c * kChunk < lanes; ++c) {
        const std::size_t first = c * kChunk;
        const std::size_t n = std::min(lanes - first, kChunk);
        RetroMseg::StillLanes& at = rec.chunks[c];
        const std::uint64_t chunk = n >= 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << n) - 1;
        for (std::uint64_t rest = chunk & ~at.lanes; rest != 0; rest &= rest - 1) {
            const auto j = static_cast<std::size_t>(std::countr_zero(rest));
            const RetroMsegVoice& v = voices[first + j];
            const EnvelopeData& s = m.state.envelope.shape(v.shape);
            if (!m.counts_still(s)) {
                if (v.tick_period == 0) return false;
                continue;
            }
            if (bits_of(v.value) != bits_of(s.disabled_value)) return false;
            at.gate[j] = v.last_gate;
            at.clock[j] = v.last_clock;
            at.retrigger[j] = v.last_retrigger;
            at.level[j] = v.value;
            at.lanes |= std::uint64_t{1} << j;
        }
    }
    return true;
}

// One block's stores to the output (none where it is not wired) and the last row whose value in
// some lane differs, bit for bit, from that lane's row before: the rows after it repeat, and the
// readers (the VCA's CV proof above all) stop there. A lane left standing holds one value over
// the block and moves nothing.
struct OutputColumns {
    float* samples = nullptr;
    std::size_t stride = 0;
    std::size_t last_change = 0;

    // Row k of lane l is to hold y.
    void wrote(std::size_t k, std::size_t l, float y) {
        if (k == 0 || k <= last_change) return;
        if (bits_of(samples[(k - 1) * stride + l]) != bits_of(y)) last_change = k;
    }
    // The same for rows a..b - 1 of lane l, already written: the last that differs is the one
    // that counts, so they are compared from the last row down.
    void wrote_rows(std::size_t a, std::size_t b, std::size_t l) {
        const float* at = samples + l;
        const std::size_t low = std::max({a, last_change + 1, std::size_t{1}});
        for (std::size_t k = b; k-- > low;)
            if (bits_of(at[k * stride]) != bits_of(at[(k - 1) * stride])) {
                last_change = k;
                return;
            }
    }
    // Rows r..until - 1 of lane l, over which the voice only glides and counts.
    void quiet_rows(RetroMsegVoice& v, bool smooth, std::size_t l, std::size_t r, std::size_t until) {
        float y = 0.0f;
        if (!level_stands(v, smooth, &y))
            gliding_rows(v, smooth, l, r, until);
        else if (r < until)
            standing_rows(v, l, r, until, y);
    }
    // The same of a voice whose level does not stand from row r, as `level_stands` found: a
    // settled block asks it first of every moving lane.
    void gliding_rows(RetroMsegVoice& v, bool smooth, std::size_t l, std::size_t r, std::size_t until) {
        const std::size_t n = std::min<std::size_t>(until - r, v.tick_period - v.since_tick);
        if (samples != nullptr) {
            glide_column(samples + r * stride + l, stride, n, v);
            wrote_rows(r, r + n, l);
        }
        v.since_tick += static_cast<std::uint32_t>(n);
        const std::size_t k = r + n;
        if (k < until) standing_rows(v, l, k, until, smooth ? glide(v, v.since_tick) : v.value * v.fade_level);
    }
    // Rows k..until - 1 of lane l at the level y.
    void standing_rows(RetroMsegVoice& v, std::size_t l, std::size_t k, std::size_t until, float y) {
        if (samples != nullptr) {
            wrote(k, l, y);
            fill_column(samples + k * stride + l, stride, until - k, y);
        }
        count_on(v, until - k);
    }
};

// The gliding lanes a glide left to the lane-by-lane path, and those it glided whose counts end
// below their periods.
struct GlidesLeft {
    std::uint64_t left = 0;
    std::uint64_t on = 0;
};

#if defined(VANTEL_AVX_AT_RUN_TIME)
// `gliding_rows` from row 0 over `rows` rows for the lanes of `lanes` (bit j: lane first + j of
// `voices` and of the output `col`, which is wired), in the AVX encoding, for each lane whose glide
// takes eight rows or more and whose counts stay within `kExactCounts`; answers the lanes it left.
// Each value is the fraction, product and sum `glide` makes, eight rows a pass and the last few from
// one more pass. The fraction's minimum with 1 is not taken: a lane glides only below its tick
// period, so each count is below the period and, both exact or the period rounded no lower than
// the count, their quotient at most 1. The fading voices of a wide module glide in most settled
// blocks, a few lanes a chunk, and a call and set-up for each had cost a third of its rows.
// `Carry`: answers too the lanes it glided whose counts are still below their periods.
template <bool Carry>
[[gnu::noinline, gnu::target("avx")]] std::conditional_t<Carry, GlidesLeft, std::uint64_t> glide_lanes_avx(
    OutputColumns& col, RetroMsegVoice* voices, std::size_t first, std::uint64_t lanes, std::size_t rows, bool smooth) {
    const std::size_t stride = col.stride;
    EightRows o{stride, 3 * stride, 4 * stride, 5 * stride, 7 * stride};
    std::size_t s8 = 8 * stride;
    // Taken as values the compiler cannot work out again from the stride, so that each row's
    // store reads its offset from a register: worked out from the stride, the rows of an
    // unrolled lane had been reached by a chain of additions, one for every two rows.
    asm("" : "+r"(o.s3), "+r"(o.s4), "+r"(o.s5), "+r"(o.s7), "+r"(s8));
    const __m256 eight = _mm256_set1_ps(8.0f);
    std::uint64_t left = 0;
    // The lanes whose glides end in the block, a few in every tick period's blocks.
    [[maybe_unused]] std::uint64_t ended = 0;
    for (std::uint64_t rest = lanes; rest != 0; rest &= rest - 1) {
        const auto j = static_cast<std::size_t>(std::countr_zero(rest));
        const std::size_t l = first + j;
        RetroMsegVoice& v = voices[l];
        // A lane at or past its period is left too: the quotient's bound rests on the count below it.
        const std::size_t n = std::min<std::size_t>(rows, v.tick_period - v.since_tick);
        if (v.since_tick >= v.tick_period || n < 8 || v.since_tick + n > kExactCounts) {
            left |= std::uint64_t{1} << j;
            continue;
        }
        const __m256 fromv = _mm256_set1_ps(v.glide_from);
        const __m256 spanv = _mm256_set1_ps(v.value * v.fade_level - v.glide_from);
        const __m256 periodv = _mm256_set1_ps(static_cast<float>(v.tick_period));
        __m256 count = first_counts(static_cast<std::int32_t>(v.since_tick));
        float* const at = col.samples + l;
        float* row = at;
        // Eight rows a pass from one base, the offsets of its eight rows kept in registers: two
        // bases a pass, each bumped down the rows, and the copy of the low half had been a fifth
        // of each eight rows. A lane that glides over a whole sub-block of 64 rows, as nearly
        // every lane of a piled-up song does, takes its eight passes unrolled, without the loop's
        // own count and test.
        if (n == kSubBlockRows) {
#pragma GCC unroll 8
            for (std::size_t e = 0; e < kSubBlockRows / 8; ++e) {
                store_eight_from(row, o, glide_rows(fromv, spanv, count, periodv));
                count = _mm256_add_ps(count, eight);
                row += s8;
            }
        } else {
            for (float* const eights_end = at + (n / 8) * s8; row != eights_end; row += s8) {
                store_eight_from(row, o, glide_rows(fromv, spanv, count, periodv));
                count = _mm256_add_ps(count, eight);
            }
            if (const std::size_t tail = n % 8; tail != 0)
                store_first_rows(row, o, glide_rows(fromv, spanv, count, periodv), tail);
        }
        // Past the row of the last change already found, no row of this lane can move it.
        if (n > col.last_change + 1) col.wrote_rows(0, n, l);
        v.since_tick += static_cast<std::uint32_t>(n);
        if constexpr (Carry) {
            if (v.since_tick >= v.tick_period) [[unlikely]] {
                ended |= std::uint64_t{1} << j;
                if (n < rows)
                    col.standing_rows(v, l, n, rows, smooth ? glide(v, v.since_tick) : v.value * v.fade_level);
            }
        } else if (n < rows) {
            col.standing_rows(v, l, n, rows, smooth ? glide(v, v.since_tick) : v.value * v.fade_level);
        }
    }
    if constexpr (Carry)
        return GlidesLeft{left, lanes & ~left & ~ended};
    else
        return left;
}
#endif

// `site` taken afresh for socket `s`. The socket is checked as every read checks it: one unknown
// or inactive fails here as a read of it would.
[[gnu::noinline]] void take_input(buffer::SocketSite& site, const buffer::BufferPool& buffers, rail::RailSocket s) {
    buffers.take_site(site, s);
    if (site.flags == nullptr) (void)buffers.read_shape(s);
}

// The socket's block as `read_published` reads it in sub-block `now`, through its site, taken
// afresh first where the site names another socket.
[[gnu::always_inline]] inline buffer::SiteRead read_input(buffer::SocketSite& site, const buffer::BufferPool& buffers,
                                                          rail::RailSocket s, std::uint32_t now) {
    if (site.socket != s.index) [[unlikely]]
        take_input(site, buffers, s);
    return buffer::BufferPool::read_site(site, now);
}

}  // namespace

bool RetroMseg::publish_kept_block(const module::cordman::Cordman<5, 1>& cords, buffer::BufferPool& buffers,
                                   std::size_t rows, const stream::StreamShape& module_shape,
                                   std::span<RetroMsegVoice> voices) {
    // A copy nothing else can write: the shape's lanes a voice are then worked out once for the
    // block, where the calls between had had them read and worked out again for each use.
    const stream::StreamShape shape = module_shape;
    // The records first: most blocks that do not settle are told by them alone.
    if (!settled.valid || settled.smooth != state.smooth || settled.role != state.role) return false;
    if (rows == 0 || rows > module::io::ZEROS_LEN || !cords.output_sockets[0]) return false;
    // Each input's first cord, read as the loops read it, and CLK, G, SP and RT held to the record
    // as each is read: most blocks that do not settle are given up at the first that moves, before
    // the others are read. A block of other lanes than the record's is given up below, so their
    // rows are compared over the record's lanes.
    const std::size_t recorded = settled.lanes;
    // The lanes the loops hand the block: the voices of the shape or of the widest input. Where the
    // shape's own voices fill the module's lanes, as a track's chains mostly do, the inputs' voice
    // counts cannot change them and are not worked out.
    const std::size_t capacity = voices.size();
    const std::uint64_t own = live_voices(shape);
    const std::uint64_t per_voice = shape.lanes_per_voice();
    const bool filled = own != 0 && own * per_voice >= capacity;
    std::uint64_t fed = 0;
    std::optional<float> clock;
    input_sites.hold_to(buffers.layout());
    const std::uint32_t now = buffers.sub_block();
    // CLK, G, SP and RT in turn, as `inputs_settled` holds a port to the record; false: the block
    // is given up. The port's number is a constant, so that what only the clock asks is not asked
    // of the others, nor SEL's test of any of them. An unpublished input's socket is checked as
    // the loops check it, that it is active, where its site is taken.
    const auto held = [&](auto port) __attribute__((always_inline)) {
        constexpr std::size_t i = decltype(port)::value;
        const auto& list = cords.inputs[i];
        std::size_t stride = 0;
        if (list.size() != 0) {
            const buffer::SiteRead p = read_input(input_sites.of[i], buffers, list[0].socket, now);
            if (p.live != 0) {
                stride = p.lanes;
                if (!filled) fed = std::max(fed, module::detail::live_voices(p.live, input_sites.of[i].shape));
                // The block's rows are the pool's (at least one), so they hold the `n` lanes read.
                const std::size_t n = std::min(stride, recorded);
                const std::size_t repeats = module::detail::read_repeats(p.repeats_from);
                if (!rows_read(p.samples, stride, rows, repeats, settled.row[i].data(), n)) {
                    float last = 0.0f;
                    if (i != 0 || stride != 1) {
                        inputs_unsettled = true;
                        return false;
                    }
                    if (every_lane_still(settled)) {
                        // Its last row, as `clock_rests_from` takes it.
                        last = p.samples[std::min(rows, std::max<std::size_t>(repeats, 1)) - 1];
                    } else if (!clock_rests_from(p.samples, rows, repeats, settled.row[0][0], last)) {
                        inputs_unsettled = true;
                        return false;
                    }
                    clock = last;
                }
            }
        }
        return stride == settled.stride[i];
    };
    if (!held(std::integral_constant<std::size_t, 0>{}) || !held(std::integral_constant<std::size_t, 1>{}) ||
        !held(std::integral_constant<std::size_t, 2>{}) || !held(std::integral_constant<std::size_t, 3>{}))
        return false;
    if (const auto& list = cords.inputs[SettledRecord::PORTS]; list.size() != 0) {
        // SEL steps nothing in a settled block, and its voice count cannot widen filled lanes:
        // only the check a read makes of its socket, that it is active, is made, with its site.
        buffer::SocketSite& site = input_sites.of[SettledRecord::PORTS];
        if (filled) {
            if (site.socket != list[0].socket.index) [[unlikely]]
                take_input(site, buffers, list[0].socket);
        } else if (const buffer::SiteRead p = read_input(site, buffers, list[0].socket, now); p.live != 0) {
            fed = std::max(fed, module::detail::live_voices(p.live, site.shape));
        }
    }
    const std::size_t clock_stride = settled.stride[0];
    const std::uint64_t voice_count = std::max<std::uint64_t>(own, fed);
    if (capacity == 0 || voice_count == 0) return false;
    const auto lanes = static_cast<std::size_t>(
        std::max<std::uint64_t>(std::min<std::uint64_t>(voice_count * per_voice, capacity), 1));
    const bool shared_clock = clock_stride <= 1 || lanes <= 1;
    // The bank's ranges are taken in the record's walk of its shapes, or kept from the last.
    LevelRanges bank;
    if (lanes != recorded || !shared_clock || !still_record_proved(still, *this, voices, bank)) return false;
    const auto block = buffers.write_block<true>(*cords.output_sockets[0], capacity);
    // Left to the loops, which check it.
    if (rows * capacity > block.len) return false;
    const bool kept =
        module::detail::read_repeats(block.kept_repeats_from) != module::io::NO_REPEATS && rows <= stood.rows;
    const std::size_t repeats = settled_block(block.samples, capacity, kept, rows, lanes, voices, bank, clock);
    // As the loops publish the count `process_wide` answers, every voice said to sound.
    std::uint32_t word = module::detail::published(lanes);
    if (block_within_unit) word |= static_cast<std::uint32_t>(buffer::kLiveWithinUnit);
    if (block_bounded) word |= static_cast<std::uint32_t>(buffer::kLiveBounded);
    if (settled_wrote) {
        buffers.publish_kept(block.target, block.kept_repeats_from, word, capacity, published_sounding(shape),
                             module::detail::stored_repeats(repeats), published_sounding_high(shape));
    } else {
        buffers.publish_kept<true>(block.target, block.kept_repeats_from, word, capacity, published_sounding(shape),
                                   module::detail::stored_repeats(repeats), published_sounding_high(shape));
    }
    return true;
}

namespace {

// The lanes of `standing` whose level is +0. Four lanes a compare up to the highest standing
// lane: most lanes of a block stand, and a walk of their bits had cost more than the compares.
std::uint64_t zero_levels(const std::array<float, kChunk>& level, std::uint64_t standing) {
    std::uint64_t zero = 0;
#if defined(__SSE2__)
    const auto n = static_cast<std::size_t>(64 - std::countl_zero(standing));
    const __m128i none = _mm_setzero_si128();
    const auto four = [&](std::size_t k) {
        return _mm_cmpeq_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(level.data() + k)), none);
    };
    // Sixteen a step, as `kept_columns` takes them; the levels past the highest lane lie within
    // the chunk's array and drop out below.
    for (std::size_t j = 0; j < n; j += 16) {
        const __m128i low = _mm_packs_epi32(four(j), four(j + 4));
        const __m128i high = _mm_packs_epi32(four(j + 8), four(j + 12));
        zero |= std::uint64_t{static_cast<unsigned>(_mm_movemask_epi8(_mm_packs_epi16(low, high)))} << j;
    }
#else
    for (std::uint64_t rest = standing; rest != 0; rest &= rest - 1) {
        const auto j = static_cast<std::size_t>(std::countr_zero(rest));
        if (std::bit_cast<std::uint32_t>(level[j]) == 0) zero |= std::uint64_t{1} << j;
    }
#endif
    return zero & standing;
}

}  // namespace

template <bool Wide>
std::size_t RetroMseg::settled_block_as(float* out, std::size_t stride, bool kept, std::size_t rows, std::size_t lanes,
                                        std::span<RetroMsegVoice> voices, LevelRanges bank,
                                        std::optional<float> clock) {
    OutputColumns col{out, stride};
    if (clock) {
        // Every lane read the clock's one lane: its voice and its record now carry the last row.
        // Four voices a pass: a wide module's pass had cost as much in its count and test as in
        // the stores.
        const float last = *clock;
        RetroMsegVoice* v = voices.data();
        RetroMsegVoice* const end = v + lanes;
        for (; end - v >= 4; v += 4) {
            v[0].last_clock = last;
            v[1].last_clock = last;
            v[2].last_clock = last;
            v[3].last_clock = last;
        }
        for (; v != end; ++v) v->last_clock = last;
        for (std::size_t c = 0; c * kChunk < lanes; ++c) still.chunks[c].clock.fill(*clock);
        settled.row[0][0] = *clock;
    }
    // The lanes the last settled block left standing stand on at their levels and only count.
    SettledStanding& carry = settled_standing;
    const bool carried = carry.valid;
    // The ranges of the levels carried by the lanes that stand on into the next block, and by the
    // other moving lanes.
    LevelRanges lasting = carried ? carry.ranges : LevelRanges{};
    LevelRanges ranges;
    standing_zero = 0;
    standing_zero_high = 0;
    std::uint64_t written = 0;
    // Whether every moving lane stands and stands on into the next block. The first settled block
    // after one run in full carries nothing, yet its lanes stand on as surely as one that did.
    bool steady = true;
    const std::size_t chunks = (lanes + kChunk - 1) / kChunk;
    // Whether a gliding lane of any chunk carries levels outside [-0, 1], or past the bound.
    [[maybe_unused]] std::uint64_t outside_any = 0;
    [[maybe_unused]] std::uint64_t unbounded_any = 0;
    for (std::size_t c = 0; c < chunks; ++c) {
        const std::size_t first = c * kChunk;
        const std::size_t n = std::min(lanes - first, kChunk);
        const std::uint64_t chunk = n >= 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << n) - 1;
        StillLanes& rec = still.chunks[c];
        const std::uint64_t moving = settled.moving[c];
        // Every lane reads what its voice carries: the still lanes' voices and levels stand as the
        // last block left them, and each lane of a moving shape stands or glides on from its voice.
        const std::uint64_t stood_on = carried ? moving & carry.lanes[c] : 0;
        // The lanes it left gliding glide on, their levels' ranges as it took them.
        std::uint64_t glide_on = 0;
        if constexpr (Wide) glide_on = carried ? moving & carry.gliding[c] : 0;
        RetroMsegVoice* const lane = voices.data() + first;
        for (std::uint64_t rest = stood_on; rest != 0; rest &= rest - 1)
            count_on(lane[static_cast<std::size_t>(std::countr_zero(rest))], rows);
        std::uint64_t standing = (chunk & ~moving) | stood_on;
        std::uint64_t lasts = stood_on;
        std::uint64_t quiet = glide_on;
        // Of the gliding lanes, those whose voices carry levels outside [-0, 1], and past the bound.
        [[maybe_unused]] std::uint64_t outside = 0;
        [[maybe_unused]] std::uint64_t unbounded = 0;
        if constexpr (Wide) {
            if (glide_on != 0) {
                outside = carry.outside[c] & glide_on;
                unbounded = carry.unbounded[c] & glide_on;
            }
        }
        std::uint64_t zero = carried ? carry.zero[c] : 0;
        // Lanes that stand in this block but may not in the next.
        std::uint64_t fleeting = 0;
        for (std::uint64_t rest = moving & ~stood_on & ~glide_on; rest != 0; rest &= rest - 1) {
            const auto j = static_cast<std::size_t>(std::countr_zero(rest));
            const std::uint64_t bit = std::uint64_t{1} << j;
            RetroMsegVoice& v = lane[j];
            float y = 0.0f;
            if (!level_stands(v, state.smooth, &y)) {
                if constexpr (Wide) {
                    // Taken lane by lane: a block's ranges are those of each of its lanes at once.
                    LevelRanges own;
                    take_voice(own, v);
                    if (!own.unit) outside |= bit;
                    if (!own.bounded) unbounded |= bit;
                } else {
                    take_voice(ranges, v);
                }
                quiet |= bit;
                continue;
            }
            // A count on from 0 over no tick period moves a smooth level's fraction from NaN to 1.
            if (!state.smooth || v.tick_period != 0) {
                take_voice(lasting, v);
                lasts |= bit;
            } else {
                take_voice(ranges, v);
                fleeting |= bit;
            }
            count_on(v, rows);
            rec.level[j] = y;
            if (bits_of(y) == 0) zero |= bit;
            standing |= bit;
        }
        if constexpr (Wide) {
            outside_any |= outside;
            unbounded_any |= unbounded;
        }
        steady = steady && (moving & ~lasts) == 0;
        std::uint64_t to_fill = standing;
        if (kept && (standing & stood.lanes[c]) != 0)
            to_fill &= ~kept_columns(out + first, stride, rows, rec.level.data(), standing & stood.lanes[c]);
        stood.lanes[c] = standing;
        if (to_fill != 0) fill_standing(out + first, stride, rows, rec.level.data(), to_fill);
        written |= to_fill | quiet;
        if (!carried) zero = zero_levels(rec.level, standing);
        (c == 0 ? standing_zero : standing_zero_high) = zero;
        carry.lanes[c] = lasts;
        carry.zero[c] = zero & ~fleeting;
        if constexpr (Wide) {
            // The gliding lanes whose counts end the block below their periods: their levels do
            // not stand in the next. Their ranges' masks are read only where there are such lanes.
            GlidesLeft glides{quiet, 0};
            if (quiet != 0) {
#if defined(VANTEL_AVX_AT_RUN_TIME)
                if (g_avx.taken()) glides = glide_lanes_avx<true>(col, voices.data(), first, quiet, rows, state.smooth);
#endif
                for (std::uint64_t rest = glides.left; rest != 0; rest &= rest - 1) {
                    const auto j = static_cast<std::size_t>(std::countr_zero(rest));
                    RetroMsegVoice& v = lane[j];
                    col.gliding_rows(v, state.smooth, first + j, 0, rows);
                    glides.on |= std::uint64_t{v.since_tick < v.tick_period} << j;
                }
                carry.outside[c] = outside;
                carry.unbounded[c] = unbounded;
            }
            carry.gliding[c] = glides.on;
        } else {
            std::uint64_t gliding = quiet;
#if defined(VANTEL_AVX_AT_RUN_TIME)
            if (gliding != 0 && g_avx.taken())
                gliding = glide_lanes_avx<false>(col, voices.data(), first, gliding, rows, state.smooth);
#endif
            for (std::uint64_t rest = gliding; rest != 0; rest &= rest - 1) {
                const std::size_t l = first + static_cast<std::size_t>(std::countr_zero(rest));
                col.gliding_rows(voices[l], state.smooth, l, 0, rows);
            }
        }
    }
    if constexpr (Wide) {
        if (outside_any != 0) ranges.unit = false;
        if (unbounded_any != 0) ranges.bounded = false;
    }
    carry.valid = true;
    carry.ranges = lasting;
    block_within_unit = bank.unit && ranges.unit && lasting.unit;
    block_bounded = bank.bounded && ranges.bounded && lasting.bounded;
    for (std::size_t c = chunks; c < stood.chunks; ++c) stood.lanes[c] = 0;
    stood.chunks = chunks;
    stood.rows = rows;
    settled_wrote = written != 0;
    block_steady = steady && !settled_wrote;
    return col.last_change + 1;
}

std::size_t RetroMseg::settled_block(float* out, std::size_t stride, bool kept, std::size_t rows, std::size_t lanes,
                                     std::span<RetroMsegVoice> voices, LevelRanges bank, std::optional<float> clock) {
    // A module's lanes stay the same over a run of settled blocks, so one form carries what the
    // last block of the run left.
    if (lanes > kChunk) return settled_block_as<true>(out, stride, kept, rows, lanes, voices, bank, clock);
    return settled_block_as<false>(out, stride, kept, rows, lanes, voices, bank, clock);
}

void RetroMseg::skipped_block(std::span<RetroMsegVoice> voices, std::size_t rows) {
    hold.write(held_voices(voices));
    for (std::size_t c = 0; c < stood.chunks; ++c) {
        RetroMsegVoice* const lane = voices.data() + c * kChunk;
        for (std::uint64_t rest = settled_standing.lanes[c]; rest != 0; rest &= rest - 1)
            count_on(lane[static_cast<std::size_t>(std::countr_zero(rest))], rows);
    }
}

std::optional<std::uint64_t> RetroMseg::process_wide(module::io::WideContext<5, 1>& ctx,
                                                     std::span<RetroMsegVoice> voices) {
    using module::io::LaneBuf;
    const std::size_t lanes = std::min<std::size_t>(std::max<std::size_t>(ctx.lanes, 1), voices.size());
    const std::size_t rows = ctx.rows;
    const auto& out = ctx.outputs[0];
    const bool level = state.role == EnvelopeRole::Level;
    // Its standing lanes may tick on, which a released voice's walk reads.
    hold_inputs.released_known = false;
    // Whether the moving lanes' voices carried levels within [-0, 1], and within the bound, into
    // the block.
    LevelRanges ranges;
    ChunkChanges changed;
    // The levels of the lanes past the still record's chunks: set throughout, since the kept test
    // reads the levels of lanes it then leaves out. The record's chunks keep their own.
    std::array<float, kChunk> more_levels;
    if (lanes > SettledRecord::LANES) more_levels.fill(0.0f);
    bool record_held = false;
    LevelRanges held_ranges;
    StillRecord* const record = renew_still_record(still, *this, voices, record_held, held_ranges) ? &still : nullptr;
    // Taken in the record's walk of the shapes where it held.
    const LevelRanges bank = record_held ? held_ranges : bank_ranges(state.envelope);
    // The memory holds the block before as published, over at least this block's rows.
    const bool kept = out && out->kept_repeats_from != module::io::NO_REPEATS && rows != 0 && rows <= stood.rows;
    // The chunks whose record this block renews; those past them hold no column of it.
    std::size_t recorded = 0;
    // The output's stores, and the last row whose value in some lane differs from the row before.
    OutputColumns col{out ? out->samples : nullptr, out ? out->stride : 0};
    // The clock is read alike by every lane, as `clock_rises` takes it shared.
    const bool shared_clock = !ctx.inputs[0] || ctx.inputs[0]->stride <= 1 || lanes <= 1;
    // As many rows as a shared clock's rises are looked for over: past them the moving lanes of
    // the full path would not stand.
    const bool clock_scanned = rows != 0 && rows <= module::io::ZEROS_LEN;
    std::optional<float> moved_clock;
    // Most blocks run in full are ones whose inputs the kept block has just found moved.
    const bool unsettled = std::exchange(inputs_unsettled, false);
    if (!unsettled && settled.valid && record_held && out && shared_clock && clock_scanned && settled.lanes == lanes &&
        settled.smooth == state.smooth && settled.role == state.role &&
        inputs_settled(settled, ctx.inputs.data(), lanes, rows, moved_clock)) {
        ctx.output_repeats_from[0] =
            settled_block(out->samples, out->stride, kept, rows, lanes, voices, bank, moved_clock);
        ctx.output_sounding[0] = published_sounding(ctx.shape);
        ctx.output_sounding_high = published_sounding_high(ctx.shape);
        return lanes;
    }
    // The lanes step or are read again from their voices below.
    settled_standing.valid = false;
    ClockRises clock_rises;
    if (const auto& c = ctx.inputs[0]; (!c || c->stride <= 1 || lanes <= 1) && rows <= clock_rises.rows_at.size()) {
        clock_rises.shared = true;
        // A clock nothing feeds reads one value and never rises after the first row.
        // Nor at or past its repeat record, where each row repeats the one before.
        if (c && c->stride != 0)
            find_rises(clock_rises, c->samples, c->stride, std::min(rows, std::max<std::size_t>(c->repeats_from, 1)));
    }
    // CLK rises in no lane past the first row: a lane of a moving shape may rest over the block.
    const bool clock_rests = clock_rises.shared && clock_rises.count == 0;
    // Whether every lane of the record's chunks stood or glided: the block then settles.
    bool settles = record != nullptr && out && shared_clock && lanes != 0 && lanes <= SettledRecord::LANES;
    standing_zero = 0;
    standing_zero_high = 0;
    const PortRows clock_port(ctx.inputs[0], rows, 0.0f);
    const PortRows gate_port(ctx.inputs[1], rows, 0.0f);
    const PortRows sp_port(ctx.inputs[2], rows, -1.0f);
    const PortRows rt_port(ctx.inputs[3], rows, 0.0f);
    for (std::size_t first = 0; first < lanes; first += kChunk) {
        const std::size_t end = std::min(first + kChunk, lanes);
        // Only the chunk's own lanes are marked and read.
        std::fill_n(changed.begin(), end - first, 0u);
        for (std::size_t i : {std::size_t{1}, std::size_t{2}, std::size_t{3}})
            mark_changes(ctx.inputs[i], ctx.input_live[i], ctx.input_shapes[i], first, end, rows, changed);
        std::uint64_t quiet = 0;
        std::uint64_t gate_high = 0;
        // The still record's chunks keep their levels from block to block; the lanes past them
        // are stored every block.
        StillLanes* const chunk_record =
            record != nullptr && first / kChunk < StillRecord::CHUNKS ? &record->chunks[first / kChunk] : nullptr;
        std::array<float, kChunk>& levels =
            first / kChunk < StillRecord::CHUNKS ? still.chunks[first / kChunk].level : more_levels;
        const std::uint64_t standing = stand_still(*this, ctx, voices, first, end, changed, clock_rests, clock_rises,
                                                   levels, chunk_record, quiet, ranges, gate_high);
        std::uint64_t to_fill = standing;
        if (const std::size_t c = first / kChunk; c < StoodColumns::CHUNKS) {
            if (kept && (standing & stood.lanes[c]) != 0)
                to_fill &=
                    ~kept_columns(out->samples + first, out->stride, rows, levels.data(), standing & stood.lanes[c]);
            // Every standing lane now holds its level down the block, stored or kept.
            stood.lanes[c] = out ? standing : 0;
            recorded = c + 1;
        }
        if (out && to_fill != 0) fill_standing(out->samples + first, out->stride, rows, levels.data(), to_fill);
        if (first == 0) standing_zero = out ? zero_levels(levels, standing) : 0;
        if (first == kChunk) standing_zero_high = out ? zero_levels(levels, standing) : 0;
        const std::uint64_t chunk = end - first >= 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << (end - first)) - 1;
        settles = settles && clock_rests && (standing | quiet) == chunk;
        if (first == 0 && hold_inputs.voices == voices.data()) {
            // The standing and quiet lanes' voices now carry G's last row and no new kill or
            // release; the moving lanes' are read again before the next block.
            const std::uint64_t carried = standing | quiet;
            hold_inputs.gate_high = (hold_inputs.gate_high & ~carried) | (gate_high & carried);
            hold_inputs.reread |= chunk & ~carried;
        }
        for (std::uint64_t moving = chunk & ~standing; moving != 0; moving &= moving - 1) {
            const std::size_t l = first + static_cast<std::size_t>(std::countr_zero(moving));
            // G, SP and RT read one value in every row of the block.
            const bool steady = changed[l - first] == 0;
            RetroMsegVoice& v = voices[l];
            take_voice(ranges, v);
            if ((quiet >> (l - first) & 1) != 0) {
                col.quiet_rows(v, state.smooth, l, 0, rows);
                continue;
            }
            // Over the lane's four columns where every row lies within their runs, else its views.
            const auto walk = [&](const auto& clock, const auto& gate, const auto& sp, const auto& rt,
                                  std::size_t settles_from) {
                std::size_t r = 0;
                while (r < rows) {
                    const EnvelopeData& s = state.envelope.shape(v.shape);
                    if (counts_still(s)) {
                        // Nothing moves until a note starts: one fill up to the next rise of G or RT,
                        // RT read only up to G's rise (the earlier of the two ends the fill).
                        const bool first_rises = rises(v.last_gate, gate.at(r)) || rises(v.last_retrigger, rt.at(r));
                        const std::size_t until =
                            steady ? (first_rises ? r : rows)
                                   : rt.next_rise(r, gate.next_rise(r, rows, v.last_gate), v.last_retrigger);
                        if (until > r) {
                            if (out) {
                                col.wrote(r, l, s.disabled_value);
                                fill_column(out->samples + r * out->stride + l, out->stride, until - r,
                                            s.disabled_value);
                            }
                            v.last_gate = gate.at(until - 1);
                            v.last_clock = clock.at(until - 1);
                            v.last_retrigger = rt.at(until - 1);
                            v.value = s.disabled_value;
                            r = until;
                            continue;
                        }
                    } else if (v.tick_period != 0) {
                        const std::size_t until =
                            quiet_until(clock, gate, sp, rt, r, rows, v, s, level, steady, settles_from, clock_rises);
                        if (until > r) {
                            col.quiet_rows(v, state.smooth, l, r, until);
                            v.last_gate = gate.at(until - 1);
                            v.last_clock = clock.at(until - 1);
                            v.last_retrigger = rt.at(until - 1);
                            r = until;
                            continue;
                        }
                    }
                    // SEL is read only where a step runs, a few rows a block at most: its view is made here.
                    const float select = LaneBuf::of(ctx.inputs[4], l, 0.0f).at(r);
                    const float y = step(v, MsegInputs{clock.at(r), gate.at(r), sp.at(r), rt.at(r), select});
                    if (out) {
                        col.wrote(r, l, y);
                        out->samples[r * out->stride + l] = y;
                    }
                    ++r;
                }
            };
            Column clock_rows;
            Column gate_rows;
            Column sp_rows;
            Column rt_rows;
            if (clock_port.column(l, clock_rows) && gate_port.column(l, gate_rows) && sp_port.column(l, sp_rows) &&
                rt_port.column(l, rt_rows)) {
                // From the row where G, SP and RT all repeat their rows on, only CLK moves.
                walk(clock_rows, gate_rows, sp_rows, rt_rows,
                     std::max({gate_rows.moves, sp_rows.moves, rt_rows.moves}));
            } else {
                walk(ViewRows{LaneBuf::of(ctx.inputs[0], l, 0.0f)}, ViewRows{LaneBuf::of(ctx.inputs[1], l, 0.0f)},
                     ViewRows{LaneBuf::of(ctx.inputs[2], l, -1.0f)}, ViewRows{LaneBuf::of(ctx.inputs[3], l, 0.0f)},
                     rows);
            }
        }
    }
    block_within_unit = bank.unit && ranges.unit;
    block_bounded = bank.bounded && ranges.bounded;
    // Only the chunks an earlier block recorded past this one's can hold bits.
    for (std::size_t c = recorded; c < stood.chunks; ++c) stood.lanes[c] = 0;
    stood.chunks = recorded;
    stood.rows = rows;
    // A block in which lanes stepped leaves a record too where every lane now stands as a settled
    // block takes it: a note started or ended, or CLK rose, in a few lanes of a block, and the
    // block after it mostly holds the same rows.
    const bool recordable = record != nullptr && out && shared_clock && lanes != 0 && lanes <= SettledRecord::LANES;
    const bool records = recordable && (settles || record_stepped_lanes(still, *this, voices, lanes));
    // The record's still lanes are the lanes of still shapes, which the still record now holds;
    // the others stood, glided or stepped on moving shapes.
    std::array<std::uint64_t, StillRecord::CHUNKS> moving{};
    for (std::size_t c = 0; c < moving.size() && c * kChunk < lanes; ++c) {
        const std::size_t n = std::min(lanes - c * kChunk, kChunk);
        moving[c] = (n >= 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << n) - 1) & ~still.chunks[c].lanes;
    }
    settled.valid = records && rows != 0 && record_last_rows(settled, ctx, lanes, moving);
    if (settled.valid) {
        settled.lanes = lanes;
        settled.smooth = state.smooth;
        settled.role = state.role;
        settled.moving = moving;
    }
    ctx.output_repeats_from[0] = col.last_change + 1;
    ctx.output_sounding[0] = published_sounding(ctx.shape);
    ctx.output_sounding_high = published_sounding_high(ctx.shape);
    return lanes;
}

void RetroMseg::read_block(const ReadingSpan& span, ViewBufferPool<float>&, std::span<const RetroMsegVoice> voices) {
    if (voices.empty() || readings.width() == 0) return;
    const RetroMsegVoice& v = voices.front();
    const EnvelopeData& s = state.envelope.shape(v.shape);
    const bool active = v.last_gate >= 0.5f || (v.released && v.fade_level > 0.0f && state.role == EnvelopeRole::Level);
    MsegReading reading;
    reading.shape = v.shape;
    if (active && s.moves()) {
        const float last = std::max<float>(s.points.back().first, 1.0f);
        float value = v.value * v.fade_level;
        if (state.smooth && v.tick_period != 0) value = glide(v, v.since_tick == 0 ? 0 : v.since_tick - 1);
        reading.cursor = MsegCursor{static_cast<float>(v.tick) / last, value};
    }
    readings.record(span, std::span<const MsegReading>(&reading, 1));
}

void RetroMseg::service_view(std::uint64_t, std::uint32_t, ViewSink& sink) {
    readings.send(sink, [](BlockRows<MsegReading>&& rows) {
        return ViewPayload{ViewPayload::Display{DisplayPayload{DisplayPayload::RetroMseg{std::move(rows)}}}};
    });
}

void RetroMseg::size_view(const CallbackSize& size) {
    readings.reconfigure(size);
    readings.lend(1);
}

}  // namespace vantel_dsp::modules::retro_mseg

template class VANTEL_PACK_OF(vantel_dsp::modules::retro_mseg::RetroMseg);
