#pragma once
// The frame's drawing in canvas coordinates, one function a step, in the order the frame calls
// them: the watch feed over the panels near the view, the list of panels to draw, the layout
// dots under the pointer, the selection outlines, the rubber band and the cords. Each reads one
// explicit record of what the frame draws from, so nothing here needs the window handler.
// The caller has set the graphics' camera to the view (offset `pan`, scale `zoom`).
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "vantel/cord/store.hpp"
#include "vantel/elevation/shadow.hpp"
#include "vantel/engine/params/router.hpp"
#include "vantel/engine/params/watch.hpp"
#include "vantel/fonts/fonts.hpp"
#include "vantel/layout/panel_map.hpp"
#include "vantel/utils/geometry.hpp"

namespace vantel::surface {
class ScaledGraphics;
}
namespace vantel::theme {
class Theme;
}
namespace vantel::config {
struct Config;
}
namespace vantel::cord {
struct RouteTuning;
}
namespace vantel::canvas::hover {
struct Hover;
}
namespace vantel::engine::ui_param_store {
class UiParamStore;
}
namespace vantel::layout::module_panel {
struct ResizePreviewFrame;
}
namespace vantel {
struct Dragging;
}

namespace vantel::drawing {

using graphics::Point;
using graphics::Rect;
using layout::module_panel::ModulePanel;
using layout::module_panel::PanelMap;
using vantel_core::ids::CordId;
using vantel_core::ids::ModuleId;

struct UiPerformance;
struct PanelContexts;

// The part of the canvas the window shows.
struct CanvasView {
    Point pan{};     // the canvas point at the window's top-left corner
    Point extent{};  // the visible canvas size, canvas units
    float zoom = 1.0f;
    Point pointer{};  // relative to `pan`, canvas units

    Point pointer_on_canvas() const { return {pan.x + pointer.x, pan.y + pointer.y}; }
    Rect visible() const { return {pan.x, pan.y, extent.x, extent.y}; }
};

// Where a panel stands on the canvas: its cell times 32 when settled, its visual position while
// dragged, its springs' values while landing; none while unplaced.
std::optional<Point> panel_origin(const ModulePanel& panel);
// That position with the panel's laid-out size.
std::optional<Rect> panel_rect(const ModulePanel& panel);
// Whether two rectangles share area; rectangles that only touch do not.
bool overlaps(const Rect& a, const Rect& b);
// The view grown on every side by a quarter of its size: the panels in it are watched.
Rect watched_area(const CanvasView& view);

// The running smoothed timings of the UI overlay: t moves toward the sample s by dt × (s − t).
void smooth_time(float& t, float sample, float dt);
enum class Timing : std::uint8_t { Total = 0, Overlays = 1, Cords = 2, Draw = 3, Service = 4, Messages = 5 };

// Per signal cord: its debug label's text with its own text cache, and the jobs element it
// belongs to.
struct CordDebugInfo {
    std::string text;
    fonts::TextCache cache;
    std::optional<std::size_t> job;
};
using CordDebug = std::unordered_map<CordId, CordDebugInfo>;

// A cut or teleport stroke being held: from `start` to the pointer, with the cords its line
// crossed in the last drawn frame, nearest first (ties in the order the cords were walked).
struct HeldStroke {
    enum class Kind : std::uint8_t { Cut, Teleport };
    Point start{};
    Kind kind = Kind::Cut;
    std::vector<cord::CrossedCord> crossed{};
};
// Where along the segment `from` to `to` a cord's route crosses it, or none.
using CrossingTest = std::function<std::optional<float>(const cord::Cord& cord, Point from, Point to)>;
// (position along the stroke, the cord), in the order the cords were walked.
using Crossings = std::vector<std::pair<float, cord::CrossedCord>>;

// What the canvas stages draw from: the panels, the cords, the look and the view, the selection
// and the gesture under way as far as the frame knows it.
struct CanvasScene {
    const PanelMap& panels;
    cord::CordStore& cords;
    const cord::RouteTuning& cord_tuning;
    const config::Config& settings;
    const theme::Theme& theme;
    fonts::Fonts* fonts = nullptr;
    CanvasView view{};
    float dt = 0.0f;
    const std::unordered_set<ModuleId>& selection;
    // Selected panels whose outline is the strong one (a tracker or matrix in write mode).
    const std::unordered_set<ModuleId>* writing = nullptr;
    // `Dragging::Panels`: the dragged set and a graft target that is a cord.
    const std::set<ModuleId>* dragged = nullptr;
    std::optional<CordId> graft_cord{};
    // `Dragging::CanvasHold` of the select kind: the band's anchor, canvas units.
    std::optional<Point> band_anchor{};
    // The cord whose end is dragged, drawn after the store's.
    cord::Cord* cord_preview = nullptr;
    const HeldStroke* stroke = nullptr;
    CrossingTest crossing{};
    // The cord picked in cord-pick mode.
    std::optional<cord::CrossedCord> picked{};
    CordDebug* cord_debug = nullptr;
    // The jobs element the jobs overlay highlights, when it highlights one.
    std::optional<std::size_t> highlighted_job{};
    // The UI timing overlay, when it exists, and the instants its times are taken from: the
    // frame's start and the panel stage's.
    UiPerformance* timing = nullptr;
    std::chrono::steady_clock::time_point frame_start{};
    std::chrono::steady_clock::time_point panel_start{};
    // What the panels themselves are drawn with; without these (and the fonts) no panel is drawn.
    // The panels are drawn into: their belt widgets take their slots' places.
    PanelMap* drawn_panels = nullptr;
    const engine::ui_param_store::UiParamStore* params = nullptr;
    const PanelContexts* contexts = nullptr;
    const canvas::hover::Hover* hover = nullptr;
    const Dragging* gesture = nullptr;
    // The preview of the panel the resize gesture holds.
    const layout::module_panel::ResizePreviewFrame* resize_preview = nullptr;
    bool shift = false;
};

// What the watch stage hands its workers through.
struct WatchLinks {
    engine::watch::WatchFeed& feed;
    const engine::watch::Destinations& destinations;
    std::span<engine::router::ControlSender> senders;
    // The admission gate holds graph hand-overs back, or the audio owner stops: nothing is sent.
    bool hold = false;
};

// The panels a view would watch, in module id order: placed ones overlapping `watched_area`.
void watched_panels(const PanelMap& panels, const CanvasView& view, std::vector<ModuleId>& out);
// Recomputes the watched sets from the view and sends the changes unless held. `scratch` keeps
// its storage from frame to frame.
void update_watches(const CanvasScene& scene, WatchLinks links, std::vector<ModuleId>& scratch);

// The frame's panels to draw, reused across frames, and the shadow each laid.
struct DrawList {
    std::vector<ModuleId> modules;
    std::vector<elevation::RimToken> shadows;
};
// Placed panels on view that are not being dragged, in module id order.
void fill_draw_list(const CanvasScene& scene, DrawList& list);
// Lays the listed panels' shadows, then draws the panels over them inside one text batch, later
// ids on top; then counts them and the time since the panel stage began into the timing overlay.
void draw_panels(surface::ScaledGraphics& g, const CanvasScene& scene, DrawList& list);
// While panels are dragged: each dragged panel over the cords with its shadow, in module id
// order and outside any text batch, then the selection outlines over them.
void draw_dragged_panels(surface::ScaledGraphics& g, const CanvasScene& scene, DrawList& list);
// While a badge is dragged: the badge again, over everything on the canvas.
void draw_held_badge(surface::ScaledGraphics& g, const CanvasScene& scene);

// With `debug.layout` on: the dot grid of the first panel in id order, of non-zero size, that
// holds the pointer (edges included).
void draw_layout_dots(surface::ScaledGraphics& g, const CanvasScene& scene);
// The outline of every selected, placed panel: strong (2.5, `red`) for `writing`, else 1.5 in
// `cyan`.
void draw_selection_outlines(surface::ScaledGraphics& g, const CanvasScene& scene);
// The outlines under the cords, unless panels are dragged (their outlines follow them).
void draw_resting_selection(surface::ScaledGraphics& g, const CanvasScene& scene);
// While a selecting hold is under way: the band, and an outline on every placed panel whose
// centre lies in it.
void draw_rubber_band(surface::ScaledGraphics& g, const CanvasScene& scene);

// The alpha cords are drawn with: the opacity setting squared.
float cord_alpha(float opacity);
// Every cord of the store (signal, voice hold, song data) and then the drag preview: updated on
// the view grown by 20, drawn when visible with its highlight, its debug pill when asked. The
// store's cords that a held stroke crosses are appended to `crossings`.
void draw_cords(surface::ScaledGraphics& g, const CanvasScene& scene, Crossings& crossings);

// The held stroke over the cords, in its kind's colour (`red` for a cut, `blue` for a teleport):
// a line one canvas unit wide from its start to the pointer, a 10 by 10 cross on the start and
// its icon ("scissors", "broadcast"), 20 by 20, hanging from the pointer.
void draw_stroke(surface::ScaledGraphics& g, const CanvasScene& scene);
// The frame's crossings in stroke order: by distance along the stroke, ties in walk order.
void order_crossings(Crossings& crossings, std::vector<cord::CrossedCord>& out);

// Back to window coordinates: the camera offset is cleared, the scale stays `zoom`. The frame's
// time so far goes into the timing overlay; the answer is the overlay stage's start.
std::chrono::steady_clock::time_point end_canvas(surface::ScaledGraphics& g, const CanvasScene& scene);

}  // namespace vantel::drawing
