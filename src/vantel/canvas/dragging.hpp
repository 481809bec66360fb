#pragma once
// The pointer gesture under way: set by a press, advanced by each move, finished by the release.
// A gesture holds only identities (modules, cords, ports, widget keys), never a panel or a widget,
// so that a message removing what it holds can be noticed and the gesture dropped.
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <variant>

#include "vantel/canvas/placement.hpp"
#include "vantel/canvas/render.hpp"
#include "vantel/input/canvas_hold.hpp"
#include "vantel/input/nudge.hpp"
#include "vantel/layout/module_panel_parts.hpp"
#include "vantel/layout/panel_map.hpp"
#include "vantel/utils/geometry.hpp"
#include "vantel/widgets/arrangement_matrix.hpp"
#include "vantel/widgets/display_ctx.hpp"
#include "vantel/widgets/widget_key.hpp"
#include "vantel_core/ids.hpp"
#include "vantel_dsp/modules/module_discriminants.hpp"
#include "vantel_dsp/recommend.hpp"

namespace vantel {

struct Dragging {
    using ModuleId = vantel_core::ids::ModuleId;
    using CordId = vantel_core::ids::CordId;

    // Where a dragged single panel would be spliced in.
    struct GraftTarget {
        struct None {
            bool operator==(const None&) const = default;
        };
        struct OntoCord {
            CordId cord;
            bool operator==(const OntoCord&) const = default;
        };
        struct AfterOutput {
            vantel_core::ids::OutputAddr output;
            bool operator==(const AfterOutput&) const = default;
        };
        struct BeforeInput {
            vantel_core::ids::InputAddr input;
            bool operator==(const BeforeInput&) const = default;
        };
        std::variant<None, OntoCord, AfterOutput, BeforeInput> v;
        bool operator==(const GraftTarget&) const = default;
    };

    // A cord dragged out of a port: the port it hangs from.
    struct Cord {
        widgets::port_handle::PortHandle handle;
    };
    // How a panel drag is held: by a button held since the grab, or (a fresh spawn) on the
    // pointer with no button held until a Left press places it, its release then dropping it.
    enum class Carry : std::uint8_t { Held, Carried, Placed };
    enum class Host : std::uint8_t { Floating = 0, Sidebar = 1 };
    // A module that came into the patch for this carry: counted in the usage record when it is
    // set down, and removed again when the carry is given up.
    struct Spawned {
        vantel_dsp::modules::ModuleDiscriminants kind{};
        // Where in the patch it was asked for, when it came off a cord's end.
        std::optional<vantel_dsp::recommend::SpawnSite> site;
        // The browser host it was dragged out of.
        std::optional<Host> from;
        bool dragged_out = false;
        bool operator==(const Spawned&) const = default;
    };
    struct Panels {
        // Ascending module order: the order the dragged panels are drawn in.
        std::set<ModuleId> modules;
        GraftTarget graft = {};
        Carry carry = Carry::Held;
        // Each dragged panel's cell when the drag began.
        std::map<ModuleId, vantel_panel_decl::grid::GridPos> origins = {};
        // Where the last move would drop them, and what it would push aside.
        canvas::placement::DropPlan plan = {};
        // The pointer's travel since the drag began, canvas units.
        graphics::Point offset = {};
        // The ghosts of the plan's cells.
        canvas::render::DropPreview preview = {};
        std::optional<Spawned> spawn = {};
    };
    struct Control {
        ModuleId module;
        input::nudge::Hand hand{};
        widgets::WidgetKey key{};
    };
    struct DisplayGrip {
        ModuleId module;
        // A grip that follows the pointer (a slider-bank lane) does not capture it.
        bool absolute = false;
        widgets::display::DisplayGrip grip{};
        // The display's widget, found again by it on every move.
        widgets::WidgetKey key{};
    };
    struct MachinePad {
        ModuleId module;
        std::uint32_t pad = 0;
    };
    struct MatrixScroll {
        ModuleId module;
        widgets::arrangement_matrix::ScrollGrab grab{};
    };
    struct LoopMarker {
        ModuleId module;
        std::uint16_t grabbed_column = 0;
        std::uint16_t other_column = 0;
        bool moved = false;
    };
    struct MatrixSlots {
        ModuleId module;
        widgets::arrangement_matrix::SlotDrag drag{};
    };
    struct TrackLabel {
        ModuleId module;
        std::uint16_t start_row = 0;
        std::uint16_t row = 0;
    };
    struct Badge {
        CordId cord;
        ModuleId module;
    };
    // The preview is what the frame draws while the grip is held; the release commits its steps.
    struct Resize {
        ModuleId module;
        layout::module_panel::ResizePreviewFrame preview{};
    };
    // A section's corner held: `press` is the canvas point it was grabbed at; the corner's
    // main-axis edge is Tail when `horizontal` is set (else Head), its cross side LeadSide when
    // `vertical` is set (else TrailSide).
    struct Section {
        ModuleId module;
        graphics::Point press;
        std::size_t index = 0;
        bool horizontal = false;
        bool vertical = false;
    };
    using CanvasHold = input::canvas::CanvasHold;
    struct Browser {
        Host host = Host::Floating;
    };
    struct Dock {};
    struct Sweep {
        bool under_way = false;
    };

    std::variant<Cord, Panels, Control, DisplayGrip, MachinePad, MatrixScroll, LoopMarker, MatrixSlots, TrackLabel,
                 Badge, Resize, Section, CanvasHold, Browser, Dock, Sweep>
        v;

    // Whether `w` is still of the kind the gesture holds: a control the kind of its hand, a
    // matrix gesture an arrangement matrix, a display grip a slider bank or an envelope display.
    // Asking it of a gesture that holds no widget is a broken invariant.
    bool takes(const widgets::widget::Widget& w) const;
    // The gesture when it holds that module's widget of that key; none otherwise.
    const Dragging* holding(ModuleId module, const widgets::WidgetKey& key) const;
};

namespace input {

// The widget a gesture or the wheel holds, and its centre on the canvas (the panel's position
// plus the widget's centre; a belt slot's centre for a belt key).
struct Held {
    const widgets::widget::Widget& widget;
    graphics::Point centre;
};
// The panel must be live and placed and hold a widget of that key: the hover or the gesture named
// it, so anything else is a broken invariant.
Held held(const layout::module_panel::PanelMap& panels, vantel_core::ids::ModuleId module,
          const widgets::WidgetKey& key);

// The arrangement matrix a matrix gesture holds, its panel's view and its canvas centre. A
// gesture outlives no panel, so a panel without them is a broken invariant.
struct HeldMatrix {
    widgets::arrangement_matrix::ArrangementMatrixWidget& widget;
    widgets::arrangement_matrix::MatrixView& view;
    graphics::Point centre;
};
HeldMatrix held_matrix(layout::module_panel::PanelMap& panels, vantel_core::ids::ModuleId module);

}  // namespace input

}  // namespace vantel
