#pragma once
// The default patch drawn through the frame's stages without a window: a world built with the
// embedded fonts, a view centred on it at the window's scale, and the frame recorded into a
// scene; `composite` lays a rasterised frame over the backdrop as the present pass does, without
// dithering.
#include <cstdint>
#include <optional>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "support/fonts.hpp"
#include "vantel/app/frame_stages.hpp"
#include "vantel/app/window_size.hpp"
#include "vantel/canvas/hover.hpp"
#include "vantel/canvas/viewport.hpp"
#include "vantel/config/config.hpp"
#include "vantel/cord/tuning.hpp"
#include "vantel/elevation/shadow.hpp"
#include "vantel/elevation/tuning.hpp"
#include "vantel/fonts/fonts.hpp"
#include "vantel/fonts/text.hpp"
#include "vantel/graphics/raster.hpp"
#include "vantel/graphics/scene.hpp"
#include "vantel/hint/hint.hpp"
#include "vantel/patch/world.hpp"
#include "vantel/present/dither.hpp"
#include "vantel/surface/scaled.hpp"
#include "vantel/theme/theme.hpp"

namespace vantel::test {

struct DefaultFrame {
    world::World world;
    config::Config settings{};
    cord::RouteTuning tuning{};
    theme::Theme theme{};
    input::view::ViewState view{};
    window_size::WindowSize size{};
    float scale = 1.0f;
    frame_stages::Kept kept{};
    titlebar::Titlebar titlebar{false};
    std::unordered_set<vantel_core::ids::ModuleId> selection{};
    std::optional<Dragging> dragging{};
    drawing::UiPerformance timing{};
    drawing::DspPerformance* dsp = nullptr;  // the title bar's load readout, once reports come
    layout::debug::LegendOverlay legend{};
    std::optional<titlebar::theme_picker::ThemePicker> theme_picker{};
    bool theme_picker_anchored = true;
    // With a hover, the hint is drawn as the window draws it; none draws neither.
    std::optional<canvas::hover::Hover> hover{};
    hint::HintState hint{};
    // The message strip, when the frame has one.
    messages::Messages* messages = nullptr;
    // The workers' task lists the jobs overlay shows, when it has any.
    const recompute::JobLists* jobs = nullptr;
    std::uint64_t records = 0;          // frames recorded so far
    std::uint64_t overlay_records = 0;  // of them, the overlays alone over a kept canvas
    // Where the canvas stages of the last whole recording ended in `scene`.
    std::optional<graphics::Scene::Position> canvas_end{};
    elevation::tuning::ShadowTuning shadow_tuning{};
    elevation::ShadowRenderer shadows{};
    graphics::Scene scene{};
    fonts::TextBatch batch{};

    static world::World built(std::optional<project::Project> project) {
        world::LoadContext ctx;
        ctx.fonts = &shared_fonts();
        return world::build(std::move(project), ctx);
    }

    DefaultFrame(std::uint32_t width, std::uint32_t height, float scale_factor,
                 std::optional<project::Project> project = std::nullopt)
        : world(built(std::move(project))), size{width, height}, scale(scale_factor) {
        view.zoom = scale_factor;
        view.scale_factor = scale_factor;
        const graphics::Rect canvas = canvas_rect();
        view.canvas = {canvas.x, canvas.y, canvas.w, canvas.h};
        const graphics::Point focus = world::focus(world);
        view.pan = {focus.x - (canvas.x + canvas.w / 2.0f) / view.zoom,
                    focus.y - (canvas.y + canvas.h / 2.0f) / view.zoom};
        view.pointer = {static_cast<float>(width) / 2.0f / view.zoom, static_cast<float>(height) / 2.0f / view.zoom};
    }

    graphics::Rect canvas_rect() const {
        return canvas::viewport::canvas_rect(static_cast<float>(size.width), static_cast<float>(size.height), scale);
    }

    // Shows the first theme of the other cast than the default's, at once.
    void use_light_theme() {
        const auto& entries = theme.entries();
        for (std::size_t i = 0; i < entries.size(); ++i)
            if (theme::cast_of(entries[i].colors) == theme::Cast::Light) {
                theme.show(i);
                theme.process(1.0f);
                return;
            }
    }

    // What a frame draws from.
    frame_stages::Sources sources(float dt) {
        return frame_stages::Sources{
            .world = world,
            .settings = settings,
            .cord_tuning = tuning,
            .theme = theme,
            .fonts = &shared_fonts(),
            .view = view,
            .size = size,
            .scale_factor = scale,
            .dt = dt,
            .canvas_rect = canvas_rect(),
            .messages = messages,
            .titlebar = titlebar,
            .selection = selection,
            .dragging = dragging,
            .dsp = dsp,
            .timing = &timing,
            .legend = legend,
            .jobs = jobs,
            .theme_picker = theme_picker,
            .theme_picker_anchored = theme_picker_anchored,
            .hover = hover ? &*hover : nullptr,
            .hint = hover ? &hint : nullptr,
        };
    }

    // Whether `still` finds the inputs of a frame the same as those of the frame recorded last.
    bool unchanged(float dt, frame_stages::Stillness& still, std::uint64_t revision,
                   frame_stages::Stillness::Clock::time_point now) {
        return !still.must_record(sources(dt), revision, false, now);
    }
    // A frame recorded as the window records it: only when `still` finds its inputs changed; it
    // is then told whether the recording changed anything below the title bar.
    bool record_unless_still(float dt, frame_stages::Stillness& still, std::uint64_t revision,
                             frame_stages::Stillness::Clock::time_point now) {
        if (unchanged(dt, still, revision, now)) return false;
        const graphics::Scene before = scene;
        if (still.canvas_still() && canvas_end)
            record_overlays(dt);
        else
            (void)record(dt);
        std::vector<graphics::Area> areas;
        graphics::changed_areas(before, scene, static_cast<int>(size.width), static_cast<int>(size.height), areas);
        still.recorded(frame_stages::only_title_bar(areas, scale));
        return true;
    }

    // One frame into `scene`, its text flushed; the backdrop it lies on.
    canvas::render::Backdrop record(float dt) {
        ++records;
        scene.reset();
        const float w = static_cast<float>(size.width), h = static_cast<float>(size.height);
        shadows.begin_frame(shadow_tuning, theme, scale, w, h);
        surface::ScaledGraphics g(scene, shadows, 1.0f, w, h, settings.debug.lod_waveforms);
        const fonts::TextSettings text{settings.look.stem_darkening, settings.look.font_hinting};
        g.set_text(batch, text);
        const canvas::render::Backdrop backdrop = frame_stages::draw(g, sources(dt), kept, &canvas_end);
        batch.flush(scene);
        return backdrop;
    }
    // The overlays alone over the canvas of the last whole recording, as the window records a
    // frame in which only the title bar's readouts moved.
    void record_overlays(float dt) {
        ++records;
        ++overlay_records;
        const float w = static_cast<float>(size.width), h = static_cast<float>(size.height);
        const elevation::FrameStats sampled = shadows.stats();
        scene.truncate(*canvas_end);
        surface::ScaledGraphics g(scene, shadows, 1.0f, w, h, settings.debug.lod_waveforms);
        const fonts::TextSettings text{settings.look.stem_darkening, settings.look.font_hinting};
        g.set_text(batch, text);
        theme.process(dt);
        g.set_scale(view.zoom);
        frame_stages::draw_overlays(g, sources(dt), kept);
        batch.flush(scene);
        shadows.keep_stats(sampled);
    }

    // Frames enough for the cords to reach their routes, then one that moves nothing, with the
    // timing overlay's figures at zero so that its text does not depend on the machine.
    canvas::render::Backdrop settled() {
        for (int i = 0; i < 60; ++i) (void)record(1.0f / 30.0f);
        timing = {};
        return record(0.0f);
    }
};

// The rasterised frame over the backdrop, each channel quantised without a threshold pattern.
inline graphics::Image composite(const graphics::Image& frame, const present::BackdropUniform& u) {
    const present::Tile flat = present::tile(config::present::DitherPattern::Off);
    graphics::Image out(frame.width(), frame.height());
    for (int y = 0; y < frame.height(); ++y)
        for (int x = 0; x < frame.width(); ++x) {
            const auto c = present::fs_main(u, frame.pixel(x, y), flat, static_cast<std::uint32_t>(x),
                                            static_cast<std::uint32_t>(y));
            out.set_pixel(x, y, {c[0], c[1], c[2], c[3]});
        }
    return out;
}

}  // namespace vantel::test
