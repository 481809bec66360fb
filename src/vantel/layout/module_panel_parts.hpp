#pragma once
// The records a module panel holds beside its description: where it sits on the canvas, how it
// resizes, and the skeleton drawn while it is being resized.
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "vantel/utils/butter_spring.hpp"
#include "vantel/utils/geometry.hpp"
#include "vantel_core/param.hpp"
#include "vantel_panel_decl/grid.hpp"
#include "vantel_panel_decl/orient.hpp"

namespace vantel_dsp::layout_ctx {
struct UiConcepts;
}

namespace vantel::layout::module_panel {

using vantel_panel_decl::grid::GridPos;
using vantel_panel_decl::grid::GridRect;
using vantel_panel_decl::grid::GridSize;

// Where a panel is on the canvas, and so which cells it claims.
struct PanelPlacement {
    struct Unplaced {};
    struct Settled {
        GridPos cell;
    };
    struct Dragging {
        GridPos target;
        float x = 0.0f;  // the visual position, canvas units
        float y = 0.0f;
    };
    // Gliding to `target` after a drop; the springs' values are where it is drawn now.
    struct Landing {
        GridPos target;
        utils::butter_spring::Spring2 spring;
    };
    std::variant<Unplaced, Settled, Dragging, Landing> v{Unplaced{}};

    // The cell the panel claims: its own, its drag target, or the one it is landing on.
    std::optional<GridPos> claimed_cell() const noexcept;
    std::optional<GridRect> claim(GridSize footprint) const noexcept;
};

// What a panel offers an audio file dropped at a canvas point: a cell of its slot table (files
// fill slots from that index on), the panel beside its cells (files go after the last slot), its
// key zones (files spread over the keyboard), or its one sample.
struct AudioDropTarget {
    struct Cell {
        std::size_t slot = 0;
        bool operator==(const Cell&) const = default;
    };
    struct Append {
        bool operator==(const Append&) const = default;
    };
    struct Keyzone {
        bool operator==(const Keyzone&) const = default;
    };
    struct Sampler {
        bool operator==(const Sampler&) const = default;
    };
    std::variant<Cell, Append, Keyzone, Sampler> v;
    bool operator==(const AudioDropTarget&) const = default;
};

// The pixel extent a panel would have at each value of the layout parameter sizing one axis.
struct ResizeSteps {
    std::vector<float> extents;
    vantel_core::param::LayoutParamId param{};
    std::uint16_t min = 0;
    std::uint16_t max = 0;
    std::uint16_t current = 0;
};

struct SkeletonKnob {
    std::string label;
    float x = 0.0f;
    float y = 0.0f;
    float diameter = 0.0f;
};
struct SkeletonButton {
    float x = 0.0f;
    float y = 0.0f;
    float half_w = 0.0f;
    float half_h = 0.0f;
    std::string label;
    bool set = false;
};
using FrameBox = graphics::Rect;

// What is drawn of a panel while the user drags its size.
struct PanelSkeleton {
    std::vector<SkeletonKnob> knobs;
    std::vector<SkeletonButton> buttons;
    // Port centres, panel-local; the layout's preview leaves them out.
    std::vector<graphics::Point> ports;
    FrameBox frame{};
};

// The dragged values of the resized axes.
struct DraggedAxes {
    std::optional<std::uint16_t> main{};
    std::optional<std::uint16_t> cross{};
    bool operator==(const DraggedAxes&) const = default;
};

using ResizePreview = std::function<PanelSkeleton(const DraggedAxes&, const vantel_dsp::layout_ctx::UiConcepts&)>;

// One layout-parameter write of a finished resize: the axis's parameter and its new step.
struct ResizeWrite {
    vantel_core::param::LayoutParamId param{};
    std::uint16_t step = 0;
    bool operator==(const ResizeWrite&) const = default;
};

struct ResizeSpecAxes {
    std::optional<ResizeSteps> main{};
    std::optional<ResizeSteps> cross{};

    // Takes the dragged steps of the axes this spec resizes and answers a write for each axis
    // whose step changed, the main axis first.
    std::vector<ResizeWrite> commit(const DraggedAxes& dragged);
};

struct ResizeSpec {
    ResizeSpecAxes axes;
    std::shared_ptr<const ResizePreview> preview;
    float handle_size = 16.0f;  // the grip wedge's leg, canvas units
    bool mirrored = false;      // the grip is at the top-right corner, else the bottom-right
};

// What is drawn while a grip is dragged: the steps, the skeleton at them, and how far to move it
// so that a panel resized from a top grip keeps its bottom edge in place.
struct ResizePreviewFrame {
    DraggedAxes steps;
    PanelSkeleton skeleton;
    graphics::Point offset{};
};

// A section's corner wedge: the corner, its outward diagonal, the panel size and the leg.
struct SectionWedge {
    graphics::Point corner{};
    graphics::Point diagonal{};
    std::array<float, 2> size{};
    float leg = 12.0f;
};

enum class SectionCorner : std::uint8_t { TopLeft, TopRight };

// What a drag of a section's corner asks for: nothing yet, to close it, or to open it on `edge`.
struct SectionDrag {
    enum class Kind : std::uint8_t { Undecided, Close, Open };
    Kind kind = Kind::Undecided;
    vantel_panel_decl::orient::Edge edge = vantel_panel_decl::orient::Edge::Head;
    bool operator==(const SectionDrag&) const = default;
};

}  // namespace vantel::layout::module_panel
