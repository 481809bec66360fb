#include "vantel_dsp/modules/tool/dispatcher.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <type_traits>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include "vantel_dsp/avx_choice.hpp"
#if defined(VANTEL_AVX_AT_RUN_TIME) || defined(__AVX__)
#include <immintrin.h>
#endif

#include "vantel_core/fatal.hpp"
#include "vantel_dsp/module/module_pack_impl.hpp"
#include "vantel_dsp/module/policy_lane.hpp"
#include "vantel_dsp/module/steady_lanes.hpp"

namespace vantel_dsp::modules::dispatcher {

namespace {
// Whether the fold of a block's input rows takes its AVX encoding.
AvxChoice g_avx;
}  // namespace

bool take_avx_kernels(bool wanted) noexcept { return g_avx.take(wanted); }

using vantel_core::param::LayoutParamId;
using vantel_core::param::LayoutParamSpec;

std::optional<std::vector<std::uint8_t>> State::instruments() const {
    std::vector<std::optional<std::uint8_t>> slots(std::min(num_groups, kMaxGroups));
    // The map walks instruments in ascending order, so a later one replaces an earlier one.
    for (const auto& [instrument, group] : instrument_to_group) {
        if (group >= slots.size()) return std::nullopt;
        slots[group] = instrument;
    }
    std::vector<std::uint8_t> out;
    out.reserve(slots.size());
    for (const auto& slot : slots) {
        if (!slot) return std::nullopt;
        out.push_back(*slot);
    }
    return out;
}

void State::settle() { num_groups = std::min(num_groups, kMaxGroups); }

namespace {
void check_group_count(std::size_t n) {
    VANTEL_ASSERT(n <= kMaxGroups, "a demux fans to 16 groups and was handed " + std::to_string(n) +
                                       "; a caller that cannot fit must not build one");
}
}  // namespace

void State::set_groups(std::span<const std::vector<std::uint8_t>> groups) {
    check_group_count(groups.size());
    instrument_to_group.clear();
    num_groups = groups.size();
    for (std::size_t g = 0; g < groups.size(); ++g)
        for (const std::uint8_t instrument : groups[g]) instrument_to_group[instrument] = g;
}

void State::set_instruments(std::span<const std::uint8_t> instruments) {
    check_group_count(instruments.size());
    instrument_to_group.clear();
    num_groups = instruments.size();
    for (std::size_t g = 0; g < instruments.size(); ++g) instrument_to_group[instruments[g]] = g;
}

std::uint8_t instrument_of(float ins) noexcept {
    if (!(ins > 0.0f)) return 0;  // NaN and everything at or below 0
    if (ins >= 255.0f) return 255;
    // Half away from zero without a call: below 255 the fraction is exact.
    const auto whole = static_cast<std::uint8_t>(ins);
    return static_cast<std::uint8_t>(whole + (ins - static_cast<float>(whole) >= 0.5f ? 1 : 0));
}

GroupTable group_table(const State& s) noexcept {
    GroupTable table;
    table.fill(kUnassigned);
    for (const auto& [instrument, group] : s.instrument_to_group)
        if (group < kMaxGroups) table[instrument] = static_cast<std::uint8_t>(group);
    return table;
}

Routed route(DispatcherVoice& voice, std::uint8_t group, float cv, float gate, float velocity) noexcept {
    const bool rising = gate > 0.5f && voice.previous_gate <= 0.5f;
    voice.previous_gate = gate;
    if (group == kUnassigned) {
        voice.selected = false;
        return {};
    }
    const bool changed = gate > 0.5f && (!voice.selected || voice.last_group != group);
    voice.selected = true;
    voice.last_group = group;
    voice.held_pitch[group] = cv;
    voice.held_velocity[group] = velocity;
    return {group, rising || changed, gate};
}

namespace {

std::size_t active_groups(const State& s) noexcept {
    return static_cast<std::size_t>(std::min(s.num_groups, kMaxGroups));
}

// The group an instrument's notes go to, read from the map: the per-sample path builds no table.
std::uint8_t group_in_map(const State& s, std::uint8_t instrument) {
    const auto it = s.instrument_to_group.find(instrument);
    return it != s.instrument_to_group.end() && it->second < kMaxGroups ? static_cast<std::uint8_t>(it->second)
                                                                        : kUnassigned;
}

// What an unpatched input reads on every row.
constexpr float kUnpatched = 0.0f;

// One input of a block, resolved once so that reading a value costs no test of the port: an
// unpatched input reads +0 on every row, and a lane past a narrower input's last one reads that
// last lane.
struct InputRows {
    const float* samples = &kUnpatched;
    std::size_t stride = 0;
    std::size_t last = 0;  // its last lane
    std::size_t to = 0;    // the rows before its writer's repeat record: those after repeat them
    // Its lanes from this one on hold +0 in every row (its writer's live count): a song's note
    // stream is mostly wider than the voices it plays.
    std::size_t live = 0;

    static InputRows of(const std::optional<module::io::PortBuf>& port, std::size_t live, std::size_t rows) noexcept {
        if (!port || port->stride == 0) return {};
        return {port->samples, port->stride, port->stride - 1, std::min(rows, port->repeats_from),
                std::min(live, port->stride)};
    }
    // The first lane from which every lane reads +0 in every row (a lane past the last reads the
    // last one).
    std::size_t silent_from() const noexcept {
        return live == stride && stride != 0 ? std::numeric_limits<std::size_t>::max() : live;
    }
    const float* lane(std::size_t j) const noexcept { return samples + std::min(j, last); }
    float at(std::size_t r, std::size_t j) const noexcept { return samples[r * stride + std::min(j, last)]; }
};

// The bits set in a word, without the library call `std::popcount` makes where the target has no
// instruction for it.
constexpr std::size_t lanes_in(std::uint64_t x) noexcept {
    x -= (x >> 1) & 0x5555555555555555u;
    x = (x & 0x3333333333333333u) + ((x >> 2) & 0x3333333333333333u);
    x = (x + (x >> 4)) & 0x0f0f0f0f0f0f0f0fu;
    return static_cast<std::size_t>((x * 0x0101010101010101u) >> 56);
}
static_assert(lanes_in(0) == 0 && lanes_in(~std::uint64_t{0}) == 64 && lanes_in(0x8000000000000001u) == 2);

// Every group's velocity output, output 3g + 2 of group g.
constexpr std::uint64_t kVelocityOutputs = [] {
    std::uint64_t mask = 0;
    for (std::size_t g = 0; g < kMaxGroups; ++g) mask |= std::uint64_t{1} << (3 * g + 2);
    return mask;
}();

// As a reader that multiplies by the block tests it: -0 is within, a NaN is not.
bool within_unit(float x) noexcept { return x >= 0.0f && x <= 1.0f; }

// A value's bits folded so that, OR-ed over a set, the sign bit stays clear only when every value
// lies within [+0, 1] (-0 and NaN not), without a branch a value: the sign bit of the bits, or of
// the bits plus what carries into it just past 1.0, is set for any other. Only a set this fails
// (a -0 among them, say) is looked at value by value.
constexpr std::uint32_t kPastUnit = 0x7fffffffu - std::bit_cast<std::uint32_t>(1.0f);
inline std::uint32_t unit_bits(std::uint32_t v) noexcept { return v | (v + kPastUnit); }
inline bool bits_within_unit(std::uint32_t folded) noexcept { return (folded >> 31) == 0; }

// Whether every velocity the voices hold, for every group, lies within [-0, 1].
bool held_velocities_within_unit(std::span<const DispatcherVoice> voices) noexcept {
    return std::all_of(voices.begin(), voices.end(), [](const DispatcherVoice& v) {
        return module::policy_lane::all_within_unit(v.held_velocity.data(), v.held_velocity.size(), 1, 0);
    });
}

// Whether every value the first `lanes` lanes read from an input over the block lies within
// [-0, 1]: the rows before its writer's repeat record (the rest repeat them), its live lanes (the
// rest read +0, and a lane past the last reads the last one, a live one or +0).
bool reads_within_unit(const InputRows& input, std::size_t lanes) noexcept {
    return module::policy_lane::all_within_unit(input.samples, std::min(lanes, input.live),
                                                std::max<std::size_t>(input.to, 1), input.stride);
}
// The same, where the bits of those values were already folded (`unit_bits`) into `folded`.
bool reads_within_unit(const InputRows& input, std::size_t lanes, std::uint32_t folded) noexcept {
    return bits_within_unit(folded) ||
           module::policy_lane::all_within_unit(input.samples, std::min(lanes, input.live),
                                                std::max<std::size_t>(input.to, 1), input.stride);
}

// One lane's rows `from` to `to` - 1 of a port `stride` floats a row, filled with one value or
// copied from a lane of another port eight rows a step up to an end pointer, then four, then
// one: a row at a time had paid a count, a compare and the pointer steps for every row, and four
// a step with a count still paid five instructions for every four stores.
inline void fill_rows(float* lane, std::size_t stride, float v, std::size_t from, std::size_t to) noexcept {
    if (from >= to) return;
    float* at = lane + from * stride;
    const std::size_t s2 = 2 * stride;
    const std::size_t s3 = 3 * stride;
    const std::size_t s4 = 4 * stride;
    const std::size_t n = to - from;
    const auto four = [&] {
        at[0] = v;
        at[stride] = v;
        at[s2] = v;
        at[s3] = v;
        at += s4;
    };
    for (const float* const end = at + (n / 8) * (2 * s4); at != end;) {
        four();
        four();
    }
    if ((n & 4) != 0) four();
    for (std::size_t left = n & 3; left != 0; --left, at += stride) *at = v;
}
// Not inlined: inside the block's loops its four row offsets and two pointers lived on the stack,
// loaded again every step.
[[gnu::noinline]] void copy_rows(float* lane, std::size_t stride, const float* src, std::size_t src_stride,
                                 std::size_t from, std::size_t to) noexcept {
    if (from >= to) return;
    float* at = lane + from * stride;
    const float* in = src + from * src_stride;
    const std::size_t n = to - from;
    const auto four = [&] {
        const float a = in[0];
        const float b = in[src_stride];
        const float c = in[2 * src_stride];
        const float d = in[3 * src_stride];
        at[0] = a;
        at[stride] = b;
        at[2 * stride] = c;
        at[3 * stride] = d;
        at += 4 * stride;
        in += 4 * src_stride;
    };
    // Eight rows a step up to an end pointer, as `fill_rows` does.
    for (const float* const end = at + (n / 8) * (8 * stride); at != end;) {
        four();
        four();
    }
    if ((n & 4) != 0) four();
    for (std::size_t left = n & 3; left != 0; --left, at += stride, in += src_stride) *at = *in;
}

// Four lanes' bits, loaded from anywhere.
using U4 = std::uint32_t __attribute__((vector_size(16)));
inline U4 load_u4(const float* at) noexcept {
    U4 v;
    std::memcpy(&v, at, sizeof v);
    return v;
}

#if defined(VANTEL_AVX_AT_RUN_TIME) || defined(__AVX__)
// Eight lanes a vector of the fold of an input's rows 1 to `to` - 1 with row 0 (`fold` in
// `process_wide`, four lanes a vector there), for `eights` runs of eight lanes from `lane`: each
// lane's rows OR-ed and AND-ed, the difference OR-ed into its word of `diff`. `Unit`: answers
// whether any value read, row 0's included, has its sign bit set or lies above 1.0 or is a NaN,
// what the sign bit of the four-lane fold's bits tells (for a value without its sign bit, its bits
// plus the step past 1.0 carry into the sign bit exactly where it compares above 1.0 or
// unordered); only that bit of the fold is read. Bitwise ORs and ANDs of the same bits, so the
// words are those of the four-lane fold.
template <bool Unit>
[[gnu::noinline, gnu::target("avx")]] bool fold_eights_avx(const float* lane, std::size_t stride, std::size_t to,
                                                           std::size_t eights, std::uint32_t* diff) noexcept {
    const __m256 one = _mm256_set1_ps(1.0f);
    __m256 past = _mm256_setzero_ps();
    for (std::size_t e = 0; e < eights; ++e, lane += 8, diff += 8) {
        __m256 any = _mm256_loadu_ps(lane);
        __m256 every = any;
#pragma GCC unroll 4
        for (std::size_t r = 1; r < to; ++r) {
            const __m256 v = _mm256_loadu_ps(lane + r * stride);
            any = _mm256_or_ps(any, v);
            every = _mm256_and_ps(every, v);
            if constexpr (Unit) past = _mm256_or_ps(past, _mm256_cmp_ps(v, one, _CMP_NLE_UQ));
        }
        alignas(32) std::array<std::uint32_t, 8> moved;
        _mm256_store_ps(reinterpret_cast<float*>(moved.data()), _mm256_xor_ps(any, every));
        for (std::size_t l = 0; l < 8; ++l) diff[l] |= moved[l];
        if constexpr (Unit) past = _mm256_or_ps(past, any);
    }
    return Unit && _mm256_movemask_ps(past) != 0;
}
#endif

// Set in a filled entry of `Dispatcher::rest_groups`, above the INS value's 32 bits.
constexpr std::uint64_t kRestGroupFilled = std::uint64_t{1} << 32;

// Lanes are looked at and routed this many at a time, one bit each in a word; a block takes at
// most this many such chunks (the widest stream).
constexpr std::size_t kChunk = 64;
constexpr std::size_t kMaxChunks = 256;

// From this lane on every input reads +0 on every row (most of a song's lanes): they do not
// move, and their INS picks one group.
std::size_t silent_from(const std::array<InputRows, 4>& in) noexcept {
    return std::max({in[0].silent_from(), in[1].silent_from(), in[2].silent_from(), in[3].silent_from()});
}

// `rests_on` past its look at the gate, for a caller that has compared the gate already.
bool holds_on(const DispatcherVoice& v, float cv, float velocity, std::uint8_t group) noexcept {
    if (group == kUnassigned) return !v.selected;
    return v.selected && v.last_group == group &&
           std::bit_cast<std::uint32_t>(v.held_pitch[group]) == std::bit_cast<std::uint32_t>(cv) &&
           std::bit_cast<std::uint32_t>(v.held_velocity[group]) == std::bit_cast<std::uint32_t>(velocity);
}
// Whether routing a row of these values would leave the voice as it is and send no kill pulse:
// it then writes what the voice settles to, as it did on its last row.
bool rests_on(const DispatcherVoice& v, float cv, float gate, float velocity, std::uint8_t group) noexcept {
    if (std::bit_cast<std::uint32_t>(gate) != std::bit_cast<std::uint32_t>(v.previous_gate)) return false;
    return holds_on(v, cv, velocity, group);
}

// Of one lane's rows, the groups (bit g) whose pitch, gate and velocity outputs hold anything
// but +0 (-0 counts: its bits are not 0).
struct Heard {
    std::uint32_t pitch = 0;
    std::uint32_t gate = 0;
    std::uint32_t velocity = 0;
    Heard& operator|=(const Heard& h) noexcept {
        pitch |= h.pitch;
        gate |= h.gate;
        velocity |= h.velocity;
        return *this;
    }
};
constexpr std::uint32_t groups_below(std::size_t groups) noexcept { return (std::uint32_t{1} << groups) - 1; }
inline std::uint32_t sounds(float x) noexcept { return std::bit_cast<std::uint32_t>(x) != 0 ? 1u : 0u; }
// The active groups whose held pitch and velocity a voice holds, with no gate.
Heard held_heard(const DispatcherVoice& v, std::size_t groups) noexcept {
    Heard h;
#if defined(__SSE2__)
    // Four groups a compare of their bits with 0, every group's and then those past the count
    // dropped: a group at a time had cost a test, a shift and an or for each value.
    static_assert(kMaxGroups % 4 == 0);
    const __m128i zero = _mm_setzero_si128();
    const auto sounding = [&](const float* at) {
        const __m128i bits = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
        return static_cast<std::uint32_t>(~_mm_movemask_ps(_mm_castsi128_ps(_mm_cmpeq_epi32(bits, zero))) & 0xf);
    };
    for (std::size_t g = 0; g < kMaxGroups; g += 4) {
        h.pitch |= sounding(v.held_pitch.data() + g) << g;
        h.velocity |= sounding(v.held_velocity.data() + g) << g;
    }
    h.pitch &= groups_below(groups);
    h.velocity &= groups_below(groups);
#else
    for (std::size_t g = 0; g < groups; ++g) {
        h.pitch |= sounds(v.held_pitch[g]) << g;
        h.velocity |= sounds(v.held_velocity[g]) << g;
    }
#endif
    return h;
}
// `h` after a route to `group` stored the voice's values there.
void hear_group(Heard& h, const DispatcherVoice& v, std::uint8_t group, std::size_t groups) noexcept {
    if (group >= groups) return;
    const std::uint32_t bit = std::uint32_t{1} << group;
    h.pitch = (h.pitch & ~bit) | (sounds(v.held_pitch[group]) << group);
    h.velocity = (h.velocity & ~bit) | (sounds(v.held_velocity[group]) << group);
}
// The active gates a routed row sets to anything but +0: its group's gate, and the kill pulses.
std::uint32_t gates_heard(const Routed& r, std::size_t groups) noexcept {
    if (r.group == kUnassigned) return 0;
    const std::uint32_t own = r.group < groups ? std::uint32_t{1} << r.group : 0;
    const std::uint32_t killed = r.kill ? groups_below(groups) & ~own : 0;
    return killed | (sounds(r.gate) != 0 ? own : 0);
}
// A row's outputs as the voice holds them after routing it so.
Heard row_heard(Heard held, const Routed& r, std::size_t groups) noexcept {
    held.gate = gates_heard(r, groups);
    return held;
}

// Every group's gate output, output 3g + 1 of group g.
constexpr std::uint64_t kGateOutputs = [] {
    std::uint64_t mask = 0;
    for (std::size_t g = 0; g < kMaxGroups; ++g) mask |= std::uint64_t{1} << (3 * g + 1);
    return mask;
}();
// The outputs of the first `groups` groups, one bit each.
constexpr std::uint64_t groups_below_outputs(std::size_t groups) noexcept {
    return groups >= kMaxGroups ? (std::uint64_t{1} << (3 * kMaxGroups)) - 1 : (std::uint64_t{1} << (3 * groups)) - 1;
}

// Lanes from this one on have no bit in a voice mask: they always may sound.
constexpr std::size_t kMaskedLanes = 128;

// Whether an output's memory may hold anything but +0 in its first `lanes` lanes before the block.
bool may_hold(const module::io::PortBufMut& port, std::size_t lanes) noexcept {
    return port.held != 0 || (lanes > 64 && port.held_high != 0) || lanes > kMaskedLanes;
}

// The outputs' masks of lanes below 128, one word pair an output.
struct LaneMasks {
    std::array<module::io::VoiceMask, 3 * kMaxGroups>& low;
    std::array<module::io::VoiceMask, 3 * kMaxGroups>& high;

    // Names lane `j` in the outputs `h` hears.
    void add(std::size_t j, const Heard& h) const noexcept {
        if (j >= kMaskedLanes) return;
        auto& words = j < 64 ? low : high;
        const module::io::VoiceMask bit = module::io::VoiceMask{1} << (j % 64);
        for (std::uint32_t m = h.pitch; m != 0; m &= m - 1) words[3 * std::countr_zero(m)] |= bit;
        for (std::uint32_t m = h.gate; m != 0; m &= m - 1) words[3 * std::countr_zero(m) + 1] |= bit;
        for (std::uint32_t m = h.velocity; m != 0; m &= m - 1) words[3 * std::countr_zero(m) + 2] |= bit;
    }
    // Lane `j` in output `o` set as `on` says.
    void set(std::size_t j, std::size_t o, bool on) const noexcept {
        if (j >= kMaskedLanes) return;
        auto& word = (j < 64 ? low : high)[o];
        const module::io::VoiceMask bit = module::io::VoiceMask{1} << (j % 64);
        word = on ? word | bit : word & ~bit;
    }
    bool has(std::size_t j, std::size_t o) const noexcept {
        return j < kMaskedLanes && (((j < 64 ? low : high)[o] >> (j % 64)) & 1) != 0;
    }
    // Lane `j` named in none of the first `outputs`.
    void clear(std::size_t j, std::size_t outputs) const noexcept {
        if (j >= kMaskedLanes) return;
        auto& words = j < 64 ? low : high;
        const module::io::VoiceMask keep = ~(module::io::VoiceMask{1} << (j % 64));
        for (std::size_t o = 0; o < outputs; ++o) words[o] &= keep;
    }
    // Every lane from `lanes` on named in none of the first `outputs`.
    void cut(std::size_t lanes, std::size_t outputs) const noexcept {
        const module::io::VoiceMask keep_low = module::io::voices_below(lanes);
        const module::io::VoiceMask keep_high = module::io::voices_below_high(lanes);
        for (std::size_t o = 0; o < outputs; ++o) {
            low[o] &= keep_low;
            high[o] &= keep_high;
        }
    }
};

// What a block written chunk by chunk leaves for the next: the lanes and groups its outputs'
// memory holds, the silent lanes from `resting_run` on that rested through it (where the memory
// kept every lane of the block before), and whether its velocity outputs lie within the unit.
void record_written(Dispatcher& d, std::size_t lanes, std::size_t groups, bool velocities_within_unit, bool trusted,
                    std::size_t resting_run, std::uint8_t silent_group) noexcept {
    d.velocities_within_unit = velocities_within_unit;
    d.within_unit_outputs = velocities_within_unit ? kVelocityOutputs : 0;
    d.written_lanes = lanes;
    d.written_groups = groups;
    d.resting_from = static_cast<std::size_t>(-1);
    // Nothing routes or stores a lane at rest.
    if (trusted && resting_run < lanes) {
        d.resting_from = resting_run;
        d.resting_group = silent_group;
    }
}

// Published as the live count: lanes past it hold +0 in every row of every output. A lane whose
// inputs read +0 throughout writes its voice's held values on every row and no gate (+0 never
// rises), so one whose held values are all +0 holds nothing else; a voice that once played keeps
// what it held, so the blank ones lie at the top and are looked at from there down. Such a lane
// stays blank while its inputs read +0 (instrument 0's group, if any, takes +0 again), so where
// the memory keeps the block before (`trusted`), the lanes it left blank are not looked at again.
std::size_t live_lanes(Dispatcher& d, std::span<const DispatcherVoice> voices, std::size_t lanes, std::size_t groups,
                       std::size_t silent_from, bool trusted) noexcept {
    const std::size_t silent = std::min(silent_from, lanes);
    std::size_t live = trusted ? std::min(lanes, std::max(d.blank_from, silent)) : lanes;
    const auto blank = [&](const DispatcherVoice& v) {
        std::uint32_t bits = 0;
        for (std::size_t g = 0; g < groups; ++g)
            bits |= std::bit_cast<std::uint32_t>(v.held_pitch[g]) | std::bit_cast<std::uint32_t>(v.held_velocity[g]);
        return bits == 0;
    };
    while (live > silent && blank(voices[live - 1])) --live;
    d.blank_from = live;
    return std::max<std::size_t>(live, 1);
}

// What a quiet block's look at its lanes found for its records: the first silent lane, the lanes
// read, instrument 0's group and VEL's row 0 folded (`unit_bits`).
struct QuietRest {
    std::size_t silent = 0;
    std::size_t reach = 0;
    std::uint8_t silent_group = kUnassigned;
    std::uint32_t velocity_bits = 0;
};

// A block none of whose inputs changes after row 0, over lanes that every active output's memory
// keeps from the block before with these groups: whether every lane rests on row 0 (flat there,
// and routing it would change nothing), so that nothing need be routed or stored and the rows
// kept stand. Changes nothing: a block that asks before it takes its sockets gives up no work
// when one does not keep its block. `kept_resting` is the resting run the block before recorded;
// `group_of` answers an instrument's group.
template <class GroupOf>
std::optional<QuietRest> quiet_lanes_rest(const Dispatcher& d, std::span<const DispatcherVoice> voices,
                                          const std::array<InputRows, 4>& in, const GroupOf& group_of,
                                          std::size_t lanes, std::size_t kept_resting) noexcept {
    const std::size_t silent = silent_from(in);
    const std::size_t reach = std::min(silent, lanes);
    // Row 0 of each input, read through locals: through the array each lane read every input's
    // fields again.
    const float* const cv = in[0].samples;
    const float* const gate = in[1].samples;
    const float* const velocity = in[2].samples;
    const float* const ins = in[3].samples;
    const std::size_t cv_last = in[0].last, gate_last = in[1].last, velocity_last = in[2].last, ins_last = in[3].last;
    // Neighbouring lanes mostly read one INS value (one note stream, one instrument): its group
    // is looked up again only where a lane's INS differs in any bit from the lane before.
    std::uint64_t seen_ins = ~std::uint64_t{0};
    std::uint8_t seen_group = kUnassigned;
    // VEL's row 0 is folded as each lane reads it, as the fold of a chunk folds its bits: a pass
    // of its own over the lanes had cost its steps again. The lanes read past VEL's live ones
    // hold +0 or repeat one it has, and a value folded in can only fail the fold, which the
    // value-by-value look then answers as it would have.
    std::uint32_t velocity_bits = 0;
    const auto rests = [&](const DispatcherVoice& v, float c, float g, float velocity_in, float i)
        __attribute__((always_inline)) {
        if (!v.flat || std::bit_cast<std::uint32_t>(g) != std::bit_cast<std::uint32_t>(v.previous_gate)) return false;
        if (std::bit_cast<std::uint32_t>(i) != seen_ins) {
            seen_ins = std::bit_cast<std::uint32_t>(i);
            seen_group = group_of(instrument_of(i));
        }
        velocity_bits |= unit_bits(std::bit_cast<std::uint32_t>(velocity_in));
        return holds_on(v, c, velocity_in, seen_group);
    };
    // Most inputs have a lane for every lane they feed: those lanes are read without a clamp.
    const std::size_t straight = std::min({reach, cv_last + 1, gate_last + 1, velocity_last + 1, ins_last + 1});
    std::size_t j = 0;
    for (; j < straight; ++j)
        if (!rests(voices[j], cv[j], gate[j], velocity[j], ins[j])) return std::nullopt;
    for (; j < reach; ++j)
        if (!rests(voices[j], cv[std::min(j, cv_last)], gate[std::min(j, gate_last)],
                   velocity[std::min(j, velocity_last)], ins[std::min(j, ins_last)]))
            return std::nullopt;
    // The silent lanes that rested in the block before and cannot have changed since: their
    // inputs read +0 again, instrument 0 picks the same group, and the last kept lane still rests
    // flat (the pack adds lanes fresh, never flat, and only after those it keeps).
    const std::uint8_t silent_group = group_of(instrument_of(0.0f));
    std::size_t unread_from = lanes;
    if (kept_resting < lanes && d.resting_group == silent_group && voices[lanes - 1].flat)
        unread_from = std::min(lanes, std::max(kept_resting, silent));
    for (std::size_t j = reach; j < unread_from; ++j)
        if (!voices[j].flat || !rests_on(voices[j], 0.0f, 0.0f, 0.0f, silent_group)) return std::nullopt;
    return QuietRest{silent, reach, silent_group, velocity_bits};
}

// The block `quiet_lanes_rest` found resting: nothing is routed or stored, and the block's
// records are set as a block written chunk by chunk sets them. Answers the live count to publish,
// every output repeating from row 1. `kept_lanes` are the lanes the block before recorded,
// `held_ok` whether the velocities the voices hold are known within the unit and read.
std::size_t rest_quiet_block(Dispatcher& d, std::span<const DispatcherVoice> voices, const std::array<InputRows, 4>& in,
                             const QuietRest& quiet, std::size_t lanes, std::size_t groups, std::size_t kept_lanes,
                             bool held_ok) noexcept {
    record_written(d, lanes, groups, held_ok && reads_within_unit(in[2], lanes, quiet.velocity_bits), true, quiet.reach,
                   quiet.silent_group);
    // Every row of every lane holds its last row of the block before, whose masks name no lane
    // past its own.
    if (lanes < kept_lanes) LaneMasks{d.last_row_sounding, d.last_row_sounding_high}.cut(lanes, 3 * groups);
    return live_lanes(d, voices, lanes, groups, quiet.silent, true);
}

// The last rows' masks of the first `count` outputs cut to `rest`, and copied to the words the
// block publishes, two words a step, up to an even count: an output past the count is published
// +0 or not at all, and its last row is not read while the count stands.
void keep_resting(module::io::VoiceMask* last, module::io::VoiceMask* heard, std::size_t count,
                  module::io::VoiceMask rest) {
    using U2 = std::uint64_t __attribute__((vector_size(16)));
    const U2 rest2{rest, rest};
    for (std::size_t o = 0; o < count; o += 2) {
        U2 kept;
        std::memcpy(&kept, last + o, sizeof kept);
        kept &= rest2;
        std::memcpy(last + o, &kept, sizeof kept);
        std::memcpy(heard + o, &kept, sizeof kept);
    }
}

}  // namespace

module::processor::Outputs<48> Dispatcher::tick_mut(DispatcherVoice& voice, const module::processor::Inputs<4>& in,
                                                    float) {
    const std::uint8_t group = group_in_map(state, instrument_of(in[3].value_or(0.0f)));
    const Routed routed = route(voice, group, in[0].value_or(0.0f), in[1].value_or(0.0f), in[2].value_or(0.0f));
    if (!within_unit(in[2].value_or(0.0f))) velocities_within_unit = false;
    voice.flat = false;
    voice.varied = ~std::uint64_t{0};
    voice.unsettled = ~std::uint64_t{0};
    kept_unwritten = false;
    // Which lane moved is not known here: no lane rests unread in the next block, and every
    // lane may hold something again.
    resting_from = static_cast<std::size_t>(-1);
    blank_from = static_cast<std::size_t>(-1);
    module::processor::Outputs<48> out{};
    for (std::size_t g = 0; g < active_groups(state); ++g) {
        out[3 * g] = voice.held_pitch[g];
        out[3 * g + 1] = routed.gate_of(g);
        out[3 * g + 2] = voice.held_velocity[g];
    }
    return out;
}

std::optional<std::uint64_t> Dispatcher::process_wide(module::io::WideContext<4, 48>& ctx,
                                                      std::span<DispatcherVoice> voices) {
    kept_unwritten = false;
    const std::size_t lanes = std::min({voices.size(), ctx.lanes, ctx.capacity});
    const std::size_t groups = active_groups(state);
    // Set again below where this block publishes a repeat record.
    const std::size_t kept_lanes = std::exchange(written_lanes, 0);
    const std::size_t kept_groups = std::exchange(written_groups, static_cast<std::size_t>(-1));
    const std::size_t kept_resting = std::exchange(resting_from, static_cast<std::size_t>(-1));
    within_unit_outputs = 0;
    // With no active group the voices still follow their inputs; nothing is written.
    if (lanes == 0 || ctx.rows == 0) return lanes;
    const GroupTable table = group_table(state);
    // The engine leaves the outputs uncleared before the block (`writes_whole_blocks`): those of
    // groups past the count are published silent, so they are made +0 here unless the memory
    // already holds nothing else, or keeps the block before, which had them past the count too.
    // Those outputs are seldom wired: their flags are gathered without a branch each first,
    // unrolled, since they lie a port apart and the loop's own steps had cost more than the loads.
    bool past_wired = false;
#pragma GCC unroll 8
    for (std::size_t o = 3 * groups; o < ctx.outputs.size(); ++o) past_wired |= ctx.outputs[o].has_value();
    for (std::size_t o = 3 * groups; o < ctx.outputs.size() && past_wired; ++o)
        if (const auto& port = ctx.outputs[o];
            port && may_hold(*port, lanes) &&
            (port->kept_repeats_from == module::io::NO_REPEATS || kept_groups != groups))
            for (std::size_t r = 0; r < ctx.rows; ++r) std::fill_n(port->samples + r * port->stride, lanes, 0.0f);
    // Every output's record from row 1 on, as a block of held rows has it: those past the count
    // only where one is wired, since the loops read the wired outputs' records alone, and all 48
    // stored every block had cost more than the active ones' records.
    const auto repeat_from_row_1 = [&] {
        std::fill_n(ctx.output_repeats_from.begin(), past_wired ? ctx.outputs.size() : 3 * groups, std::size_t{1});
    };
    // Each output's voice mask: the first word is gathered in `output_sounding` itself, the
    // second of the first output here. The outputs past the count are +0 throughout. A stream of
    // several lanes a voice has its masks' bits name voices, not the lanes followed here: every
    // voice may sound.
    module::io::VoiceMask sounding_high = 0;
    const auto publish_sounding = [&] {
        if (ctx.shape.lanes_per_voice() != 1) {
            ctx.output_sounding.fill(module::io::ALL_VOICES);
            ctx.output_sounding_high = module::io::ALL_VOICES;
            return;
        }
        ctx.output_sounding_high = sounding_high;
        if (past_wired) std::fill(ctx.output_sounding.begin() + 3 * groups, ctx.output_sounding.end(), 0);
    };
    // A block whose every lane holds its last row of the block before in every row.
    const auto publish_last_rows = [&] {
        std::copy_n(last_row_sounding.begin(), 3 * groups, ctx.output_sounding.begin());
        sounding_high = groups != 0 ? last_row_sounding_high[0] : 0;
        publish_sounding();
    };

    // Built in place: declared first and then assigned, each input's fields were stored twice.
    const auto input_rows = [&](std::size_t i) { return InputRows::of(ctx.inputs[i], ctx.input_live[i], ctx.rows); };
    const std::array<InputRows, 4> in{input_rows(0), input_rows(1), input_rows(2), input_rows(3)};
    // A velocity output holds what a voice held for its group as the block began, or a VEL value
    // read in the block (a glide copies those rows as they are), or +0: within [-0, 1] where
    // both are, and a reader that needs its product in that range then need not read it. A block
    // that does not look leaves the voices not known.
    // The VEL rows are looked at where the lanes' inputs are folded below, in the same pass.
    const bool held_within_unit = std::exchange(velocities_within_unit, false);
    bool velocity_read = false;
    for (std::size_t g = 0; g < groups && !velocity_read; ++g) velocity_read = ctx.outputs[3 * g + 2].has_value();
    // The voices are looked at only while not known: every value routed since was.
    const bool held_ok = velocity_read && (held_within_unit || held_velocities_within_unit(voices));
    const auto route_lane = [&](std::size_t r, std::size_t j) {
        return route(voices[j], table[instrument_of(in[3].at(r, j))], in[0].at(r, j), in[1].at(r, j), in[2].at(r, j));
    };
    // Lanes are routed a chunk at a time, then each active port's run of the row is written in
    // one pass: the output rows are lane-contiguous.
    using ChunkRoutes = std::array<Routed, kChunk>;
    const auto write_chunk = [&](std::size_t r, std::size_t j0, std::size_t n, const ChunkRoutes& routed) {
        for (std::size_t g = 0; g < groups; ++g) {
            if (const auto& c = ctx.outputs[3 * g]) {
                float* row = c->samples + r * c->stride + j0;
                for (std::size_t k = 0; k < n; ++k) row[k] = voices[j0 + k].held_pitch[g];
            }
            if (const auto& gt = ctx.outputs[3 * g + 1]) {
                float* row = gt->samples + r * gt->stride + j0;
                for (std::size_t k = 0; k < n; ++k) row[k] = routed[k].gate_of(g);
            }
            if (const auto& v = ctx.outputs[3 * g + 2]) {
                float* row = v->samples + r * v->stride + j0;
                for (std::size_t k = 0; k < n; ++k) row[k] = voices[j0 + k].held_velocity[g];
            }
        }
    };
    if (ctx.rows == 1 || lanes > kChunk * kMaxChunks || ctx.rows > module::io::ZEROS_LEN) {
        // A lone row, or past the widest stream or the longest sub-block: the rows in turn.
        velocities_within_unit = held_ok && reads_within_unit(in[2], lanes);
        if (velocities_within_unit) within_unit_outputs = kVelocityOutputs;
        ChunkRoutes routed;
        for (std::size_t r = 0; r < ctx.rows; ++r)
            for (std::size_t j0 = 0; j0 < lanes; j0 += kChunk) {
                const std::size_t n = std::min(kChunk, lanes - j0);
                for (std::size_t k = 0; k < n; ++k) routed[k] = route_lane(r, j0 + k);
                write_chunk(r, j0, n, routed);
            }
        for (std::size_t j = 0; j < lanes; ++j) {
            voices[j].flat = false;
            voices[j].varied = ~std::uint64_t{0};
            voices[j].unsettled = ~std::uint64_t{0};
        }
        return lanes;
    }

    // The memory keeps every active output's block before, written with this many lanes and
    // groups: a lane flat there holds in every row what its voice settles to.
    // The wired active outputs are found in the same pass, one bit each.
    std::size_t trusted = kept_groups == groups ? std::min(lanes, kept_lanes) : 0;
    std::uint64_t wired_here = 0;
    bool unkept = false;
    // Unrolled, a group's three outputs a step: the loop's own count and test had cost each
    // output nearly as much as its flag's.
#pragma GCC unroll 3
    for (std::size_t o = 0; o < 3 * groups; ++o)
        if (const auto& port = ctx.outputs[o]) {
            wired_here |= std::uint64_t{1} << o;
            unkept |= port->kept_repeats_from == module::io::NO_REPEATS;
        }
    if (unkept) trusted = 0;
    // No input changes after row 0 (the note stream between its rows): no lane moves, and where
    // every lane rests nothing is looked at further.
    if (trusted == lanes && std::all_of(in.begin(), in.end(), [](const InputRows& input) { return input.to <= 1; }))
        if (const auto quiet = quiet_lanes_rest(
                *this, voices, in, [&table](std::uint8_t i) { return table[i]; }, lanes, kept_resting)) {
            const std::size_t live = rest_quiet_block(*this, voices, in, *quiet, lanes, groups, kept_lanes, held_ok);
            repeat_from_row_1();
            publish_last_rows();
            return live;
        }

    // The lanes of a chunk whose input changes anywhere in the block, bit for bit: the input's
    // rows before its writer's repeat record folded into one word per lane, in one pass over the
    // rows. With `unit` set it also returns the values' bits folded for `bits_within_unit`, those
    // of rows 0 to the repeat record (at least row 0) of its own lanes, so that VEL is read once.
    using ChunkWords = std::array<std::uint32_t, kChunk>;
    const auto fold = [&]<bool unit = false>(ChunkWords & diff, const InputRows& input, std::size_t j0, std::size_t n,
                                             std::bool_constant<unit> = {}) {
        const std::size_t stride = input.stride;
        // Lanes past an input's last one read that last lane; those past its live ones hold +0.
        const std::size_t own = input.live > j0 ? std::min(n, input.live - j0) : 0;
        std::uint32_t bits = 0;
        if constexpr (unit) {
            // Four lanes a step, the last few one at a time.
            std::size_t k = 0;
            U4 folded{};
            for (; k + 4 <= own; k += 4) {
                const U4 v = load_u4(input.samples + j0 + k);
                folded |= v | (v + kPastUnit);
            }
            bits = folded[0] | folded[1] | folded[2] | folded[3];
            for (; k < own; ++k) bits |= unit_bits(std::bit_cast<std::uint32_t>(input.samples[j0 + k]));
        }
        // Without a row after row 0 before its writer's repeat record no lane of it moves.
        if (input.to <= 1) return bits;
        if (own >= 4 || (own != 0 && j0 + 4 <= stride)) {
            // Four lanes a vector, one load a row, each lane's rows OR-ed and AND-ed together:
            // the two differ exactly where some row differs from row 0 (some row differs from the
            // row before exactly there), and only whether a lane's word is 0 is asked. The OR is
            // also the values' half of their unit fold, so VEL pays one step a row less than a
            // compare with row 0 beside the fold; row 0 is folded with them, as the pass over
            // row 0 above has folded it already. Past a multiple of four the last vector ends at the last
            // own lane, overlapping the one before (a lane folded twice folds the same); fewer
            // than four own lanes are read with the lanes after them in the row, which are
            // masked off.
            const std::size_t width = std::min<std::size_t>(own, 4);
            U4 mask{};
            for (std::size_t k = 0; k < width; ++k) mask[k] = ~0u;
            // Eight lanes a vector first where the processor has AVX; the last lanes past a
            // multiple of eight as below.
            std::size_t eights = 0;
#if defined(VANTEL_AVX_AT_RUN_TIME) || defined(__AVX__)
            if (own >= 8 && g_avx.taken()) {
                eights = own / 8;
                if (fold_eights_avx<unit>(input.samples + j0, stride, input.to, eights, diff.data()))
                    bits |= std::uint32_t{1} << 31;
            }
#endif
            for (std::size_t k0 = 8 * eights; k0 < own; k0 += 4) {
                const std::size_t k = own >= 4 ? std::min(k0, own - 4) : 0;
                const float* lane = input.samples + j0 + k;
                U4 any = load_u4(lane);
                U4 every = any;
                U4 past{};
#pragma GCC unroll 4
                for (std::size_t r = 1; r < input.to; ++r) {
                    const U4 v = load_u4(lane + r * stride);
                    any |= v;
                    every &= v;
                    if constexpr (unit) past |= v + kPastUnit;
                }
                const U4 moved = any ^ every;
                for (std::size_t l = 0; l < width; ++l) diff[k + l] |= moved[l];
                if constexpr (unit) {
                    const U4 folded = (any | past) & mask;
                    bits |= folded[0] | folded[1] | folded[2] | folded[3];
                }
            }
        } else {
            // Too near the end of a row for a vector: each lane down its own rows.
            for (std::size_t k = 0; k < own; ++k) {
                const float* lane = input.samples + j0 + k;
                const auto first = std::bit_cast<std::uint32_t>(lane[0]);
                std::uint32_t moved = 0;
                for (std::size_t r = 1; r < input.to; ++r) {
                    const auto v = std::bit_cast<std::uint32_t>(lane[r * stride]);
                    moved |= v ^ first;
                    if constexpr (unit) bits |= unit_bits(v);
                }
                diff[k] |= moved;
            }
        }
        // The lanes that read the last one, unless it is silent too (then `own` stops short of
        // it): as many as past `own`.
        if (stride < j0 + n && input.live == stride) {
            std::uint32_t last = 0;
            for (std::size_t r = 1; r < input.to; ++r) {
                const float* now = input.samples + r * stride + stride - 1;
                last |= std::bit_cast<std::uint32_t>(now[0]) ^ std::bit_cast<std::uint32_t>(*(now - stride));
            }
            for (std::size_t k = own; k < n; ++k) diff[k] |= last;
        }
        return bits;
    };
    // The lanes whose word is not 0, one bit each.
    const auto nonzero = [](const ChunkWords& diff, std::size_t n) {
        std::uint64_t bits = 0;
        std::size_t k = 0;
#if defined(__SSE2__)
        // Sixteen lanes a step: each word's compare with 0 narrowed to a byte, a bit a lane (a
        // flag a lane, gathered eight at a time, had cost some four instructions a lane).
        const __m128i zero = _mm_setzero_si128();
        const auto zeros = [&](std::size_t at) {
            return _mm_cmpeq_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(diff.data() + at)), zero);
        };
        for (; k + 16 <= n; k += 16) {
            const __m128i low = _mm_packs_epi32(zeros(k), zeros(k + 4));
            const __m128i high = _mm_packs_epi32(zeros(k + 8), zeros(k + 12));
            const auto zero_lanes = static_cast<std::uint64_t>(_mm_movemask_epi8(_mm_packs_epi16(low, high)));
            bits |= (~zero_lanes & 0xffffu) << k;
        }
        // The rest four lanes a compare, the words past `n` up to the next four being 0 (a
        // narrow song's chunk has fewer than sixteen lanes: one at a time each had cost four
        // instructions).
        static_assert(kChunk % 4 == 0);
        for (; k < n; k += 4)
            bits |= (~static_cast<std::uint64_t>(_mm_movemask_ps(_mm_castsi128_ps(zeros(k)))) & 0xfu) << k;
#endif
        for (; k < n; ++k) bits |= std::uint64_t{diff[k] != 0} << k;
        return bits;
    };
    const std::size_t silent_from = dispatcher::silent_from(in);
    const std::uint8_t silent_group = table[instrument_of(0.0f)];
    // Neighbouring lanes mostly read one INS value, as in a quiet block: its group is looked up
    // again only where a lane's INS differs in any bit from the one looked up last, and only for
    // a lane whose gate holds.
    std::uint64_t seen_ins = ~std::uint64_t{0};
    std::uint8_t seen_group = kUnassigned;
    // Row 0 of each input, read through locals, and without a clamp on the lanes every input has
    // (most): through the array each lane read every input's fields again.
    const float* const cv_0 = in[0].samples;
    const float* const gate_0 = in[1].samples;
    const float* const velocity_0 = in[2].samples;
    const float* const ins_0 = in[3].samples;
    const std::size_t cv_last = in[0].last, gate_last = in[1].last, velocity_last = in[2].last, ins_last = in[3].last;
    const std::size_t straight = std::min({cv_last, gate_last, velocity_last, ins_last}) + 1;
    const auto at_rest = [&]<bool clamp>(std::size_t j, std::bool_constant<clamp>) __attribute__((always_inline)) {
        const auto lane = [j](std::size_t last) { return clamp ? std::min(j, last) : j; };
        const DispatcherVoice& v = voices[j];
        if (!v.flat ||
            std::bit_cast<std::uint32_t>(gate_0[lane(gate_last)]) != std::bit_cast<std::uint32_t>(v.previous_gate))
            return false;
        const auto i = std::bit_cast<std::uint32_t>(ins_0[lane(ins_last)]);
        if (j < kRestGroupLanes) {
            // The lane's own entry names the group its INS picks while the table stands.
            const std::uint64_t key = std::uint64_t{i} | kRestGroupFilled;
            std::uint64_t& entry = rest_groups[j];
            if ((entry >> 8) != key) entry = (key << 8) | table[instrument_of(std::bit_cast<float>(i))];
            return holds_on(v, cv_0[lane(cv_last)], velocity_0[lane(velocity_last)], static_cast<std::uint8_t>(entry));
        }
        if (i != seen_ins) {
            seen_ins = i;
            seen_group = table[instrument_of(std::bit_cast<float>(i))];
        }
        return holds_on(v, cv_0[lane(cv_last)], velocity_0[lane(velocity_last)], seen_group);
    };
    // The entries name the groups of the table they were made with.
    if (rest_groups_table != table) {
        rest_groups_table = table;
        rest_groups.fill(0);
    }
    // The silent lanes that rested in the block before and cannot have changed since: their
    // inputs read +0 again, instrument 0 picks the same group, and the last kept lane still rests
    // flat (the pack adds lanes fresh, never flat, and only after those it keeps).
    std::size_t unread_from = trusted;
    if (kept_resting < trusted && resting_group == silent_group && voices[trusted - 1].flat)
        unread_from = std::max(kept_resting, silent_from);
    // The lanes before `n`, one bit each.
    const auto below = [](std::size_t n) { return n >= kChunk ? ~std::uint64_t{0} : (std::uint64_t{1} << n) - 1; };
    // One past the last silent lane that does not rest: those from it on are kept for the next
    // block.
    std::size_t resting_run = std::min(silent_from, lanes);
    // What a voice sends on a row that routes it as it stands.
    const auto settled = [](const DispatcherVoice& v) {
        return Routed{v.selected ? static_cast<std::uint8_t>(v.last_group) : kUnassigned, false, v.previous_gate};
    };

    // Per chunk: the lanes whose inputs move within the block, those of them whose gate or INS
    // moves, and the lanes routed on rows 0 and 1. A lane at rest and flat in kept memory needs
    // neither routing nor a store: in a held song most blocks have every lane so.
    const std::size_t chunks = (lanes + kChunk - 1) / kChunk;
    std::array<std::uint64_t, kMaxChunks> moving;
    std::array<std::uint64_t, kMaxChunks> steering;
    std::array<std::uint64_t, kMaxChunks> work;
    std::size_t working = 0;
    bool any_moving = false;
    std::uint32_t velocity_bits = 0;
    const bool held_moves = in[0].to > 1 || in[2].to > 1;
    const bool steer_moves = in[1].to > 1 || in[3].to > 1;
    for (std::size_t c = 0; c < chunks; ++c) {
        const std::size_t j0 = c * kChunk;
        const std::size_t n = std::min(kChunk, lanes - j0);
        // The lanes from `reach` on read +0 on every row of every input: none of them moves.
        const std::size_t reach = silent_from > j0 ? std::min(n, silent_from - j0) : 0;
        // Only the lanes that may move are folded and turned to flags. A pair of inputs neither
        // of which has a row after row 0 before its repeat record folds nothing into its words
        // (a block moves mostly CV or VEL): they are left unset.
        // Cleared up to a multiple of four lanes, as `nonzero` reads them.
        ChunkWords held;
        ChunkWords steer;
        const std::size_t cleared = (reach + 3) & ~std::size_t{3};
        if (held_moves) std::fill_n(held.begin(), cleared, 0u);
        if (steer_moves) std::fill_n(steer.begin(), cleared, 0u);
        fold(held, in[0], j0, reach);
        velocity_bits |= fold(held, in[2], j0, reach, std::true_type{});
        fold(steer, in[1], j0, reach);
        fold(steer, in[3], j0, reach);
        steering[c] = steer_moves ? nonzero(steer, reach) : 0;
        moving[c] = steering[c] | (held_moves ? nonzero(held, reach) : 0);
        // Only a lane that does not move, of those the kept memory holds, can rest.
        const std::size_t kept_here = trusted > j0 ? std::min(n, trusted - j0) : 0;
        std::uint64_t rest = 0;
        const std::size_t read_here = std::min(kept_here, reach);
        const std::uint64_t look = ~moving[c] & below(read_here);
        const std::uint64_t unclamped = straight > j0 ? below(straight - j0) : 0;
        for (std::uint64_t left = look & unclamped; left != 0; left &= left - 1) {
            const auto k = static_cast<std::size_t>(std::countr_zero(left));
            if (at_rest(j0 + k, std::false_type{})) rest |= std::uint64_t{1} << k;
        }
        for (std::uint64_t left = look & ~unclamped; left != 0; left &= left - 1) {
            const auto k = static_cast<std::size_t>(std::countr_zero(left));
            if (at_rest(j0 + k, std::true_type{})) rest |= std::uint64_t{1} << k;
        }
        const std::size_t unread_here = std::clamp(unread_from > j0 ? unread_from - j0 : 0, read_here, kept_here);
        for (std::size_t k = read_here; k < unread_here; ++k) {
            if (voices[j0 + k].flat && rests_on(voices[j0 + k], 0.0f, 0.0f, 0.0f, silent_group)) {
                rest |= std::uint64_t{1} << k;
            } else {
                resting_run = j0 + k + 1;
            }
        }
        rest |= below(kept_here) & ~below(unread_here);
        work[c] = (n == kChunk ? ~std::uint64_t{0} : (std::uint64_t{1} << n) - 1) & ~rest;
        working += lanes_in(work[c]);
        any_moving = any_moving || moving[c] != 0;
    }
    record_written(*this, lanes, groups, held_ok && reads_within_unit(in[2], lanes, velocity_bits), trusted == lanes,
                   resting_run, silent_group);
    const auto live_count = [&] {
        return dispatcher::live_lanes(*this, voices, lanes, groups, silent_from, trusted == lanes);
    };
    // The lanes at rest hold their last row of the block before in every row; the working lanes
    // are named below as their rows are routed, in the whole block's masks (`heard`) and in
    // those of its last row (`last_heard`). The loops publish the second word of the first
    // output alone; every output's is kept, so that a lane at rest finds its bits.
    std::array<module::io::VoiceMask, 3 * kMaxGroups> heard_high;
    const LaneMasks heard{ctx.output_sounding, heard_high};
    const LaneMasks last_heard{last_row_sounding, last_row_sounding_high};
    {
        const module::io::VoiceMask rest = ~work[0] & below(std::min(lanes, kChunk));
        keep_resting(last_row_sounding.data(), ctx.output_sounding.data(), 3 * groups, rest);
        if (chunks > 1) {
            const module::io::VoiceMask rest_high = ~work[1] & below(std::min(lanes - kChunk, kChunk));
            keep_resting(last_row_sounding_high.data(), heard_high.data(), 3 * groups, rest_high);
        } else {
            // No lane past 64 is written, and none rests in a later block before one is: only the
            // published word is cleared.
            heard_high[0] = last_row_sounding_high[0] = 0;
        }
    }
    const auto publish_heard = [&] {
        sounding_high = groups != 0 ? heard_high[0] : 0;
        publish_sounding();
    };
    if (working == 0) {
        repeat_from_row_1();
        publish_heard();
        return live_count();
    }

    bool pulsed = false;
    // Every lane's kept rows are known: only the working lanes are written, and of those only
    // the outputs that may move. (Written row by row below, every lane in every output, a block
    // of many working lanes had cost more than each of them alone.)
    const bool few = trusted == lanes;
    // The outputs a moving lane's glide writes from row 2 on, as rows 0 and 1 left its voice.
    const auto glided_outputs = [&](std::size_t c, std::size_t k, std::size_t j) {
        const DispatcherVoice& v = voices[j];
        if (((moving[c] >> k) & 1) == 0 || ((steering[c] >> k) & 1) != 0 || !v.selected || v.last_group >= groups)
            return std::uint64_t{0};
        std::uint64_t mask = 0;
        for (const std::size_t o : {3 * v.last_group, 3 * v.last_group + 2})
            if (ctx.outputs[o]) mask |= std::uint64_t{1} << o;
        return mask;
    };
    if (few) {
        // A lane's outputs are written one after another (many are written faster row by row,
        // below). Only the outputs whose rows may not all hold what the voice settled to before
        // the block (`unsettled`), or whose rows 0 and 1 differ from it, are written: a route
        // moves its groups' outputs and, with a pulse, the gates alone, and the others hold the
        // value already in every row. Rows 2 on of an output that held one value from row 1 on in
        // this lane stay where that equals the new row 1.
        const std::uint64_t active = groups_below_outputs(groups);
        // Rows 0 and 1 of a lane's active outputs, as the voice and its routes leave them: only
        // those a lane reads are set.
        std::array<std::array<float, 3 * kMaxGroups>, 2> values;
        for (std::size_t c = 0; c < chunks; ++c)
            for (std::uint64_t left = work[c]; left != 0; left &= left - 1) {
                const auto k = static_cast<std::size_t>(std::countr_zero(left));
                const std::size_t j = c * kChunk + k;
                DispatcherVoice& voice = voices[j];
                const std::uint64_t was_varied = voice.varied;
                // What the voice settled to before the block, in the groups its routes may move.
                const std::array<std::uint8_t, 2> to_group{table[instrument_of(in[3].at(0, j))],
                                                           table[instrument_of(in[3].at(1, j))]};
                const std::uint8_t settled_group =
                    voice.selected ? static_cast<std::uint8_t>(voice.last_group) : kUnassigned;
                const float settled_gate = voice.previous_gate;
                std::array<std::array<float, 2>, 2> settled_held{};
                for (std::size_t r = 0; r < 2; ++r)
                    if (to_group[r] < kMaxGroups)
                        settled_held[r] = {voice.held_pitch[to_group[r]], voice.held_velocity[to_group[r]]};
                Heard held = j < kMaskedLanes ? held_heard(voice, groups) : Heard{};
                // Rows 0 and 1, the second of them the last row unless the lane moves.
                Heard rows;
                std::array<Routed, 2> routed_j;
                std::array<float, 2> row_0_held{};
                for (std::size_t r = 0; r < 2; ++r) {
                    routed_j[r] = route(voice, to_group[r], in[0].at(r, j), in[1].at(r, j), in[2].at(r, j));
                    if (r == 0) {
                        pulsed = pulsed || routed_j[0].kill;
                        voice.flat = !routed_j[0].kill && ((moving[c] >> k) & 1) == 0;
                        if (to_group[0] < kMaxGroups)
                            row_0_held = {voice.held_pitch[to_group[0]], voice.held_velocity[to_group[0]]};
                    }
                    hear_group(held, voice, routed_j[r].group, groups);
                    const Heard row = row_heard(held, routed_j[r], groups);
                    rows |= row;
                    if (r == 1) {
                        heard.add(j, rows);
                        last_heard.add(j, row);
                    }
                }
                // The outputs that may differ from what the voice settled to: its groups before and
                // on each row, and every gate where a row pulsed.
                std::uint64_t may_move = (routed_j[0].kill || routed_j[1].kill) ? kGateOutputs : 0;
                for (const std::uint8_t g : {settled_group, to_group[0], to_group[1]})
                    if (g < kMaxGroups) may_move |= std::uint64_t{7} << (3 * g);
                // Rows 0 and 1 of the outputs read below alone: those that may move, and the wired
                // ones still unsettled (the stored ones are those and the moved). A working lane
                // mostly moves one group of the 16.
                const bool gates_differ =
                    routed_j[0].group != routed_j[1].group || routed_j[0].kill != routed_j[1].kill ||
                    std::bit_cast<std::uint32_t>(routed_j[0].gate) != std::bit_cast<std::uint32_t>(routed_j[1].gate);
                for (std::uint64_t m = (may_move & active) | (voice.unsettled & wired_here); m != 0; m &= m - 1) {
                    const auto o = static_cast<std::size_t>(std::countr_zero(m));
                    const std::size_t g = o / 3;
                    // Row 1 as the voice holds it; row 0 differs from it in row 0's group and the
                    // gates of a row 0 routed otherwise, and in row 1's group where that is another.
                    if (o % 3 == 1) {
                        values[1][o] = routed_j[1].gate_of(g);
                        values[0][o] = gates_differ ? routed_j[0].gate_of(g) : values[1][o];
                    } else {
                        const std::size_t held_at = o % 3 == 0 ? 0 : 1;
                        values[1][o] = held_at == 0 ? voice.held_pitch[g] : voice.held_velocity[g];
                        values[0][o] = g == to_group[0]   ? row_0_held[held_at]
                                       : g == to_group[1] ? settled_held[1][held_at]
                                                          : values[1][o];
                    }
                }
                std::uint64_t moved_from_settled = 0;
                std::uint64_t rows_differ = 0;
                for (std::uint64_t m = may_move & active; m != 0; m &= m - 1) {
                    const auto o = static_cast<std::size_t>(std::countr_zero(m));
                    const std::size_t g = o / 3;
                    float before;
                    if (o % 3 == 1) {
                        before = g == settled_group ? settled_gate : 0.0f;
                    } else {
                        const std::size_t held_at = o % 3 == 0 ? 0 : 1;
                        before = g == to_group[0]   ? settled_held[0][held_at]
                                 : g == to_group[1] ? settled_held[1][held_at]
                                                    : values[1][o];
                    }
                    const auto b = std::bit_cast<std::uint32_t>(before);
                    const auto v0 = std::bit_cast<std::uint32_t>(values[0][o]);
                    const auto v1 = std::bit_cast<std::uint32_t>(values[1][o]);
                    const std::uint64_t bit = std::uint64_t{1} << o;
                    if (v0 != b || v1 != b) moved_from_settled |= bit;
                    if (v0 != v1) rows_differ |= bit;
                }
                const std::uint64_t stale = voice.unsettled | moved_from_settled;
                // A gliding lane's pitch and velocity rows from 2 on are all written by the glide,
                // which is handed what they were (`varied`): filled here first, most would be
                // stored twice.
                const std::uint64_t glided = glided_outputs(c, k, j);
                const std::uint64_t filled = ctx.rows > 2 ? ~glided : 0;
                for (std::uint64_t m = stale & wired_here; m != 0; m &= m - 1) {
                    const auto o = static_cast<std::size_t>(std::countr_zero(m));
                    const module::io::PortBufMut& port = *ctx.outputs[o];
                    float* at = port.samples + j;
                    const std::size_t stride = port.stride;
                    const float v = values[1][o];
                    at[0] = values[0][o];
                    at[stride] = v;
                    if (((filled >> o) & 1) == 0) continue;
                    if (((was_varied >> o) & 1) == 0 &&
                        std::bit_cast<std::uint32_t>(v) == std::bit_cast<std::uint32_t>(at[2 * stride]))
                        continue;
                    fill_rows(at, stride, v, 2, ctx.rows);
                }
                voice.varied = was_varied & glided;
                // What the rows now hold: row 1's values from row 1 on (a glide moves its group's
                // pitch and velocity, a walk any output: `walk` names every one); an output not
                // written keeps what it held.
                std::uint64_t gliding = 0;
                if (((moving[c] >> k) & 1) != 0 && voice.selected && voice.last_group < kMaxGroups)
                    gliding = std::uint64_t{5} << (3 * voice.last_group);
                voice.unsettled = (stale & ~wired_here) | rows_differ | gliding;
            }
    } else {
        // Rows 0 and 1 of every lane: the lanes at rest write what they held. Row 1 is what a
        // lane whose inputs hold settles to; row 0 may carry a rise and its kill pulses.
        ChunkRoutes routed;
        // The held values' groups of each working lane below 128 after row 0, which row 1 changes
        // in its own group alone; the lanes past those have no bit.
        std::array<Heard, kMaskedLanes> after_row_0;
        for (std::size_t r = 0; r < 2; ++r)
            for (std::size_t c = 0; c < chunks; ++c) {
                const std::size_t j0 = c * kChunk;
                const std::size_t n = std::min(kChunk, lanes - j0);
                for (std::size_t k = 0; k < n; ++k) {
                    if (((work[c] >> k) & 1) == 0) {
                        routed[k] = settled(voices[j0 + k]);
                        continue;
                    }
                    routed[k] = route_lane(r, j0 + k);
                    if (r == 0) {
                        pulsed = pulsed || routed[k].kill;
                        voices[j0 + k].flat = !routed[k].kill && ((moving[c] >> k) & 1) == 0;
                        voices[j0 + k].unsettled = ~std::uint64_t{0};
                    }
                    if (j0 + k >= kMaskedLanes) continue;
                    Heard& held = after_row_0[j0 + k];
                    if (r == 0) {
                        held = held_heard(voices[j0 + k], groups);
                    } else {
                        hear_group(held, voices[j0 + k], routed[k].group, groups);
                    }
                    const Heard row = row_heard(held, routed[k], groups);
                    heard.add(j0 + k, row);
                    if (r == 1) last_heard.add(j0 + k, row);
                }
                write_chunk(r, j0, n, routed);
            }
        // Rows 2 on repeat row 1. Where the memory keeps this output's block before, whose rows
        // from 1 on were all one row (the lanes past its count +0), and row 2 of it equals the
        // row just written, those rows hold it already: in a held song most blocks leave most
        // outputs as they were.
        for (std::size_t o = 0; o < 3 * groups; ++o)
            if (const auto& port = ctx.outputs[o]) {
                const float* row = port->samples + port->stride;
                if (port->kept_repeats_from <= 2 && ctx.rows > 2 &&
                    std::memcmp(row, row + port->stride, lanes * sizeof(float)) == 0)
                    continue;
                port->repeat_row(1, lanes, ctx.rows);
            }
        for (std::size_t j = 0; j < lanes; ++j) voices[j].varied = 0;
    }
    // Each output's own record, so that its readers compare no rows another output moved in.
    // Without a moving lane row 1 repeats row 0 but where row 0 pulsed a gate; the outputs
    // past the count are +0 throughout.
    repeat_from_row_1();
    if (!any_moving) {
        for (std::size_t g = 0; g < groups && pulsed; ++g) ctx.output_repeats_from[3 * g + 1] = 2;
        publish_heard();
        return live_count();
    }
    // The last row at which each output changed from the row before; a moving lane may change
    // any of them on row 1. Only the active outputs' are asked.
    // Kept as the record itself, one past that row: row 2 on where none moved after row 1.
    std::size_t* const repeats_from = ctx.output_repeats_from.data();
    std::fill_n(repeats_from, 3 * groups, std::size_t{2});

    // A lane whose gate and INS hold through the block (a glide or a volume slide under a held
    // note) left rows 0 and 1 with its group selected and no pulse, so every row from 2 on routes
    // to that group alone: its pitch and velocity outputs follow CV and VEL row for row, its gate
    // and every other output hold row 1's values. The rows are copied, not routed; the rows from
    // an input's repeat record on repeat the one before it. Where few lanes work, a glided
    // output's rows from 2 on were left as the block before wrote them, `varied` telling of it.
    const auto glide = [&](std::size_t j) {
        DispatcherVoice& v = voices[j];
        // Without a group no row changes anything.
        if (!v.selected) return;
        const std::size_t g = v.last_group;
        for (const std::size_t i : {std::size_t{0}, std::size_t{2}}) {
            const InputRows& input = in[i];
            const float* src = input.lane(j);
            // Rows 2 to `end` - 1 read their own row, the rest the row before `end`.
            const std::size_t end = std::max<std::size_t>(input.to, 2);
            const float held = src[(end - 1) * input.stride];
            (i == 0 ? v.held_pitch : v.held_velocity)[g] = held;
            const std::size_t o = 3 * g + i;
            if (g >= groups) continue;
            // Rows 2 on hold the input's rows up to `end`, then `held`: looked at only where rows
            // 0 and 1 and the last row left the lane silent.
            last_heard.set(j, o, sounds(held) != 0);
            if (!heard.has(j, o)) {
                std::uint32_t any = std::bit_cast<std::uint32_t>(held);
                for (std::size_t r = 2; r < end && any == 0; ++r)
                    any = std::bit_cast<std::uint32_t>(src[r * input.stride]);
                heard.set(j, o, any != 0);
            }
            if (!ctx.outputs[o]) continue;
            const module::io::PortBufMut& port = *ctx.outputs[o];
            float* dst = port.samples + j;
            const std::uint64_t bit = std::uint64_t{1} << o;
            // Whether the rows from 2 on hold one value, the one row 2 holds: read before the
            // copy below moves row 2.
            const bool one_row = !few || ((v.varied & bit) == 0 && ctx.rows > 2);
            const auto kept = ctx.rows > 2 ? std::bit_cast<std::uint32_t>(dst[2 * port.stride]) : 0u;
            // Row 1 holds the input's row 1, and so do rows 2 on before this where the rows were
            // filled.
            const auto first = few ? kept : std::bit_cast<std::uint32_t>(src[input.stride]);
            // The last row that differs from the row before: from it on every row holds `held`.
            // Found from the end, where a slide's last step mostly lies.
            std::size_t changed = 1;
            for (std::size_t r = end - 1; r >= 2; --r)
                if (std::bit_cast<std::uint32_t>(src[r * input.stride]) !=
                    std::bit_cast<std::uint32_t>(src[(r - 1) * input.stride])) {
                    changed = r;
                    break;
                }
            copy_rows(dst, port.stride, src, input.stride, 2, changed);
            // Where the rows held `held` already, from `changed` on they hold it still.
            if (!one_row || std::bit_cast<std::uint32_t>(held) != first)
                fill_rows(dst, port.stride, held, std::max<std::size_t>(changed, few ? 2 : 1), ctx.rows);
            v.varied &= ~bit;
            if (changed > 1) {
                repeats_from[o] = std::max(repeats_from[o], changed + 1);
                v.varied |= bit;
            }
        }
    };

    // Any other lane that moves is walked down its own rows, routed on the rows where its inputs
    // changed and the row after each (which settles it), holding its values between. Lanes are
    // routed apart, so walking them one after another routes each exactly as the rows in turn
    // would.
    using LaneInputs = std::array<const float*, 4>;
    // The rows (bit r % 64 of word r / 64) that differ from the row before in some input of the
    // lane: each input down its own rows up to its writer's repeat record, past which its rows
    // repeat bit for bit. A look at every input on every row had cost a count and a test of
    // each input's record a row besides its compare.
    using RowBits = std::array<std::uint64_t, module::io::ZEROS_LEN / 64>;
    const auto changed_rows = [&](const LaneInputs& p) {
        RowBits changed{};
        for (std::size_t i = 0; i < p.size(); ++i) {
            const std::size_t stride = in[i].stride;
            const float* at = p[i];
            auto before = std::bit_cast<std::uint32_t>(at[0]);
            for (std::size_t r0 = 0; r0 < in[i].to; r0 += 64) {
                std::uint64_t word = 0;
                for (std::size_t r = std::max<std::size_t>(r0, 1); r < std::min(in[i].to, r0 + 64); ++r) {
                    const auto now = std::bit_cast<std::uint32_t>(at[r * stride]);
                    word |= std::uint64_t{now != before} << (r - r0);
                    before = now;
                }
                changed[r0 / 64] |= word;
            }
        }
        return changed;
    };
    const auto route_row = [&](const LaneInputs& p, std::size_t r, std::size_t j) {
        return route(voices[j], table[instrument_of(p[3][r * in[3].stride])], p[0][r * in[0].stride],
                     p[1][r * in[1].stride], p[2][r * in[2].stride]);
    };
    const std::uint64_t active_wired = wired_here & groups_below_outputs(groups);
    // A moving lane mostly changes one or two of its outputs: the rows hold row 1's values
    // already, so only the outputs whose held value differs from row 1's bit for bit are stored.
    // A routed row can have moved only its own group's outputs (a route stores the values of its
    // group alone) and the gate of the group routed before it, and every gate where either row
    // pulses; the gates of row 1's route are not known here, so the first routed row looks at
    // every gate. Each output's value before is row 1's until the walk sets it.
    std::array<float, 3 * kMaxGroups> last;
    const auto walk = [&](std::size_t j) {
        const LaneInputs p{in[0].lane(j), in[1].lane(j), in[2].lane(j), in[3].lane(j)};
        // Routed: the rows from 2 on that differ from the row before, or follow one that does.
        const RowBits changed = changed_rows(p);
        RowBits routed;
        std::uint64_t carry = 0;
        for (std::size_t w = 0; w < routed.size(); ++w) {
            routed[w] = changed[w] | (changed[w] << 1) | carry;
            carry = changed[w] >> 63;
        }
        routed[0] &= ~std::uint64_t{3};
        for (std::size_t w = 0; w < routed.size(); ++w) {
            const std::size_t r0 = 64 * w;
            routed[w] &= ctx.rows >= r0 + 64 ? ~std::uint64_t{0}
                         : ctx.rows > r0     ? (std::uint64_t{1} << (ctx.rows - r0)) - 1
                                             : 0;
        }
        // The first routed row from `from` on, or the block's end.
        const auto next_routed = [&](std::size_t from) {
            for (std::size_t w = from / 64; w < routed.size(); ++w) {
                const std::uint64_t left = w == from / 64 ? routed[w] & (~std::uint64_t{0} << (from % 64)) : routed[w];
                if (left != 0) return 64 * w + static_cast<std::size_t>(std::countr_zero(left));
            }
            return ctx.rows;
        };
        // The outputs whose value differs from row 1's, one bit each, every one that has, and
        // those whose value before (`last`) the walk has set.
        std::uint64_t differ = 0;
        std::uint64_t differed = 0;
        std::uint64_t set = 0;
        bool routed_before = false;
        Routed previous;
        // What the rows routed here hold, all of them and the last.
        Heard held = held_heard(voices[j], groups);
        Heard walked;
        Heard last_row;
        for (std::size_t row = next_routed(2); row < ctx.rows;) {
            const Routed routed_j = route_row(p, row, j);
            const DispatcherVoice& v = voices[j];
            hear_group(held, v, routed_j.group, groups);
            last_row = row_heard(held, routed_j, groups);
            walked |= last_row;
            std::uint64_t may_move = (!routed_before || routed_j.kill || previous.kill) ? kGateOutputs : 0;
            if (routed_j.group < kMaxGroups) may_move |= std::uint64_t{7} << (3 * routed_j.group);
            if (routed_before && previous.group < kMaxGroups) may_move |= std::uint64_t{2} << (3 * previous.group);
            for (std::uint64_t m = may_move & active_wired; m != 0; m &= m - 1) {
                const auto o = static_cast<std::size_t>(std::countr_zero(m));
                const module::io::PortBufMut& port = *ctx.outputs[o];
                const std::size_t g = o / 3;
                const float value = o % 3 == 0   ? v.held_pitch[g]
                                    : o % 3 == 1 ? routed_j.gate_of(g)
                                                 : v.held_velocity[g];
                const auto bits = std::bit_cast<std::uint32_t>(value);
                const std::uint64_t bit = std::uint64_t{1} << o;
                const auto row_1 = std::bit_cast<std::uint32_t>(port.samples[port.stride + j]);
                differ = bits != row_1 ? differ | bit : differ & ~bit;
                if (bits != ((set & bit) != 0 ? std::bit_cast<std::uint32_t>(last[o]) : row_1))
                    repeats_from[o] = std::max(repeats_from[o], row + 1);
                last[o] = value;
                set |= bit;
            }
            differed |= differ;
            previous = routed_j;
            routed_before = true;
            // Every row up to the next routed one holds what this one left.
            const std::size_t next = next_routed(row + 1);
            for (std::uint64_t m = differ; m != 0; m &= m - 1) {
                const auto o = static_cast<std::size_t>(std::countr_zero(m));
                const module::io::PortBufMut& port = *ctx.outputs[o];
                fill_rows(port.samples + j, port.stride, last[o], row, next);
            }
            row = next;
        }
        voices[j].varied |= differed;
        if (routed_before) {
            heard.add(j, walked);
            last_heard.clear(j, 3 * groups);
            last_heard.add(j, last_row);
        }
    };
    for (std::size_t c = 0; c < chunks; ++c)
        for (std::uint64_t left = moving[c]; left != 0; left &= left - 1) {
            const auto k = static_cast<std::size_t>(std::countr_zero(left));
            if (((steering[c] >> k) & 1) == 0) {
                glide(c * kChunk + k);
            } else {
                walk(c * kChunk + k);
                voices[c * kChunk + k].unsettled = ~std::uint64_t{0};
            }
        }
    publish_heard();
    return live_count();
}

bool Dispatcher::publish_kept_block(const module::cordman::Cordman<4, 48>& cords, buffer::BufferPool& buffers,
                                    std::size_t rows, const stream::StreamShape& shape,
                                    std::span<DispatcherVoice> voices) {
    kept_unwritten = false;
    const std::size_t groups = active_groups(state);
    // Without the block before's record no lane can rest, and a lone row or a block past the
    // longest sub-block is routed row by row.
    if (written_groups != groups || written_lanes == 0 || rows < 2 || rows > module::io::ZEROS_LEN) return false;
    // Each input's first cord, read as the loops read it; VEL first, since a volume slide moves
    // it in most of the blocks that are not quiet, and the block is then given up at once.
    // Each input's rows are made once it is known to hold still, those of an input without
    // rows after the look: cleared first, every block that moves on VEL had paid for four.
    union Rows {
        Rows() noexcept {}
        std::array<InputRows, 4> of;
    } rows_of;
    std::uint32_t made = 0;
    std::uint64_t fed = 0;
    for (const std::size_t i : {std::size_t{2}, std::size_t{0}, std::size_t{1}, std::size_t{3}}) {
        const auto& list = cords.inputs[i];
        if (list.size() == 0) continue;
        const auto p = buffers.read_published(list[0].socket);
        if (p.live == 0) {
            // Read as the loops read an unpublished input's shape: its socket must be active.
            (void)buffers.read_shape(list[0].socket);
            continue;
        }
        const std::size_t repeats = module::detail::read_repeats(p.repeats_from);
        // A row after row 0 that may differ from the one before: a lane may move.
        if (std::min(rows, repeats) > 1) return false;
        ::new (static_cast<void*>(&rows_of.of[i])) InputRows(
            InputRows::of(module::io::PortBuf{p.samples, rows * p.lanes, p.lanes, p.sounding, repeats}, p.live, rows));
        made |= 1u << i;
        fed = std::max(fed, module::detail::ceil_div(p.live, p.shape.lanes_per_voice()));
    }
    for (std::size_t i = 0; i < 4; ++i)
        if (((made >> i) & 1) == 0) ::new (static_cast<void*>(&rows_of.of[i])) InputRows{};
    const std::array<InputRows, 4>& in = rows_of.of;
    // The lanes the loops hand the block: the voices of the shape or of the widest input.
    const std::size_t capacity = voices.size();
    const std::uint64_t voice_count = std::max<std::uint64_t>(shape.voices, fed);
    if (capacity == 0 || voice_count == 0) return false;
    const auto lanes = static_cast<std::size_t>(
        std::max<std::uint64_t>(std::min<std::uint64_t>(voice_count * shape.lanes_per_voice(), capacity), 1));
    if (lanes > written_lanes || lanes > kChunk * kMaxChunks) return false;
    // Each wired output's socket, looked at as the loops take it: every one must keep the block
    // before. An output past the count is left to the block, which clears it where it must.
    std::array<buffer::BufferPool::Written, 48> targets;
    std::array<std::uint16_t, 48> kept;
    const std::uint64_t wired = cords.wired_outputs();
    if ((wired >> (3 * groups)) != 0) return false;
    // Every row of every lane holds its last row of the block before, so each socket's records
    // stand as that block left them where its masks are this block's too: tested together as the
    // sockets are taken, and the block then published through the `live` words alone. The masks
    // change only where the lanes are cut (fewer than the block before wrote), and the count is
    // known only once the lanes rest: both are asked after. The second word of the first output
    // alone, as the loops publish them.
    const module::io::VoiceMask by_voice = shape.lanes_per_voice() == 1 ? 0 : module::io::ALL_VOICES;
    const module::io::VoiceMask first_high = last_row_sounding_high[0] | by_voice;
    const std::uint16_t repeat_1 = module::detail::stored_repeats(1);
    // The map is asked only for the instruments the lanes read, once for a run of lanes that read
    // one, and once a block for each instrument, its answer kept in a table marked unasked: the
    // whole table, filled and walked from the map every block, cost more, and a wide song's lanes
    // read a few instruments in many runs.
    constexpr std::uint8_t kUnasked = kUnassigned - 1;
    static_assert(kUnasked >= kMaxGroups);
    GroupTable asked;
    asked.fill(kUnasked);
    const auto group_of = [&](std::uint8_t i) {
        std::uint8_t& group = asked[i];
        if (group == kUnasked) group = group_in_map(state, i);
        return group;
    };
    // The lanes are asked first: a block whose row 0 moves a lane (most of those not kept) is
    // then given up before its 48 sockets are taken, which the loops take again.
    const auto quiet = quiet_lanes_rest(*this, voices, in, group_of, lanes, resting_from);
    if (!quiet) return false;
    std::array<std::atomic<std::uint64_t>*, 48> words;
    // Left to the loops, which check them, where a socket is short or keeps no block.
    const auto taken = buffers.take_kept_set(cords.output_sockets, wired, capacity, rows * capacity, last_row_sounding,
                                             by_voice, repeat_1, first_high, targets, kept, words);
    if (!taken.kept) return false;
    const bool velocity_read = (wired & kVelocityOutputs) != 0;
    const bool held_ok = velocity_read && (velocities_within_unit || held_velocities_within_unit(voices));
    const std::size_t kept_lanes = written_lanes;
    const std::size_t live = rest_quiet_block(*this, voices, in, *quiet, lanes, groups, written_lanes, held_ok);
    // As the loops publish the count `process_wide` answers and its records: every voice said to
    // sound, every row from row 1 repeating the one before. Nothing was stored, so a socket whose
    // block before was published so (most, in a held song) keeps every record but the stamp.
    // The range mask taken once: past each publication's stores it had been read again.
    const std::uint32_t word = module::detail::published(live);
    const std::uint64_t within_unit = within_unit_outputs;
    const auto word_of = [&](std::size_t o) {
        return ((within_unit >> o) & 1) != 0 ? word | static_cast<std::uint32_t>(buffer::kLiveWithinUnit) : word;
    };
    if (taken.stand && lanes >= kept_lanes && buffer::BufferPool::fills(taken.filled, word, capacity)) {
        for (std::uint64_t left = wired; left != 0; left &= left - 1) {
            const auto o = static_cast<std::size_t>(std::countr_zero(left));
            buffers.publish_standing(buffer::BufferPool::Standing{nullptr, words[o]}, word_of(o));
        }
        kept_unwritten = true;
        return true;
    }
    const module::io::VoiceMask cut_high = last_row_sounding_high[0] | by_voice;
    for (std::uint64_t left = wired; left != 0; left &= left - 1) {
        const auto o = static_cast<std::size_t>(std::countr_zero(left));
        buffers.publish_kept<true>(targets[o], kept[o], word_of(o), capacity, last_row_sounding[o] | by_voice, repeat_1,
                                   o == 0 ? cut_high : module::io::ALL_VOICES);
    }
    kept_unwritten = true;
    return true;
}

void apply_num_groups(State& s, const ParamValue& v) {
    if (const auto* u = v.get_if<ParamValue::U8>()) s.num_groups = std::min<std::uint64_t>(u->value, kMaxGroups);
}
ParamValue read_num_groups(const State& s) {
    return ParamValue::U8{static_cast<std::uint8_t>(std::min(s.num_groups, kMaxGroups))};
}

namespace {
const LayoutParamSpec<State> kLayout[] = {{&apply_num_groups, &read_num_groups, LayoutParamId{0}}};
}  // namespace

std::span<const LayoutParamSpec<State>> State::layout_params() { return kLayout; }

}  // namespace vantel_dsp::modules::dispatcher

template class VANTEL_PACK_OF(vantel_dsp::modules::dispatcher::Dispatcher);
