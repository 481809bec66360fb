#pragma once
// The identity of a sample's content and of a stored entry. Equal values give equal hashes
// whatever the rate, channel count or name; nothing compares the values themselves.
#include <cstdint>
#include <functional>
#include <span>

namespace vantel_dsp::sample::registry {

struct ContentHash {
    std::uint64_t value = 0;
    auto operator<=>(const ContentHash&) const = default;
    // Saved as (12345).
    template <class V>
    void items(V& v) {
        v(value);
    }
    // The low 32 bits name the sample's file.
    std::uint32_t low32() const noexcept { return static_cast<std::uint32_t>(value); }
};

struct EntryId {
    std::uint64_t value = 0;
    auto operator<=>(const EntryId&) const = default;
    template <class V>
    void items(V& v) {
        v(value);
    }
};

// XXH3-64 (seed 0) over the values' little-endian IEEE bytes as they lie in memory, windows
// included when the data holds them.
ContentHash hash_sample_data(std::span<const float> samples) noexcept;

}  // namespace vantel_dsp::sample::registry

template <>
struct std::hash<vantel_dsp::sample::registry::ContentHash> {
    std::size_t operator()(const vantel_dsp::sample::registry::ContentHash& h) const noexcept { return h.value; }
};
template <>
struct std::hash<vantel_dsp::sample::registry::EntryId> {
    std::size_t operator()(const vantel_dsp::sample::registry::EntryId& h) const noexcept {
        return std::hash<std::uint64_t>{}(h.value);
    }
};
