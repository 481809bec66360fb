#pragma once
// What the module blocks of a render compute against what they publish as sounding, counted only
// while a benchmark asks: a lane computed and published silent is work a voice that has ended or
// was never struck still costs. Off, a block pays one relaxed load.
#include <algorithm>
#include <atomic>
#include <bit>
#include <cstddef>
#include <cstdint>

#include "vantel_dsp/module/io.hpp"

namespace vantel_dsp::module::lane_tally {

struct Counts {
    // Lane samples: a block's lanes times its rows.
    std::atomic<std::uint64_t> computed{0};
    std::atomic<std::uint64_t> sounding{0};
};

inline std::atomic<bool> counting{false};
inline Counts counts;

// One block of `rows` rows that computed `lanes` lanes and published `live` of them, `mask` naming
// the voices of `per_voice` lanes each that may sound (`mask_high` those from 64 to 127).
inline void add(std::size_t rows, std::uint64_t lanes, std::uint64_t live, io::VoiceMask mask, std::size_t per_voice,
                io::VoiceMask mask_high = io::ALL_VOICES) {
    const std::uint64_t per = std::max<std::size_t>(per_voice, 1);
    const std::uint64_t voices = (live + per - 1) / per;
    std::uint64_t heard =
        static_cast<std::uint64_t>(std::popcount(mask & io::voices_below(std::min<std::uint64_t>(voices, 64))) +
                                   std::popcount(mask_high & io::voices_below_high(voices))) *
        per;
    if (voices > stream::MASKED_VOICES) heard += (voices - stream::MASKED_VOICES) * per;
    counts.computed.fetch_add(lanes * rows, std::memory_order_relaxed);
    counts.sounding.fetch_add(std::min(heard, live) * rows, std::memory_order_relaxed);
}

}  // namespace vantel_dsp::module::lane_tally
