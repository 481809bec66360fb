#include "vantel/engine/run/ramps.hpp"

#include <bit>
#include <cstring>

#include "vantel/engine/schedule/checks.hpp"

namespace vantel::engine {

using vantel_dsp::buffer::SubBlockPreset;
using vantel_dsp::module::settings::FloatWrite;
using vantel_dsp::smoother::SmoothSlot;

namespace {

template <std::size_t N>
void touch(RampStorage<N>& storage) {
    VANTEL_ASSERT(storage.size() == 0, "touch only uninitialized ramp capacity");
    if (storage.capacity() == 0) return;
    // The reserved slots are one block starting where the (empty) slot list starts.
    auto* bytes = reinterpret_cast<volatile unsigned char*>(storage.slots().data());
    const std::size_t len = storage.capacity() * sizeof(SmoothSlot<N>);
    for (std::size_t at = 0; at < len; at += 64) bytes[at] = 0;
    bytes[len - 1] = 0;
}

float coefficient(float rate) { return 60.0f / rate; }

}  // namespace

RampSet RampSet::with_capacity(SubBlockPreset preset, std::size_t count) {
    RampSet set;
    switch (preset) {
        case SubBlockPreset::Samples64: {
            RampStorage<64> storage;
            storage.reserve(count);
            set.storage = std::move(storage);
            break;
        }
        case SubBlockPreset::Samples128:
            set.storage = std::make_unique<RampStorage<128>>();
            std::get<1>(set.storage)->reserve(count);
            break;
        case SubBlockPreset::Samples256:
            set.storage = std::make_unique<RampStorage<256>>();
            std::get<2>(set.storage)->reserve(count);
            break;
    }
    set.visit([](auto& s) { touch(s); });
    return set;
}

SubBlockPreset RampSet::preset() const { return static_cast<SubBlockPreset>(storage.index()); }

std::size_t RampSet::capacity() const {
    return visit([](const auto& s) { return s.capacity(); });
}

std::size_t RampSet::size() const {
    return visit([](const auto& s) { return s.size(); });
}

WorkerSmoother::WorkerSmoother(float sample_rate) : rate_(sample_rate) {}

void WorkerSmoother::set_target(ModuleId module, ParamId param, float value,
                                Population& population) {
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
            slot->target = value;
            return;
        }
        if (std::bit_cast<std::uint32_t>(value) == std::bit_cast<std::uint32_t>(*from))
            return;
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
        storage.erase_if([](const auto&) { return true; });
    });
}

void WorkerSmoother::replace_storage(RampSet& prepared) {
    VANTEL_ASSERT(ramps_.size() == 0, "settle active settings before replacing ramp storage");
    VANTEL_ASSERT(prepared.size() == 0, "prepared ramp storage is empty");
    std::swap(ramps_, prepared);
}

void WorkerSmoother::remove_module(ModuleId module) {
    ramps_.visit(
        [&](auto& storage) { storage.erase_if([&](const auto& s) { return s.module == module; }); });
}

void WorkerSmoother::take_active(std::vector<ActiveRamp>& out) {
    ramps_.visit([&](auto& storage) { storage.drain_into(out); });
}

void WorkerSmoother::continue_active(const ActiveRamp& ramp) {
    ramps_.visit([&](auto& storage) {
        using Slot = std::remove_reference_t<decltype(storage.slots()[0])>;
        VANTEL_ASSERT(storage.find(ramp.module, ramp.param) == nullptr,
                      "active ramp addresses remain unique");
        VANTEL_ASSERT(storage.size() < storage.capacity(),
                      "prepared ramp capacity covers retained settings");
        Slot slot;
        slot.module = ramp.module;
        slot.param = ramp.param;
        slot.current = ramp.current;
        slot.target = ramp.target;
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
