#pragma once
// What the module blocks of a render compute against what they publish as sounding, counted only
// while a benchmark asks: a lane computed and published silent is work a voice that has ended or
// was never struck still costs. Off, a block pays one relaxed load.
#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "vantel_dsp/module/io.hpp"

namespace vantel_dsp::module::lane_tally {

struct Counts {
    // Lane samples: a block's lanes times its rows.
    std::atomic<std::uint64_t> computed{0};
    std::atomic<std::uint64_t> sounding{0};
};

inline std::atomic<bool> counting{false};
inline Counts counts;

// The same counts kind by kind, so a report can say which kinds compute the lanes that do not
// sound; a kind takes its row the first time it is counted (`name` is its type's mangled name).
struct KindCounts {
    std::atomic<const char*> name{nullptr};
    Counts counts;
};
inline constexpr std::size_t MAX_KINDS = 128;
inline std::array<KindCounts, MAX_KINDS> kinds;
inline std::atomic<std::size_t> kinds_named{0};

inline Counts* counts_of(const char* name) noexcept {
    const std::size_t n = std::min(kinds_named.load(std::memory_order_acquire), MAX_KINDS);
    for (std::size_t i = 0; i < n; ++i)
        if (const char* k = kinds[i].name.load(std::memory_order_acquire); k && std::strcmp(k, name) == 0)
            return &kinds[i].counts;
    const std::size_t i = kinds_named.fetch_add(1, std::memory_order_acq_rel);
    if (i >= MAX_KINDS) return nullptr;
    kinds[i].name.store(name, std::memory_order_release);
    return &kinds[i].counts;
}

// One block of `rows` rows that computed `lanes` lanes and published `live` of them, `mask` naming
// the voices of `per_voice` lanes each that may sound (`mask_high` those from 64 to 127).
inline void add(std::size_t rows, std::uint64_t lanes, std::uint64_t live, io::VoiceMask mask, std::size_t per_voice,
                io::VoiceMask mask_high = io::ALL_VOICES, Counts* kind = nullptr) {
    const std::uint64_t per = std::max<std::size_t>(per_voice, 1);
    const std::uint64_t voices = (live + per - 1) / per;
    std::uint64_t heard =
        static_cast<std::uint64_t>(std::popcount(mask & io::voices_below(std::min<std::uint64_t>(voices, 64))) +
                                   std::popcount(mask_high & io::voices_below_high(voices))) *
        per;
    if (voices > stream::MASKED_VOICES) heard += (voices - stream::MASKED_VOICES) * per;
    counts.computed.fetch_add(lanes * rows, std::memory_order_relaxed);
    counts.sounding.fetch_add(std::min(heard, live) * rows, std::memory_order_relaxed);
    if (kind) {
        kind->computed.fetch_add(lanes * rows, std::memory_order_relaxed);
        kind->sounding.fetch_add(std::min(heard, live) * rows, std::memory_order_relaxed);
    }
}

}  // namespace vantel_dsp::module::lane_tally
