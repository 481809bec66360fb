#pragma once
// A module's panel: the on-canvas body of one module. It holds what the module's panel
// declaration was last laid out into (its drawn ports, resize and section specs, menu),
// the engine-fed view, the mirror of the descriptor it was built from, and where it sits on the
// canvas grid. The record is made empty by `for_module` and filled by `apply_descriptor`; a
// layout-changing edit applies a fresh descriptor to the same record.
#include <algorithm>
#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "vantel/cord/port.hpp"
#include "vantel/cord/port_handle.hpp"
#include "vantel/layout/cache.hpp"
#include "vantel/layout/descriptor.hpp"
#include "vantel/layout/module_panel_parts.hpp"
#include "vantel/utils/geometry.hpp"
#include "vantel/widgets/atten.hpp"
#include "vantel/widgets/panel_context.hpp"
#include "vantel/widgets/panel_view.hpp"
#include "vantel/widgets/port.hpp"
#include "vantel/widgets/port_dynamic.hpp"
#include "vantel/widgets/widget.hpp"
#include "vantel_core/ids.hpp"
#include "vantel_dsp/modules/module_discriminants.hpp"
#include "vantel_panel_decl/role.hpp"

namespace vantel::engine::ui_param_store {
class Settings;
}
namespace vantel::elevation {
struct RimToken;
}
namespace vantel::surface {
class ScaledGraphics;
}

namespace vantel::layout::module_panel {

using vantel_core::ids::CordId;
using vantel_core::ids::Direction;
using vantel_core::ids::ModuleId;
using vantel::widgets::port::PortGlyph;
using vantel::widgets::port::VisualInstance;
using vantel::widgets::port_dynamic::PortMotion;
using vantel::widgets::port_handle::PortHandle;

// One port declaration as the drawn ports refer to it by their logical index.
struct LogicalPortMeta {
    enum class Kind : std::uint8_t { Signal = 0, VoiceHold = 1, SongData = 2 };
    Kind kind = Kind::Signal;
    std::uint64_t port_idx = 0;  // signal ports: the index within the port's direction
    PortGlyph glyph = PortGlyph::Circle;
    bool operator==(const LogicalPortMeta&) const = default;

    static LogicalPortMeta of(const descriptor::PortDecl& decl);
};

// "Signal { port_idx: 2, glyph: Square }", "VoiceHold", "SongData"
std::string debug_string(const LogicalPortMeta& meta);

// The mirror of the last descriptor applied: the panel can be rebuilt and its ports described
// from it without evaluating the declaration again.
struct LayoutSnapshot {
    descriptor::PanelDescriptor descriptor;
    std::vector<LogicalPortMeta> logical_ports;
    // A parameter the layout depends on changed since: the next frame rebuilds the panel.
    bool stale = false;

    static LayoutSnapshot of(const descriptor::PanelDescriptor& d);
};

// An open section's rectangle (panel-local) and the outward normal of the edge it opens on.
struct SectionFace {
    graphics::Rect rect{};
    graphics::Point normal{};
};

// What a port declares of itself.
struct PortFacts {
    std::string label;
    std::optional<std::string> detail{};
    PortGlyph glyph = PortGlyph::Circle;
};

// The drawn port a look-up found and its place in the panel's list.
struct FoundPort {
    std::size_t index = 0;
    const VisualInstance* port = nullptr;
};

struct PanelDrawContext;
struct PanelLook;

// A panel's pattern editor, its view and, for a placed panel, the editor's canvas centre.
template <class Widget, class View>
struct TrackerPatternRef {
    Widget* widget = nullptr;
    View* view = nullptr;
    graphics::Point origin{};
};

struct ModulePanel {
    // The backdrop first when there is one, then one widget per laid-out slot; keys are unique.
    std::vector<vantel::widgets::widget::Widget> widgets;
    std::vector<VisualInstance> ports;
    vantel::widgets::panel_view::PanelView view;
    std::optional<ResizeSpec> resize{};
    std::shared_ptr<const vantel::widgets::menu::PanelMenuBuilder> menu{};
    // The geometry the layout passes computed for the current descriptor.
    cache::LayoutCache layout_cache{};
    // Absent until the first build.
    std::optional<LayoutSnapshot> layout{};
    // One per laid-out belt slot, keyed by its index.
    std::vector<vantel::widgets::widget::Widget> belt_widgets;

    ModuleId module{};
    std::uint64_t incarnation = 0;
    std::optional<vantel_dsp::modules::ModuleDiscriminants> kind{};
    GridSize footprint{};
    PanelPlacement placement{};
    std::optional<descriptor::PanelSection> section{};
    std::optional<SectionFace> section_face{};
    std::array<float, 2> size{};  // canvas units
    vantel_panel_decl::orient::PortFlow port_flow = vantel_panel_decl::orient::PortFlow::Forward;
    bool keyboard_listener = false;
    // Where a file dragged over the window would land on this panel, drawn as its target
    // highlight; none while no file hovers or it would land elsewhere.
    std::optional<AudioDropTarget> drop_aim{};

    // An empty, unplaced panel of that kind for that module.
    static ModulePanel for_module(vantel_dsp::modules::ModuleDiscriminants kind, ModuleId module,
                                  std::uint64_t incarnation);

    // The descriptor last applied, when there is one.
    const descriptor::PanelDescriptor* descriptor() const { return layout ? &layout->descriptor : nullptr; }
    std::span<const LogicalPortMeta> logical_ports() const;

    // The indices of the signal ports in one direction, in declaration order.
    std::vector<std::uint64_t> signal_ports(Direction d) const;
    // The first signal port in that direction marked as the module's main path.
    std::optional<std::uint64_t> trunk(Direction d) const;
    std::optional<std::uint64_t> trunk_in() const { return trunk(Direction::In); }
    std::optional<std::uint64_t> trunk_out() const { return trunk(Direction::Out); }
    const descriptor::PortDecl* signal_port(Direction d, std::uint64_t index) const;
    // The declared role of the first signal port with that direction and index that has one.
    std::optional<vantel_panel_decl::role::PortRole> signal_role(Direction d, std::uint64_t index) const;

    // Port look-ups, first match in port order.
    PortHandle handle_for(const VisualInstance& port) const;
    std::optional<FoundPort> find_port(const PortHandle& handle) const;
    std::optional<FoundPort> get_port(Direction d, std::uint64_t index) const;
    std::optional<FoundPort> port_for_cord(const CordId& cord) const;
    std::optional<std::uint64_t> signal_idx_of(const VisualInstance& port) const;
    bool input_is_multi(std::uint64_t input) const;
    std::optional<PortFacts> port_facts(const PortHandle& handle) const;
    // The badge of a multi-slot input's cord.
    const vantel::widgets::atten::AttenWidget* atten_for(const VisualInstance& port) const;
    // Whether the port carries a badge, and so takes more room on the edge.
    bool footprint_of(const VisualInstance& port) const { return atten_for(port) != nullptr; }
    // The port's current place: its kept motion, else at rest where it is drawn, else at rest at
    // the panel's corner.
    PortMotion motion_for(const PortHandle& handle) const;
    // Changes whenever `motion_for` may answer otherwise: the cord ends' cue to look again.
    std::uint64_t ends_revision() const noexcept { return view.motions.revision(); }
    // Runs the port motions to their ends (quarter-second steps, at most 64).
    void settle_ports() { view.motions.settle(size[0], size[1]); }

    // A parameter changed: a parameter the layout depends on marks the mirror stale, so the next
    // frame lays the panel out again.
    void notify_param(vantel_core::param::ParamId p, const vantel_core::param::ParamValue& v);
    // A toggle was written: with `flash`, the light of every button bound to it is lit at once.
    void notify_toggle(vantel_core::param::ToggleId t, bool flash);
    // The panel's upkeep of one frame of dt seconds: the lamp reports heard by `now` less the
    // audible delay, the lamps, meters and swings, the sliding ports.
    void service(float dt, vantel::widgets::staging::Clock::time_point now,
                 vantel::widgets::staging::Clock::duration delay, const engine::ui_param_store::Settings& settings,
                 const vantel::widgets::panel_context::PanelContext& ctx);
    // A tracker's band, once a frame: its order strip shows the editor's order list with the
    // viewed position in sight, and the order spinner runs over the list's slots.
    void service_band();
    // The panel's toggle buttons, body slots before belt slots, as the lamps take them.
    template <class F>
    void for_each_button(F&& f) const;

    // The widget a key names: a belt-slot key its belt widget, any other key the first body
    // widget with that key (no key: the backdrop).
    const vantel::widgets::widget::Widget* widget(const vantel::widgets::WidgetKey& key) const;
    vantel::widgets::widget::Widget* widget_mut(const vantel::widgets::WidgetKey& key);
    // A belt slot's centre even before its widget exists; any other widget's centre.
    std::optional<graphics::Point> widget_centre(const vantel::widgets::WidgetKey& key) const;
    // The tracker pattern editor with its view: the first body display of that kind, while the
    // panel's display view is a tracker's; `_at` also gives the editor's canvas centre.
    std::optional<TrackerPatternRef<const vantel::widgets::tracker_pattern::TrackerPatternWidget,
                                    const vantel::widgets::tracker_pattern::TrackerView>>
    tracker_pattern() const;
    std::optional<TrackerPatternRef<vantel::widgets::tracker_pattern::TrackerPatternWidget,
                                    vantel::widgets::tracker_pattern::TrackerView>>
    tracker_pattern_mut();
    std::optional<TrackerPatternRef<const vantel::widgets::tracker_pattern::TrackerPatternWidget,
                                    const vantel::widgets::tracker_pattern::TrackerView>>
    tracker_pattern_at() const;
    std::optional<TrackerPatternRef<vantel::widgets::tracker_pattern::TrackerPatternWidget,
                                    vantel::widgets::tracker_pattern::TrackerView>>
    tracker_pattern_at_mut();
    // The text a title or the arrangement matrix with that key is edited through; none for
    // every other widget.
    vantel::widgets::text_edit::TextEntry* text_entry(const vantel::widgets::WidgetKey& key);
    // The panel's first arrangement matrix, body widgets before belt widgets.
    const vantel::widgets::arrangement_matrix::ArrangementMatrixWidget* arrangement_matrix() const;
    vantel::widgets::arrangement_matrix::ArrangementMatrixWidget* arrangement_matrix_mut();
    // The matrix's view as name editing takes it; a panel without one is a broken invariant.
    vantel::widgets::text_edit::PanelView text_view();
    // The first name typed into a title, belt titles first; an empty one counts as none.
    std::optional<std::string> typed_name() const;
    // The writes giving every body widget its default (mode 0) or a random value (mode 1, which
    // leaves the exempt widgets alone), in widget order. Belt widgets are never opened.
    std::vector<engine::ModuleWrite> open(std::uint8_t mode, const engine::ui_param_store::Settings& settings,
                                          vantel::widgets::random::Random& rng);
    // A sampler display shows a load of `name` under way: the sending end of its progress, none
    // for a panel without one.
    std::optional<vantel::tasks::ProgressSender> start_loading(std::string name);
    // The one widget's write: modes 0 and 1 as above, 2 the double-click reset.
    std::optional<engine::ModuleWrite> open_widget(const vantel::widgets::WidgetKey& key, std::uint8_t mode,
                                                   const engine::ui_param_store::Settings& settings,
                                                   vantel::widgets::random::Random& rng);

    // Sections and resizing. Points named canvas points are relative to `origin`; `local` ones to
    // the panel's top-left corner.
    std::optional<SectionWedge> section_handle(bool right, bool top) const;
    std::optional<SectionCorner> section_corner_at(graphics::Point point, graphics::Point origin) const;
    // 0: the main axis, 1: the cross axis, 2: both from a bottom grip, 3: both from a top grip.
    std::optional<std::uint8_t> resize_grip() const;
    bool is_point_in_resize_handle(graphics::Point point, graphics::Point origin) const;
    std::optional<DraggedAxes> snap_steps_for_mouse(graphics::Point local) const;
    std::optional<ResizePreviewFrame> resize_preview(const DraggedAxes& steps,
                                                     const vantel_dsp::layout_ctx::UiConcepts& concepts) const;

    // Where the panel is drawn on the canvas (its top-left corner, canvas units): a settled panel
    // at its cell, a dragged one where the pointer holds it, a landing one where its glide is now.
    // An unplaced panel is nowhere.
    std::optional<graphics::Point> pos() const;
    std::optional<graphics::Point> origin() const { return pos(); }
    // The drawn rectangle: the position and the laid-out size.
    std::optional<graphics::Rect> rect() const;
    // The pad cell of the panel's pad grid under a canvas point, which may be a free cell past
    // the last pad; none off the grid or on a panel without a Machine's view.
    std::optional<std::size_t> machine_cell_at(graphics::Point point) const;

    // Drawing (panel_draw.cpp). The shadow under the panel at its snapped origin, an empty
    // record when `no_shadow` or unplaced; then the panel itself over it. Drawing lays the belt
    // widgets on their slots, which the hit tests then read.
    elevation::RimToken lay_shadow(surface::ScaledGraphics& g, const PanelLook& look, bool no_shadow) const;
    void draw(surface::ScaledGraphics& g, const PanelDrawContext& ctx);
};

template <class F>
void ModulePanel::for_each_button(F&& f) const {
    for (const std::vector<vantel::widgets::widget::Widget>* list : {&widgets, &belt_widgets})
        for (const vantel::widgets::widget::Widget& w : *list)
            if (const auto* b = std::get_if<vantel::widgets::button::Button>(&w.kind.v)) f(*b);
}

// The handle of a drawn port, from its role and the logical port it refers to. An index outside
// the table, or a role of another kind than its logical port, is fatal.
PortHandle handle_from_role(const VisualInstance& port, std::span<const LogicalPortMeta> logical, ModuleId module);

// Which edge a drag (dx, dy) of a section's corner asks for. `horizontal` is the corner's
// horizontal edge (Head or Tail), `top` whether it is a top corner. A drag shorter than 12 units
// decides nothing; the vertical candidate wins only when strictly ahead; a best score of 0 or
// less closes the section; an edge outside `allowed` decides nothing.
SectionDrag section_drag_target(vantel_panel_decl::orient::Edge horizontal, bool top,
                                vantel_panel_decl::edge_set::EdgeSet allowed, float dx, float dy);

// How many cells the panel's grid origin moves when its section closes at `from` and/or opens at
// `to`, so the edge opposite the section stays put along the section's axis and the right or
// bottom edge along the other. Sizes in cells: (w, h) now, (w1, h1) after.
std::array<std::int32_t, 2> section_origin_shift_cells(std::uint16_t depth,
                                                       std::optional<vantel_panel_decl::orient::Edge> from,
                                                       std::optional<vantel_panel_decl::orient::Edge> to,
                                                       std::uint16_t w, std::uint16_t h, std::uint16_t w1,
                                                       std::uint16_t h1);

using PanelMap = std::map<ModuleId, ModulePanel>;

}  // namespace vantel::layout::module_panel
