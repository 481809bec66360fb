#pragma once
// Parameter ramps of one worker: each smoothed (module, parameter) glides to its target with a
// one-pole curve and lands exactly on it once a step no longer changes the float.
#include <algorithm>
#include <array>
#include <cstddef>
#include <span>
#include <vector>

#include "vantel_core/fatal.hpp"
#include "vantel_core/ids.hpp"
#include "vantel_core/param.hpp"

namespace vantel_dsp::smoother {

using vantel_core::ids::ModuleId;
using vantel_core::param::ParamId;
using vantel_core::param::ParamValue;

template <std::size_t N>
struct SmoothSlot {
    std::array<float, N> values{};
    ModuleId module{};
    ParamId param{};
    float current = 0.0f;
    float target = 0.0f;
    float factor = 0.0f;
};

// A ramp without its per-frame values, as it moves between storages.
struct ActiveRamp {
    ModuleId module{};
    ParamId param{};
    float current = 0.0f;
    float target = 0.0f;
    float factor = 0.0f;
};

// Slots ordered by module, then parameter; capacity is prepared with the assignment so that
// adding a ramp on the audio path never allocates.
template <std::size_t N>
class RampStorage {
public:
    static constexpr std::size_t FRAMES = N;

    void reserve(std::size_t n) { slots_.reserve(n); }
    std::size_t capacity() const noexcept { return slots_.capacity(); }
    std::size_t size() const noexcept { return slots_.size(); }
    std::span<SmoothSlot<N>> slots() noexcept { return slots_; }
    std::span<const SmoothSlot<N>> slots() const noexcept { return slots_; }

    // The slot of (module, param), or null.
    SmoothSlot<N>* find(ModuleId module, ParamId param) noexcept;
    // Places a slot at its (module, param) position; beyond the prepared capacity is fatal.
    SmoothSlot<N>& insert(const SmoothSlot<N>& slot);

    // Advances every slot by one sub-block.
    void compute_ramps() noexcept;

    // Sets each smoothed setting of `module` to its ramp's value at `frame`.
    template <class M>
    void write_sample_into(ModuleId id, std::size_t frame, M& module) const {
        for (auto it = first_of(id); it != slots_.end() && it->module == id; ++it)
            module.set_param(it->param, ParamValue{ParamValue::F32{it->values[frame]}});
    }

    // Removes every converged slot after writing its exact target; its module must be in
    // `population` (found by get_mut).
    template <class Pop>
    void sweep_converged(Pop& population) {
        auto keep = slots_.begin();
        for (auto it = slots_.begin(); it != slots_.end(); ++it) {
            if (it->current == it->target) {
                auto* m = population.get_mut(it->module);
                VANTEL_ASSERT(m != nullptr, "an active parameter smoother belongs to this population");
                m->set_param(it->param, ParamValue{ParamValue::F32{it->target}});
                continue;
            }
            if (keep != it) *keep = *it;
            ++keep;
        }
        slots_.erase(keep, slots_.end());
    }

    // Removes the slots `drop` picks, keeping the order of the others; never allocates.
    template <class Pred>
    void erase_if(Pred&& drop) {
        slots_.erase(std::remove_if(slots_.begin(), slots_.end(), drop), slots_.end());
    }

    // Moves every slot, in order, onto `out`; the storage ends empty.
    void drain_into(std::vector<ActiveRamp>& out);

private:
    typename std::vector<SmoothSlot<N>>::const_iterator first_of(ModuleId id) const {
        return std::lower_bound(slots_.begin(), slots_.end(), id,
                                [](const SmoothSlot<N>& s, ModuleId m) { return s.module < m; });
    }

    std::vector<SmoothSlot<N>> slots_;
};

extern template class RampStorage<64>;
extern template class RampStorage<128>;
extern template class RampStorage<256>;

}  // namespace vantel_dsp::smoother
