/*
 * Advances each parameter ramp by N frames per call over a list sorted by module and then
 * parameter, an order that lets find, insert and the per-module walks start from a binary search.
 */
#include "vantel_dsp/smoother.hpp"

namespace vantel_dsp::smoother {

template <std::size_t N>
SmoothSlot<N>* RampStorage<N>::find(ModuleId module, ParamId param) noexcept {
    for (auto it = first_of(module); it != slots_.end() && it->module == module; ++it)
        if (it->param == param) return &slots_[static_cast<std::size_t>(it - slots_.begin())];
    return nullptr;
}

template <std::size_t N>
SmoothSlot<N>& RampStorage<N>::insert(const SmoothSlot<N>& slot) {
    VANTEL_ASSERT(slots_.size() < slots_.capacity(),
                  "the assignment must prepare capacity for every persistent float setting");
    auto at = std::lower_bound(slots_.begin(), slots_.end(), slot, [](const SmoothSlot<N>& a, const SmoothSlot<N>& b) {
        return a.module != b.module ? a.module < b.module : a.param < b.param;
    });
    // Room was checked above, so this shifts later slots without reallocating. A pointer from an
    // earlier find may name a different slot afterwards.
    return *slots_.insert(at, slot);
}

template <std::size_t N>
void RampStorage<N>::compute_ramps() noexcept {
    for (auto& s : slots_) {
        float current = s.current;
        const float target = s.target;
        const float factor = s.factor;
        for (std::size_t i = 0; i < N; ++i) {
            // The product is rounded before the addition: the build never contracts it.
            const float step = (target - current) * factor;
            const float next = step + current;
            // Once the step is too small to change the float, the ramp snaps to its target, giving
            // the exact equality sweep_converged tests. A factor of 0 therefore lands on a finite
            // target at the first frame.
            current = (next == current) ? target : next;
            s.values[i] = current;
        }
        s.current = current;
    }
}

template <std::size_t N>
void RampStorage<N>::drain_into(std::vector<ActiveRamp>& out) {
    for (const auto& s : slots_) out.push_back({s.module, s.param, s.current, s.target, s.factor});
    slots_.clear();
}

template class RampStorage<64>;
template class RampStorage<128>;
template class RampStorage<256>;

}  // namespace vantel_dsp::smoother
