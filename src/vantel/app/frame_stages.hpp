#pragma once
// One drawn frame's stages until the window handler draws its own: the camera on the view, the
// backdrop, the canvas stages over the world's panels and cords, then the window's chrome and
// overlays. The window's loop draws through it; so do the goldens and the frame benchmark,
// without a window.
#include <functional>
#include <optional>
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
#include "vantel/hint/hint.hpp"
#include "vantel/input/view.hpp"
#include "vantel/layout/debug.hpp"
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
    std::optional<titlebar::theme_picker::ThemePicker>& theme_picker;
    // The open context menu, dropped here once it has faded out; none draws no menu.
    std::optional<widgets::menu::Menu>* menu = nullptr;
    // The hover and the hint drawn over everything; none draws no hint.
    const canvas::hover::Hover* hover = nullptr;
    hint::HintState* hint = nullptr;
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
    // The watch stage; none draws without watching.
    std::function<void(const drawing::CanvasScene&, std::vector<vantel_core::ids::ModuleId>&)> watch{};
};

// A whole frame without a window handler (the goldens, the frame benchmark): the theme's
// cross-fade, the camera on the view, then the stages; gives the backdrop the present pass lays
// under it.
canvas::render::Backdrop draw(surface::ScaledGraphics& g, const Sources& sources, Kept& kept);
// The canvas stages and the window's overlays alone, over the camera and the backdrop that the
// handler's frame (`on_draw_impl`) has already set after its advance stepped the theme.
void draw_stages(surface::ScaledGraphics& g, const Sources& sources, Kept& kept);

}  // namespace vantel::frame_stages
