#pragma once
// Per-input combining buffers, prepared with each assignment off the audio path so that
// combining only clears and refills them. Every list is empty between blocks.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "vantel_core/prefetch.hpp"
#include "vantel_dsp/buffer.hpp"
#include "vantel_dsp/module/policy_list.hpp"

namespace vantel_dsp::module {

class PolicyScratch {
public:
    PolicyScratch() = default;

    // One list per input with room for samples(preset) x capacity values, its memory touched
    // once per 64 bytes so that the pages are present before the audio path writes them.
    static PolicyScratch for_input_capacities(buffer::SubBlockPreset preset, std::span<const std::uint64_t> capacities);

    std::size_t size() const noexcept { return lists_.size(); }
    std::size_t room(std::size_t input) const { return lists_.at(input).capacity(); }
    PolicyList* list(std::size_t input) noexcept { return input < lists_.size() ? &lists_[input] : nullptr; }
    const PolicyList* list(std::size_t input) const noexcept {
        return input < lists_.size() ? &lists_[input] : nullptr;
    }

    // Asks for the list heads a block clears.
    void prefetch() const noexcept {
        if (!lists_.empty()) vantel_core::prefetch(lists_.data());
    }

private:
    std::vector<PolicyList> lists_;
};

}  // namespace vantel_dsp::module
