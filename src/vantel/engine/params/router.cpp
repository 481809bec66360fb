/*
 * Carries each write through the settings store and the module's panel, then to either the reshape
 * list or the owning worker's queue. Parameters meet in write_param(), which param() wraps with a
 * change timestamp; toggle() follows the same path for switches, and write() and write_all()
 * unpack recorded writes into those two. A module needs a declaration in the store, a panel and a
 * destination entry before a parameter or toggle is written to it, since lacking one is fatal.
 */
#include "vantel/engine/params/router.hpp"

#include "vantel/engine/params/ui_param_store.hpp"
#include "vantel_core/fatal.hpp"

namespace vantel::engine::router {

using engine::ui_param_store::Persist;

// An entry without a worker is a valid answer and callers then stop after store and panel; only a
// module absent from the map is fatal.
ParamDestination ParamRouter::destination(ModuleId m) const {
    auto it = destinations_.find(m);
    if (it == destinations_.end())
        vantel_core::fatal("param write to " + vantel_core::ids::debug_string(m) + ", which nothing owns");
    return it->second;
}

void ParamRouter::send(std::size_t worker, WorkerMessage message) {
    if (hold_back_) {
        // The message is kept with the generation rather than the worker index, and the bounds
        // check below is not reached.
        hold_back_->held.emplace_back(hold_back_->generation, std::move(message));
        return;
    }
    VANTEL_ASSERT(worker < senders_.size(), "index out of bounds: the worker has no control queue");
    // A closed queue means the worker has ended; the write has nowhere to go.
    (void)senders_[worker].send(std::move(message));
}

void ParamRouter::mark_changed() {
    // Only the first change sets the time; later ones leave it, so it dates the oldest change
    // since the field was last empty.
    if (!changed_since_) changed_since_ = std::chrono::steady_clock::now();
}

void ParamRouter::check_panel(ModuleId m) const {
    if (!panels_.has_panel(m))
        vantel_core::fatal("write to " + vantel_core::ids::debug_string(m) + ", which has no panel");
}

void ParamRouter::panel_param(ModuleId m, ParamId p, const ParamValue& v) {
    check_panel(m);
    panels_.notify_param(m, p, v);
}

bool ParamRouter::write_param(ModuleId m, ParamId p, ParamValue v) {
    const bool stored = store_.persist_param(m, p) == Persist::Store;
    if (stored) store_.set_param(m, p, v);
    panel_param(m, p, v);
    const ParamDestination dest = destination(m);
    if (!dest.worker) return false;
    // A strike acts once: queued for an assignment it would strike again when that lands.
    const auto& kind = store_.declared(m).kind;
    const bool strike = kind && is_trigger(*kind, p);
    if (!strike) {
        auto rule = shape_rules_.find(m);
        // A true answer parks the value for the next assignment and returns, so it is never also
        // sent to the worker.
        if (rule != shape_rules_.end() && rule->second.update(p, v)) {
            reshape_.emplace_back(m, ModuleWrite{ModuleWrite::Param{p, std::move(v)}});
            return true;
        }
    }
    send(*dest.worker, WorkerMessage{WorkerMessage::Param{m, p, std::move(v)}});
    return false;
}

bool ParamRouter::param(ModuleId m, ParamId p, ParamValue v) {
    // Commands leave the timestamp alone, as does performance(), which enters at write_param()
    // directly.
    if (store_.persist_param(m, p) == Persist::Store) mark_changed();
    return write_param(m, p, std::move(v));
}

bool ParamRouter::toggle(ModuleId m, ToggleId t, bool on) {
    if (store_.persist_toggle(m, t) == Persist::Store) {
        mark_changed();
        store_.set_toggle(m, t, on);
    }
    check_panel(m);
    panels_.notify_toggle(m, t, on);
    const ParamDestination dest = destination(m);
    if (!dest.worker) return false;
    auto rule = shape_rules_.find(m);
    if (rule != shape_rules_.end() && rule->second.update_toggle(t, on)) {
        reshape_.emplace_back(m, ModuleWrite{ModuleWrite::Toggle{t, on}});
        return true;
    }
    send(*dest.worker, WorkerMessage{WorkerMessage::Toggle{m, t, on}});
    return false;
}

void ParamRouter::layout(ModuleId m, LayoutParamId l, ParamValue v) {
    mark_changed();
    store_.set_layout_param(m, l, v);
    const ParamDestination dest = destination(m);
    if (!dest.worker) return;
    send(*dest.worker, WorkerMessage{WorkerMessage::Layout{m, l, std::move(v)}});
}

bool ParamRouter::write(ModuleId m, const ModuleWrite& w) {
    if (auto* p = std::get_if<ModuleWrite::Param>(&w.v)) return param(m, p->param, p->value);
    const auto& t = std::get<ModuleWrite::Toggle>(w.v);
    return toggle(m, t.toggle, t.on);
}

bool ParamRouter::write_all(std::span<const std::pair<ModuleId, ModuleWrite>> writes) {
    bool any = false;
    // The write stands before the || so that it runs even when an earlier one already answered
    // true; swapped, the rest would be skipped.
    for (const auto& [m, w] : writes) any = write(m, w) || any;
    return any;
}

void ParamRouter::adopt(ModuleId m, ParamId p, ParamValue v) {
    if (store_.persist_param(m, p) != Persist::Store)
        vantel_core::fatal("a module sets only settings of its own, not " +
                           engine::debug_string(engine::ParamAddress{m, p}));
    mark_changed();
    store_.set_param(m, p, v);
    // No send follows, because the module already has this value.
    panel_param(m, p, v);
}

}  // namespace vantel::engine::router
