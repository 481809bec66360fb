#pragma once
// The parameter router as the widget steps write through it: one router over the handler's
// destinations, control queues, the world's shape rules and store, telling the world's panels of
// every write; while a device transition is under way, the writes wait in `hold_back` instead of
// going to the workers. Built for one use and dropped after; it holds the router's borrowed
// fields by reference.
#include <optional>
#include <span>
#include <unordered_map>
#include <utility>
#include <vector>

#include "vantel/engine/params/router.hpp"
#include "vantel/layout/panel_writes.hpp"
#include "vantel/widgets/control_steps.hpp"

namespace vantel {

class RoutedWrites final : public widgets::steps::Writes {
public:
    using ModuleId = vantel_core::ids::ModuleId;
    using ParamId = vantel_core::param::ParamId;
    using ParamValue = vantel_core::param::ParamValue;

    RoutedWrites(layout::module_panel::PanelMap& panels,
                 const std::unordered_map<ModuleId, engine::router::ParamDestination>& destinations,
                 std::span<engine::router::ControlSender> senders, engine::router::ShapeRules& shape_rules,
                 std::vector<std::pair<ModuleId, engine::ModuleWrite>>& reshape,
                 engine::ui_param_store::UiParamStore& store, std::optional<engine::router::Instant>& changed_since,
                 std::optional<engine::router::HoldBack> hold_back)
        : panels_(panels),
          router_(destinations, senders, shape_rules, reshape, store, changed_since, panels_, hold_back) {}
    // The router refers to the panel sink beside it, so the pair stays where it was made.
    RoutedWrites(const RoutedWrites&) = delete;
    RoutedWrites& operator=(const RoutedWrites&) = delete;

    bool write(ModuleId module, const engine::ModuleWrite& w) override { return router_.write(module, w); }
    bool param(ModuleId module, ParamId p, ParamValue v) override { return router_.param(module, p, std::move(v)); }
    bool write_param(ModuleId module, ParamId p, ParamValue v) override {
        return router_.write_param(module, p, std::move(v));
    }
    void layout(ModuleId module, vantel_core::param::LayoutParamId l, ParamValue v) {
        router_.layout(module, l, std::move(v));
    }
    // For the writes the widget steps do not make: toggles, adopted values, requests.
    engine::router::ParamRouter& router() { return router_; }

private:
    layout::module_panel::PanelWrites panels_;
    engine::router::ParamRouter router_;
};

}  // namespace vantel
