#pragma once
// The index of one socket of the buffer pool. Cords and the buffer layout key maps by it.
#include <compare>
#include <cstddef>
#include <cstdint>
#include <functional>

namespace vantel_dsp::rail {

struct RailSocket {
    std::uint64_t index = 0;
    auto operator<=>(const RailSocket&) const = default;
};

}  // namespace vantel_dsp::rail

template <>
struct std::hash<vantel_dsp::rail::RailSocket> {
    std::size_t operator()(const vantel_dsp::rail::RailSocket& s) const noexcept {
        return std::hash<std::uint64_t>{}(s.index);
    }
};
