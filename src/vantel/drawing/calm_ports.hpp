#pragma once
// The cord ends as the laid-out panels place their ports at rest: each port at its calm
// position, leaving along the outward normal of its first ranked edge. The cord store refreshes
// its ends over `CalmPanels` until the ports move along their panels' edges.
#include <cstdint>
#include <optional>

#include "vantel/cord/port.hpp"
#include "vantel/cord/port_handle.hpp"
#include "vantel/graphics/geometry.hpp"
#include "vantel/layout/panel_map.hpp"

namespace vantel::drawing {

class CalmPorts {
public:
    explicit CalmPorts(const layout::module_panel::ModulePanel& panel) : panel_(&panel) {}
    std::optional<graphics::Point> origin() const;
    // A port the panel does not show sits at the middle of the edge its direction leaves by.
    cord::CordPort motion_for(const widgets::port_handle::PortHandle& handle) const;
    bool input_is_multi(std::uint64_t) const { return false; }

private:
    const layout::module_panel::ModulePanel* panel_;
};

// The panel map as the cord store's refresh looks panels up in it.
class CalmPanels {
public:
    struct Entry {
        CalmPorts second;
    };
    class Found {
    public:
        Found() = default;
        explicit Found(CalmPorts ports) : entry_(Entry{ports}) {}
        const Entry* operator->() const { return &*entry_; }
        bool operator==(const Found& other) const { return entry_.has_value() == other.entry_.has_value(); }

    private:
        std::optional<Entry> entry_;
    };

    explicit CalmPanels(const layout::module_panel::PanelMap& panels) : panels_(panels) {}
    Found find(vantel_core::ids::ModuleId id) const;
    Found end() const { return {}; }

private:
    const layout::module_panel::PanelMap& panels_;
};

}  // namespace vantel::drawing
