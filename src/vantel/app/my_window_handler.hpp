#pragma once
// The window handler: the world, the pending-assignment slot filled by every recomputation, the
// hand-over that prepares the pending assignment and gives it to the engine together with the
// module objects it places for the first time, the tasks queued behind it, the open document with
// its commands, and the app state's recent list. The same handler serves a headless render, built
// without a window. Until the strip is drawn, its lines are only logged.
#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <tuple>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <variant>
#include <vector>

#include "vantel/app/app_state.hpp"
#include "vantel/app/saved_files.hpp"
#include "vantel/app/window_size.hpp"
#include "vantel/audio/admission.hpp"
#include "vantel/audio/owner.hpp"
#include "vantel/audio/runtime.hpp"
#include "vantel/browser/floating.hpp"
#include "vantel/browser/offer.hpp"
#include "vantel/browser/sidebar.hpp"
#include "vantel/canvas/dragging.hpp"
#include "vantel/canvas/hover.hpp"
#include "vantel/cord/cord.hpp"
#include "vantel/cord/crossing.hpp"
#include "vantel/cord/port_handle.hpp"
#include "vantel/cord/sub_class.hpp"
#include "vantel/dialog/dialog.hpp"
#include "vantel/drawing/canvas.hpp"
#include "vantel/drawing/dsp_performance.hpp"
#include "vantel/drawing/panel_contexts.hpp"
#include "vantel/effect_help/picker.hpp"
#include "vantel/engine/params/router.hpp"
#include "vantel/engine/params/watch.hpp"
#include "vantel/engine/report.hpp"
#include "vantel/engine/requests.hpp"
#include "vantel/engine/schedule/assignment.hpp"
#include "vantel/engine/schedule/names.hpp"
#include "vantel/engine/schedule/spread.hpp"
#include "vantel/file_drop/file_drop.hpp"
#include "vantel/files/document.hpp"
#include "vantel/files/project.hpp"
#include "vantel/files/saved.hpp"
#include "vantel/files/snapshot.hpp"
#include "vantel/hint/hint.hpp"
#include "vantel/input/keys.hpp"
#include "vantel/input/pointer_lock.hpp"
#include "vantel/input/press_double_click.hpp"
#include "vantel/input/view.hpp"
#include "vantel/input/wheel.hpp"
#include "vantel/input/wheel_steps.hpp"
#include "vantel/keymap/action.hpp"
#include "vantel/keymap/chord.hpp"
#include "vantel/keymap/editor.hpp"
#include "vantel/keymap/keymap.hpp"
#include "vantel/layout/debug.hpp"
#include "vantel/layout/port_positioner.hpp"
#include "vantel/matrix_edit/matrix_edit.hpp"
#include "vantel/messages/messages.hpp"
#include "vantel/mousemap/editor.hpp"
#include "vantel/mousemap/mousemap.hpp"
#include "vantel/patch/recompute.hpp"
#include "vantel/patch/row_chain.hpp"
#include "vantel/patch/row_inventory.hpp"
#include "vantel/patch/world.hpp"
#include "vantel/prefs/preferences.hpp"
#include "vantel/previews/previews.hpp"
#include "vantel/pump/ui_msg.hpp"
#include "vantel/screens/effect_hint.hpp"
#include "vantel/screens/screen.hpp"
#include "vantel/spawn_card/card.hpp"
#include "vantel/tasks/task.hpp"
#include "vantel/theme/theme.hpp"
#include "vantel/titlebar/theme_picker.hpp"
#include "vantel/titlebar/titlebar.hpp"
#include "vantel/tracker_edit/tracker_edit.hpp"
#include "vantel/utils/geometry.hpp"
#include "vantel/widgets/control_steps.hpp"
#include "vantel/widgets/field.hpp"
#include "vantel/widgets/icon_picker.hpp"
#include "vantel/widgets/menu.hpp"
#include "vantel/widgets/text_field.hpp"
#include "vantel/widgets/widget_key.hpp"
#include "vantel/window_helper_shim/window_helper.hpp"
#include "vantel_core/clock.hpp"
#include "vantel_core/paths.hpp"
#include "vantel_core/result.hpp"
#include "vantel_dsp/buffer.hpp"
#include "vantel_dsp/formats/extract.hpp"
#include "vantel_dsp/formats/import.hpp"
#include "vantel_dsp/formats/import_entry.hpp"
#include "vantel_dsp/view_buffer.hpp"
#include "vantel_panel_decl/orient.hpp"

struct SDL_Window;

namespace vantel::drawing {
struct CanvasScene;
}
namespace vantel::canvas::render {
struct Backdrop;
}
namespace vantel::surface {
class ScaledGraphics;
}
namespace vantel::engine {
struct CrewConfiguration;
}
namespace vantel::teleport {
struct SideLinks;
}
namespace vantel::widgets::tracker_pattern {
struct CellEdit;
class TrackerPatternWidget;
struct TrackerView;
}  // namespace vantel::widgets::tracker_pattern

namespace vantel {

class RoutedWrites;

// The step that waits for the unsaved-changes question.
struct DocumentStep {
    struct New {};
    // The open dialog, whose file comes back as `Proceed::Open`.
    struct Pick {};
    struct Open {
        document::DocumentPath path;
    };
    struct Quit {};
    // A song (a drop, --import) along `axis`: it becomes a new untitled document, so the file of
    // the project it replaces is never saved with the song.
    struct Import {
        std::filesystem::path path;
        vantel_dsp::formats::extract::TrackAxis axis;
        // The grid cell the song's rows are laid out from.
        std::array<std::int32_t, 2> anchor{};
    };
    std::variant<New, Pick, Open, Quit, Import> v;
};

namespace input::document {

// What a native dialog answers; no answer at all is a cancel.
struct Proceed {
    // The unsaved-changes question, answered with OK.
    struct CarryOn {
        DocumentStep step;
    };
    struct Open {
        vantel::document::DocumentPath path;
    };
    struct SaveAs {
        vantel::document::DocumentPath path;
    };
    std::variant<CarryOn, Open, SaveAs> v;
};

}  // namespace input::document

// The route sub-classes as the sub-class menu lists them: four groups between separators.
std::vector<widgets::menu::MenuItem> sub_class_rows(cord::SubClass current);

// One row of the recent-projects menu.
struct RecentRow {
    std::filesystem::path path;
    std::string label;
    bool operator==(const RecentRow&) const = default;
};

class MyWindowHandler {
public:
    // Sends the prepared assignment (module objects, removed modules and generation included) as
    // `EngineReq::Assign` on the engine's request queue.
    using AssignmentSink = std::function<void(std::unique_ptr<engine::PreparedAssignment>)>;
    // Sends any other request (a module's sample, a slot configuration) on the same queue.
    using RequestSink = std::function<void(engine::EngineReq)>;

    // The engine's UI-side view links: the callback size every module's view buffers are sized
    // for before it reaches the engine, the shared view-buffer pool and one control sender per
    // worker, through which the watch feed tells each worker its watched set.
    struct ViewLinks {
        vantel_dsp::CallbackSize callback;
        std::shared_ptr<engine::watch::Pool> pool;
        std::vector<engine::router::ControlSender> controls;
    };

    // What the handler is built from.
    struct Seed {
        AssignmentSink sink;
        // Without one, the samples and slot configurations of modules already in the engine are
        // only kept on this side.
        RequestSink requests = {};
        // Both ends of the UiMsgQueue.
        pump::UiSender ui_sender;
        pump::UiReceiver ui_receiver;
        // The sending end of the TaskQueue.
        tasks::TaskSender tasks;
        vantel_core::paths::Paths paths;
        // The seven saved files; the app state's recent list is the document commands'.
        SavedFiles files;
        vantel_dsp::buffer::SubBlockPreset sub_block = vantel_dsp::buffer::SubBlockPreset::Samples64;
        // The worker count the assignments are built for, 1 to 16.
        std::uint8_t crew = 1;
        // Rendering headless (--render).
        bool headless = true;
        // The rate the engine runs its modules at: 44,100 Hz headless, twice that with 2x
        // oversampling, the device's rate once a device plays.
        float engine_rate = 44100.0f;
        // The engine runs at twice the device rate.
        bool oversampling = false;
        // The "Audio" thread's owner; idle when rendering headless.
        audio::AudioOwner audio = audio::AudioOwner::idle();
        ViewLinks views = {};
        // Lays out the text of the world's panels; may be null (no text is measured). Outlives
        // the handler.
        fonts::Fonts* fonts = nullptr;
        // The window's drawable size in physical pixels, and its scale factor (1 without one).
        window_size::WindowSize window_size{1920, 1080};
        float scale_factor = 1.0f;
        // Owned fonts; `fonts` then points at them.
        std::unique_ptr<fonts::Fonts> own_fonts = {};
        theme::Theme theme = {};
        // The engine's report ring and one view-event ring per worker; none for a handler that
        // reaches no engine.
        std::optional<engine::ReportConsumer> report_ring = std::nullopt;
        std::vector<engine::ViewEventConsumer> view_rings = {};
        // --track-axis.
        std::optional<vantel_dsp::formats::extract::TrackAxis> track_axis = std::nullopt;
        // The time of frames and write-backs; a test steps its own. Outlives the handler.
        const vantel_core::Clock* clock = &vantel_core::steady_clock();
        // The window's operations; without one (headless, tests), a helper with no window.
        std::unique_ptr<window_helper_shim::WindowHelper> window = nullptr;
    };

    explicit MyWindowHandler(Seed seed);

    // The view: the zoom (physical pixels per canvas unit), the canvas point at the window's
    // top-left corner, the pointer, and the zoom's motion.
    const input::view::ViewState& view() const noexcept { return view_; }
    input::view::ViewState& view() noexcept { return view_; }
    // The visible canvas: the window less the docks that take room from it, physical pixels.
    graphics::Rect canvas_rect() const;
    // Starts a view command's motion (the frame advance carries it out): zoom 1 around the canvas
    // centre, the placed panels fitted, the zoom doubled or back.
    void run_view(input::view::ViewCommand command);
    // A new drawable size (physical pixels) or scale factor: the canvas rectangle follows.
    void set_window(window_size::WindowSize size, float scale_factor);
    ~MyWindowHandler();

    // Replaces the patch with the project's world (or the default patch): a new generation, the
    // old modules named for retirement, the new world's assignment handed over at once and its
    // tasks queued behind it. The notices of the build are shown before it returns.
    void load_world(std::optional<project::Project> project);

    // Replaces the patch with the song of a tracker file, as a new untitled document with
    // unsaved changes. The file is read and parsed before anything is emptied, so one that fails
    // changes nothing; the failure is logged and answered.
    vantel_core::Status<> import_tracker_file(const std::filesystem::path& path,
                                              vantel_dsp::formats::extract::TrackAxis axis,
                                              vantel_dsp::formats::import::MasterHighPass high_pass,
                                              std::array<std::int32_t, 2> anchor = {});
    // A song of the user's (a drop, --import): after the unsaved-changes question when the
    // document has unsaved changes (`discard_then`), imported along `axis` with the settings'
    // master high-pass and handed to the engine when it read.
    void import_song(const std::filesystem::path& path, vantel_dsp::formats::extract::TrackAxis axis,
                     std::array<std::int32_t, 2> anchor = {});
    // The cell a song dropped now is laid out from: where the drop aims on the canvas.
    std::array<std::int32_t, 2> drop_anchor() const;
    // The same with the file already parsed; it cannot fail. `Panels::None` builds no panel for
    // the song's modules: for a headless render that plays the song as it is imported.
    void install_tracker_file(vantel_dsp::formats::import::ParsedTrackerFile parsed,
                              vantel_dsp::formats::extract::TrackAxis axis,
                              vantel_dsp::formats::import::MasterHighPass high_pass,
                              world::Panels panels = world::Panels::LaidOut, std::array<std::int32_t, 2> anchor = {});
    // Regroups one song of the patch by instrument: the song the target points at, or the
    // patch's single song without one. Each new track goes onto one of the song's rows, whose
    // samplers become Rollers playing the track's instruments from one flat table; the rows left
    // over are taken out. What it did, or why it refused, is said; a refusal changes nothing.
    void extract_by_instrument(std::optional<vantel_core::ids::ModuleId> target = std::nullopt);
    void extract_by_instrument(const std::vector<vantel_core::ids::ModuleId>& targets);
    // The modules an action acts on: the selection in ascending id, else `given`, else the
    // topmost panel under the pointer.
    std::vector<vantel_core::ids::ModuleId> operation_targets(std::optional<vantel_core::ids::ModuleId> given) const;
    // Each target's ports run the other way; the panels are rebuilt and the project unsaved.
    void reverse_ports(const std::vector<vantel_core::ids::ModuleId>& targets);
    // The slot players among the targets retyped (Machine to Roller and back), or why not.
    void retype_targets(std::optional<vantel_core::ids::ModuleId> given);
    // The percussion of the targets' rows moved onto one kit: a row that gives up all it plays
    // becomes a Machine of pads striking every gathered sample, and each other row keeps what it
    // did not give up (my_window_handler_gather.cpp). What it did, or why not, is said.
    void gather_into_kit(std::optional<vantel_core::ids::ModuleId> given);
    // A Machine becomes a Roller playing its kit as a flat table, a Roller a Machine playing its
    // table as pads; the driving tracker's lanes follow. Any other module: nothing.
    void retype_slot_sampler(vantel_core::ids::ModuleId module);
    // The target Dispatchers with the sampler rows on their groups folded back into one Roller
    // each, or why not; "Imploded {slots} slots".
    void implode_dispatchers(std::optional<vantel_core::ids::ModuleId> given);
    // The target slot players (a Machine retyped first) taken apart into a Dispatcher, a Sampler
    // per slot with its envelope stage and pan, and a Mixer; "Exploded {slots} slots".
    void explode_slot_samplers(std::optional<vantel_core::ids::ModuleId> given);
    // Puts a Roller (`to_roller`) or a Machine in the module's place with `config`, and rewires
    // it from its old `wires` so that its third input keeps its meaning.
    void swap_sampler(vantel_core::ids::ModuleId module, bool to_roller,
                      const vantel_dsp::sample::slot_table::SlotConfig& config, const rows::Wires& wires);
    // The targets' trackers read their lanes as voices, or (`instrument`) as the pads of the kit
    // they drive or the instruments their cells name.
    void read_instrument_column(bool instrument, std::optional<vantel_core::ids::ModuleId> given);
    // Gives the tracker that lane meaning; an equal one, or a tracker without a song, is left.
    void reread_lanes(vantel_core::ids::ModuleId tracker, vantel_dsp::song_data::LaneMeaning meaning);
    // The tracker whose song lane `lane` of the module shows: the module itself when it is a
    // tracker, else the provider of that track of its channel 0; none otherwise.
    std::optional<vantel_core::ids::ModuleId> row_module(vantel_core::ids::ModuleId module, std::uint16_t lane) const;
    // Gives a tracker a new song: fitted and shipped as `ship_song` does, with its lane count
    // written after it.
    void hand_over_song(vantel_core::ids::ModuleId module, vantel_dsp::song_data::SharedSong song);
    // The window title an import asked for, until a window takes it.
    const std::optional<std::string>& pending_title() const noexcept { return pending_title_; }
    std::optional<std::string> take_pending_title() { return std::exchange(pending_title_, std::nullopt); }

    // A frame capture asked for: the PNG file the next drawn frame goes to, and whether the
    // program ends once it is written (the launch automation's capture does).
    struct CaptureRequest {
        std::filesystem::path path;
        bool quit_after = false;
    };
    // Served by the next drawn frame, once.
    std::optional<CaptureRequest> capture;
    // The launch capture's file, moved into `capture` when its instant has come.
    std::optional<std::filesystem::path> scheduled_capture;

    // Blocks until "Tasks" has done every task sent before, showing messages before and after.
    void settle();

    // Rebuilds the schedule for `crew` workers and leaves it pending, replacing one not yet sent;
    // the jobs lists, the cord labels and the router's destinations follow it at once.
    // A headless render that may spread builds it on one list until its modules have been
    // measured; with `measured` (each module's nanoseconds a sub-block) it spreads by those.
    void recompute_graph_for(std::uint8_t crew, const engine::ModuleCosts* measured = nullptr);
    // Whether this headless render's crew may run threaded: two or more workers and, by the load
    // when its first graph was built, a processor idle for each.
    bool may_spread();
    // After a headless render timed its modules' blocks for `sub_blocks` sub-blocks: the patch is
    // spread over the lists those costs pay for and sent (true), or left on its one list.
    bool spread_measured(const engine::ModuleCosts& measured, std::uint64_t sub_blocks);
    // The pending assignment with the departed modules, the module objects it places for the
    // first time, the writes held back for it and the generation; none when nothing is pending.
    std::optional<engine::FullAssignment> take_assignment();
    // Nothing while a device transition is under way. Otherwise prepares the pending assignment,
    // if any, and gives it to the sink; after a transition carried out, sends the watch sets and
    // the writes made meanwhile; then sends the pending tasks to "Tasks".
    void send_assignment();
    // The last recomputation's task list of each worker, for the jobs overlay (none before the
    // first), and each drawn cord's debug label with the socket it reads.
    const std::optional<recompute::JobLists>& jobs_snapshot() const noexcept { return jobs_snapshot_; }
    drawing::CordDebug& cord_debug() noexcept { return cord_debug_; }
    // Asks the audio runtime for the configured buffer size and, when it differs from the crew
    // running, the configured worker count, with the graph already prepared for that crew. From
    // here until the outcome is adopted no graph goes out and writes wait. Nothing without an
    // audio runtime or while a request is pending.
    void request_audio_configuration();
    // Whether the configured worker count or buffer size differs from what the audio side runs,
    // or, while it is suspended, from what it was asked for; never while a request is pending.
    bool audio_configuration_differs() const;
    // Values a display produced, written to `module` through the router; the graph is recomputed
    // once when any of them changed the module's shape.
    void write_display_params(
        vantel_core::ids::ModuleId module,
        std::span<const std::pair<vantel_core::param::ParamId, vantel_core::param::ParamValue>> pairs);
    // A new engine rate: the patch is handed over again so that every Delay gets lines for it.
    void set_engine_rate(float rate);
    float engine_rate() const noexcept { return engine_rate_; }

    // Document commands. A read project becomes the open document (its path heads the recent
    // list); opening reads the file first and changes nothing when it does not read.
    void adopt_document(document::DocumentPath path, project::Project project);
    void open_document(const document::DocumentPath& path);
    // Performs a step without asking.
    void carry_on(DocumentStep step);
    // Performs a step at once on a clean document; otherwise asks first whether the unsaved
    // changes may go.
    void discard_then(DocumentStep step);
    // The save dialog, proposing "{name}.vntl".
    void save_project_as();
    // A file dialog over project files, in the open project's folder.
    dialog::FileDialog project_dialog() const;
    // A quit: at once with autosave on, else after the unsaved-changes question. Nothing once
    // stopping.
    void request_quit();
    // A quit is under way or done.
    bool quitting() const noexcept { return quit_started_ || audio_.is_stopping() || audio_stopped(); }
    // The window's dialogs belong to `window` from here on.
    void attach_dialogs(SDL_Window* window);
    // Takes the answer of a dialog that has ended, if any, and acts on it.
    void poll_dialog();
    // The message strip over the canvas.
    messages::Messages& messages() noexcept { return messages_; }

    // The record the frame, the pointer and the keys share.
    theme::Theme& theme() noexcept { return theme_; }
    const theme::Theme& theme() const noexcept { return theme_; }
    fonts::Fonts* fonts() const noexcept { return fonts_; }
    titlebar::Titlebar& titlebar() noexcept { return titlebar_; }
    std::optional<Dragging>& dragging() noexcept { return dragging_; }
    const std::optional<Dragging>& dragging() const noexcept { return dragging_; }
    std::unordered_set<vantel_core::ids::ModuleId>& selection() noexcept { return selection_; }
    const std::unordered_set<vantel_core::ids::ModuleId>& selection() const noexcept { return selection_; }
    std::optional<drawing::DspPerformance>& dsp_performance() noexcept { return dsp_performance_; }
    std::optional<drawing::UiPerformance>& ui_performance() noexcept { return ui_performance_; }
    layout::debug::LegendOverlay& layout_legend() noexcept { return layout_legend_; }
    std::optional<titlebar::theme_picker::ThemePicker>& theme_picker() noexcept { return theme_picker_; }
    bool theme_picker_from_titlebar() const noexcept { return theme_picker_from_titlebar_; }
    const config::Config& applied_config() const noexcept { return applied_config_; }
    std::vector<engine::ViewEventConsumer>& view_rings() noexcept { return view_rings_; }
    std::optional<engine::ReportConsumer>& report_ring() noexcept { return report_ring_; }
    // The output latency the engine last reported: readings are heard this long after they are made.
    std::chrono::nanoseconds output_latency() const noexcept { return output_latency_; }
    const vantel_core::Clock& clock() const noexcept { return *clock_; }
    // The previous frame advance, and the last write of the dirty settings files.
    vantel_core::Clock::time_point last_frame() const noexcept { return last_frame_; }
    vantel_core::Clock::time_point last_settings_flush() const noexcept { return last_settings_flush_; }
    // A file is dragged over the window; where it would land (pixels ÷ zoom); along which axis a
    // tracker file dropped now is cut.
    bool file_drag_over = false;
    graphics::Point drop_aim{};
    vantel_dsp::formats::extract::TrackAxis drop_track_axis = vantel_dsp::formats::extract::TrackAxis::Instrument;
    const std::optional<vantel_dsp::formats::extract::TrackAxis>& track_axis_override() const noexcept {
        return track_axis_override_;
    }

    // --- Dropped files (my_window_handler_drops.cpp) -------------------------------------------
    // A file dropped on the window (or by the launch script): a song is imported along
    // `drop_track_axis`, a project opened (after the unsaved-changes question), an audio file
    // given to the first panel, in ascending module id, that takes it at `drop_aim` + pan (a
    // Sampler loads it at once, a slot table or key zones collect it in the module's batch),
    // anything else only logged.
    void on_file_dropped(const std::filesystem::path& path);
    // While a file hovers: the aim from the pointer the window reads from the system now (the
    // last known pointer when it cannot), the track axis (Shift held now: by channel), every
    // panel's drop aim. Without an argument, through the handler's own window.
    void aim_drop();
    void aim_drop(window_helper_shim::WindowHelper& window);
    // No panel shows a drop aim.
    void clear_drop_aim();
    // The audio files dropped on slot tables and key zones since the slot-drop loader last took
    // them, one batch a module.
    const std::map<vantel_core::ids::ModuleId, file_drop::SlotDropBatch>& slot_drops() const noexcept {
        return slot_drops_;
    }
    std::map<vantel_core::ids::ModuleId, file_drop::SlotDropBatch> take_slot_drops() {
        return std::exchange(slot_drops_, {});
    }
    // The pump's first step: every batch taken goes to a loader thread of its own with the
    // module's table as it is now. A module whose loader still runs keeps its later batches back
    // until that loader's table is installed, so that no dropped file is lost to a table built
    // beside it.
    void process_slot_drops();
    // A loader's configuration, for the world it was dropped on and a module still there: its
    // samples registered for the module's slots, installed, the document changed.
    void take_slot_config(pump::UiMsg::SlotConfig& loaded);
    // A preview note pressed (`on`) or released on every keyboard-listening KeyPoly panel, in
    // ascending module id: parameter 128 + `note` written 1 or 0 through the router, nothing
    // recomputed. The key handling calls it as `performers.note_event`.
    void send_note_event(std::uint8_t note, bool on);
    // --- End of dropped files ------------------------------------------------------------------
    // The keyboard modifiers held, as the last key or modifier event left them.
    keymap::chord::Mods modifiers{};
    // Which editor the keys serve: the pattern editor, the arrangement matrix, or none.
    enum class Focus : std::uint8_t { Pattern = 0, Matrix = 1, Unset = 2 };
    Focus focus = Focus::Unset;
    // What panel drawing needs of the window this frame.
    drawing::PanelContexts panel_contexts() const;
    // The wheel's entry points. The wheel and the pinch reach nothing yet; the canvas, the editors
    // and the docks answer them as they come.
    void on_wheel_impl(const input::wheel::Wheel& wheel);
    void on_pinch_impl(double delta);
    // The modifier keys now held; a change may change what a held panel would be grafted onto.
    void on_modifiers(keymap::chord::Mods mods);
    // --- The graft (my_window_handler_graft.cpp) ------------------------------------------------
    // Where the one dragged panel would be wired in, kept in the drag; a port candidate shows as
    // hovered. A drag of several panels never has one.
    void resolve_graft();
    // The release of that panel: it is spliced into the cord, fed from the output or feeds the
    // input its candidate names; each new cord recomputes the graph.
    void apply_graft(vantel_core::ids::ModuleId module, const Dragging::GraftTarget& graft);
    // The candidate's preview cord, its ends on the ports as they are drawn now; none without one.
    void refresh_graft_preview();
    cord::Cord* graft_preview();
    // Lets the system pointer go after a move, press or release, unless a capturing gesture is
    // still under way.
    void release_pointer();
    void release_pointer(window_helper_shim::WindowHelper& window);
    // What the pointer is over, found again after each move.
    canvas::hover::Hover hover;
    void update_hover();
    // The hover hint, drawn last in the frame.
    hint::HintState hint;
    // The card explaining the effect cell under the pointer, advanced every frame.
    screens::effect_hint::EffectHint effect_hint;
    // The effect cell under the pointer when hints are on and its pattern explains its cells.
    std::optional<screens::effect_hint::Target> effect_hint_target() const;

    // The window's own operations (a helper that does nothing without a window).
    window_helper_shim::WindowHelper& window_helper() noexcept { return *window_; }
    // Pointer input, as the window's events and the launch script deliver it: a move to (x, y)
    // physical pixels of the window, a press and a release. Each offers the pointer to the
    // window's edges, the theme picker and the title bar before anything under them.
    void on_mouse_move_impl(window_helper_shim::WindowHelper& window, float x, float y);
    // The pointer left the window: the sidebar lets go of its hover.
    void on_pointer_left_impl(window_helper_shim::WindowHelper& window);
    void on_mouse_button_down_impl(window_helper_shim::WindowHelper& window, input::MouseButton button);
    void on_mouse_button_up_impl(window_helper_shim::WindowHelper& window, input::MouseButton button);
    // The title-bar element under the pointer, if any.
    std::optional<titlebar::TitlebarHit> titlebar_hit() const;
    // What a press on an element does: window buttons, theme picker, load read-out (the debug
    // statistics), zoom cells, oversampling badge, mute, and the background (a drag of the
    // window, or a double press that maximises it). Only the left button acts.
    void on_titlebar_press(window_helper_shim::WindowHelper& window, titlebar::TitlebarHit hit,
                           input::MouseButton button);
    // Opens the theme picker hanging from `at` (physical pixels), listing the kept themes or,
    // with `show_hidden`, the hidden ones; an open picker is replaced. One opened elsewhere than
    // from the title bar's theme control leaves that control looking closed.
    void open_theme_picker_at(graphics::Point at, bool show_hidden, bool from_titlebar = true);
    // The current theme is the chosen one: said, and kept in the settings.
    void after_theme_change();
    // Theme picker: the key and wheel steps of an open picker that is not closing, called where
    // the key and wheel routing reach it; each answers whether the picker took the event.
    bool theme_picker_key(input::KeyCode code, std::optional<char32_t> text);
    bool theme_picker_wheel(const input::wheel::Wheel& wheel);
    // Saves to the document's path; without one, save-as (which needs the window's dialog).
    void save_project();
    // The end of a save-as: the chosen path becomes the document's, and the project is saved.
    void save_as_completed(document::DocumentPath path);
    // Snapshots the project and hands the save to "Tasks"; the document is clean from here.
    void dump_project();
    // What a save writes, taken from the live world.
    project::SaveSnapshot snapshot() const;

    // The recent list: newest first, at most eight, no two equal; both mark the app state dirty.
    void remember_recent(const std::filesystem::path& path);
    void forget_recent(const std::filesystem::path& path);
    // The recent entries the document menu offers: all but the document's save target and the
    // files that no longer exist.
    std::vector<RecentRow> recent_rows() const;

    // Context menus: at most one is open; it sees presses and keys before anything under it.
    // Opens `m`, replacing an open menu (whose fade carries over when both hang alike).
    void open_menu(widgets::menu::Menu m);
    // An application menu of `rows` at the pointer.
    void open_menu_at_cursor(std::vector<widgets::menu::MenuItem> rows);
    // The document menu, under the title bar's mark once the bar has been laid out.
    void open_document_menu();
    std::vector<widgets::menu::MenuItem> document_menu_rows() const;
    // The route sub-classes as check rows (the current one checked), below `anchor`; choosing one
    // shows it in the preferences dock.
    void open_sub_class_menu(graphics::Rect anchor, cord::SubClass current);
    // The canvas's searchable module menu at the pointer (a right press on empty canvas).
    void open_canvas_menu();
    // The module-kind menu in binding mode, its root's top-left at the rectangle's bottom-left (physical
    // pixels): the kind chosen there comes back as `BindSpawn` to the screen or dock that asked.
    void open_spawn_binder(graphics::Rect at);
    // The panel menu of `module` at the pointer, when its panel declares one.
    void open_panel_menu(vantel_core::ids::ModuleId module);
    // The open menu while its root is not closing.
    const widgets::menu::Menu* live_menu() const;
    bool document_menu_live() const;
    std::optional<widgets::menu::Menu>& menu() noexcept { return menu_; }
    // Runs the row and closes the menu: a panel row's request is carried out for its module, a
    // command performed; a row chosen off no menu is a broken invariant.
    void choose_menu_row(std::size_t level, std::size_t row);
    // Performs a row's command.
    void perform_menu_action(const widgets::menu::MenuAction& action);
    // False when a press lands on the live menu's surface without reaching a choosable row.
    bool press_menu_surface() const;
    // The live menu's rows as the hover sees them, root level first; none without a live menu.
    std::vector<std::vector<canvas::hover::MenuRowBox>> menu_row_boxes() const;
    // The theme control's right-button menu: "Show hidden themes".
    void open_theme_mode_menu();
    // A key while the menu is live; true when the menu took it.
    bool menu_key(input::KeyCode code, std::optional<char32_t> text, keymap::chord::Mods mods);

    // The one end of every run that plays (a quit, a signal, the close button, the launch
    // capture's end): every dirty saved file written back in its order, with autosave on the
    // unsaved project handed to "Tasks", then the audio asked to stop. A second call does
    // nothing. From here on nothing more goes to the engine: a sample or slot table that "Tasks"
    // answers late is dropped. Headless runs write nothing back and do not call it.
    void shut_down();
    // Asks the "Audio" thread to end, writing nothing back: a run refused before it began.
    void stop_audio() { audio_.request_stop(); }
    bool audio_stopping() const noexcept { return audio_.is_stopping(); }
    // Notices the end of the "Audio" thread; an end nobody asked for is fatal.
    void poll_audio();
    // The "Audio" thread has ended after a stop, or there never was one.
    bool audio_stopped() const noexcept { return audio_.is_finished() || audio_.is_idle(); }

    // The settings folder is another run's: from here on this run writes none of its files
    // back and saves no project, and says so (`why`) now and at every save it skips.
    void leave_files_alone(std::string why);
    bool leaves_files_alone() const noexcept { return !files_owner_.empty(); }

    // A line of the message strip; without a window it is only logged.
    void say(const std::string& text);
    void say_error(const std::string& text);

    // Empties every worker's watched set and sends the change, so that no module records
    // display readings from the next sub-block on.
    void drop_watches();
    const engine::watch::WatchFeed& watch_feed() const noexcept { return watch_; }
    // The frame's watch stage: the panels near the view are watched, and the change is sent
    // unless the audio side cannot take it now (a device transition holds graphs back, or the
    // audio is stopping). `scratch` keeps its storage from frame to frame.
    void watch_view(const drawing::CanvasScene& scene, std::vector<vantel_core::ids::ModuleId>& scratch);
    // Where the router sends each module's writes: the worker the last recomputation placed it
    // on, or none for a module it placed nowhere (a teleport end: its values are only stored).
    const engine::watch::Destinations& destinations() const noexcept { return destinations_; }

    const world::World& world() const noexcept { return world_; }
    world::World& world() noexcept { return world_; }
    const document::Document& document() const noexcept { return document_; }
    document::Document& document() noexcept { return document_; }
    const saved::Saved<app_state::AppState>& app_state() const noexcept { return files_.app_state; }
    const SavedFiles& files() const noexcept { return files_; }
    SavedFiles& files() noexcept { return files_; }
    // The write-back pass of a frame or background tick taken at `now` (see `SavedFiles`).
    bool write_back(saved::WriteBack::Clock::time_point now) { return !leaves_files_alone() && files_.write_back(now); }
    const vantel_core::paths::Paths& paths() const noexcept { return paths_; }
    std::uint64_t generation() const noexcept { return generation_; }
    std::uint8_t crew() const noexcept { return crew_; }
    bool has_pending() const noexcept { return pending_.has_value(); }
    const std::vector<vantel_core::ids::ModuleId>& departed() const noexcept { return departed_; }
    const std::vector<tasks::Task>& pending_tasks() const noexcept { return pending_tasks_; }
    // A task for "Tasks" that must not start before the next hand-over (a sample load must find
    // its modules in the engine); it goes at the next one not held back by a device transition.
    void defer_task(tasks::Task task) { pending_tasks_.push_back(std::move(task)); }
    // Every sample file a load sent to "Tasks" reads: a Sampler's own file, a stored entry's.
    const std::vector<std::filesystem::path>& sample_files() const noexcept { return sample_files_; }

    // Hands a sample to a module: a Sampler's `file_path` names it, a staged module takes it at
    // once, one already in the engine gets it as `EngineReq::Sample`.
    void give_sample(vantel_core::ids::ModuleId module, vantel_dsp::sample::data::SharedSample sample,
                     std::string name);
    // A tracker's changed song takes one road: fitted to the module's voice pool, kept in the
    // song-data registry, sent to the engine as the module's pattern data and followed by the
    // song-data operations of the whole patch (when there are any); the document has unsaved
    // changes from here.
    void ship_song(vantel_core::ids::ModuleId module, vantel_dsp::song_data::SharedSong song);
    // Several trackers' changed songs on the same road: each module's song in ascending id, then
    // the patch's song-data operations and the unsaved mark once; nothing when none is given.
    void ship_songs(std::vector<std::pair<vantel_core::ids::ModuleId, vantel_dsp::song_data::SharedSong>> songs);
    // Records a module's slot configuration and hands it over the same way.
    void install_slot_config(vantel_core::ids::ModuleId module, vantel_dsp::sample::slot_table::SlotConfig config);

    // --- Keys, actions, text entry, editor focus and menus (my_window_handler_keys*.cpp,
    // my_window_handler_text.cpp) ----------------------------------------------------------------
    // A key press and release as the window and the launch script deliver them: the physical key
    // (none when the system could not name it), the one character it typed, the repeat flag. A
    // press goes to the open modal consumers in order, then through the key map to `perform`.
    void on_key_down_impl(std::optional<input::KeyCode> code, std::optional<char32_t> text, bool repeat);
    void on_key_up_impl(std::optional<input::KeyCode> code, std::optional<char32_t> text);
    // The binding contexts a press is resolved in, most specific first, `Global` last.
    std::vector<keymap::Context> keymap_context_stack() const;
    // The notes auditioned by keys still held, by physical key.
    std::unordered_map<input::KeyCode, std::uint8_t> held_notes;

    // The pattern editor's cursor, selection, clipboard and write mode.
    tracker_edit::TrackerEdit tracker_edit;
    // The arrangement matrices' cursor, selection and write mode; none until a matrix has the keys.
    std::optional<matrix_edit::MatrixEdit> matrix_edit;
    // The selected modules that have an editing grid, all of the kind of the lowest id among them,
    // ascending; none without one.
    using GridKind = matrix_edit::GridKind;
    using Cohort = matrix_edit::Cohort;
    std::optional<Cohort> matrix_cohort;
    // Brings the cohort and the editors' write modes back in line after a change of selection,
    // focus or modules.
    void settle_editors();
    // The focus, or when unset the cohort's kind; `Unset` when no editor has the keys.
    Focus effective_focus() const;
    // The focused pattern editor is written: plain keys are data entry.
    bool tracker_write_active() const;

    // --- The pattern editor (my_window_handler_pattern.cpp) -------------------------------------
    // The edited trackers: the selected Tracker panels in ascending id. What reads one pattern
    // reads the first; edits change all of them.
    std::vector<vantel_core::ids::ModuleId> selected_tracker_ids() const;
    // A cursor move over the first edited tracker's viewed pattern; any other action is a broken
    // invariant.
    void tracker_nav(const keymap::action::Action& action);
    // After an entry: the edit step down, wrapping at the pattern's end.
    void tracker_advance_edit_step();
    // The selection's rectangle, or the cursor's cell.
    tracker_edit::BlockRect tracker_block_rect() const;
    // The block of the first edited tracker into the clipboard; false when there was none.
    bool tracker_block_copy();
    struct TrackerCellUnder {
        vantel_core::ids::ModuleId module;
        tracker_edit::Cursor cell;
        bool operator==(const TrackerCellUnder&) const = default;
    };
    // The pattern cell under a canvas point; the topmost panel there decides.
    std::optional<TrackerCellUnder> tracker_cell_under(graphics::Point at) const;
    // The pointer on the canvas, logical.
    graphics::Point canvas_pointer() const { return {view_.pan.x + view_.pointer.x, view_.pan.y + view_.pointer.y}; }
    // One pattern action (the tracker rows of the action list but the two effect screens).
    void perform_pattern(const keymap::action::Action& action);
    // A block or row operation on every edited tracker, each changed song stored and sent;
    // true when one changed.
    using PatternOp = std::function<bool(widgets::tracker_pattern::TrackerPatternWidget&,
                                         const widgets::tracker_pattern::TrackerView&)>;
    bool tracker_apply(const PatternOp& op);
    // A cell edit at the cursor on every edited tracker, sent the same way.
    bool tracker_apply_edit(const widgets::tracker_pattern::CellEdit& edit);
    // A finished slot drag of `owner`'s matrix applied to the songs behind its tracks, each
    // changed tracker shipped on its own; the held modifiers choose move or copy.
    void apply_slot_gesture(vantel_core::ids::ModuleId owner, const widgets::arrangement_matrix::SlotOutcome& gesture);

    // The performers of the editors and the rows that come with them; each answers whether it
    // took the action, and one that is not there takes nothing.
    struct Performers {
        // The application rows beyond the document and view ones here (spawning, modules, themes,
        // transport, ...): action, from a menu, the menu's module.
        std::function<bool(const keymap::action::Action&, bool, std::optional<vantel_core::ids::ModuleId>)> app;
        // The tracker pattern editor and the arrangement matrix.
        std::function<bool(const keymap::action::Action&, bool)> pattern;
        std::function<bool(const keymap::action::Action&)> matrix;
        // A note on (true) or off for the keyboard-listening KeyPoly panels.
        std::function<void(std::uint8_t, bool)> note_event;
        // Finishes the held cut or teleport stroke.
        std::function<void()> finish_stroke;
    };
    Performers performers;
    // Runs an action from the keyboard, a panel menu (`from_menu`, for `module`) or the command
    // line: the settings rows first, then the application arm, then the focused editor. Answers
    // whether anything took it.
    bool perform(const keymap::action::Action& action, bool from_menu = false,
                 std::optional<vantel_core::ids::ModuleId> module = std::nullopt);
    // The application arm: the document and view rows, then `performers.app`.
    bool perform_app(const keymap::action::Action& action, bool from_menu = false,
                     std::optional<vantel_core::ids::ModuleId> module = std::nullopt);
    // Escape's row: the first of a cord pick, a stroke, a panel drag, a menu, the browser that is
    // open is closed; with none, the way to quit is said.
    void close_overlay();
    // The next drawn frame goes to "capture-{seconds}.png" in the project data folder.
    void capture_frame();
    // Carries a widget request out for a module; the document has unsaved changes after it.
    void carry_out(vantel_core::ids::ModuleId module, const widgets::menu::WidgetRequest& request);

    // Re-layout under the settings' collision policy (my_window_handler_layout.cpp). A panel
    // rebuilt after an edit that may change its layout is placed again when its footprint
    // changed; a panel placed again glides to its cell and pushes aside what the policy moves.
    // A missing or unplaced panel: nothing.
    void rematerialize(vantel_core::ids::ModuleId module);
    void resolve_footprint_change(vantel_core::ids::ModuleId module);
    void resolve_footprint_change_at(vantel_core::ids::ModuleId module, std::int32_t x, std::int32_t y);
    // Every panel whose layout is stale, in module order, laid out again and placed again; true
    // when there was one.
    bool rematerialize_stale();

    // A panel's fold-out section (my_window_handler_sections.cpp). A drag of one of its corners
    // by (dx, dy) canvas units from the press moves it to the edge the drag points at, or closes
    // it when the drag points inward; placing it writes its layout parameter, rebuilds the panel
    // and shifts it so its body stays where it was. A module without a section: nothing.
    void drag_section(vantel_core::ids::ModuleId module, vantel_panel_decl::orient::Edge main, bool lead, float dx,
                      float dy);
    void place_section(vantel_core::ids::ModuleId module, std::optional<vantel_panel_decl::orient::Edge> edge);
    // Closes an open section, or opens a closed one on its first edge.
    void toggle_section(vantel_core::ids::ModuleId module);

    // The one line of text edited in place, and what it names.
    struct TextTarget {
        // A panel's title or an arrangement matrix's name.
        struct PanelPart {
            vantel_core::ids::ModuleId module;
            widgets::WidgetKey key;
        };
        // The document's name in the title bar.
        struct DocumentName {};
        // The preferences dock's typed entry.
        struct Preferences {};
        std::variant<PanelPart, DocumentName, Preferences> v;
    };
    struct TextEntry {
        widgets::text_field::TextField field;
        TextTarget target;
        // Where the field was last drawn; none until the first draw.
        std::optional<widgets::field::Layout> layout;
    };
    std::optional<TextEntry> text_entry;
    // Opens an entry with `text` all selected, cancelling any open one first.
    void begin_text(TextTarget target, std::string text);
    // The text-entry face of the widget a panel target names; none when the module or the
    // widget is gone, or the widget edits no text.
    widgets::text_edit::TextEntry* panel_text_entry(const TextTarget::PanelPart& part);
    // The document's name becomes an editable field; an untitled document is saved under a new
    // name instead. Nothing while an entry is open.
    void begin_rename();
    void commit_text();
    void cancel_text();
    // Escape: a filled preferences filter is emptied first; anything else cancels.
    void escape_text();
    // The caret (and the anchor) under the pointer, once the field has been drawn.
    void place_text_caret();

    // The key and mouse binding editors of the open preferences dock's views, one of them armed
    // to capture a binding. The dock owns them; these are dropped as it closes.
    struct BindingEditors {
        keymap::editor::Editor& keys;
        mousemap::editor::Editor& mouse;
    };
    std::optional<BindingEditors> binding_editors;
    // The capture steps of a press, a release and the wheel: true when the capture took it.
    bool capture_binding_press(input::MouseButton button);
    bool capture_binding_release(input::MouseButton button);
    bool capture_binding_wheel(const input::wheel::Wheel& wheel);
    // A lone click waiting for its second is bound once the double-click time has passed.
    void tick_binding_capture();
    // --- End of keys, actions, text entry, editor focus and menus ---------------------------------

    // --- The frame advance, the pump and the lifecycle ------------------------------------------
    // What one frame advance hands the frame: the seconds since the previous advance and the
    // panels' drawing contexts, which the frame keeps until it ends.
    struct Advance {
        float dt = 0.0f;
        drawing::PanelContexts contexts;
    };
    // The per-frame update of everything the frame shows: the view's motion, what the other
    // threads sent, the settings write-back, autosave, theme, title bar and the workers' view
    // events. `scale` is the window's scale factor, `size` its drawable size in physical pixels.
    // While the audio stops only the view and the time step move.
    Advance advance_frame(float scale, window_size::WindowSize size);
    // Takes in what the other threads sent: the engine's reports, then every waiting UI message,
    // then hands over a pending graph. Nothing while the audio stops.
    void pump();
    // A new worker crew from an audio outcome: its endpoints join the ones held (in installation
    // order, or the program ends), the routing and the watch feed follow.
    void adopt_crew(engine::CrewConfiguration config);
    // Drops the gesture under way when what it holds no longer exists.
    void settle_gesture();
    // A tick while the window is hidden: the advance, and the workers told that no panel is seen.
    void on_background_impl(float scale, window_size::WindowSize size);
    // One drawn frame: the advance, the camera on the view, the backdrop the present pass lays
    // under the scene, then `stages` (the canvas stages and the window's overlays, given the
    // frame's time step) until the handler draws those itself.
    canvas::render::Backdrop on_draw_impl(surface::ScaledGraphics& g, float scale, window_size::WindowSize size,
                                          const std::function<void(float dt, const drawing::PanelContexts&)>& stages);
    // The visible canvas in canvas units: the drawable size over the zoom, as the last advance saw it.
    graphics::Point canvas_extent() const noexcept { return canvas_extent_; }
    // The audio runtime is stopping or has stopped (an idle one never started): the pump and the
    // advance's work are skipped.
    bool audio_halting() const noexcept { return stopping_ || audio_.is_stopping() || audio_.is_finished(); }
    // --- end of the frame advance, the pump and the lifecycle -----------------------------------

    // --- Pointer presses, moves, releases, canvas gestures, wheel and pinch (my_window_handler_pointer*.cpp)
    // The double-click detectors of the canvas and its panels; a pointer that moves off a
    // pending press cancels each of them.
    struct CanvasClicks {
        click::DoubleClick<input::MouseButton> canvas;
        click::DoubleClick<std::pair<vantel_core::ids::ModuleId, widgets::WidgetKey>> widget;
        click::DoubleClick<std::pair<vantel_core::ids::ModuleId, std::uint16_t>> track_label;
        click::DoubleClick<std::pair<vantel_core::ids::ModuleId, std::uint16_t>> section;
        click::DoubleClick<vantel_core::ids::CordId> badge;
        click::DoubleClick<vantel_core::ids::ModuleId> title;
        click::DoubleClick<std::pair<vantel_core::ids::ModuleId, widgets::display::GripHandle>> grip;
        void held_at(graphics::Point at);
    };
    CanvasClicks clicks;
    // The control the wheel adjusted last, with what its hand carries from notch to notch.
    std::optional<widgets::steps::WheelHold> wheel_hold;
    input::wheel::NotchCoalescer canvas_notches;
    input::wheel::NotchCoalescer control_notches;
    input::wheel::Stepper titlebar_stepper;
    input::pointer_lock::PointerLock pointer_lock;
    // The cut or teleport stroke held: the canvas point it began at, which it is, and the cords
    // the last drawn frame saw its line cross.
    using Stroke = drawing::HeldStroke;
    std::optional<Stroke> stroke;
    // The window's double-click time.
    std::chrono::milliseconds double_click_window() const;
    // What a press on a widget hands back to `press_left`: a follow-up it carries out, and
    // whether the arrangement matrix takes the keys (with the pressed grid cell, if any).
    struct WidgetPress {
        struct None {};
        struct EditText {
            vantel_core::ids::ModuleId module;
            widgets::WidgetKey key;
        };
        struct TrackLabelText {
            vantel_core::ids::ModuleId module;
            std::uint16_t row = 0;
        };
        struct SectionName {
            vantel_core::ids::ModuleId module;
            std::uint16_t section = 0;
        };
        struct LoopRegion {
            vantel_core::ids::ModuleId module;
            std::uint16_t column = 0;
        };
        struct PlaySection {
            vantel_core::ids::ModuleId module;
            std::uint16_t column = 0;
        };
        struct CueColumn {
            vantel_core::ids::ModuleId module;
            std::uint16_t column = 0;
        };
        struct GrabPanel {
            vantel_core::ids::ModuleId module;
        };
        std::variant<None, EditText, TrackLabelText, SectionName, LoopRegion, PlaySection, CueColumn, GrabPanel>
            follow_up{None{}};
        bool matrix_focus = false;
        std::optional<std::pair<std::uint16_t, std::uint16_t>> cell{};  // column, row
    };
    // A Left press on a widget of a panel, by the widget's kind; a belt slot's widget has its own.
    WidgetPress press_widget(vantel_core::ids::ModuleId module, const widgets::WidgetKey& key);
    WidgetPress press_belt_slot(vantel_core::ids::ModuleId module, const widgets::WidgetKey& key);
    // What the module's arrangement matrix reads: its Arranger's loop, and the matrix editing
    // state as the focus and the cohort serve it. A module without a panel is a broken invariant.
    widgets::panel_context::MatrixReads matrix_reads(vantel_core::ids::ModuleId module) const;
    // --- Arrangement editing (my_window_handler_arranger.cpp, my_window_handler_matrix.cpp) -----
    // Loop range and switch of an Arranger (any other module: nothing); a drag keeps the switch.
    void set_loop_region(vantel_core::ids::ModuleId module, std::uint16_t start, std::uint16_t end, bool on);
    void drag_loop_marker(vantel_core::ids::ModuleId module, std::uint16_t a, std::uint16_t b);
    // Loops the section holding the position, cueing its start unless the song already plays in it.
    void play_section_at(vantel_core::ids::ModuleId module, std::uint16_t position);
    void cue_column(vantel_core::ids::ModuleId module, std::uint16_t position);
    // Text entry on the name of the section starting at the position / holding the matrix cursor.
    void begin_matrix_name(vantel_core::ids::ModuleId module, std::uint16_t position);
    void begin_section_name();
    // Reorders a song consumer's tracks; an index outside its list changes and sends nothing.
    void move_track(vantel_core::ids::ModuleId consumer, std::uint16_t from, std::uint16_t to);
    // The frame's trimming of sections that reach past their song, each written back once.
    void clamp_sections();
    // A press on a matrix: the cursor goes there (none names no cell), and the matrix has the keys.
    void touch_matrix(vantel_core::ids::ModuleId module, std::optional<widgets::panel_context::MatrixCursor> cursor);
    void place_matrix_cursor();
    // Moves the matrix cursor by a cursor action; nothing without a cursor or on an empty matrix.
    void matrix_nav(keymap::action::Tag action);
    std::optional<matrix_edit::MatrixBounds> matrix_bounds(vantel_core::ids::ModuleId module) const;
    // The matrix arm of `perform`, as `performers.matrix`.
    bool perform_matrix(const keymap::action::Action& action);
    // A slot edit at an order position of a tracker's song; true when it changed the song.
    using SlotEdit = std::function<bool(widgets::tracker_pattern::TrackerPatternWidget&,
                                        widgets::tracker_pattern::TrackerView&, std::uint16_t)>;
    // Over the target's cells, row by row: positions past a row's order list are skipped.
    void edit_target_slots(const SlotEdit& edit);
    // Over the target's columns (or the cursor's), last first, in every row of the matrix.
    void edit_columns(const SlotEdit& edit);
    // The icon picker opened on the pattern the cursor's slot plays, and its choice applied.
    void label_matrix_slot();
    void label_pattern(const widgets::icon_picker::PatternSlot& slot, std::optional<vantel_icons::Icon> icon);
    // The cursor a press on the module's matrix named, and the follow-up it named, carried out.
    void follow_matrix_press(vantel_core::ids::ModuleId module, const WidgetPress& pressed);
    // A Left press on the panel's arrangement matrix at the canvas point.
    WidgetPress press_matrix(vantel_core::ids::ModuleId module, graphics::Point at);
    // The pointer's shape over the panel's arrangement matrix, by what a press there would hit.
    window_helper_shim::CursorIcon matrix_cursor(vantel_core::ids::ModuleId module);
    // The follow-up of a title press: entry on a copy of the title's own text; a title without
    // one, or gone meanwhile, opens nothing.
    void begin_panel_text(const WidgetPress::EditText& edit);
    void press_left(window_helper_shim::WindowHelper& window);
    void press_right(window_helper_shim::WindowHelper& window);
    // Each gives true when the press passes through (nothing took it).
    bool press_canvas(window_helper_shim::WindowHelper& window, input::MouseButton button, mousemap::Scope scope);
    bool press_under_canvas_hold(input::MouseButton button);
    // The pointer moved by (dx, dy) canvas units during the canvas hold.
    void move_canvas_hold(float dx, float dy);
    void release_canvas_hold(Dragging::CanvasHold hold, window_helper_shim::WindowHelper& window);
    void act_on_press(Dragging::Host host, const browser::body::BrowserPress& outcome);
    // The sort menu hung under the dropdown that was pressed.
    void open_sort_menu(Dragging::Host host, const browser::body::press::SortMenu& dropdown);
    void run_click(mousemap::ClickGesture gesture, window_helper_shim::WindowHelper& window);
    // The virtual pointer of a capturing drag (canvas units of the window); `pointer` otherwise.
    graphics::Point pointer_travelled(window_helper_shim::WindowHelper& window, graphics::Point previous,
                                      graphics::Point delta);
    void hold_pointer(window_helper_shim::WindowHelper& window);
    // Every open menu level closes.
    void close_menu();
    // A press while a text entry is open: inside the field it places the caret and starts the
    // sweep, outside it commits the text. True when the press goes on.
    bool press_text_field(input::MouseButton button);
    // The sweep's moving end follows the pointer; the anchor stays.
    void sweep_text(Dragging::Sweep& sweep);
    // Whether the gesture under way captures the pointer.
    bool captures() const;
    // Whether what the gesture holds is still there (a gesture without a hold always is).
    bool still_held() const;
    // The wheel's targets after the floating parts: the control under the pointer (true when it
    // passes the wheel on) and the canvas.
    bool scroll_control(const input::wheel::Wheel& wheel);
    void scroll_canvas(const input::wheel::Wheel& wheel);
    // What the wheel and the drag-zoom read of the pointer settings.
    input::wheel::WheelTuning wheel_tuning() const;
    // A held control moved by a drag or the wheel: its new value goes through the router, a
    // saved parameter marks the document changed, a graph-changing one recomputes the graph.
    void nudge_widget(vantel_core::ids::ModuleId module, const widgets::WidgetKey& key, input::nudge::Hand& hand,
                      const input::nudge::Amount& amount);
    // A cord's gain badge moved, or reset to its rest value: the badge and the wiring keep the new
    // coefficient and the engine is sent it.
    void nudge_atten(vantel_core::ids::ModuleId module, vantel_core::ids::CordId cord,
                     const input::nudge::Amount& amount);
    void reset_atten(vantel_core::ids::ModuleId module, vantel_core::ids::CordId cord);
    // --- End of pointer input -------------------------------------------------------------------

    // --- Cords (my_window_handler_cords.cpp) -----------------------------------------------------
    // The cord hanging from the dragged port while a cord drag runs, from `begin_cord` to the
    // release; the frame draws it over the others.
    std::optional<cord::Cord> drag_cord;
    // A Left press on a port (or the spawn on a cord's end): the gesture becomes a cord drag from
    // that port, its free end on the pointer facing back at the port.
    void begin_cord(const widgets::port_handle::PortHandle& handle);
    // A move during a cord drag: the free end follows the pointer, and the port that would take
    // the cord is the hovered one.
    void move_cord_end(const widgets::port_handle::PortHandle& dragged);
    // The port under the pointer that would take a cord dragged from `dragged`.
    std::optional<widgets::port_handle::PortHandle> cord_drop_target(
        const widgets::port_handle::PortHandle& dragged) const;
    // The release of a cord drag: the cord attached under the target input's rules, or, over
    // nothing that takes it, nothing changed. True when any cord was added or removed.
    bool handle_cord_dragging(const widgets::port_handle::PortHandle& dragged);
    // Joins an output end and an input end (in either order) with the drawn cord `c`: refused
    // (false) when a port is not drawn, the kinds differ, or a pass-through would loop back into
    // itself (said). A signal cord takes `gain`, else the input's default gain. Both ends facing
    // the same way is a broken invariant.
    bool attach_cord(const widgets::port_handle::PortHandle& a, const widgets::port_handle::PortHandle& b, cord::Cord c,
                     std::optional<float> gain = std::nullopt);
    // Output `p` of `s` to input `q` of `d`, the cord routed between the ports as drawn; false
    // when either is not drawn on a placed panel or the attach refuses. No cord at the input is
    // removed.
    bool connect_signal(vantel_core::ids::ModuleId s, std::uint64_t p, vantel_core::ids::ModuleId d, std::uint64_t q,
                        std::optional<float> gain = std::nullopt);
    // The same by addresses, for imports and strokes: the cord is stored, both panels rebuilt, and
    // taken out again with a warning when either end has no drawn port. Nothing is recomputed:
    // the caller recomputes once after its batch.
    void connect_ports_at(vantel_core::ids::ModuleId s, std::uint64_t p, vantel_core::ids::ModuleId d, std::uint64_t q,
                          std::optional<float> gain = std::nullopt);
    // Every cord at the port (a slot: only its cord) goes; the graph is recomputed and the panels
    // the cords reached are rebuilt.
    void detach_cords(const widgets::port_handle::PortHandle& handle);
    // A new signal cord's gain into input `q` of `d`: the input's attenuator's initial value where
    // it has one, else 1.
    float default_gain(vantel_core::ids::ModuleId d, std::uint64_t q) const;
    // The recomputation's first step: cords on ports their panels no longer declare go.
    void prune_orphaned_cords();
    // --- End of cords -----------------------------------------------------------------------------
    // --- Removal, randomising and resetting (my_window_handler_panels.cpp) ---------------------
    // Takes the module out of the patch: its cords (the panels at their other ends rebuilt), its
    // panel, its selection and every record naming it; the graph is recomputed, and the engine
    // retires the module with the next assignment.
    void remove_module(vantel_core::ids::ModuleId module);
    // The selected modules, in ascending id, then the document is marked changed.
    void remove_selected_modules();
    // The topmost panel under the pointer, if any; nothing there changes nothing.
    void remove_module_under_cursor();
    // The topmost placed panel under the pointer (edges included).
    std::optional<vantel_core::ids::ModuleId> panel_under_cursor() const;
    // Every body control of the panel under the pointer to a random value (`randomize`) or to its
    // default, through the router; the graph is recomputed once when a write changed its shape.
    void open_panel_under_cursor(bool randomize);
    // The same random values for every panel, in ascending id.
    void randomize_all_panels();
    // A Left press on a panel's body or its belt title: the panel joins a selection it is not in
    // (which it then replaces), and the selection is dragged.
    void grab_panel(vantel_core::ids::ModuleId module);
    // Every selected panel picked up at its cell, as a new panel drag.
    void begin_panel_drag();
    // A move of (dx, dy) canvas units during a panel drag: the panels follow the pointer, their
    // cells and the ghosts by whole cells under the settings' collision policy.
    void update_panel_drag(float dx, float dy);
    // The release: the plan lands, the panels pushed aside gliding too, and the document is
    // marked changed.
    void drop_panels(const Dragging::Panels& drag);
    // Ends a panel drag without dropping it: the panels glide back to their starting cells, or
    // the nearest free ones; a carried spawn that never landed is removed again. No panel drag:
    // nothing.
    void cancel_panel_drag();
    // --- End of removal, randomising and resetting ---------------------------------------------
    // --- Spawning (my_window_handler_spawning.cpp) ---------------------------------------------
    // A default module of the kind introduced into the world where the landing says, and the graph
    // recomputed; a new receiver is tuned to the transmitter it most likely serves. None when a
    // second audio output was asked for or no id is left (said on the message strip).
    std::optional<vantel_core::ids::ModuleId> introduce_spawn(vantel_dsp::modules::ModuleDiscriminants kind,
                                                              world::Landing landing);
    // Introduced at the pointer and carried by it.
    std::optional<vantel_core::ids::ModuleId> spawn_at_pointer(vantel_dsp::modules::ModuleDiscriminants kind);
    // The new module alone selected, carried on the pointer until a Left press sets it down.
    void carry_spawn(vantel_core::ids::ModuleId module, Dragging::Spawned spawn);
    // A carried new module set down: selected when the settings say so.
    void spawn_landed(vantel_core::ids::ModuleId module);
    // A dropped drag that carried a fresh spawn counts it where it landed.
    void count_landed_spawn(const Dragging::Panels& drag);
    // --- End of spawning -----------------------------------------------------------------------
    // --- The spawn card (my_window_handler_spawn_card.cpp) -------------------------------------
    // Opens the card at the port a cord is being drawn from: the port's spawn site, its Used and
    // Typical sets cut to the offer, and every offered kind to search. The cord drag ends; its
    // loose end hangs from the port to the card.
    void open_spawn_card(spawn_card::End end);
    // The chosen kind introduced at the pointer, joined to the card's port where a port of it
    // fits (a single input losing its cords first), and carried until set down.
    void commit_spawn_card(vantel_dsp::modules::ModuleDiscriminants kind);
    // A key for an open card that is not closing; true when it took it.
    bool key_spawn_card(input::KeyCode code, std::optional<char32_t> text);
    // The card's look menu at the pointer.
    void open_card_menu();
    std::vector<widgets::menu::MenuItem> card_menu_rows() const;
    // The card closing, its loose cord end dropped, the set it showed remembered.
    void dismiss_spawn_card();
    void remember_card_set(spawn_card::Set shown);
    // An open card that is not closing.
    spawn_card::SpawnCard* live_spawn_card();
    std::optional<spawn_card::SpawnCard>& spawn_card() noexcept { return spawn_card_; }
    // Its press (false when taken), move (true when taken) and wheel (false when taken).
    bool press_spawn_card(input::MouseButton button);
    bool move_spawn_card();
    bool scroll_spawn_card(bool pixels, float amount);
    // The loose cord end pinned to the card's tether.
    void pin_spawn_cord();
    // A whole card style chosen on the look menu, packed into its command's value.
    void take_card_style(std::uint64_t value);
    // Over a port with no cord drawn a cord starts there; then the card opens at its end.
    void spawn_on_port();
    void draw_spawn_card(surface::ScaledGraphics& g, float dt);
    // --- End of the spawn card -----------------------------------------------------------------
    // --- The module browser (my_window_handler_browser.cpp) ------------------------------------
    // What the hosts list from now: the usage record, the key map, and no second output.
    browser::offer::Offer browser_offer() const;
    bool floating_shown() const;
    bool sidebar_shown() const;
    std::optional<browser::floating::FloatingBrowser>& floating_browser() noexcept { return floating_; }
    std::optional<browser::sidebar::Sidebar>& sidebar() noexcept { return sidebar_; }
    // The body of a shown host; none for a host absent or closing.
    browser::body::Browser* host_body(Dragging::Host host);
    // Opens the floating card from its saved look, or gives a shown one the keyboard.
    void open_browser();
    // Its look kept, it fades out.
    void close_browser();
    void open_sidebar();
    // Its look kept with `open` false, it fades out.
    void close_sidebar();
    void toggle_sidebar();
    // The keyboard to the floating card when shown, else to the sidebar, opened if need be.
    void focus_browser();
    // Every present host lists again from a fresh offer.
    void refresh_browser();
    // A typed collection name carried out; false (and said) when the name is taken.
    bool create_collection(const usage::UserLabel& label, vantel_icons::Icon icon);
    bool rename_collection(const std::string& from, const usage::UserLabel& to);
    // A carry out of that host ended: a host that stood aside comes back.
    void set_down_from(Dragging::Host host);
    // The hosts' looks into the app state where they changed.
    void remember_browser_styles();
    // Where the sidebar stands, from the settings and its own width (pixels).
    graphics::Rect sidebar_rect() const;
    // A press over a host: false when a host took it (or it only closed a loose card).
    bool press_browser(input::MouseButton button);
    // A key for the focused host; true when it took it.
    bool key_browser(input::KeyCode code, std::optional<char32_t> text);
    // A move with no gesture: true when a host claims the pointer (its shape set).
    bool move_browser(window_helper_shim::WindowHelper& window);
    // A move during a press in a host: its grip or its body follows; a kind pulled out of the
    // host is introduced at the pointer and carried.
    void drag_browser(Dragging::Host host);
    void release_browser(Dragging::Host host);
    // A wheel over a host: false when a host took it.
    bool scroll_browser(bool pixels, float amount);
    bool over_browser() const;
    void draw_sidebar(surface::ScaledGraphics& g, float dt);
    void draw_floating(surface::ScaledGraphics& g, float dt);
    bool browsers_animating() const;
    // A kind taken from a host put on the canvas: in free room by a double click while the host
    // stays, else near the pointer; counted, selected, the hosts refreshed.
    void place_spawn(vantel_dsp::modules::ModuleDiscriminants kind, Dragging::Host host, bool enter);
    // The icon picker for a collection (or the one a host is naming), under the row it serves,
    // flipped above it near the window's bottom; it replaces an open one.
    void open_collection_icons(widgets::icon_picker::IconTarget target, graphics::Rect anchor,
                               std::optional<vantel_icons::Icon> current);
    // The highlighted icon given to the picker's target, and the picker closed.
    void apply_icon_picker();
    bool icon_picker_open() const;
    std::optional<widgets::icon_picker::IconPicker>& icon_picker() noexcept { return icon_picker_; }
    // Its keys (true when taken), presses (false when taken), moves (true over it), wheel
    // (false when taken) and its stage.
    bool key_icon_picker(input::KeyCode code, std::optional<char32_t> text);
    bool press_icon_picker(input::MouseButton button);
    bool move_icon_picker();
    bool scroll_icon_picker(bool pixels, float amount);
    void draw_icon_picker(surface::ScaledGraphics& g, float dt);
    // --- End of the module browser -------------------------------------------------------------
    // --- The stroke and cord picking (my_window_handler_stroke.cpp) ----------------------------
    // Starts a stroke of that kind at the pointer, the cursor hidden, unless one is held.
    void begin_stroke(Stroke::Kind kind);
    void begin_stroke(Stroke::Kind kind, window_helper_shim::WindowHelper& window);
    // Finishes the held stroke: the cursor comes back, and a cut removes the cords it crossed,
    // rebuilds their panels, recomputes the graph and says how many. None held: nothing.
    void apply_instrument();
    void apply_instrument(window_helper_shim::WindowHelper& window);
    // Drops the held stroke and shows the cursor; no cord changes.
    void cancel_instrument();

    // Cord picking, for the preferences dock's cord tuning: while on, the pointer aims the cord
    // nearest it and a press ends the mode. None: off; `aim` none: on with nothing aimed.
    struct CordPick {
        std::optional<cord::PickedCord> aim;
    };
    std::optional<CordPick> cord_pick;
    // A move at window pixel (x, y) while the mode is on: inside the canvas the cord crossing an
    // 8-logical-pixel box around the pointer nearest its centre is aimed; elsewhere nothing.
    void aim_cord_pick(float x, float y);
    // A press while the mode is on ends it (a left press with a cord aimed hands its sub-class to
    // the dock's tuning) and is taken: false. With the mode off the press goes on: true.
    bool press_cord_pick(input::MouseButton button);
    // Turns the mode off with the default cursor; answers what it was.
    std::optional<CordPick> end_cord_pick();
    // --- End of the stroke and cord picking ----------------------------------------------------
    // --- Teleports (my_window_handler_teleport.cpp) --------------------------------------------
    // The teleport map derived again, the panels whose channels changed rebuilt.
    void sync_teleports();
    // What the side-channel walks through receivers read (`teleport::behind`).
    teleport::SideLinks side_links() const;
    // Tunes the receiver to the transmitter, unless the transmitter is fed by the receiver (said
    // on the status line, nothing changed): the receiver takes the transmitter's title, its panel
    // is rebuilt and the graph recomputed.
    void tune_teleport(vantel_core::ids::ModuleId receiver, vantel_core::ids::ModuleId transmitter);
    // The receiver listens to nothing: its panel is rebuilt and the graph recomputed.
    void untune_teleport(vantel_core::ids::ModuleId receiver);
    // The transmitter a new receiver is tuned to: the one selected, else the patch's only one.
    std::optional<vantel_core::ids::ModuleId> default_transmitter() const;
    bool is_transmitter(vantel_core::ids::ModuleId module) const;
    // Sends the crossed cords, in stroke order, through a new transmitter and receiver, each new
    // cord keeping the gain of the one it replaces. More than 16 signal sources: refused on the
    // status line, nothing changed, and false.
    bool teleport_cords(std::span<const cord::CrossedCord> crossed);
    // --- End of teleports ----------------------------------------------------------------------

    // --- The preferences dock (my_window_handler_prefs.cpp) ------------------------------------
    // At most one dock: open, or closing until its fade ends and the frame drops it.
    std::optional<prefs::Preferences>& preferences() noexcept { return preferences_; }
    const std::optional<prefs::Preferences>& preferences() const noexcept { return preferences_; }
    // The dock while it is open and not closing.
    prefs::Preferences* open_preferences();
    // A press over the dock or its grip: false when the dock took it.
    bool press_preferences(input::MouseButton button);
    // A wheel over the dock: false when the dock took it. `pixels` for a trackpad's exact amount,
    // else the amount is in wheel steps of logical pixels.
    bool scroll_preferences(bool pixels, float amount);
    // Opens the dock from the saved record, or closes it and keeps its record.
    void toggle_preferences();
    // The open dock's record into the app state, when it changed.
    void remember_preferences();
    // A pointer move while the dock is open; true when the dock took it (its cursor shown).
    bool move_preferences(window_helper_shim::WindowHelper& window, bool dragging_dock);
    // The release of a press the dock took: the outcome acted on, the record remembered.
    void release_preferences(window_helper_shim::WindowHelper& window);
    // The dock's typed entry committed: a stepper's value written, a filter applied.
    void commit_preferences_text(const std::string& text);
    // The dock's typed collection name: a new collection, or the new name of one.
    void name_collection(const prefs::Typing& target, const std::string& text);
    // The frame's stage of the dock: drawn, or dropped once it has closed.
    void draw_preferences(surface::ScaledGraphics& g, float dt);
    // --- End of the preferences dock -----------------------------------------------------------

    // --- The full-window screen (my_window_handler_screens.cpp) --------------------------------
    // At most one screen; showing one replaces the one shown. Its keys, presses, releases, moves
    // and wheel reach it before anything under it.
    std::optional<screens::Screen>& screen() noexcept { return screen_; }
    // The hotkeys screen while it is shown (closing or not).
    screens::hotkeys::Hotkeys* hotkeys();
    // A fresh hotkeys screen: empty filter, scrolled to the top.
    void show_hotkeys();
    screens::effect_sheet::EffectSheet* effect_sheet();
    // The effect sheet for the format of the first selected module (in id order) with a tracker
    // pattern; nothing when none is selected.
    void show_effect_reference();
    // The module palette while it is shown (closing or not).
    screens::spawner::Spawner* spawner();
    // A palette laid out for the window, without `Out` while the patch has one; nothing while
    // one is shown.
    void show_spawner();
    // A key let go: the palette fades out, spawning the hovered kind as the settings say.
    void release_spawner();
    // Each answers whether the screen took the event.
    bool screen_key(input::KeyCode key, std::optional<char32_t> text, bool modifier, bool repeat);
    bool press_screen(input::MouseButton button);
    void sheet_key(screens::effect_sheet::EffectSheet& sheet, input::KeyCode key, std::optional<char32_t> text,
                   bool repeat);
    bool release_screen(input::MouseButton button);
    bool move_screen();
    bool scroll_screen(bool pixels, float amount);
    // The frame's stage of the screen: drawn, or dropped once it has closed.
    void draw_screen(surface::ScaledGraphics& g, float dt);
    // --- End of the screen ---------------------------------------------------------------------

    // --- The effect picker (my_window_handler_effect_picker.cpp) -------------------------------
    // Opens on the effect cell under the canvas point, at `window` (pixels), replacing any picker;
    // whether one opened.
    bool open_effect_picker(graphics::Point canvas, graphics::Point window);
    // What a key or press of the picker answered, carried out on its cell.
    void settle_effect_pick(const effect_help::picker::PickOutcome& outcome);
    std::optional<effect_help::picker::EffectPicker>& effect_picker() noexcept { return effect_picker_; }
    // The key and press steps of an open picker that is not closing; each answers whether the
    // picker took the key, and the press whether it goes on.
    bool key_effect_picker(input::KeyCode key, std::optional<char32_t> text, bool modifier);
    bool press_effect_picker(input::MouseButton button);
    void draw_effect_picker(surface::ScaledGraphics& g, float dt);

private:
    // The router over the handler's fields, as the widget steps write through it.
    RoutedWrites routed_writes();
    // A press on a panel widget, in the body or (`belt`) in the belt.
    WidgetPress press_on_widget(vantel_core::ids::ModuleId module, const widgets::WidgetKey& key, bool belt);
    // A press on a display takes the grip under the pointer (a double click on one resets it);
    // each move drags the held grip.
    void press_display(vantel_core::ids::ModuleId module, const widgets::WidgetKey& key, graphics::Point at);
    // A pad is struck until its release; a chevron scrolls the grid by a row.
    void press_machine(vantel_core::ids::ModuleId module, const widgets::WidgetKey& key, graphics::Point at);
    void strike_machine_slot(vantel_core::ids::ModuleId module, std::uint32_t pad);
    // Flips the bit of the tracker lane whose header is at `at` in the compact mask (layout
    // parameter 1) or the solo mask (2), and rebuilds the panel; false when no header is there.
    bool flip_lane_header(vantel_core::ids::ModuleId module, graphics::Point at, bool solo);
    // A press on the order strip's append column: a new pattern, with Shift a repeat of the
    // viewed slot, with Control or Super a copy of its pattern; a changed song is shipped.
    void append_tracker_order(vantel_core::ids::ModuleId module);
    void drag_display(Dragging::DisplayGrip& held, graphics::Point delta, graphics::Point at);
    // The fine-adjustment modifiers held now.
    widgets::knob::Fine fine() const;
    // What a panel's layout reads of the world (a resize preview's skeleton).
    vantel_dsp::layout_ctx::UiConcepts ui_concepts() const;
    // A move's canvas delta as the drag it amounts to in logical pixels.
    input::nudge::Amount logical_drag(graphics::Point delta) const;
    // A press on a panel's resize grip holds the preview at the steps the panel has now; moves
    // snap it to the steps the pointer asks for; the release writes the changed steps.
    void press_resize_corner(vantel_core::ids::ModuleId module);
    void drag_resize(Dragging::Resize& resize, graphics::Point at);
    void commit_resize(const Dragging::Resize& resize);

    // A badge's new coefficient kept by the badge and the wiring and sent to the engine.
    void set_coefficient(widgets::atten::AttenWidget& badge, vantel_core::ids::CordId cord, float coef);
    // A new world: the gesture, the selection, the hover and the editor focus start over.
    void reset_interaction();
    void send_task(tasks::Task task);
    void send_request(engine::EngineReq req);
    // The two halves of a song's road: one module's song fitted, kept and sent; then, once for
    // all modules shipped together, the patch's song-data operations and the unsaved mark.
    void ship_song_step(vantel_core::ids::ModuleId module, vantel_dsp::song_data::SharedSong song);
    void ship_song_tail();
    // The first edited tracker's viewed pattern as the cursor moves over it.
    std::optional<tracker_edit::NavGrid> tracker_grid() const;
    // The pointer in physical pixels.
    graphics::Point pointer_pixels() const;
    std::optional<titlebar::ResizeDir> resize_edge_under(const window_helper_shim::WindowHelper& window,
                                                         graphics::Point at) const;
    // Sets the pointer's shape unless it already has it.
    void set_cursor(window_helper_shim::WindowHelper& window, window_helper_shim::CursorIcon icon);
    void press_theme_picker(graphics::Point at);
    void send_mute(bool on);
    void take_sample(pump::UiMsg::SampleLoaded& loaded);
    void take_sample(pump::UiMsg::SampleForModule& loaded);
    void take_audio(audio::runtime::AudioOutcome& outcome);
    // The samplers of a re-cut host row made to play the track's flat table.
    void recut_sampler(vantel_core::ids::ModuleId sampler, const vantel_dsp::sample::slot_table::SlotConfig& config);
    // The tracker output `tap` of the lane these drivers come from; with `grow`, a gate fed
    // through a receiver whose transmitter has a free input gets that output cabled to it.
    std::optional<vantel_core::ids::OutputAddr> lane_tap(const std::vector<rows::Driver>& drivers, std::uint64_t tap,
                                                         bool grow);
    // The cord a grown tap would take, from the tracker's output into the gate's transmitter.
    std::optional<std::pair<vantel_core::ids::OutputAddr, vantel_core::ids::InputAddr>> lane_tap_room(
        const std::vector<rows::Driver>& drivers, std::uint64_t tap) const;
    // One read dispatcher folded into a Roller under its id; answers its loaded slots.
    std::size_t implode(vantel_core::ids::ModuleId dispatcher, const rows::Implosion& read);
    // One Roller taken apart into a dispatcher row per slot: its slot count and whether it had
    // an envelope, or none when it was refused (said).
    std::optional<std::pair<std::size_t, bool>> explode(vantel_core::ids::ModuleId sampler);
    // The kind of each module the preparation of an assignment looks up; a module the registry
    // does not hold ends the program with `missing`.
    engine::KindLookup registry_kinds(const char* missing) const;
    // Delay lines are made here, on the UI thread: for every Delay the assignment ships, and for
    // every Delay already on a worker whose lanes need more lines or whose rate changed.
    void prepare_delay_lines(engine::FullAssignment& full);

    // What each Delay in the engine has lines for.
    struct DelayLinesHeld {
        std::size_t lines = 0;
        float rate = 0.0f;
    };

    world::World world_;
    std::optional<std::string> pending_title_;
    std::optional<engine::FullAssignment> pending_;
    // Modules removed since the last hand-over, for the engine to retire.
    std::vector<vantel_core::ids::ModuleId> departed_;
    // Tasks for "Tasks" once the next assignment is on its way.
    std::vector<tasks::Task> pending_tasks_;
    std::vector<std::filesystem::path> sample_files_;
    std::map<vantel_core::ids::ModuleId, DelayLinesHeld> delay_lines_;
    std::uint64_t generation_ = 0;
    float engine_rate_;
    vantel_dsp::buffer::SubBlockPreset sub_block_;
    std::uint8_t crew_;
    bool headless_;
    // The processors the load average left idle when a headless render built its first graph:
    // every later graph of the render is spread by that reading, not by the load of the moment.
    std::optional<std::size_t> idle_at_start_;
    // Set by `shut_down`: the engine takes no more requests.
    bool stopping_ = false;
    // Why this run leaves the saved files and the project alone; empty when it does not.
    std::string files_owner_;
    AssignmentSink sink_;
    RequestSink requests_;
    pump::UiSender ui_sender_;
    pump::UiReceiver ui_receiver_;
    tasks::TaskSender tasks_;
    bool oversampling_;
    audio::AudioOwner audio_;
    audio::runtime::AudioAdmission admission_;
    vantel_core::paths::Paths paths_;
    SavedFiles files_;
    document::Document document_;
    ViewLinks views_;
    engine::watch::WatchFeed watch_;
    engine::watch::Destinations destinations_;
    std::optional<recompute::JobLists> jobs_snapshot_;
    drawing::CordDebug cord_debug_;
    fonts::Fonts* fonts_;
    messages::Messages messages_;
    std::optional<dialog::Dialog<input::document::Proceed>> dialog_;
    bool quit_started_ = false;
    window_size::WindowSize window_size_;
    input::view::ViewState view_;
    // The rest of the window's record, in the order it is released.
    std::optional<Dragging> dragging_;
    std::optional<cord::Cord> graft_preview_;
    theme::Theme theme_;
    std::unique_ptr<fonts::Fonts> own_fonts_;
    std::optional<drawing::DspPerformance> dsp_performance_;
    std::optional<drawing::UiPerformance> ui_performance_ = drawing::UiPerformance{};
    config::Config applied_config_;
    layout::debug::LegendOverlay layout_legend_;
    titlebar::Titlebar titlebar_;
    std::unordered_set<vantel_core::ids::ModuleId> selection_;
    std::optional<titlebar::theme_picker::ThemePicker> theme_picker_;
    bool theme_picker_from_titlebar_ = true;
    // Context menus: the open one.
    std::optional<widgets::menu::Menu> menu_;
    std::optional<prefs::Preferences> preferences_;
    std::optional<screens::Screen> screen_;
    std::optional<spawn_card::SpawnCard> spawn_card_;
    std::optional<browser::floating::FloatingBrowser> floating_;
    std::optional<browser::sidebar::Sidebar> sidebar_;
    // The host a kind is being carried out of while it stands aside.
    std::optional<Dragging::Host> carried_from_;
    std::optional<widgets::icon_picker::IconPicker> icon_picker_;
    std::optional<effect_help::picker::EffectPicker> effect_picker_;
    // The miniature panels both hosts' tiles draw.
    previews::Previews previews_;
    std::vector<engine::ViewEventConsumer> view_rings_;
    std::optional<engine::ReportConsumer> report_ring_;
    std::chrono::nanoseconds output_latency_{0};
    const vantel_core::Clock* clock_;
    vantel_core::Clock::time_point last_frame_;
    vantel_core::Clock::time_point last_settings_flush_;
    std::optional<vantel_dsp::formats::extract::TrackAxis> track_axis_override_;
    std::unique_ptr<window_helper_shim::WindowHelper> window_;
    // The pointer shape last set, so that an unchanged one is not set again.
    std::optional<window_helper_shim::CursorIcon> cursor_;
    // Dropped files.
    std::map<vantel_core::ids::ModuleId, file_drop::SlotDropBatch> slot_drops_;
    // The batches taken from `slot_drops_` that wait for their module's running loader, in drop
    // order; and each module's running loader, by the generation it was started in, with the flag
    // it sets once its message is sent.
    struct SlotLoader {
        std::uint64_t generation = 0;
        std::shared_ptr<std::atomic<bool>> finished;
    };
    std::map<vantel_core::ids::ModuleId, std::deque<file_drop::SlotDropBatch>> held_slot_drops_;
    std::map<vantel_core::ids::ModuleId, SlotLoader> slot_loaders_;
    // The frame advance's and the pump's own: the writes the parameter router keeps for the next
    // assignment because they change a module's shape (module values are stored and shown
    // through it); whether a graph ever went to the engine.
    graphics::Point canvas_extent_{};
    std::vector<std::pair<vantel_core::ids::ModuleId, engine::ModuleWrite>> early_writes_;
    // The values of kind-10 view events, gathered for the router; kept to reuse its room.
    std::vector<std::tuple<vantel_core::ids::ModuleId, vantel_core::param::ParamId, float>> module_writes_;
    bool graph_sent_ = false;
    // Places the panels' drawn ports when panels or cords changed; its buffers are kept for the
    // landing frames, which place them all again.
    layout::port_positioner::Positioner positioner_;

    // The frame's revision: how the window's frame tells that nothing it draws from changed.
public:
    // Counts the changes of the handler's state that a frame's other inputs do not show: every
    // event and script action, every message and reading from the other threads, every layout
    // made again, every landing step.
    std::uint64_t frame_revision() const noexcept { return frame_revision_; }
    void note_frame_input() noexcept { ++frame_revision_; }
    // States in which the picture may change every frame with no input: a text entry's caret, a
    // file dragged over the window, a binding editor's waiting click, a loader at work, a capture.
    bool frame_busy() const noexcept {
        // The dock eases its folds, scrolls and hover looks from frame to frame.
        return text_entry || file_drag_over || binding_editors || preferences_ || screen_ || floating_ || sidebar_ ||
               icon_picker_ || spawn_card_ || effect_picker_ || !slot_loaders_.empty() || !held_slot_drops_.empty() ||
               capture;
    }
    // A frame that records nothing still sends what the watch feed holds.
    void flush_watches();

private:
    bool watches_held() const;
    std::uint64_t frame_revision_ = 0;
};

}  // namespace vantel
