#pragma once
// What a display is handed when it draws and what its view is handed when it is serviced, and
// the grips a press on a display can take hold of. The panel owns both the display and its view
// and passes each to the other; neither keeps a reference.
#include <chrono>
#include <cstdint>
#include <optional>
#include <variant>
#include <vector>

#include "vantel/utils/geometry.hpp"
#include "vantel_dsp/modules/envelope/handle.hpp"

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
struct TrackerShare;
}

namespace vantel::widgets::display {

struct DisplayKind;
struct DisplayViewKind;

// A handle of an envelope plot: a stage's end point or the middle of its curve.
struct EnvelopeGrip {
    enum class Family : std::uint8_t { Ad, Adsr };
    enum class Part : std::uint8_t { End, Bend };
    Family family = Family::Ad;
    Part part = Part::End;
    std::uint8_t stage = 0;
    graphics::Point at{};  // the handle's centre from the display's top-left corner
    // The parameters behind the display's handles.
    std::vector<vantel_dsp::modules::envelope::Handle> controls{};
    bool operator==(const EnvelopeGrip&) const = default;
};

// What a press on a display took hold of.
struct DisplayGrip {
    struct Envelope {
        EnvelopeGrip grip;
        bool operator==(const Envelope&) const = default;
    };
    // A slider bank's lane; `one_lane` turns only that lane, else the drag paints across lanes.
    struct Bank {
        std::uint16_t lane = 0;
        bool one_lane = false;
        float value = 0.0f;
        float height = 0.0f;
        bool operator==(const Bank&) const = default;
    };
    std::variant<Envelope, Bank> v;
    bool operator==(const DisplayGrip&) const = default;
};

// Which grip it is, to tell a second press on the same one.
struct GripHandle {
    // 0 an envelope handle (part, stage), 1 a bank lane (index).
    std::uint8_t family = 0;
    std::uint8_t part = 0;
    std::uint16_t index = 0;
    bool operator==(const GripHandle&) const = default;

    static GripHandle of(const DisplayGrip& grip);
};

// How the pointer moved while a grip is held: to a canvas point, or by an offset.
struct GripMotion {
    struct To {
        graphics::Point point;
    };
    struct By {
        graphics::Point offset;
    };
    std::variant<To, By> v;
};

// A control row drawn over a display, so that a label can sit on it: the row's offset from the
// display's top and the room from the display's left edge to the control.
struct LabelBand {
    float offset = 0.0f;
    float room = 0.0f;
};

struct DisplayDrawCtx {
    surface::ScaledGraphics& g;
    const theme::Theme& theme;
    fonts::Fonts& fonts;
    const engine::ui_param_store::Settings& settings;
    graphics::Point origin{};  // the display's top-left corner, canvas units
    const DisplayViewKind* view = nullptr;
    const DisplayGrip* held = nullptr;
    std::optional<GripHandle> hovered{};
    bool drop_aim = false;  // a file dragged over the window is aimed at this panel
    std::optional<LabelBand> label_band{};
    // The pattern editor's cursor and block while this panel is an edited tracker's.
    const panel_context::TrackerShare* editor = nullptr;
};

struct ViewServiceCtx {
    std::chrono::steady_clock::time_point now{};
    std::chrono::steady_clock::duration delay{};  // the output latency the engine last reported
    const engine::ui_param_store::Settings& settings;
    const panel_context::PanelContext* frame = nullptr;
    const DisplayKind* display = nullptr;
    float dt = 0.0f;
};

}  // namespace vantel::widgets::display
