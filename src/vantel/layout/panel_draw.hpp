#pragma once
// Drawing one module panel: its shadow, body and section band, displays, ports, controls,
// corner wedges and layout overlay, each layer cut off by the panel depth; or, while it is
// resized, only the wire-frame preview of its new shape. What the frame knows beyond the panel
// comes in one context record, already narrowed to this panel by the frame.
#include <cstdint>
#include <optional>

#include "vantel/config/config.hpp"
#include "vantel/cord/port_handle.hpp"
#include "vantel/elevation/shadow.hpp"
#include "vantel/layout/module_panel_parts.hpp"
#include "vantel/utils/geometry.hpp"
#include "vantel/widgets/arrangement_matrix.hpp"
#include "vantel/widgets/display_ctx.hpp"
#include "vantel/widgets/widget_key.hpp"
#include "vantel_core/ids.hpp"
#include "vantel_core/param.hpp"

namespace vantel::cord {
class CordStore;
}
namespace vantel::engine::ui_param_store {
class Settings;
}
namespace vantel::fonts {
class Fonts;
}
namespace vantel::surface {
class ScaledGraphics;
}
namespace vantel::theme {
class Theme;
}
namespace vantel::widgets::panel_context {
struct PanelContext;
}
namespace vantel::widgets::widget {
struct Widget;
}

namespace vantel::layout::module_panel {

using config::module_panel::PanelDepth;

struct ModulePanel;

// The panels' look for one frame, from the settings.
struct PanelLook {
    config::PanelBorder border{};
    config::PanelCorners corners{};
    bool shift = false;
    bool stats = false;
    bool layout = false;
    PanelDepth depth = PanelDepth::Everything;

    static PanelLook of(const config::Config& settings, bool shift);
    // The panel outline of this look: every corner of the radius, the smoothing's profile.
    graphics::outline::Outline outline() const { return corners.outline(); }
};

// The item of this panel the pointer is over, as the drawing tells items apart.
struct PanelHover {
    std::optional<widgets::WidgetKey> widget{};
    std::optional<widgets::port_handle::PortHandle> port{};
    std::optional<vantel_core::ids::CordId> badge{};
    bool resize_corner = false;
    // 0 the top-left section corner, 1 the top-right.
    std::optional<std::uint8_t> section_corner{};
};

// What the control gesture holds on this panel: the widget, and for a number spinner which of
// its two parts (0 the primary step, 1 the secondary).
struct HeldControl {
    widgets::WidgetKey key{};
    std::optional<std::uint8_t> spinner_half{};
};

// A number spinner shown at a value of the panel's display view rather than its parameter's:
// the Roller's viewed slot, the tracker's order position.
struct SpinnerOverride {
    vantel_core::param::ParamId param{};
    std::uint16_t value = 0;
    bool operator==(const SpinnerOverride&) const = default;
};
// The Roller's: the view's second slot number when set, else its first, else 0, clamped to the
// display's last slot; none when the display holds no slot. Parameter 3 shows it.
std::optional<SpinnerOverride> roller_spinner_override(std::size_t slot_count, std::optional<std::uint64_t> first,
                                                       std::optional<std::uint64_t> second);
// The tracker's: its position in the order list, shown by parameter 2.
SpinnerOverride tracker_spinner_override(std::uint16_t position);

// The row of the belt's number spinner where it crosses a display, from the display's corner:
// the spinner's centre moved 18 units (its half width) left. A Roller's slot label sits on that
// row, left of the spinner. None when the belt holds no spinner.
std::optional<widgets::display::LabelBand> label_band(const ModulePanel& panel, const widgets::widget::Widget& display);

struct PanelDrawContext {
    fonts::Fonts& fonts;
    const theme::Theme& theme;
    PanelLook look{};
    // The UI store's view of the panel's module, and this panel's share of the frame's contexts.
    const engine::ui_param_store::Settings& settings;
    const widgets::panel_context::PanelContext& contexts;
    const cord::CordStore* cords = nullptr;
    // The shadow `lay_shadow` laid for the panel; none draws no rim.
    const elevation::RimToken* shadow = nullptr;
    PanelHover hover{};
    std::optional<HeldControl> held{};
    // The badge whose drag is under way on this panel.
    std::optional<vantel_core::ids::CordId> dragged_badge{};
    // The pointer's canvas point, when known.
    std::optional<graphics::Point> pointer{};
    // Present while this panel is being resized.
    const ResizePreviewFrame* resize_preview = nullptr;
    bool add_cord_hint = false;
    std::optional<SpinnerOverride> spinner_override{};
    // The display grip the gesture holds on this panel.
    const widgets::display::DisplayGrip* grip = nullptr;
    // The matrix gesture under way on this panel.
    widgets::arrangement_matrix::MatrixGesture matrix_gesture{};
    // The machine pad a press holds on this panel.
    std::optional<std::size_t> held_pad{};
};

// A display widget's top-left corner on the canvas, for the panel drawn at `panel_origin`.
graphics::Point display_origin(const widgets::widget::Widget& w, graphics::Point panel_origin);

// round(zoom x p) / zoom on each axis: the point on the device pixel grid.
graphics::Point snap_to_pixels(graphics::Point p, float zoom);

// The outline of a panel's section band: the look's radius on the corners of the band's outward
// side (its edge), square elsewhere.
graphics::outline::Outline band_outline(const graphics::outline::Outline& look, vantel_panel_decl::orient::Edge edge);

// A skeleton knob's ring radius for its cell size s.
float skeleton_knob_radius(float s);

// The controls layer: the body widgets in order, then the belt widgets, each laid on its slot's
// centre first.
void draw_controls(surface::ScaledGraphics& g, ModulePanel& panel, graphics::Point origin, const PanelDrawContext& ctx);

// One corner wedge of the panel body, drawn at `origin` in the panel's corner shape.
void draw_corner_wedge(surface::ScaledGraphics& g, const SectionWedge& wedge, graphics::Point origin,
                       const graphics::outline::Outline& shape, graphics::Color colour);

}  // namespace vantel::layout::module_panel
