/*
 * Carries retired values and modules from the thread that owns a Bin to whoever holds the matching
 * BinDrain, over two separate rings that make() creates. What a ring refuses is parked in that
 * ring's backlog, and later items queue behind it until flush_backlog() has emptied the backlog,
 * so each ring keeps the order of retirement. Values and modules have no order between them.
 */
#include "vantel/engine/retire.hpp"

namespace vantel::engine {

std::size_t BinDrain::drain() {
    std::size_t dropped = 0;
    while (values_.pop()) ++dropped;
    while (modules_.pop()) ++dropped;
    return dropped;
}

std::pair<Bin, BinDrain> Bin::make(std::size_t value_room, std::size_t module_room) {
    auto [values_in, values_out] = vantel_core::chan::ring<Garbage>(value_room);
    auto [modules_in, modules_out] = vantel_core::chan::ring<Module>(module_room);
    return {Bin(std::move(values_in), std::move(modules_in)),
            BinDrain(std::move(values_out), std::move(modules_out))};
}

Bin::Bin(vantel_core::chan::Producer<Garbage> values, vantel_core::chan::Producer<Module> modules)
    : values_(std::move(values)), modules_(std::move(modules)) {
    // Up to 64 items of each sort can be parked before the vector has to allocate on the retiring
    // thread.
    value_backlog_.reserve(kBacklogRoom);
    module_backlog_.reserve(kBacklogRoom);
}

void Bin::retire(Garbage value) {
    // The ring is tried only while nothing is parked, or a newer value would overtake older ones.
    // A refused push hands the value back in its error.
    if (value_backlog_.empty()) {
        auto pushed = values_.push(std::move(value));
        if (pushed.ok()) return;
        value_backlog_.push_back(std::move(std::move(pushed).error().value));
        return;
    }
    value_backlog_.push_back(std::move(value));
}

void Bin::retire_module(Module module) {
    if (module_backlog_.empty()) {
        auto pushed = modules_.push(std::move(module));
        if (pushed.ok()) return;
        module_backlog_.push_back(std::move(std::move(pushed).error().value));
        return;
    }
    module_backlog_.push_back(std::move(module));
}

namespace {
template <class T, class P>
void flush(std::vector<T>& backlog, P& ring) {
    std::size_t sent = 0;
    for (; sent < backlog.size(); ++sent) {
        auto pushed = ring.push(std::move(backlog[sent]));
        if (!pushed.ok()) {
            backlog[sent] = std::move(std::move(pushed).error().value);
            break;
        }
    }
    // With three items parked and room for two, sent stops at 2 and the third, put back in its
    // slot, becomes the new front.
    backlog.erase(backlog.begin(), backlog.begin() + static_cast<std::ptrdiff_t>(sent));
}
}  // namespace

void Bin::flush_backlog() {
    flush(value_backlog_, values_);
    flush(module_backlog_, modules_);
}

}  // namespace vantel::engine
