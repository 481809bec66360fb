#pragma once
// The row walk the Roller and the Sampler share: the note logic runs only on the rows where a
// watched input (gate, retrigger, a slot select) changes in any bit, and each voice it leaves
// sounding renders the rows up to the next such row in one run of its slot voice.
#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "vantel_dsp/avx_choice.hpp"
#include "vantel_dsp/module/io.hpp"
#include "vantel_dsp/modules/generator/sample_player.hpp"
#include "vantel_dsp/sample/slot_run.hpp"
#include "vantel_dsp/sample/slot_table.hpp"

// After the choice's header, which tells whether the processor is asked at run time.
#if defined(VANTEL_AVX_AT_RUN_TIME) || defined(__AVX__)
#include <immintrin.h>
#endif

namespace vantel_dsp::modules::sampler {

// An input's rows as the note logic reads them, `stride` apart: the first `width` lanes, or the
// whole row where every lane past the read ones holds +0 throughout.
struct Watched {
    const float* samples;
    std::size_t stride;
    std::size_t width;
    // The writer's repeat record: no row from here on differs from the row before in any bit.
    std::size_t repeats_from;
};

// An input as the first `voices` voices read it, with `live` leading lanes that may hold anything
// but +0; none where no lane of it can change.
// The same of a port given by its rows, `stride` lanes each, and its writer's repeat record: false
// where none, `into` then left as it was.
inline bool watch(Watched& into, const float* samples, std::size_t stride, std::size_t repeats_from, std::size_t live,
                  std::size_t voices) noexcept {
    if (stride == 0) return false;
    // Voice k reads lane min(k, stride - 1); the lanes past the live ones hold +0 in every row,
    // so where the voices read every live lane, whole rows may be compared when that is not much
    // more than the live lanes.
    const std::size_t read = std::min(stride, voices);
    const std::size_t lit = std::min(stride, live);
    if (lit == 0) return false;
    const bool whole = lit <= read && 2 * lit >= stride;
    into = Watched{samples, stride, whole ? stride : std::min(read, lit), repeats_from};
    return true;
}
inline std::optional<Watched> watched(const std::optional<module::io::PortBuf>& in, std::size_t live,
                                      std::size_t voices) noexcept {
    Watched w;
    if (!in || !watch(w, in->samples, in->stride, in->repeats_from, live, voices)) return std::nullopt;
    return w;
}

// The row scans' choice of encoding, kept with the Roller's kind; the tests choose each in turn
// (`take_avx_scans`), answering whether the AVX encoding is taken from now on.
extern AvxChoice g_scan_avx;
bool take_avx_scans(bool wanted) noexcept;

#if defined(VANTEL_AVX_AT_RUN_TIME) || defined(__AVX__)
// The bits in which the eight values from `i` of `now` differ from those of `before`.
[[gnu::always_inline, gnu::target("avx")]] inline __m256 eight_apart(const float* now, const float* before,
                                                                     std::size_t i) noexcept {
    return _mm256_xor_ps(_mm256_loadu_ps(now + i), _mm256_loadu_ps(before + i));
}

// The start of the first group of eight values from the start of `now` that differs in any bit
// from `before`'s, thirty-two values a step up to the step that holds it; the start of the last
// few (fewer than eight) where no group of eight does. Out of line: the callers are not compiled
// for AVX.
[[gnu::noinline, gnu::target("avx")]] inline std::size_t first_differing_eight_avx(const float* now,
                                                                                   const float* before,
                                                                                   std::size_t count) noexcept {
    std::size_t i = 0;
    for (; i + 32 <= count; i += 32) {
        const __m256i d = _mm256_castps_si256(
            _mm256_or_ps(_mm256_or_ps(eight_apart(now, before, i), eight_apart(now, before, i + 8)),
                         _mm256_or_ps(eight_apart(now, before, i + 16), eight_apart(now, before, i + 24))));
        if (_mm256_testz_si256(d, d) == 0) break;
    }
    for (; i + 8 <= count; i += 8) {
        const __m256i d = _mm256_castps_si256(eight_apart(now, before, i));
        if (_mm256_testz_si256(d, d) == 0) return i;
    }
    return i;
}
#endif

// The first of `count` values from `now` that differs in any bit from the one at the same place
// from `before`, `count` if none. The values before each group passed over are all equal, so
// each narrower step starts where the wider one left off.
inline std::size_t first_differing(const float* now, const float* before, std::size_t count) noexcept {
    std::size_t i = 0;
#if defined(VANTEL_AVX_AT_RUN_TIME) || defined(__AVX__)
    if (g_scan_avx.taken()) i = first_differing_eight_avx(now, before, count);
#endif
#if defined(__SSE2__)
    // Four values a compare, sixteen a step, the group that differs told by its mask.
    const auto same_four = [&](std::size_t j) __attribute__((always_inline)) {
        return _mm_cmpeq_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(now + j)),
                               _mm_loadu_si128(reinterpret_cast<const __m128i*>(before + j)));
    };
    for (; i + 16 <= count; i += 16) {
        const __m128i all = _mm_and_si128(_mm_and_si128(same_four(i), same_four(i + 4)),
                                          _mm_and_si128(same_four(i + 8), same_four(i + 12)));
        if (_mm_movemask_epi8(all) != 0xFFFF) break;
    }
    for (; i + 4 <= count; i += 4) {
        const int same = _mm_movemask_ps(_mm_castsi128_ps(same_four(i)));
        if (same != 0xF) return i + static_cast<std::size_t>(std::countr_one(static_cast<unsigned>(same)));
    }
#endif
    for (; i < count; ++i)
        if (std::bit_cast<std::uint32_t>(now[i]) != std::bit_cast<std::uint32_t>(before[i])) return i;
    return count;
}

// The first row from `from` (below `end`) at which the watched lanes of `in` differ in any bit
// from the row before; `end` if none. Rows the writer's record says repeat are not looked at. A
// difference in the sign of a zero counts, a repeated NaN does not: either way the note logic on
// that row would do what it did on the row before.
inline std::size_t first_change(const Watched& in, std::size_t from, std::size_t end) noexcept {
    const auto bits = [](float x) { return std::bit_cast<std::uint32_t>(x); };
    const std::size_t to = std::min(end, std::max(from, in.repeats_from));
    // Mostly the writer's record already says every row from `from` on repeats.
    if (to <= from) return end;
    const float* prev = in.samples + (from - 1) * in.stride;
    const float* cur = prev + in.stride;
    if (in.width == in.stride) {
        // Whole rows follow each other: one run against the run a row later, a chunk at a time,
        // so that the comparison vectorises without a row's loop around it.
        constexpr std::size_t kChunk = 32;
        // Wide rows (a router's gates of 128 voices) are found by halves of the run, each as wide
        // a comparison: whether the rows before a row hold a change tells on which side of it the
        // first change lies, so a change late in a block takes a few comparisons, not one a row
        // (a scan of the run from its start had read again, in narrower steps, what the
        // comparison had passed). The halves are not preceded by a comparison of the whole run:
        // the writer's record mostly ends just past a change, so that comparison found one and
        // the halves then read the run again. A run with no change leaves one row to look at,
        // its last; equal bytes are equal bits.
        if (in.stride >= kChunk) {
            // If the run holds a change, its first lies in rows [low, high); none lies before `low`.
            std::size_t low = from;
            std::size_t high = to;
            const std::size_t row_bytes = in.stride * sizeof(float);
            while (high - low > 1) {
                const std::size_t mid = low + (high - low) / 2;
                const float* at = in.samples + low * in.stride;
                if (std::memcmp(at, at - in.stride, (mid - low) * row_bytes) != 0)
                    high = mid;
                else
                    low = mid;
            }
            const float* at = in.samples + low * in.stride;
            return std::memcmp(at, at - in.stride, row_bytes) != 0 ? low : end;
        }
        const std::size_t count = (to - from) * in.stride;
        // Most blocks change nowhere: the library's comparison, as wide as the processor allows,
        // settles that at once (equal bytes are equal bits).
        if (std::memcmp(cur, prev, count * sizeof(float)) == 0) return end;
        // Where it differs, the first value that does, found by compares of eight or four values
        // at a time: or-ed word by word, GCC had made each 32 values a loop of eight steps.
        const std::size_t i = first_differing(cur, prev, count);
        return i < count ? from + i / in.stride : end;
    }
    if (in.width == 1) {
        // Most narrow inputs are watched in one lane: a word a row, without a loop over lanes.
        for (std::size_t r = from; r < to; ++r, prev += in.stride, cur += in.stride)
            if (bits(*cur) != bits(*prev)) return r;
        return end;
    }
#if defined(__SSE2__)
    // Four lanes a step, a row's last few lanes read again in the step that ends on its last lane:
    // a word a lane had been a loop of its own on every row.
    if (in.width >= 4) {
        const std::size_t last = in.width - 4;
        for (std::size_t r = from; r < to; ++r, prev += in.stride, cur += in.stride) {
            __m128i same = _mm_set1_epi32(-1);
            for (std::size_t l = 0; l < last; l += 4)
                same =
                    _mm_and_si128(same, _mm_cmpeq_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(cur + l)),
                                                        _mm_loadu_si128(reinterpret_cast<const __m128i*>(prev + l))));
            same = _mm_and_si128(same, _mm_cmpeq_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(cur + last)),
                                                       _mm_loadu_si128(reinterpret_cast<const __m128i*>(prev + last))));
            if (_mm_movemask_epi8(same) != 0xFFFF) return r;
        }
        return end;
    }
#endif
    for (std::size_t r = from; r < to; ++r, prev += in.stride, cur += in.stride) {
        std::uint32_t differs = 0;
        for (std::size_t l = 0; l < in.width; ++l) differs |= bits(cur[l]) ^ bits(prev[l]);
        if (differs != 0) return r;
    }
    return end;
}

// The first row from `from` (below `to`) at which any watched input changes; `to` if none.
// Between two such rows the note logic sees what it saw before.
inline std::size_t next_change(std::span<const Watched> inputs, std::size_t from, std::size_t to) noexcept {
    for (const Watched& in : inputs) to = first_change(in, from, to);
    return to;
}

// The output lanes (two a voice) of the first `voices` voices over `rows` rows, where the memory
// may hold anything but +0 (`held`, and `held_high` for voices 64 to 127): each such lane is
// cleared only where the block writes none of its voice's frames, so a voice that sounds through
// the block is written once, not cleared and then written. A voice's frames are written in rising
// rows, so each held voice below 128 keeps the row up to which its lanes hold this block's frames
// or +0 (row 0 until its first run, `begun` naming those past it): a run starting beyond it clears
// the gap, a run that reaches the block's end leaves nothing to clear, and `finish` clears the rows
// after the last run of the others. The voices from 128 up have no bit and are cleared whole at
// once. A voice that is not held reads +0 wherever it does not write.
class HeldLanes {
public:
    HeldLanes(const module::io::PortBufMut& out, std::size_t voices, std::size_t rows) noexcept
        : samples_(out.samples), stride_(out.stride), rows_(rows) {
        // Most blocks follow a block that left every voice +0.
        if (module::io::all_quiet(out.held, voices, out.held_high)) return;
        pending_ = out.held & module::io::voices_below(std::min<std::size_t>(voices, 64));
        if (voices > 64) [[unlikely]]
            take_high(out.held_high, voices);
    }
    // Voice k's frames were written over rows [at, end), after the rows it wrote or cleared before.
    // Mostly a held voice that sounds through the block: one run from row 0 to the end, which
    // clears nothing and leaves nothing of the voice to `finish`. (Each held voice's row had been
    // set to 0 as the block began and looked at again as it finished, some sixteen instructions a
    // voice.)
    [[gnu::always_inline]] void wrote(std::size_t k, std::size_t at, std::size_t end) noexcept {
        // Told apart by the voice's word first: a block of at most 64 voices tests one word, as ever.
        if (k < 64) {
            took(pending_, begun_, voice_hold::voice_bit(k), k, at, end);
        } else if (k < stream::MASKED_VOICES) {
            took(pending_high_, begun_high_, voice_hold::voice_bit(k - 64), k, at, end);
        }
    }
    // Clears what the block left unwritten of the held voices.
    void finish() noexcept {
        finish_word(pending_, begun_, 0);
        if (pending_high_ != 0) [[unlikely]]
            finish_word(pending_high_, begun_high_, 64);
    }

private:
    // The held voices from 64 to 127 are followed as those below 64 are; those from 128 up are
    // cleared whole at once.
    [[gnu::noinline]] void take_high(module::io::VoiceMask held_high, std::size_t voices) noexcept {
        pending_high_ = held_high & module::io::voices_below_high(voices);
        if (voices <= stream::MASKED_VOICES) return;
        const std::size_t first = 2 * stream::MASKED_VOICES;
        float* row = samples_ + first;
        for (std::size_t f = 0; f < rows_; ++f, row += stride_) std::fill(row, row + (2 * voices - first), 0.0f);
    }
    // Voice k, `bit` of the word `pending` and `begun` name, wrote rows [at, end).
    [[gnu::always_inline]] void took(module::io::VoiceMask& pending, module::io::VoiceMask& begun,
                                     module::io::VoiceMask bit, std::size_t k, std::size_t at,
                                     std::size_t end) noexcept {
        // Mostly a voice's one run over the whole block. A run from row 0 is the voice's first of
        // the block (its runs go on from each other, none empty), so nothing of it was begun and
        // nothing lies before it to clear: whether held or not, nothing is left of it to clear.
        if (at == 0 && end >= rows_) {
            pending &= ~bit;
            return;
        }
        if ((pending & bit) == 0) return;
        clear(k, (begun & bit) != 0 ? clean_to_[k] : 0, at);
        if (end >= rows_) {
            pending &= ~bit;
        } else {
            clean_to_[k] = static_cast<std::uint32_t>(end);
            begun |= bit;
        }
    }
    // The held voices `pending` names, voice `first` its bit 0.
    void finish_word(module::io::VoiceMask pending, module::io::VoiceMask begun, std::size_t first) noexcept {
        for (module::io::VoiceMask m = pending; m != 0; m &= m - 1) {
            const auto j = static_cast<std::size_t>(std::countr_zero(m));
            const std::size_t k = first + j;
            clear(k, (begun >> j & 1) != 0 ? clean_to_[k] : 0, rows_);
        }
    }
    void clear(std::size_t k, std::size_t from, std::size_t to) const noexcept {
        // Mostly a voice that wrote from row 0, or its next run starting where its last ended.
        if (from >= to) return;
        float* row = samples_ + from * stride_ + 2 * k;
        for (std::size_t f = from; f < to; ++f, row += stride_) row[0] = row[1] = 0.0f;
    }
    float* samples_;
    std::size_t stride_;
    std::size_t rows_;
    // The held voices below 64 whose lanes may still need clearing, and those from 64 to 127 (bit j
    // for voice 64 + j).
    module::io::VoiceMask pending_ = 0;
    module::io::VoiceMask pending_high_ = 0;
    // Of those, the ones a run has written: their rows up to `clean_to_` hold this block's frames or +0.
    module::io::VoiceMask begun_ = 0;
    module::io::VoiceMask begun_high_ = 0;
    // Read only for the voices `begun_` and `begun_high_` name, each set as it is named.
    std::array<std::uint32_t, stream::MASKED_VOICES> clean_to_;
};

// Whether a voice's note logic saw these very gate and retrigger values (bit for bit) last.
inline bool reads_as_before(const SlotVoice& v, float gate, float retrigger) noexcept {
    return std::bit_cast<std::uint32_t>(gate) == std::bit_cast<std::uint32_t>(v.gate) &&
           std::bit_cast<std::uint32_t>(retrigger) == std::bit_cast<std::uint32_t>(v.retrigger);
}

// One input as the voices read it: voice k reads lane min(k, lanes - 1) of each row, and an
// input no lane feeds reads +0. Read straight from the rows, without a lane view per voice.
struct VoiceLanes {
    const float* samples = nullptr;
    std::size_t stride = 0;

    explicit VoiceLanes(const std::optional<module::io::PortBuf>& port) noexcept {
        if (port && port->stride != 0) {
            samples = port->samples;
            stride = port->stride;
        }
    }
    // A port's rows, `stride` lanes each; none read as an unfed input.
    VoiceLanes(const float* rows, std::size_t lanes) noexcept {
        if (lanes != 0) {
            samples = rows;
            stride = lanes;
        }
    }
    float at(std::size_t row, std::size_t k) const noexcept {
        return samples == nullptr ? 0.0f : samples[row * stride + std::min(k, stride - 1)];
    }
    // Row `row` as the voices read it, the row's address and the clamp taken once for all voices.
    struct Row {
        const float* values;
        std::size_t last;
        float operator[](std::size_t k) const noexcept { return values[std::min(k, last)]; }
    };
    Row row(std::size_t row) const noexcept {
        static constexpr float kUnfed = 0.0f;
        return samples == nullptr ? Row{&kUnfed, 0} : Row{samples + row * stride, stride - 1};
    }
    // Voice k's values from `row` on, `step` apart (0 for an unfed input, which reads `zero`).
    const float* from(std::size_t row, std::size_t k, const float& zero, std::size_t& step) const noexcept {
        step = stride;
        return samples == nullptr ? &zero : samples + row * stride + std::min(k, stride - 1);
    }
};

// The first voice from `k` (below `n`) whose note logic may do anything on a row whose gate and
// retrigger read `gate` and `retrigger`: an active voice, or a silent one whose gate or retrigger
// reads otherwise (in any bit) than its note logic saw last; `n` if none. Most voices of a row are
// silent and read what they read last, so the lanes are read straight where no clamp applies: a
// lane per voice, or one lane every voice reads.
inline std::size_t next_awake(std::span<const SlotVoice> voices, std::size_t k, std::size_t n,
                              const VoiceLanes::Row& gate, const VoiceLanes::Row& retrigger) noexcept {
    const auto bits = [](float x) { return std::bit_cast<std::uint32_t>(x); };
    const auto reach = [n](const VoiceLanes::Row& row) { return row.last == 0 ? n : row.last + 1; };
    const std::size_t straight = std::min({n, reach(gate), reach(retrigger)});
    if (gate.last != 0 && retrigger.last != 0) {
        // A lane per voice in both inputs: two voices a test, each silent voice's reads folded
        // into one word without a branch, so a row of sleeping voices takes one branch a pair. An
        // active voice, where most scans stop, is still found at its first read.
        const auto changed = [&](std::size_t j) {
            const SlotVoice& v = voices[j];
            return (bits(gate.values[j]) ^ bits(v.gate)) | (bits(retrigger.values[j]) ^ bits(v.retrigger));
        };
        for (; k + 2 <= straight; k += 2) {
            if (voices[k].active) return k;
            const std::uint32_t first = changed(k);
            if ((first | static_cast<std::uint32_t>(voices[k + 1].active) | changed(k + 1)) != 0)
                return first != 0 ? k : k + 1;
        }
    }
    const std::size_t gate_step = gate.last == 0 ? 0 : 1;
    const std::size_t retrigger_step = retrigger.last == 0 ? 0 : 1;
    const float* g = gate.values + k * gate_step;
    const float* r = retrigger.values + k * retrigger_step;
    for (; k < straight; ++k, g += gate_step, r += retrigger_step) {
        const SlotVoice& v = voices[k];
        if (v.active || bits(*g) != bits(v.gate) || bits(*r) != bits(v.retrigger)) return k;
    }
    for (; k < n; ++k)
        if (voices[k].active || !reads_as_before(voices[k], gate[k], retrigger[k])) return k;
    return n;
}

#if defined(VANTEL_AVX_AT_RUN_TIME) || defined(__AVX__)
// The bits in which sixteen lanes from `i` of a row differ from those kept beside them, or-ed into
// `low` (the first eight) and `high`: two sums, so that a step's halves do not wait on each other.
[[gnu::always_inline, gnu::target("avx")]] inline void differences_of_sixteen(__m256& low, __m256& high,
                                                                              const float* row, const float* seen,
                                                                              std::size_t i) noexcept {
    low = _mm256_or_ps(low, _mm256_xor_ps(_mm256_loadu_ps(row + i), _mm256_loadu_ps(seen + i)));
    high = _mm256_or_ps(high, _mm256_xor_ps(_mm256_loadu_ps(row + i + 8), _mm256_loadu_ps(seen + i + 8)));
}

// Whether the first `count` lanes (16 or more) of both rows read bit for bit the values kept beside
// them, sixteen lanes of each a step, the last step ending on the last lane (and reading again some
// of the step before). Out of line: the callers are not compiled for AVX.
[[gnu::noinline, gnu::target("avx")]] inline bool rows_read_as_kept_avx(const float* gate, const float* gate_seen,
                                                                        const float* retrigger,
                                                                        const float* retrigger_seen,
                                                                        std::size_t count) noexcept {
    __m256 low = _mm256_setzero_ps();
    __m256 high = _mm256_setzero_ps();
    std::size_t i = 0;
    for (; i + 16 <= count; i += 16) {
        differences_of_sixteen(low, high, gate, gate_seen, i);
        differences_of_sixteen(low, high, retrigger, retrigger_seen, i);
    }
    // The last step's start moved back onto the last lane, so that no step reads past it.
    if (i < count) {
        differences_of_sixteen(low, high, gate, gate_seen, count - 16);
        differences_of_sixteen(low, high, retrigger, retrigger_seen, count - 16);
    }
    const __m256i bits = _mm256_castps_si256(_mm256_or_ps(low, high));
    return _mm256_testz_si256(bits, bits) != 0;
}
#endif

// The voices below `n` (and 64) whose gate and retrigger lanes of a row read bit for bit the values
// kept for them (`gate_seen[k]`, `retrigger_seen[k]`): an unfed input reads +0 for every voice, a
// one-lane input its lane for all. Four voices a step where both rows have a lane per voice or one
// lane for all, without a branch per voice. What depends on the inputs' lane counts alone is worked
// out once for a block's rows, not on every row. With `First` 64, the same of voices 64 to 127 below
// `n`: voice 64 + k is bit k and keeps `gate_seen[k]` and `retrigger_seen[k]`. A constant, so that
// the word below 64, read on every row of every Roller, pays nothing for the other.
template <std::size_t First>
class WordReadingAs {
    static_assert(First == 0 || First == 64);

public:
    WordReadingAs(const VoiceLanes::Row& gate, const VoiceLanes::Row& retrigger, std::size_t n) noexcept
        : voices_(First == 0  ? std::min<std::size_t>(n, 64)
                  : n > First ? std::min<std::size_t>(n - First, 64)
                              : 0),
          gate_last_(gate.last),
          retrigger_last_(retrigger.last) {
        // How many of the word's voices read a lane of their own.
        const auto reach = [this](std::size_t last) {
            if constexpr (First == 0) {
                return last == 0 ? voices_ : last + 1;
            } else {
                return last == 0 ? voices_ : last >= First ? last + 1 - First : 0;
            }
        };
        straight_ = std::min({voices_, reach(gate_last_), reach(retrigger_last_)});
    }
    // The rows of a block whose rows read as `gate` and `retrigger` do in their lane counts.
    // `settling`: the row is one where the kept values likely stand for every voice (a block's row 0,
    // where its inputs changed only if they changed at the seam), so that a test of all the voices a
    // lane each in one pass is worth trying before the scan of each.
    [[gnu::always_inline]] module::io::VoiceMask operator()(const VoiceLanes::Row& gate,
                                                            const VoiceLanes::Row& retrigger, const float* gate_seen,
                                                            const float* retrigger_seen,
                                                            bool settling = false) const noexcept {
        const auto bits = [](float x) { return std::bit_cast<std::uint32_t>(x); };
        module::io::VoiceMask same = 0;
        std::size_t k = 0;
#if defined(VANTEL_AVX_AT_RUN_TIME) || defined(__AVX__)
        // Told apart by the voices first: the blocks of few voices pay one test.
        if (settling && straight_ >= kWholeFrom && gate_last_ != 0 && retrigger_last_ != 0 && g_scan_avx.taken() &&
            rows_read_as_kept_avx(gate.values + First, gate_seen, retrigger.values + First, retrigger_seen,
                                  straight_)) {
            same = module::io::voices_below(straight_);
            k = straight_;
        }
#else
        (void)settling;
#endif
#if defined(__SSE2__)
        // A loop for each way the two inputs are laid out, a one-lane input's lane broadcast once
        // before it: asked inside the loop, which of them was a lane of its own cost two tests and
        // branches each step.
        const auto scan = [&]<bool OneGate, bool OneRetrigger>() __attribute__((always_inline)) {
            const __m128i gate_one = _mm_set1_epi32(static_cast<int>(bits(gate.values[0])));
            const __m128i retrigger_one = _mm_set1_epi32(static_cast<int>(bits(retrigger.values[0])));
            const auto at = [](const float* values, std::size_t i) {
                return _mm_loadu_si128(reinterpret_cast<const __m128i*>(values + i));
            };
            // Voices i to i + 3, a word of all ones each that reads as kept, else of none.
            const auto four = [&](std::size_t i) __attribute__((always_inline)) {
                const __m128i gates =
                    _mm_cmpeq_epi32(OneGate ? gate_one : at(gate.values, First + i), at(gate_seen, i));
                const __m128i retriggers = _mm_cmpeq_epi32(
                    OneRetrigger ? retrigger_one : at(retrigger.values, First + i), at(retrigger_seen, i));
                return _mm_and_si128(gates, retriggers);
            };
            // Sixteen voices a step, their words packed down to a byte a voice (the saturating packs
            // keep all ones and none as they are) and their mask taken at once: a mask, a shift and
            // the loop's test for every four had been most of a row of 64.
            for (; k + 16 <= straight_; k += 16) {
                const __m128i low = _mm_packs_epi32(four(k), four(k + 4));
                const __m128i high = _mm_packs_epi32(four(k + 8), four(k + 12));
                const auto lanes = static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_packs_epi16(low, high)));
                same |= static_cast<module::io::VoiceMask>(lanes) << k;
            }
            for (; k + 4 <= straight_; k += 4) {
                const int lanes = _mm_movemask_ps(_mm_castsi128_ps(four(k)));
                same |= static_cast<module::io::VoiceMask>(lanes) << k;
            }
        };
        if (gate_last_ != 0) {
            if (retrigger_last_ != 0)
                scan.template operator()<false, false>();
            else
                scan.template operator()<false, true>();
        } else if (retrigger_last_ != 0) {
            scan.template operator()<true, false>();
        } else {
            scan.template operator()<true, true>();
        }
#endif
        // The last few of a row, and the voices past a row's last lane, which read that lane.
        for (; k < voices_; ++k)
            if (bits(gate.values[std::min(First + k, gate_last_)]) == bits(gate_seen[k]) &&
                bits(retrigger.values[std::min(First + k, retrigger_last_)]) == bits(retrigger_seen[k]))
                same |= voice_hold::voice_bit(k);
        return same;
    }

private:
    // Below this many voices a lane each the scan of each costs about what the test of all does
    // (its call included).
    static constexpr std::size_t kWholeFrom = 32;
    std::size_t voices_;
    std::size_t gate_last_;
    std::size_t retrigger_last_;
    std::size_t straight_ = 0;
};
using ReadingAs = WordReadingAs<0>;

// `ReadingAs` of one pair of rows; from `first` 64 that of the voices 64 to 127.
[[gnu::always_inline]] inline module::io::VoiceMask reading_as(const VoiceLanes::Row& gate,
                                                               const VoiceLanes::Row& retrigger, const float* gate_seen,
                                                               const float* retrigger_seen, std::size_t n,
                                                               std::size_t first = 0, bool settling = false) noexcept {
    if (first == 0) return ReadingAs(gate, retrigger, n)(gate, retrigger, gate_seen, retrigger_seen, settling);
    return WordReadingAs<64>(gate, retrigger, n)(gate, retrigger, gate_seen, retrigger_seen, settling);
}

// Whether `reading_as` names every voice of its word: where each of them reads a lane of its own in
// both rows, one test of all the lanes, sixteen a step, where the processor's encoding allows. A
// sleeping block asks only this of its row 0, and its voices mostly all read as kept: the scan of
// each, four a compare with its masks gathered, is some sixty instructions for sixteen voices.
[[gnu::always_inline]] inline bool all_read_as_kept(const VoiceLanes::Row& gate, const VoiceLanes::Row& retrigger,
                                                    const float* gate_seen, const float* retrigger_seen, std::size_t n,
                                                    std::size_t first = 0) noexcept {
    const std::size_t count = n > first ? std::min<std::size_t>(n - first, 64) : 0;
#if defined(VANTEL_AVX_AT_RUN_TIME) || defined(__AVX__)
    // Voice `first + k` reads lane `first + k` of a row whose last lane is at least its own.
    if (count >= 16 && gate.last + 1 >= first + count && retrigger.last + 1 >= first + count && g_scan_avx.taken())
        return rows_read_as_kept_avx(gate.values + first, gate_seen, retrigger.values + first, retrigger_seen, count);
#endif
    return reading_as(gate, retrigger, gate_seen, retrigger_seen, n, first) == module::io::voices_below(count);
}

// The voices below `n` (and 64) whose lane of this row reads bit for bit the value kept for them
// (`seen[k]`), as `reading_as` reads two rows.
inline module::io::VoiceMask row_reads_as(const VoiceLanes::Row& row, const float* seen, std::size_t n) noexcept {
    const std::size_t voices = std::min<std::size_t>(n, 64);
    const std::size_t straight = row.last == 0 ? voices : std::min(voices, row.last + 1);
    module::io::VoiceMask same = 0;
    std::size_t k = 0;
#if defined(__SSE2__)
    const __m128i one = _mm_set1_epi32(static_cast<int>(std::bit_cast<std::uint32_t>(row.values[0])));
    for (; k + 4 <= straight; k += 4) {
        const __m128i values = row.last == 0 ? one : _mm_loadu_si128(reinterpret_cast<const __m128i*>(row.values + k));
        const __m128i kept = _mm_loadu_si128(reinterpret_cast<const __m128i*>(seen + k));
        const int lanes = _mm_movemask_ps(_mm_castsi128_ps(_mm_cmpeq_epi32(values, kept)));
        same |= static_cast<module::io::VoiceMask>(lanes) << k;
    }
#endif
    for (; k < voices; ++k)
        if (std::bit_cast<std::uint32_t>(row[k]) == std::bit_cast<std::uint32_t>(seen[k]))
            same |= voice_hold::voice_bit(k);
    return same;
}

// A voice's pitch input, with its writer's repeat record.
struct PitchLanes {
    VoiceLanes lanes;
    std::size_t repeats_from;

    explicit PitchLanes(const std::optional<module::io::PortBuf>& port) noexcept
        : lanes(port), repeats_from(port ? port->repeats_from : module::io::NO_REPEATS) {}
};

// What a voice plays at the slot it is on: the sample (none stops the rows) and whether its
// frames are written.
struct Playing {
    const sample::data::SampleData* sample;
    bool write;
};

// The last of the first `rows` values (`step` apart) that differs in any bit from the one before;
// 0 where all read as the first.
// Walked from the last value back: the writer's record mostly ends just past its last change, so
// a lane that moves mostly moves late, where the walk ends.
inline std::size_t last_move(const float* values, std::size_t step, std::size_t rows) noexcept {
    const auto bits = [](float x) { return std::bit_cast<std::uint32_t>(x); };
    if (rows < 2) return 0;
    std::uint32_t after = bits(values[(rows - 1) * step]);
    for (std::size_t j = rows - 1; j > 0; --j) {
        const std::uint32_t before = bits(values[(j - 1) * step]);
        if (before != after) return j;
        after = before;
    }
    return 0;
}

// Renders voice k over rows [at, end) of `out` (its left lane 2k, rows `stride` apart) at the rate
// its pitch gives each row, in runs of its slot voice, for as long as it sounds; `playing(v)` names
// what it plays after each run (a queued slot may move it): a `Playing`, or a record the caller keeps
// of it with what a run works out from the sample and the engine's rate alone besides (`scale`, the
// sample's rate over the engine's, and the Linear plain bounds `held` and `free` of
// `LinearBounds`), read where it stands. The rows it writes are told to `held`.
// Answers whether any frame was written.
template <class PlayingOf>
[[gnu::always_inline]] inline bool render_rows(SlotVoice& v, std::size_t k, std::size_t at, std::size_t end,
                                               const PitchLanes& pitch, double engine_rate, InterpMode interp,
                                               float* out, std::size_t stride, HeldLanes& held,
                                               PlayingOf&& playing) noexcept {
    std::array<double, 64> rates;
    bool wrote = false;
    while (at < end && v.active) {
        const auto& p = playing(v);
        if (p.sample == nullptr) break;
        const sample::data::SampleData& s = *p.sample;
        constexpr bool kept = requires { p.scale; };
        double scale = 0.0;
        if constexpr (kept)
            scale = p.scale;
        else
            scale = static_cast<double>(s.sample_rate) / engine_rate;
        const std::size_t len = std::min(end - at, rates.size());
        constexpr float kZero = 0.0f;
        std::size_t step = 0;
        const float* values = pitch.lanes.from(at, k, kZero, step);
        // A row the pitch's writer says repeats the one before gives the same rate, and so does a
        // row whose own lane reads as the row before bit for bit: the writer's record is the whole
        // input's, and most rows it calls fresh moved another voice's lane, or only rows after the run.
        std::size_t fresh = pitch.repeats_from <= at ? 1 : std::min(len, pitch.repeats_from - at);
        if (fresh > 1) fresh = 1 + last_move(values, step, fresh);
        float* const at_out = out + at * stride + 2 * k;
        std::size_t done = 0;
        if (fresh == 1) {
            // Mostly the pitch holds over the rows: one rate, told as one.
            const double rate = pitch_ratio(v, static_cast<double>(values[0])) * scale;
            if constexpr (kept)
                done = sample::slot_table::render_run_at(v, s, rate, len, interp, at_out, stride, p.write,
                                                         sample::slot_table::LinearBounds{p.held, p.free});
            else
                done = sample::slot_table::render_run_at(v, s, rate, len, interp, at_out, stride, p.write);
        } else {
            // The filled rates repeat the last fresh one, so the fresh ones' sign bits are the run's.
            std::uint64_t signs = 0;
            for (std::size_t j = 0; j < fresh; ++j) {
                rates[j] = pitch_ratio(v, static_cast<double>(values[j * step])) * scale;
                signs |= std::bit_cast<std::uint64_t>(rates[j]);
            }
            std::fill(rates.begin() + static_cast<std::ptrdiff_t>(fresh),
                      rates.begin() + static_cast<std::ptrdiff_t>(len), rates[fresh - 1]);
            done = v.render_run(s, rates.data(), len, interp, at_out, stride, p.write, (signs >> 63) == 0);
        }
        if (done == 0) break;
        if (p.write) held.wrote(k, at, at + done);
        wrote = wrote || p.write;
        at += done;
    }
    return wrote;
}

}  // namespace vantel_dsp::modules::sampler
