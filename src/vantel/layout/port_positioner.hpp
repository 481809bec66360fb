#pragma once
// Where every drawn port of every panel should sit: on the edge of its ranking that best faces
// the panels its cords lead to, clear of the belt widgets and the corners, packed with the other
// ports of that edge. The ports then slide there through their motions. It runs for the whole
// patch each time panels or cords changed, and on every frame a panel lands, so its buffers are
// kept from one call to the next.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "vantel/cord/port_handle.hpp"
#include "vantel/widgets/port_pack.hpp"
#include "vantel_core/ids.hpp"

namespace vantel::fonts {
class Fonts;
}
namespace vantel::cord {
class CordStore;
}
namespace vantel::layout::module_panel {
struct ModulePanel;
}
namespace vantel::widgets::widget {
struct WidgetKind;
}

namespace vantel::layout::port_positioner {

using vantel_core::ids::ModuleId;
using widgets::port_handle::PortHandle;
using PanelMap = std::map<ModuleId, module_panel::ModulePanel>;

// The modules at the far ends of the cords at each port.
class FarEnds {
public:
    // Every cord's far end under the handles of both its ports. A signal cord enters an input
    // that takes several cords through the slot of its own source, so each such cord's drawn port
    // faces its own source; a cord into a module without a panel is left out there.
    void build(const cord::CordStore& cords, const PanelMap& panels);

    // Calls f(module) for every far end of the port's cords.
    template <class F>
    void for_each(const PortHandle& at, F&& f) const;

private:
    struct Entry {
        std::size_t hash;
        PortHandle at;
        ModuleId far;
    };
    void add(const PortHandle& at, ModuleId far);

    std::vector<Entry> entries_;  // by hash once built
};

class Positioner {
public:
    // Sends every drawn port of every panel (ascending module id) towards its place; changes only
    // the panels' port motions. A panel whose ports do not all fit warns once for its build,
    // naming the first port left over. Without fonts, belt widgets block no stretch of an edge.
    void recompute_positions(PanelMap& panels, const cord::CordStore& cords, fonts::Fonts* fonts);

    // One placement per drawn port of the panel, in the order of its drawn ports; valid until the
    // next call. Far ends whose module has no panel in `panels` are passed over.
    std::span<const widgets::port_pack::Placement> place_panel(const module_panel::ModulePanel& panel,
                                                               const FarEnds& far, const PanelMap& panels,
                                                               fonts::Fonts* fonts);
    // The drawn ports the last `place_panel` could not seat, ascending.
    std::span<const std::size_t> unseated() const noexcept { return packer_.unseated(); }

private:
    // Half of what a belt widget takes along its belt; 0 for a kind that blocks nothing.
    float half_extent(const widgets::widget::WidgetKind& widget, fonts::Fonts& fonts);
    void warn_once(const module_panel::ModulePanel& panel);

    // The layout of texts does not change while their text stays the same.
    struct TextHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view s) const noexcept { return std::hash<std::string_view>{}(s); }
    };
    using Widths = std::unordered_map<std::string, float, TextHash, std::equal_to<>>;

    // What was last warned of a panel: one warning a build, not one a frame.
    struct Warned {
        std::uint64_t incarnation = 0;
        std::size_t ports = 0;
        std::size_t port = 0;
        bool operator==(const Warned&) const = default;
    };

    FarEnds far_;
    std::vector<widgets::port_pack::PackItem> items_;
    std::vector<PortHandle> handles_;
    std::vector<std::array<float, 2>> vectors_;
    widgets::port_pack::Blocked blocked_;
    widgets::port_pack::Packer packer_;
    Widths readout_widths_, title_widths_;
    std::unordered_map<ModuleId, Warned> warned_;
};

template <class F>
void FarEnds::for_each(const PortHandle& at, F&& f) const {
    const std::size_t hash = std::hash<PortHandle>{}(at);
    auto it = std::lower_bound(entries_.begin(), entries_.end(), hash,
                               [](const Entry& e, std::size_t h) { return e.hash < h; });
    for (; it != entries_.end() && it->hash == hash; ++it)
        if (it->at == at) f(it->far);
}

}  // namespace vantel::layout::port_positioner
