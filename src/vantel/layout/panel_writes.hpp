/*
 * Looks up a module's panel in the map by id and forwards the write to that panel's own notify
 * call. A write for a module without a panel is dropped.
 */
#pragma once
// The world's panels as the parameter router tells them of writes.
#include "vantel/engine/params/router.hpp"
#include "vantel/layout/panel_map.hpp"

namespace vantel::layout::module_panel {

class PanelWrites final : public engine::router::PanelSink {
public:
    explicit PanelWrites(PanelMap& panels) : panels_(&panels) {}
    bool has_panel(ModuleId m) const override { return panels_->contains(m); }
    void notify_param(ModuleId m, vantel_core::param::ParamId p, const vantel_core::param::ParamValue& v) override {
        if (auto it = panels_->find(m); it != panels_->end()) it->second.notify_param(p, v);
    }
    void notify_toggle(ModuleId m, vantel_core::param::ToggleId t, bool flash) override {
        if (auto it = panels_->find(m); it != panels_->end()) it->second.notify_toggle(t, flash);
    }

private:
    // Borrowed, not owned: the map must outlive this sink, which reads it on each call.
    PanelMap* panels_;
};

}  // namespace vantel::layout::module_panel
