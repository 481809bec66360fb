#pragma once
// The UI thread's one path for a module's parameter, toggle and layout writes: store, panel,
// shape check, then straight to the owning worker's control queue. Built over the window
// handler's fields for each use; it owns nothing.
#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <unordered_map>
#include <utility>
#include <vector>

#include "vantel/engine/schedule/module_write.hpp"
#include "vantel/utils/flat_map.hpp"
#include "vantel_core/chan/channel.hpp"
#include "vantel_core/ids.hpp"
#include "vantel_core/param.hpp"
#include "vantel_dsp/shape_rule.hpp"
#include "vantel_dsp/view_event.hpp"

namespace vantel::engine::ui_param_store {
class UiParamStore;
}

namespace vantel::engine::router {

using vantel_core::ids::ModuleId;
using vantel_core::param::LayoutParamId;
using vantel_core::param::ParamId;
using vantel_core::param::ParamValue;
using vantel_core::param::ToggleId;
using vantel_dsp::WorkerMessage;
using ControlSender = vantel_core::chan::Sender<WorkerMessage>;
// Each module's shape rule, ascending by module, as the world keeps them.
using ShapeRules = utils::FlatMap<ModuleId, vantel_dsp::shape_rule::ShapeRule>;

// The worker that owns a module, or none.
struct ParamDestination {
    std::optional<std::size_t> worker;
    bool operator==(const ParamDestination&) const = default;
};

// The panels a write is shown on. Every module written to has one.
class PanelSink {
public:
    virtual bool has_panel(ModuleId m) const = 0;
    // A parameter changed: the panel may have to be laid out again, its display may follow it.
    virtual void notify_param(ModuleId m, ParamId p, const ParamValue& v) = 0;
    // A toggle was written; `flash`: it was switched on, and its button lights at once.
    virtual void notify_toggle(ModuleId m, ToggleId t, bool flash) = 0;

protected:
    ~PanelSink() = default;
};

using Instant = std::chrono::steady_clock::time_point;

struct HoldBack {
    std::vector<std::pair<std::uint64_t, WorkerMessage>>& held;
    std::uint64_t generation = 0;
};

class ParamRouter {
public:
    ParamRouter(const std::unordered_map<ModuleId, ParamDestination>& destinations, std::span<ControlSender> senders,
                ShapeRules& shape_rules, std::vector<std::pair<ModuleId, ModuleWrite>>& reshape,
                engine::ui_param_store::UiParamStore& store, std::optional<Instant>& changed_since, PanelSink& panels,
                std::optional<HoldBack> hold_back)
        : destinations_(destinations),
          senders_(senders),
          shape_rules_(shape_rules),
          reshape_(reshape),
          store_(store),
          changed_since_(changed_since),
          panels_(panels),
          hold_back_(hold_back) {}

    ParamDestination destination(ModuleId m) const;
    void send(std::size_t worker, WorkerMessage message);

    // Each answers true when the write waits for the next assignment (the caller recomputes
    // the graph) instead of being sent.
    bool write_param(ModuleId m, ParamId p, ParamValue v);
    bool performance(ModuleId m, ParamId p, ParamValue v) { return write_param(m, p, std::move(v)); }
    bool param(ModuleId m, ParamId p, ParamValue v);
    bool toggle(ModuleId m, ToggleId t, bool on);
    void layout(ModuleId m, LayoutParamId l, ParamValue v);
    bool write(ModuleId m, const ModuleWrite& w);
    bool write_all(std::span<const std::pair<ModuleId, ModuleWrite>> writes);
    // A value the module set itself: stored and shown, never sent back.
    void adopt(ModuleId m, ParamId p, ParamValue v);

private:
    void mark_changed();
    void check_panel(ModuleId m) const;
    void panel_param(ModuleId m, ParamId p, const ParamValue& v);

    const std::unordered_map<ModuleId, ParamDestination>& destinations_;
    std::span<ControlSender> senders_;
    ShapeRules& shape_rules_;
    std::vector<std::pair<ModuleId, ModuleWrite>>& reshape_;
    engine::ui_param_store::UiParamStore& store_;
    std::optional<Instant>& changed_since_;
    PanelSink& panels_;
    std::optional<HoldBack> hold_back_;
};

}  // namespace vantel::engine::router
