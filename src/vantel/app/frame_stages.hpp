#pragma once
// One drawn frame's stages until the window handler draws its own: the camera on the view, the
// backdrop, the canvas stages over the world's panels and cords, then the window's chrome and
// overlays. The window's loop draws through it; so do the goldens and the frame benchmark,
// without a window.
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "vantel/app/window_size.hpp"
#include "vantel/canvas/dragging.hpp"
#include "vantel/canvas/hover.hpp"
#include "vantel/canvas/render.hpp"
#include "vantel/drawing/canvas.hpp"
#include "vantel/drawing/dsp_performance.hpp"
#include "vantel/drawing/panel_contexts.hpp"
#include "vantel/graphics/raster.hpp"
#include "vantel/hint/hint.hpp"
#include "vantel/input/view.hpp"
#include "vantel/layout/debug.hpp"
#include "vantel/screens/effect_hint.hpp"
#include "vantel/screens/jobs/jobs.hpp"
#include "vantel/screens/overlays.hpp"
#include "vantel/titlebar/theme_picker.hpp"
#include "vantel/titlebar/titlebar.hpp"
#include "vantel/widgets/field.hpp"
#include "vantel/widgets/menu.hpp"

namespace vantel::widgets::text_field {
class TextField;
}
namespace vantel::world {
struct World;
}
namespace vantel::messages {
class Messages;
}

namespace vantel::frame_stages {

// What the stages keep from one frame to the next beside the handler's record.
struct Kept {
    drawing::DrawList draw_list;
    std::vector<vantel_core::ids::ModuleId> watched;
    drawing::Crossings crossings;
    screens::overlays::PickerShown theme_picker_shown;
    screens::jobs::JobsRenderer jobs;
};

// What one frame draws from.
struct Sources {
    world::World& world;
    const config::Config& settings;
    const cord::RouteTuning& cord_tuning;
    theme::Theme& theme;
    // Without fonts only the canvas is drawn.
    fonts::Fonts* fonts = nullptr;
    const input::view::ViewState& view;
    window_size::WindowSize size{};  // physical pixels
    float scale_factor = 1.0f;
    float dt = 0.0f;
    graphics::Rect canvas_rect{};
    std::string_view document_name = "Untitled";
    bool unsaved = false;
    // The message strip, when there is one.
    messages::Messages* messages = nullptr;
    titlebar::Titlebar& titlebar;
    const std::unordered_set<vantel_core::ids::ModuleId>& selection;
    const std::optional<Dragging>& dragging;
    // The cord of a cord drag, drawn over the others; none without one.
    cord::Cord* drag_cord = nullptr;
    // The performance overlays, when they exist.
    drawing::DspPerformance* dsp = nullptr;
    drawing::UiPerformance* timing = nullptr;
    const layout::debug::LegendOverlay& legend;
    // The workers' task lists of the last graph, for the jobs overlay; none before the first.
    const recompute::JobLists* jobs = nullptr;
    std::optional<titlebar::theme_picker::ThemePicker>& theme_picker;
    // Whether the open picker hangs from the title bar's theme control.
    bool theme_picker_anchored = true;
    // The open context menu, dropped here once it has faded out; none draws no menu.
    std::optional<widgets::menu::Menu>* menu = nullptr;
    // The hover and the hint drawn over everything; none draws no hint.
    const canvas::hover::Hover* hover = nullptr;
    hint::HintState* hint = nullptr;
    // The effect cell card, advanced every frame with the effect cell under the pointer (or none);
    // none draws no card.
    screens::effect_hint::EffectHint* effect_hint = nullptr;
    std::optional<screens::effect_hint::Target> effect_target{};
    // The document-name field while the name is edited, drawn over the name in the title bar, and
    // where its drawn layout is kept for placing the caret.
    const widgets::text_field::TextField* rename_field = nullptr;
    std::optional<widgets::field::Layout>* rename_layout = nullptr;
    // The frame's panel drawing contexts; none draws the panels with empty ones. Shift held, for
    // the add-cord hint; the preview of the panel being resized.
    const drawing::PanelContexts* contexts = nullptr;
    bool shift = false;
    const layout::module_panel::ResizePreviewFrame* resize_preview = nullptr;
    // The labels the cord debug overlay draws; none draws none.
    drawing::CordDebug* cord_debug = nullptr;
    // The stroke held, whose crossed cords each frame replaces; none draws no stroke.
    drawing::HeldStroke* stroke = nullptr;
    // The preferences dock's stage, under the title bar; none draws no dock. Where it stands and
    // whether it shows, for the title bar's Preferences button.
    std::function<void(surface::ScaledGraphics&)> preferences{};
    bool prefs_right = false;
    bool prefs_shown = false;
    std::optional<hint::Target::PrefsRow> prefs_row{};
    // The module browser's sidebar (under the jobs overlay) and floating card (under the menu);
    // none draws no host. Where the sidebar stands and whether it shows, for the Modules button.
    std::function<void(surface::ScaledGraphics&)> sidebar{};
    std::function<void(surface::ScaledGraphics&)> floating{};
    // The spawn card, over the floating card; none draws none.
    std::function<void(surface::ScaledGraphics&)> spawn_card{};
    // The effect picker, under the floating browser.
    std::function<void(surface::ScaledGraphics&)> effect_picker{};
    // The icon picker, over the menus.
    std::function<void(surface::ScaledGraphics&)> icon_picker{};
    bool sidebar_right = false;
    bool sidebar_shown = false;
    std::string_view prefs_help{};
    // The full-window screen's stage, over the overlays and under the menu; none draws none.
    std::function<void(surface::ScaledGraphics&)> screen{};
    // The watch stage; none draws without watching.
    std::function<void(const drawing::CanvasScene&, std::vector<vantel_core::ids::ModuleId>&)> watch{};
};

// Whether a frame may leave its recording out because the picture it would record is the one
// recorded last. Its inputs come in three kinds. The title bar's readout face is exact: equal
// faces draw those readouts alike, and a changed one is recorded once. The settling inputs (the
// caller's revision of its own state, the parameter store's writes, the view, the size, the
// pointer and the hover, the selection, the panels and cords counted, the document's name) may
// set off eases that run on with no further input (a widget's glow, a cord's swing, a lamp's
// fade, a reading released once it is heard): after one changes, frames are recorded for
// `kSettle` and then until one recorded below the title bar what the one before it did. Busy
// states (a theme's fade, a message on the strip, a menu, the theme picker, the name being
// edited, a gesture, a hint on its way in or out, a landing or dragged panel, the debug
// overlays, the caller's own) record every frame.
class Stillness {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr std::chrono::milliseconds kSettle{1000};

    // Whether the frame drawn from `s` at `now` must be recorded; `revision` counts every change
    // of the caller's state that the settling inputs do not show.
    bool must_record(const Sources& s, std::uint64_t revision, bool busy, Clock::time_point now);
    // What the renderer made of the frame just recorded: whether it differed from the one
    // recorded before it only in the title bar's rows.
    void recorded(bool steady_below_title) noexcept { settled_ = steady_below_title; }
    // The next frame is recorded whatever its inputs.
    void forget() noexcept { known_ = false; }
    // Whether the frame `must_record` last asked for is wanted only for the title bar's readout
    // face: its other inputs are those of a settled frame, so what lies under the window's
    // overlays is what the frame recorded before it drew there.
    bool canvas_still() const noexcept { return canvas_still_; }

private:
    struct Settling {
        std::uint64_t revision = 0, writes = 0;
        graphics::Point pan{}, pointer{};
        float zoom = 0.0f, scale = 0.0f;
        window_size::WindowSize size{};
        graphics::Rect canvas{};
        std::size_t panels = 0, cords = 0, selected = 0;
        bool unsaved = false, shift = false;
        std::optional<canvas::hover::Hover> hover;
        bool operator==(const Settling&) const = default;
    };
    Settling last_{};
    std::string name_;
    titlebar::ReadoutFace face_, next_face_;
    bool known_ = false, settled_ = false, canvas_still_ = false;
    Clock::time_point changed_{};
};

// Whether the damage a renderer found lies within the title bar's rows of a window at `scale`.
bool only_title_bar(std::span<const graphics::Area> damage, float scale);

// A whole frame without a window handler (the goldens, the frame benchmark): the theme's
// cross-fade, the camera on the view, then the stages; gives the backdrop the present pass lays
// under it, and where the canvas stages ended to `canvas_end` when one is given.
canvas::render::Backdrop draw(surface::ScaledGraphics& g, const Sources& sources, Kept& kept,
                              std::optional<graphics::Scene::Position>* canvas_end = nullptr);
// The canvas stages and the window's overlays alone, over the camera and the backdrop that the
// handler's frame (`on_draw_impl`) has already set after its advance stepped the theme. Gives
// where in `g`'s scene the canvas stages ended, when the overlays start on a clean cut there.
std::optional<graphics::Scene::Position> draw_stages(surface::ScaledGraphics& g, const Sources& sources, Kept& kept);
// The window's overlays alone, appended to a scene cut back to where the canvas stages of an
// earlier frame from the same settled inputs ended.
void draw_overlays(surface::ScaledGraphics& g, const Sources& sources, Kept& kept);

}  // namespace vantel::frame_stages
