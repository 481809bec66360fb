#pragma once
// One combining input for one block: its live cords with their coefficients, combined by a
// weighted sum or by a product of per-cord factors.
#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <new>
#include <optional>
#include <span>
#include <vector>

#include "vantel_core/fatal.hpp"
#include "vantel_dsp/module/policy_list.hpp"
#include "vantel_dsp/module/processor.hpp"
#include "vantel_dsp/stream.hpp"

namespace vantel_dsp::module::policy_lane {

// A port combines at most this many cords; further live cords are left out.
inline constexpr std::size_t MAX_SOURCES = 8;

// The bits of the largest magnitude a bounded sum's coefficients and values may have, 2^60: at most
// eight terms of at most 2^120 each never reach the largest float, so such a sum is finite.
inline constexpr std::uint32_t kBoundedSumBits = 0x5d800000u;

struct PolicySource {
    const float* samples = nullptr;
    std::size_t len = 0;
    std::size_t lanes = 1;
    float coef = 1.0f;
    stream::StreamShape shape{};
    bool broadcast = false;
    bool sum_lanes = false;
    // The writer's promise that every value of the block lies within [-0, 1].
    bool within_unit = false;
    // The writer's promise that every value is a number of magnitude at most
    // `buffer::kBoundedMagnitude` (`within_unit` implies it).
    bool bounded = false;
    io::VoiceMask sounding = io::ALL_VOICES;
    io::VoiceMask sounding_high = io::ALL_VOICES;  // voices 64 to 127
    // The writer's repeat record: the rows from it on repeat the row before.
    std::size_t repeats_from = io::NO_REPEATS;

    // Inline: every block makes one per live cord.
    static PolicySource make(std::span<const float> block, float coef, processor::LaneTake take,
                             stream::StreamShape shape, std::size_t rows) {
        VANTEL_ASSERT(rows != 0, "a combined block has at least one row");
        PolicySource s;
        s.samples = block.data();
        s.len = block.size();
        s.lanes = std::max<std::size_t>(1, block.size() / rows);
        s.coef = coef;
        s.shape = shape;
        const bool sum = take == processor::LaneTake::SumLanes;
        s.broadcast = s.lanes == 1 || sum;
        s.sum_lanes = sum && s.lanes > 1;
        return s;
    }
    // The same source as `make` gives for a block of rows x `lanes` values (`lanes` at least
    // one), the width taken as it is: every block makes one per live cord from the published
    // shape, whose lanes it already has, and had paid a division to find them again.
    static PolicySource of_rows(const float* samples, std::size_t lanes, std::size_t rows, float coef,
                                processor::LaneTake take, stream::StreamShape shape) noexcept {
        PolicySource s;
        s.samples = samples;
        s.len = rows * lanes;
        s.lanes = lanes;
        s.coef = coef;
        s.shape = shape;
        const bool sum = take == processor::LaneTake::SumLanes;
        s.broadcast = lanes == 1 || sum;
        s.sum_lanes = sum && lanes > 1;
        return s;
    }
    // The source's value for module lane `lane` at row `row`, by the per-lane rule.
    float value_at(std::size_t row, std::size_t lane, stream::StreamShape module_shape) const;
};

// The factor for lane j of a source whose rows all repeat the first, as a lane's walk works it
// out (the same in every row).
inline float standing_factor(const PolicySource& s, std::size_t j) noexcept {
    const float x = s.samples[s.lanes == 1 ? 0 : j];
    return s.coef >= 0.0f ? 1.0f + s.coef * (x - 1.0f) : 1.0f + -s.coef * ((1.0f - x) - 1.0f);
}

// Lane j's product of `n` sources that all stand, as a lane's walk multiplies them: the factors in
// cord order, those of 1.0 left out (1.0 where every one is; the walk of a wide run multiplies
// them in, which gives back what they multiply bit for bit). For a kind that works out a few
// lanes of such a product itself.
[[gnu::always_inline]] inline float standing_product(const PolicySource* sources, std::size_t n,
                                                     std::size_t j) noexcept {
    float lead = 1.0f;
    bool led = false;
    for (std::size_t k = 0; k < n; ++k) {
        const float f = standing_factor(sources[k], j);
        if (f == 1.0f) continue;
        lead = led ? lead * f : f;
        led = true;
    }
    return lead;
}

// What a combination hands on besides its block.
struct Combined {
    // The lanes left uncombined (`PolicyPort::combine_into`).
    io::VoiceMask left = 0;
    // The block's repeat record over the lanes combined (`PolicyPort::repeats_from`).
    std::size_t repeats_from = io::NO_REPEATS;
    // `left` of lanes 64 to 127.
    io::VoiceMask left_high = 0;
};

struct PolicyPort {
    // The sources past `count` are left unset: every block builds a port per input, and filling
    // eight sources had cost more than the few cords it takes.
    PolicyPort() noexcept {}

    std::uint16_t count = 0;
    // The source with the most lanes, the last of equals, and that count of lanes (at least
    // one): kept as the sources are pushed, since every block asks for them several times per
    // port. A source has at least one lane, and its lanes and shape are not changed once it is
    // pushed.
    std::uint16_t widest = 0;
    std::size_t width = 1;
    union {
        std::array<PolicySource, MAX_SOURCES> sources;
    };
    bool multiply = false;

    // Adds a source in cord order; a source past the eighth is left out (answers false).
    bool push(const PolicySource& s) noexcept {
        if (count >= MAX_SOURCES) return false;
        if (s.lanes >= width) {
            widest = count;
            width = s.lanes;
        }
        ::new (static_cast<void*>(&sources[count++])) PolicySource(s);
        return true;
    }
    bool wants_combining() const noexcept { return count > 1 || (count == 1 && sources[0].coef != 1.0f); }
    std::size_t combined_lanes() const noexcept { return width; }
    // The shape of the widest source; none without sources.
    stream::StreamShape combined_shape() const noexcept {
        return count == 0 ? stream::StreamShape{} : sources[widest].shape;
    }
    // The voices of the combined block that may hold anything but +0. A sum keeps a voice silent
    // where every source's term is a zero (+0 plus zeros of either sign is +0); a product says
    // every voice may sound.
    // Inline for a product, which every block of a multiplied CV asks.
    io::VoiceMask combined_sounding() const noexcept {
        return multiply || count == 0 ? io::ALL_VOICES : summed_sounding();
    }
    // Whether every value of the combined block lies within [+0, 1], known from the sources
    // alone: a product whose coefficients lie within [-1, 1] and whose sources' values lie
    // within [-0, 1] (each factor then does too), over the leading `reach` lanes of each row. A
    // source's rows from its repeat record on are not read, nor any of a source whose writer
    // promised the range.
    bool unit_product(std::size_t rows, std::size_t reach = SIZE_MAX) const noexcept;
    // Whether every value `combine_into` gives is a number of magnitude at most
    // `buffer::kBoundedMagnitude`, known from the sources' promises and the coefficients alone.
    bool bounded() const noexcept;
    // Whether every value of a sum `combine_into` gives for `rows` rows, over the leading `reach`
    // lanes of each row, is a finite number, as the sum's leaving of lanes asks it: from the
    // sources' promises, or their values where they promise nothing, and the coefficients. A
    // product answers false.
    bool finite_sum(std::size_t rows, std::size_t reach = SIZE_MAX) const noexcept;
    // Clears `list` and fills it with the combined block, rows x combined_lanes values. The
    // caller has given the list room; nothing is allocated. With a `reach` below the combined
    // lanes only the leading `reach` lanes of each row are combined; the rest are not to be
    // read. Lanes below 64 that `wanted` leaves out (and lanes 64 to 127 that `wanted_high`
    // leaves out) are left uncombined too where `unit_product`
    // holds, or where the port is a sum whose every value is finite (its coefficients and its
    // sources' values of magnitude at most 2^60), and then neither they nor the lanes past the
    // reach are written at all; the answer
    // names them (none otherwise), beside the block's repeat record (none where nothing is
    // combined). Without `write_repeats` the rows from the record on are left unwritten: the
    // reader takes them to be the row before the record.
    Combined combine_into(PolicyList& list, std::size_t rows, std::size_t reach = SIZE_MAX,
                          io::VoiceMask wanted = io::ALL_VOICES, bool write_repeats = true,
                          io::VoiceMask wanted_high = io::ALL_VOICES) const;
    // Whether `combine_into` leaves out every lane of a block that wants none below its reach,
    // told from the sources' promises and coefficients alone: a product of coefficients within
    // [-1, 1] whose sources all promise the unit range, or a sum of coefficients of magnitude at
    // most 2^60 whose sources all promise a bound. Where it holds, `combine_into` of such a block
    // writes nothing and hands on every reached lane left out with no repeat record, and
    // `bounded_sum` is set to what `bounded()` answers. False where only the values, or the
    // whole combination, would tell. Inline: a quiet channel's Pan and the VCA's standing CV ask
    // it every block, and the combination's call with its saved registers and its growing of the
    // list cost them more than the answer.
    [[gnu::always_inline]] bool leaves_all_by_promise(bool& bounded_sum) const noexcept {
        if (count == 0) return false;
        if (multiply) {
            for (std::size_t k = 0; k < count; ++k) {
                const PolicySource& s = sources[k];
                if (!(s.coef >= -1.0f && s.coef <= 1.0f) || s.sum_lanes || !s.within_unit) return false;
            }
            bounded_sum = false;
            return true;
        }
        // As `bounded()` sums them, in cord order; a NaN coefficient fails the bits' test.
        double coefs = 0.0;
        for (std::size_t k = 0; k < count; ++k) {
            const PolicySource& s = sources[k];
            if ((std::bit_cast<std::uint32_t>(s.coef) & 0x7fffffffu) > kBoundedSumBits || s.sum_lanes ||
                !(s.within_unit || s.bounded))
                return false;
            coefs += std::fabs(static_cast<double>(s.coef));
        }
        bounded_sum = count == 1 ? coefs <= 1.0 : coefs <= 0.5;
        return true;
    }
    // The repeat record of the block `combine_into` fills for `rows` rows: from it on, each row
    // of the lanes it combines is the row before bit for bit, since each source's is (the same
    // arithmetic of the same values gives the same bits). None where a source holds fewer than
    // whole rows or the sources move to the last row. A reader that takes the record may read
    // one row for many.
    std::size_t repeats_from(std::size_t rows) const noexcept {
        std::size_t from = 1;
        for (std::size_t k = 0; k < count; ++k) {
            const PolicySource& s = sources[k];
            if (s.len < rows * s.lanes) return io::NO_REPEATS;
            from = std::max(from, std::min(s.repeats_from, rows));
        }
        return count != 0 && from < rows ? from : io::NO_REPEATS;
    }
    // The per-lane combination for module lane `lane` at row `row`; none without sources.
    std::optional<float> value_at(std::size_t row, std::size_t lane, stream::StreamShape module_shape) const;

private:
    // `combine_into` of a sum whose every value is finite, lanes `left` (below 64) and
    // `left_high` (64 to 127) left out.
    Combined sum_wanted(PolicyList& list, std::size_t rows, std::size_t w, std::size_t upto, io::VoiceMask left,
                        bool write_repeats, io::VoiceMask left_high) const;
    // `combined_sounding` of a sum with sources.
    io::VoiceMask summed_sounding() const noexcept;
};

// The lanes below 64 of a sum `w` lanes wide that source `s` adds nothing but zeros to (bit j for
// lane j), whose term the sum's columns leave out: a reader that sums such a lane itself leaves
// out the same terms and gets the same bits.
io::VoiceMask sum_quiet_lanes(const PolicySource& s, std::size_t w) noexcept;
// The same of lanes 64 to 127 (bit j for lane 64 + j).
io::VoiceMask sum_quiet_lanes_high(const PolicySource& s, std::size_t w) noexcept;

// What a combining kind is told before one of its inputs is combined, to name the lanes of it
// that it reads for more than a +0 kept a +0 (`combined_voices`).
struct CombineAsk {
    std::size_t input = 0;
    std::uint64_t lanes = 0;      // the block's live lanes
    std::size_t capacity = 0;     // the module's lane capacity
    stream::StreamShape shape{};  // the module's shape
    std::size_t width = 0;        // the combined input's lanes
    std::size_t first_lanes = 0;  // the first input's lanes, as the block reads it
    stream::StreamShape first_shape{};
    io::VoiceMask first_sounding = io::ALL_VOICES;
    io::VoiceMask first_sounding_high = io::ALL_VOICES;
    stream::StreamShape combined_shape{};  // the combined input's shape
    // Of a context: its inputs made so far, those read in place among them, and their shapes
    // (an empty port's shape unset), for a kind that reads one input where another may sound.
    const std::optional<io::PortBuf>* made = nullptr;
    const stream::StreamShape* made_shapes = nullptr;
};

// A combining kind that names, before an input is combined, the lanes it reads for their values
// (bit l for lane l); the others are combined only where their values may leave [+0, 1].
template <class P>
concept HasCombinedVoices = requires(const P& p, const CombineAsk& ask) {
    { p.combined_voices(ask) } -> std::convertible_to<io::VoiceMask>;
};
// The same of lanes 64 to 127 (bit l for lane 64 + l), for a kind whose product or sum leaves them out.
template <class P>
concept HasCombinedVoicesHigh = requires(const P& p, const CombineAsk& ask) {
    { p.combined_voices_high(ask) } -> std::convertible_to<io::VoiceMask>;
};

// Where the processor has AVX a wide product's one-pass walk takes its AVX encoding, else the
// SSE2 one; both give the same bits. The tests check each against the whole combination, so they
// choose here: answers whether the AVX encoding is taken from now on (never where the processor
// lacks it).
bool take_avx_kernels(bool wanted) noexcept;

// Whether every value of `rows` runs of `n` values, `stride` apart, lies within [-0, 1] (NaN
// not): the test a product's reader makes of a source without a range promise.
bool all_within_unit(const float* x, std::size_t n, std::size_t rows, std::size_t stride) noexcept;

// One cord's factor or term folded into an accumulated value.
inline float fold(float acc, float x, float c, bool multiply) noexcept {
    if (!multiply) return acc + c * x;
    const bool positive = c >= 0.0f;  // NaN counts as negative
    const float xp = positive ? x : 1.0f - x;
    const float mag = positive ? c : -c;
    return acc * (1.0f + mag * (xp - 1.0f));
}

}  // namespace vantel_dsp::module::policy_lane
