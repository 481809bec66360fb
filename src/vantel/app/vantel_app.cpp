#include "vantel/app/vantel_app.hpp"

#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <utility>
#include <variant>

#include "vantel/app/frame_stages.hpp"
#include "vantel/app/key_routing.hpp"
#include "vantel/app/my_window_handler.hpp"
#include "vantel/canvas/render.hpp"
#include "vantel/config/config.hpp"
#include "vantel/crash/crash.hpp"
#include "vantel/gpu/gl.hpp"
#include "vantel/present/presenter.hpp"
#include "vantel/screens/capture/capture.hpp"
#include "vantel/surface/scaled.hpp"
#include "vantel/titlebar/titlebar.hpp"
#include "vantel_core/fatal.hpp"
#include "vantel_core/log.hpp"

namespace vantel {

namespace {

using std::chrono::milliseconds;

constexpr milliseconds kNoHandlerWake{100};
constexpr milliseconds kStoppingWake{10};

frame_schedule::FramePeriod period_of(config::FrameRateLimit limit) {
    using config::FrameRateLimit;
    switch (limit) {
        case FrameRateLimit::Fps30: return frame_schedule::frame_period(30);
        case FrameRateLimit::Fps60: return frame_schedule::frame_period(60);
        case FrameRateLimit::Fps90: return frame_schedule::frame_period(90);
        case FrameRateLimit::Fps120: return frame_schedule::frame_period(120);
        case FrameRateLimit::Fps144: return frame_schedule::frame_period(144);
        case FrameRateLimit::Fps165: return frame_schedule::frame_period(165);
        case FrameRateLimit::Fps240: return frame_schedule::frame_period(240);
        case FrameRateLimit::Unlimited: return std::nullopt;
    }
    return frame_schedule::frame_period(60);
}

// The part of the first display that windows may take (without panels and docks), when the
// display tells it.
std::optional<window_size::WindowSize> usable_display_area() {
    SDL_Rect area{};
    if (SDL_GetDisplayUsableBounds(0, &area) != 0 || area.w <= 0 || area.h <= 0) return std::nullopt;
    return window_size::WindowSize{static_cast<std::uint32_t>(area.w), static_cast<std::uint32_t>(area.h)};
}

}  // namespace

// The handler's input operations, as the launch script and the window's events reach them. The
// wheel reaches nothing yet: the canvas that answers it comes with the window handler's input.
class VantelApp::Launched final : public LaunchTarget {
public:
    Launched(VantelApp& app) : app_(app) {}
    bool quitting() const override { return app_.quitting(); }
    void import_tracker_file(const std::filesystem::path& path) override {
        acted().import_song(path, track_axis(), acted().drop_anchor());
    }
    void extract_by_instrument() override {
        acted().extract_by_instrument();
        acted().send_assignment();
    }
    void on_mouse_move(float x, float y) override { acted().on_mouse_move_impl(acted().window_helper(), x, y); }
    void on_mouse_button_down(input::MouseButton button) override {
        acted().on_mouse_button_down_impl(acted().window_helper(), button);
    }
    void on_mouse_button_up(input::MouseButton button) override {
        acted().on_mouse_button_up_impl(acted().window_helper(), button);
    }
    // A script's modifier key changes the modifiers as the window's modifier event after it would.
    void on_key_down(input::KeyCode code, std::optional<char32_t> text, bool repeat) override {
        MyWindowHandler& h = acted();
        h.on_modifiers(key_routing::after_modifier_key(h.modifiers, code, true));
        h.on_key_down_impl(code, text, repeat);
    }
    void on_key_up(input::KeyCode code, std::optional<char32_t> text) override {
        MyWindowHandler& h = acted();
        h.on_key_up_impl(code, text);
        h.on_modifiers(key_routing::after_modifier_key(h.modifiers, code, false));
    }
    void on_wheel(const input::wheel::Wheel& wheel) override { acted().on_wheel_impl(wheel); }
    void perform(const keymap::action::Action& action) override { acted().perform(action); }
    void release_pointer() override { acted().release_pointer(); }
    // A script's file lands where the script's pointer is: the system's pointer is not the
    // script's, nor are the keys the system holds.
    void drop_file(const std::filesystem::path& path) override {
        MyWindowHandler& h = acted();
        h.aim_drop(*window_helper_shim::no_window());
        land(path);
    }
    // A file another program dragged here: the aim is taken once more as it lands, since SDL
    // tells no hover on X11, only the drop.
    void drop_dragged(const std::filesystem::path& path) {
        acted().aim_drop();
        land(path);
    }
    void schedule_capture(std::filesystem::path path) override { acted().scheduled_capture = std::move(path); }

private:
    void land(const std::filesystem::path& path) {
        MyWindowHandler& h = acted();
        h.file_drag_over = false;
        h.clear_drop_aim();
        h.on_file_dropped(path);
    }
    // The handler, told that the script or the window acts on it: the next frame is recorded.
    MyWindowHandler& acted() {
        app_.handler_->note_frame_input();
        return *app_.handler_;
    }
    // --track-axis, else the settings' axis.
    vantel_dsp::formats::extract::TrackAxis track_axis() const {
        return app_.track_axis_.value_or(app_.handler_->files().settings.value().engine.track_axis);
    }

    VantelApp& app_;
};

vantel_core::Result<std::unique_ptr<VantelApp>> VantelApp::open(Setup setup) {
    const std::optional<window_size::WindowSize> usable = usable_display_area();
    const window_size::WindowSize asked = window_size::fit(setup.size, usable);
    std::unique_ptr<VantelApp> app(new VantelApp(std::move(setup)));
    auto made = app->make_window(asked);
    const window_size::WindowSize fallback = window_size::fit(window_size::kDefault, usable);
    if (!made.ok() && asked != fallback) {
        VANTEL_WARN("vantel", "no window of {} x {} ({}); trying the default size {} x {}", asked.width, asked.height,
                    made.error().message, fallback.width, fallback.height);
        made = app->make_window(fallback);
    }
    if (!made.ok()) return vantel_core::err(std::move(made).error());
    return app;
}

vantel_core::Status<> VantelApp::make_window(window_size::WindowSize size) {
    // Borderless: the program draws its own title bar.
    window_ =
        SDL_CreateWindow("Vantel", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, static_cast<int>(size.width),
                         static_cast<int>(size.height),
                         SDL_WINDOW_OPENGL | SDL_WINDOW_BORDERLESS | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    if (!window_) return vantel_core::err(std::string("failed to create window: ") + SDL_GetError());
    auto made = gpu::surface(context_, window_, size.width, size.height);
    if (!made) {
        // Nothing of a window that cannot be drawn in is left for the next try.
        SDL_DestroyWindow(std::exchange(window_, nullptr));
        return vantel_core::err(made.error().message);
    }
    translator_ = window_events::Translator(SDL_GetWindowID(window_));
    surface_.emplace(std::move(made).value());
    size_ = size;
    return vantel_core::ok();
}

VantelApp::VantelApp(Setup setup)
    : make_handler_(std::move(setup.make_handler)),
      context_(setup.context),
      launch_(std::move(setup.launch)),
      track_axis_(setup.track_axis),
      size_(setup.size),
      schedule_(frame_schedule::FrameSchedule::starting_at(Clock::now())),
      graphics_api_(setup.graphics_api),
      stop_signal_(std::move(setup.stop_signal)),
      translator_(0),
      wake_(Clock::now()),
      kept_(std::make_unique<frame_stages::Kept>()),
      stillness_(std::make_unique<frame_stages::Stillness>()) {}

VantelApp::~VantelApp() {
    handler_.reset();
    shown_.release();
    presenter_.reset();
    renderer_.reset();
    surface_.reset();
    if (window_) SDL_DestroyWindow(window_);
}

window_size::WindowSize VantelApp::drawable_size() const {
    int w = 0, h = 0;
    SDL_GL_GetDrawableSize(window_, &w, &h);
    return {static_cast<std::uint32_t>(std::max(w, 0)), static_cast<std::uint32_t>(std::max(h, 0))};
}

float VantelApp::scale_factor() const {
    int w = 0, h = 0;
    SDL_GetWindowSize(window_, &w, &h);
    const auto drawable = drawable_size();
    return w > 0 ? static_cast<float>(drawable.width) / static_cast<float>(w) : 1.0f;
}

void VantelApp::resume() {
    if (handler_ || !make_handler_) return;
    titlebar::WindowChrome::cast_shadow(window_);
    const auto area = drawable_size();
    const bool has_area = area.width != 0 && area.height != 0;
    if (has_area) size_ = area;
    schedule_.has_area = has_area;
    schedule_.update_visibility(Clock::now());
    surface_->resize(size_.width, size_.height);
    crash::note_gpu(surface_->adapter());
    renderer_ = std::make_unique<gpu::Renderer>();
    presenter_ = std::make_unique<present::Presenter>();
    shown_.forget();
    handler_ = std::exchange(make_handler_, nullptr)(Onscreen{window_, surface_->api(), size_, scale_factor()});
    handler_->attach_dialogs(window_);
}

bool VantelApp::quitting() const { return handler_ && handler_->quitting(); }

void VantelApp::request_quit() {
    if (handler_) handler_->request_quit();
}

void VantelApp::resized(std::uint32_t width, std::uint32_t height) {
    const Instant now = Clock::now();
    if (width == 0 || height == 0) {
        schedule_.has_area = false;
        schedule_.update_visibility(now);
        return;
    }
    schedule_.has_area = true;
    schedule_.update_visibility(now);
    if (size_.width == width && size_.height == height) return;
    size_ = {width, height};
    if (handler_) {
        handler_->files().app_state.edit().window_size = size_;
        handler_->set_window(size_, scale_factor());
    }
    if (surface_) surface_->resize(width, height);
}

void VantelApp::handle_event(const window_events::WindowEvent& event) {
    namespace we = window_events;
    if (quitting() && !we::handled_while_quitting(event)) return;
    // Whatever the event, the next frame is recorded.
    if (handler_) handler_->note_frame_input();
    Launched input(*this);
    std::visit(
        [&](const auto& e) {
            using T = std::decay_t<decltype(e)>;
            if constexpr (std::is_same_v<T, we::Resized>) {
                // The drawable's own size, where the event's is SDL's window size scaled.
                const auto area = e.width == 0 || e.height == 0 ? window_size::WindowSize{0, 0} : drawable_size();
                resized(area.width, area.height);
            } else if constexpr (std::is_same_v<T, we::Occluded>) {
                schedule_.occluded = e.occluded;
                schedule_.update_visibility(Clock::now());
                // A window shown again may not have kept what it showed.
                if (!e.occluded) shown_.forget();
            } else if constexpr (std::is_same_v<T, we::CloseRequested> || std::is_same_v<T, we::Quit>) {
                request_quit();
            } else if constexpr (std::is_same_v<T, we::Redraw>) {
                // The system repainting the window is a redraw request like ours: drawn only when
                // the schedule has a frame pending. What the window showed may be gone, so that
                // frame presents even when nothing in it changed.
                redraw_requested_ = true;
                shown_.forget();
            } else if constexpr (std::is_same_v<T, we::Key>) {
                // A key without a name still reaches the handler: its release closes the palette.
                if (e.pressed)
                    handler_->on_key_down_impl(e.code, e.character, e.repeat);
                else
                    handler_->on_key_up_impl(e.code, e.character);
            } else if constexpr (std::is_same_v<T, we::CursorMoved>) {
                // A locked pointer moves by the mouse's raw motion alone.
                if (SDL_GetRelativeMouseMode()) return;
                input.on_mouse_move(e.x, e.y);
                input.release_pointer();
            } else if constexpr (std::is_same_v<T, we::Button>) {
                if (e.pressed)
                    input.on_mouse_button_down(e.button);
                else
                    input.on_mouse_button_up(e.button);
                input.release_pointer();
            } else if constexpr (std::is_same_v<T, we::PointerLeft>) {
                handler_->on_pointer_left_impl(handler_->window_helper());
            } else if constexpr (std::is_same_v<T, we::WheelTurned>) {
                input.on_wheel(e.wheel);
            } else if constexpr (std::is_same_v<T, we::Modifiers>) {
                handler_->on_modifiers(e.mods);
            } else if constexpr (std::is_same_v<T, we::Pinch>) {
                handler_->on_pinch_impl(e.delta);
            } else if constexpr (std::is_same_v<T, we::DropBegin>) {
                if (handler_) handler_->file_drag_over = true;
            } else if constexpr (std::is_same_v<T, we::DropFile>) {
                if (handler_) input.drop_dragged(e.path);
            } else if constexpr (std::is_same_v<T, we::DropComplete>) {
                // Also the end of a drag that dropped nothing.
                if (!handler_) return;
                handler_->file_drag_over = false;
                handler_->clear_drop_aim();
            } else if constexpr (std::is_same_v<T, we::RawMotion>) {
                if (!handler_ || !SDL_GetRelativeMouseMode()) return;
                const input::view::ViewState& v = handler_->view();
                const graphics::Point at = we::locked_pointer_position(v.pointer, v.zoom, {e.dx, e.dy}, v.scale_factor);
                // The mouse-move entry point: the locked pointer's one way in.
                input.on_mouse_move(at.x, at.y);
            }
        },
        event);
}

void VantelApp::redraw() {
    const bool pending = schedule_.pending != frame_schedule::PendingFrame::Idle;
    schedule_.pending = frame_schedule::PendingFrame::Idle;
    if (!pending) return;
    const Instant now = Clock::now();
    advance_launch_tick(now);
    if (handler_ && launch_.capture_ready(now)) arm_launch_capture(now);
    if (!handler_ || !window_) return;
    frame(now);
}

void VantelApp::arm_launch_capture(Instant) {
    launch_.capture_due.reset();
    VANTEL_ASSERT(handler_->scheduled_capture.has_value(), "armed with a path");
    handler_->capture = MyWindowHandler::CaptureRequest{std::move(*handler_->scheduled_capture), true};
    handler_->scheduled_capture.reset();
}

void VantelApp::advance_launch_tick(Instant now) {
    if (!handler_ || !window_) return;
    Launched target(*this);
    launch_.advance(target, now, [] { return Clock::now(); });
}

void VantelApp::frame(Instant now) {
    const bool capture_armed = handler_->capture.has_value();
    if (schedule_.kind(now) == frame_schedule::FrameKind::Background && !capture_armed) return;

    const config::Config& settings = handler_->files().settings.value();
    // `scene_` keeps the last recording until this frame records: its canvas may stand.
    const float scale = scale_factor();
    surface::ScaledGraphics g(scene_, shadows_, 1.0f, static_cast<float>(size_.width), static_cast<float>(size_.height),
                              settings.debug.lod_waveforms);
    const fonts::TextSettings text{settings.look.stem_darkening, settings.look.font_hinting};
    g.set_text(text_batch_, text);

    bool recorded = false;
    const canvas::render::Backdrop backdrop = handler_->on_draw_impl(
        g, scale, size_,
        [&](float dt, const drawing::PanelContexts& contexts) { recorded = draw_frame(g, dt, contexts); });
    if (auto title = handler_->take_pending_title()) SDL_SetWindowTitle(window_, ("Vantel: " + *title).c_str());
    // A frame that recorded nothing would draw the picture on screen: no replay, no present.
    if (!recorded) return;
    text_batch_.flush(scene_);
    if (!renderer_ || !surface_) return;
    VANTEL_ASSERT(presenter_ != nullptr, "created with the surface");

    const present::BackdropUniform uniform = backdrop.uniform();
    const config::present::DitherPattern pattern = settings.look.dither;
    std::optional<MyWindowHandler::CaptureRequest> capture = std::exchange(handler_->capture, std::nullopt);
    // Where the window takes pixels straight, a small change goes up to the texture only when a
    // pass is to read it.
    const gpu::RenderParams params{
        .width = size_.width, .height = size_.height, .defer_compared = surface_ && surface_->puts_pixels()};
    gpu::FrameTexture& target = surface_->frame();
    // A frame whose picture is the one on screen ends here: no present, no swap.
    auto shown = present::WindowPicture::Shown::Nothing;
    // Known once the replay has compared the damage with the picture before.
    std::optional<present::WindowPicture::Straight> straight;
    auto rendered = gpu::render_to_texture(*renderer_, scene_, target, params, [&] {
        if (capture) {
            renderer_->upload_owed(target);
            auto written = screens::capture::write_png(*presenter_, target, size_.width, size_.height, uniform, pattern,
                                                       capture->path);
            if (written.ok()) {
                VANTEL_INFO("vantel", "Captured frame to {}", capture->path.string());
            } else {
                VANTEL_ERROR("vantel", "Frame capture failed: {}", written.error().message);
                std::fprintf(stderr, "vantel: Frame capture failed: %s\n", written.error().message.c_str());
                if (capture->quit_after) capture_failed_ = true;
            }
        }
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        if (surface_->puts_pixels() && renderer_->changes_known())
            straight = present::WindowPicture::Straight{renderer_->image(), renderer_->last_changes(),
                                                        [this, &target] { renderer_->upload_owed(target); }};
        shown = shown_.present(*presenter_, target, renderer_->last_damage(), renderer_->damage_from(), size_.width,
                               size_.height, pattern, uniform, surface_->shows_rows(), straight ? &*straight : nullptr);
    });
    if (!rendered) {
        if (capture) {
            VANTEL_ERROR("vantel", "Frame capture failed: render for capture failed: {}", rendered.error().message);
            if (capture->quit_after) capture_failed_ = true;
        }
        vantel_core::fatal("failed to render to texture: " + rendered.error().message);
    }
    stillness_->recorded(frame_stages::only_title_bar(renderer_->last_damage(), scale));
    (void)present::show(*surface_, shown_, shown, size_.height);
    // A capture of the launch ends the program, written or not, as a quit does: what is pending
    // is written first.
    if (capture && capture->quit_after) handler_->shut_down();
}

bool VantelApp::draw_frame(surface::ScaledGraphics& g, float dt, const drawing::PanelContexts& contexts) {
    // The handler's own frame comes in here; until then its stages are drawn from its parts. The
    // frame advance has drained the view rings, so the readings of watched modules go back to
    // the view-buffer pool every frame.
    MyWindowHandler& h = *handler_;
    const std::string name = h.document().name();
    auto& entry = h.text_entry;
    const bool renaming = entry && std::holds_alternative<MyWindowHandler::TextTarget::DocumentName>(entry->target.v);
    // The dock's row under the pointer that has a hint, as the hint names it.
    std::optional<hint::Target::PrefsRow> prefs_row;
    std::string_view prefs_help;
    if (const prefs::Preferences* dock = h.open_preferences())
        if (const auto row = dock->hinted()) {
            const auto bytes = row->bytes();
            prefs_row = hint::Target::PrefsRow{bytes[0], bytes[1]};
            prefs_help = row->help().value_or(std::string_view{});
        }
    const frame_stages::Sources sources{
        .world = h.world(),
        .settings = h.files().settings.value(),
        .cord_tuning = h.files().cord_tuning.value(),
        .theme = h.theme(),
        .fonts = h.fonts(),
        .view = h.view(),
        .size = size_,
        .scale_factor = scale_factor(),
        .dt = dt,
        .canvas_rect = h.canvas_rect(),
        .document_name = name,
        .unsaved = h.document().dirty_since.has_value(),
        .messages = &h.messages(),
        .titlebar = h.titlebar(),
        .selection = h.selection(),
        .dragging = h.dragging(),
        .drag_cord =
            ((h.dragging() && std::holds_alternative<Dragging::Cord>(h.dragging()->v)) || h.live_spawn_card()) &&
                    h.drag_cord
                ? &*h.drag_cord
                : h.graft_preview(),
        .dsp = h.dsp_performance() ? &*h.dsp_performance() : nullptr,
        .timing = h.ui_performance() ? &*h.ui_performance() : nullptr,
        .legend = h.layout_legend(),
        .jobs = h.jobs_snapshot() ? &*h.jobs_snapshot() : nullptr,
        .theme_picker = h.theme_picker(),
        .theme_picker_anchored = h.theme_picker_from_titlebar(),
        .menu = &h.menu(),
        .hover = &h.hover,
        .hint = &h.hint,
        .effect_hint = &h.effect_hint,
        .effect_target = h.effect_hint_target(),
        .rename_field = renaming ? &entry->field : nullptr,
        .rename_layout = renaming ? &entry->layout : nullptr,
        .contexts = &contexts,
        .shift = h.modifiers.shift,
        .cord_debug = &h.cord_debug(),
        .stroke = h.stroke ? &*h.stroke : nullptr,
        .preferences = h.preferences() ? std::function<void(surface::ScaledGraphics&)>(
                                             [&h, dt](surface::ScaledGraphics& g) { h.draw_preferences(g, dt); })
                                       : nullptr,
        .prefs_right = h.files().settings.value().general.prefs_dock == config::dock::DockSide::Right,
        .prefs_shown = h.open_preferences() != nullptr,
        .prefs_row = prefs_row,
        .sidebar = h.sidebar() ? std::function<void(surface::ScaledGraphics&)>(
                                     [&h, dt](surface::ScaledGraphics& g) { h.draw_sidebar(g, dt); })
                               : nullptr,
        .floating = h.floating_browser() ? std::function<void(surface::ScaledGraphics&)>(
                                               [&h, dt](surface::ScaledGraphics& g) { h.draw_floating(g, dt); })
                                         : nullptr,
        .spawn_card = h.spawn_card() ? std::function<void(surface::ScaledGraphics&)>(
                                           [&h, dt](surface::ScaledGraphics& g) { h.draw_spawn_card(g, dt); })
                                     : nullptr,
        .effect_picker = h.effect_picker() ? std::function<void(surface::ScaledGraphics&)>(
                                                 [&h, dt](surface::ScaledGraphics& g) { h.draw_effect_picker(g, dt); })
                                           : nullptr,
        .icon_picker = h.icon_picker() ? std::function<void(surface::ScaledGraphics&)>(
                                             [&h, dt](surface::ScaledGraphics& g) { h.draw_icon_picker(g, dt); })
                                       : nullptr,
        .sidebar_right = h.files().settings.value().spawning.browser_dock == config::dock::DockSide::Right,
        .sidebar_shown = h.sidebar_shown(),
        .prefs_help = prefs_help,
        .screen = h.screen() ? std::function<void(surface::ScaledGraphics&)>(
                                   [&h, dt](surface::ScaledGraphics& g) { h.draw_screen(g, dt); })
                             : nullptr,
        .watch = [&h](const drawing::CanvasScene& scene,
                      std::vector<vantel_core::ids::ModuleId>& scratch) { h.watch_view(scene, scratch); },
    };
    if (!stillness_->must_record(sources, h.frame_revision(), h.frame_busy(), Clock::now())) {
        h.flush_watches();
        return false;
    }
    if (stillness_->canvas_still() && canvas_end_) {
        // Only the title bar's readouts moved: the canvas recorded last stands and the overlays
        // are recorded anew over it. As for a frame left out, the canvas's shadows are no new
        // sample for their budget.
        h.flush_watches();
        const elevation::FrameStats sampled = shadows_.stats();
        scene_.truncate(*canvas_end_);
        frame_stages::draw_overlays(g, sources, *kept_);
        shadows_.keep_stats(sampled);
        return true;
    }
    scene_.reset();
    // The shadows' budget adapts to what recorded frames cost: a frame left out is no sample.
    shadows_.begin_frame(h.files().shadow_tuning.value(), h.theme(), sources.scale_factor,
                         static_cast<float>(size_.width), static_cast<float>(size_.height));
    canvas_end_ = frame_stages::draw_stages(g, sources, *kept_);
    return true;
}

void VantelApp::pace(Instant now) {
    const config::Config& settings = handler_->files().settings.value();
    const frame_schedule::FramePeriod period = period_of(settings.general.frame_rate_limit);
    if (launch_.capture_ready(now)) arm_launch_capture(now);
    const bool capture_armed = handler_->capture.has_value();
    if (capture_armed) {
        schedule_.request_capture_frame(now, schedule_.kind(now) == frame_schedule::FrameKind::Background, period);
        if (window_) redraw_requested_ = true;
    } else if (now >= schedule_.next_frame) {
        if (schedule_.kind(now) == frame_schedule::FrameKind::Background) {
            if (window_) {
                advance_launch_tick(now);
                handler_->on_background_impl(scale_factor(), size_);
            }
            schedule_.background_tick_finished(now);
        } else {
            schedule_.request_visible_frame(now, period);
            if (window_) redraw_requested_ = true;
        }
    } else if (schedule_.pending != frame_schedule::PendingFrame::Idle && window_ &&
               schedule_.kind(now) == frame_schedule::FrameKind::Visible) {
        redraw_requested_ = true;
    }
    Instant wake = schedule_.deadline(now);
    // While the script still acts, its updates come with the frames: a capture due meanwhile
    // waits for them rather than waking the loop at once, over and over.
    if (launch_.capture_due && launch_.done(now)) wake = std::min(wake, *launch_.capture_due);
    if (quitting() || handler_->audio_stopped()) wake = std::min(wake, now + kStoppingWake);
    wake_ = wake;
}

void VantelApp::before_wait() {
    const Instant now = Clock::now();
    if (!handler_) {
        wake_ = now + kNoHandlerWake;
        return;
    }
    handler_->poll_dialog();
    handler_->poll_audio();
    if (handler_->audio_stopped()) {
        exit_ = true;
        return;
    }
    pace(now);
}

int VantelApp::run() {
    resume();
    while (!exit_) {
        // A redraw asked for is delivered at once; otherwise sleep to the next wake-up, rounded up
        // to whole milliseconds so the loop never wakes just before its deadline and spins.
        int timeout = 0;
        if (!redraw_requested_) {
            const auto left = wake_ - Clock::now();
            timeout =
                left <= Clock::duration::zero() ? 0 : static_cast<int>(std::chrono::ceil<milliseconds>(left).count());
        }
        SDL_Event event;
        if (SDL_WaitEventTimeout(&event, timeout)) {
            batch_.clear();
            do batch_.push_back(event);
            while (SDL_PollEvent(&event));
            auto events = translator_.translate(batch_, scale_factor());
            // The translation copied the dropped files' names.
            for (SDL_Event& e : batch_)
                if (e.type == SDL_DROPFILE || e.type == SDL_DROPTEXT) SDL_free(e.drop.file);
            for (const auto& e : events) handle_event(e);
        }
        if (stop_signal_ && stop_signal_()) request_quit();
        if (redraw_requested_) {
            redraw_requested_ = false;
            redraw();
        }
        before_wait();
    }
    // A save handed over at shutdown is on disk before the process ends.
    if (handler_) handler_->settle();
    return capture_failed_ ? 1 : 0;
}

}  // namespace vantel
