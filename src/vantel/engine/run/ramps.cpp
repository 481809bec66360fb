/*
 * Glides float settings of one worker's modules towards the values last written to them.
 * set_target gives a gliding setting one slot, keyed by module and parameter, and later writes
 * move that slot's target. Inserts assert free capacity rather than growing the storage. To change
 * the storage, empty it through settle or take_active, call replace_storage, then put the taken
 * ramps back with continue_active.
 */
#include "vantel/engine/run/ramps.hpp"

#include "vantel/engine/schedule/checks.hpp"
#include "vantel_dsp/modules/module.hpp"

namespace vantel::engine {

using vantel_dsp::module::settings::FloatWrite;
using vantel_dsp::smoother::SmoothSlot;

namespace {

// The reciprocal of the 1/60 s time constant counted in samples: at 48000 Hz that is 800 samples,
// so 0.00125.
float coefficient(float rate) { return 60.0f / rate; }

}  // namespace

WorkerSmoother::WorkerSmoother(float sample_rate) : rate_(sample_rate) {}

void WorkerSmoother::set_target(ModuleId module, ParamId param, float value, Population& population) {
    Module* m = population.get_mut(module);
    VANTEL_ASSERT(m != nullptr, "worker resolved the module before routing its write");
    if (is_trigger(m->kind(), param)) {
        // A trigger acts once and at once.
        m->set_param(param, ParamValue{ParamValue::F32{value}});
        return;
    }
    // A setting that does not glide (a whole number, a choice, a command) takes the write at once.
    const std::optional<float> from = m->apply_write(param, ParamValue{ParamValue::F32{value}}, FloatWrite::Glide);
    if (!from) return;
    const float rate = rate_;
    ramps_.visit([&](auto& storage) {
        using Slot = std::remove_reference_t<decltype(storage.slots()[0])>;
        if (Slot* slot = storage.find(module, param)) {
            // The slot's current value and factor stay, so a redirected glide goes on from where
            // it is, without a step.
            slot->target = value;
            return;
        }
        // Bits are compared, so 0.0 and -0.0 count as different and a NaN equals the same NaN. An
        // unchanged value takes up no slot.
        if (std::bit_cast<std::uint32_t>(value) == std::bit_cast<std::uint32_t>(*from)) return;
        VANTEL_ASSERT(storage.size() < storage.capacity(),
                      "the assignment must prepare capacity for every persistent float setting");
        Slot fresh;
        fresh.values.fill(*from);
        fresh.module = module;
        fresh.param = param;
        fresh.current = *from;
        fresh.target = value;
        fresh.factor = coefficient(rate);
        storage.insert(fresh);
    });
}

void WorkerSmoother::settle(Population& population) {
    ramps_.visit([&](auto& storage) {
        for (const auto& slot : storage.slots()) {
            Module* m = population.get_mut(slot.module);
            VANTEL_ASSERT(m != nullptr, "an active parameter smoother belongs to this population");
            m->set_param(slot.param, ParamValue{ParamValue::F32{slot.target}});
        }
        // The slots go once their targets are written; replace_storage asserts the emptiness this
        // leaves.
        storage.erase_if([](const auto&) { return true; });
    });
}

void WorkerSmoother::replace_storage(RampSet& prepared) {
    VANTEL_ASSERT(ramps_.size() == 0, "settle active settings before replacing ramp storage");
    VANTEL_ASSERT(prepared.size() == 0, "prepared ramp storage is empty");
    std::swap(ramps_, prepared);
}

// Must run for a module that leaves the population, since settle asserts that each remaining
// slot's module is found there.
void WorkerSmoother::remove_module(ModuleId module) {
    ramps_.visit([&](auto& storage) { storage.erase_if([&](const auto& s) { return s.module == module; }); });
}

void WorkerSmoother::take_active(std::vector<ActiveRamp>& out) {
    ramps_.visit([&](auto& storage) { storage.drain_into(out); });
}

void WorkerSmoother::continue_active(const ActiveRamp& ramp) {
    ramps_.visit([&](auto& storage) {
        using Slot = std::remove_reference_t<decltype(storage.slots()[0])>;
        VANTEL_ASSERT(storage.find(ramp.module, ramp.param) == nullptr, "active ramp addresses remain unique");
        VANTEL_ASSERT(storage.size() < storage.capacity(), "prepared ramp capacity covers retained settings");
        Slot slot;
        slot.module = ramp.module;
        slot.param = ramp.param;
        slot.current = ramp.current;
        slot.target = ramp.target;
        // The factor is carried over as it was, not worked out from this smoother's rate.
        slot.factor = ramp.factor;
        storage.insert(slot);
    });
}

void WorkerSmoother::set_sample_rate(float rate) {
    rate_ = rate;
    ramps_.visit([&](auto& storage) {
        for (auto& slot : storage.slots()) slot.factor = coefficient(rate);
    });
}

}  // namespace vantel::engine
