/*
 * Builds each list at full length, then empties it so that only its room remains.
 */
#include "vantel_dsp/module/policy_scratch.hpp"

namespace vantel_dsp::module {

PolicyScratch PolicyScratch::for_input_capacities(buffer::SubBlockPreset preset,
                                                  std::span<const std::uint64_t> capacities) {
    PolicyScratch s;
    s.lists_.reserve(capacities.size());
    for (const std::uint64_t cap : capacities) {
        const std::size_t n = static_cast<std::size_t>(buffer::samples(preset) * cap);
        PolicyList list(n, 0.0f);
        if (n != 0) {
            volatile float* p = list.data();
            for (std::size_t i = 0; i < n; i += 16) p[i] = 0.0f;
            // For n = 20 the loop writes 0 and 16; value 19 may lie on a further page.
            p[n - 1] = 0.0f;
        }
        // Clearing keeps the capacity, and the move hands on the same touched memory.
        list.clear();
        s.lists_.push_back(std::move(list));
    }
    return s;
}

}  // namespace vantel_dsp::module
