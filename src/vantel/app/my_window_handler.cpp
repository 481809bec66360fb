#include "vantel/app/my_window_handler.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <set>
#include <system_error>
#include <thread>
#include <utility>
#include <variant>

#include <fmt/format.h>
#include <fmt/ranges.h>
#include "vantel/audio/guard.hpp"
#include "vantel/canvas/viewport.hpp"
#include "vantel/drawing/canvas.hpp"
#include "vantel/engine/schedule/spread.hpp"
#include "vantel/file_drop/file_drop.hpp"
#include "vantel/patch/recompute.hpp"
#include "vantel/patch/recut.hpp"
#include "vantel/patch/teleport.hpp"
#include "vantel/patch/tracker_install.hpp"
#include "vantel/patch/world_edit.hpp"
#include "vantel_dsp/formats/import_pipeline.hpp"
#include "vantel_dsp/modules/data/tracker_sequencer.hpp"

#include "vantel_core/chan/channel.hpp"
#include "vantel_core/fatal.hpp"
#include "vantel_core/log.hpp"
#include "vantel_core/overload.hpp"
#include "vantel_dsp/modules/generator/sample_tables.hpp"
#include "vantel_dsp/modules/module.hpp"

namespace vantel {

namespace fs = std::filesystem;
using vantel_core::ids::ModuleId;

MyWindowHandler::MyWindowHandler(Seed seed)
    : engine_rate_(seed.engine_rate),
      sub_block_(seed.sub_block),
      crew_(seed.crew),
      headless_(seed.headless),
      sink_(std::move(seed.sink)),
      requests_(std::move(seed.requests)),
      ui_sender_(std::move(seed.ui_sender)),
      ui_receiver_(std::move(seed.ui_receiver)),
      tasks_(std::move(seed.tasks)),
      oversampling_(seed.oversampling),
      audio_(std::move(seed.audio)),
      paths_(std::move(seed.paths)),
      files_(std::move(seed.files)),
      views_(std::move(seed.views)),
      watch_(crew_, views_.pool, views_.callback),
      fonts_(seed.own_fonts ? seed.own_fonts.get() : seed.fonts),
      window_size_(seed.window_size),
      theme_(std::move(seed.theme)),
      own_fonts_(std::move(seed.own_fonts)),
      applied_config_(files_.settings.value()),
      titlebar_(seed.oversampling),
      view_rings_(std::move(seed.view_rings)),
      report_ring_(std::move(seed.report_ring)),
      clock_(seed.clock),
      last_frame_(clock_->now()),
      last_settings_flush_(last_frame_),
      track_axis_override_(seed.track_axis),
      window_(seed.window ? std::move(seed.window) : window_helper_shim::no_window()) {
    VANTEL_ASSERT(crew_ >= 1 && crew_ <= 16, "a crew has 1 to 16 workers");
    // The view starts at the window's scale factor, at rest, the pointer in the window's centre.
    view_.zoom = seed.scale_factor;
    view_.scale_factor = seed.scale_factor;
    view_.motion = utils::view::Motion(view_.zoom);
    view_.pointer = {static_cast<float>(window_size_.width) / 2.0f / view_.zoom,
                     static_cast<float>(window_size_.height) / 2.0f / view_.zoom};
    set_window(window_size_, seed.scale_factor);
    VANTEL_ASSERT(static_cast<bool>(sink_), "a handler hands its assignments to someone");
    drop_track_axis = track_axis_override_.value_or(files_.settings.value().engine.track_axis);
    performers.note_event = [this](std::uint8_t note, bool on) { send_note_event(note, on); };
    performers.finish_stroke = [this] { apply_instrument(); };
    performers.pattern = [this](const keymap::action::Action& action, bool) {
        const auto tag = static_cast<unsigned>(action.tag());
        const bool pattern_row = tag >= static_cast<unsigned>(keymap::action::Tag::TrackerToggleWrite) &&
                                 action.tag() != keymap::action::Tag::ShowEffectReference &&
                                 action.tag() != keymap::action::Tag::ShowEffectPicker;
        if (pattern_row) perform_pattern(action);
        return pattern_row;
    };
    performers.matrix = [this](const keymap::action::Action& action) { return perform_matrix(action); };
    // The write-back spacing is counted on the handler's clock, from its construction.
    files_.clock = saved::WriteBack(last_settings_flush_);
}

void MyWindowHandler::reset_interaction() {
    // A gesture ends without its effect: nothing it would have changed is there any more.
    dragging_.reset();
    selection_.clear();
    hover = {};
    focus = Focus::Unset;
    tracker_edit = {};
    matrix_edit.reset();
}

void MyWindowHandler::on_modifiers(keymap::chord::Mods mods) {
    if (mods == modifiers) return;
    modifiers = mods;
    resolve_graft();
}

void MyWindowHandler::update_hover() {
    const auto& v = view_;
    const bool over_picker = theme_picker_ && !theme_picker_->picker().closing() &&
                             theme_picker_->contains(v.pointer.x * v.zoom, v.pointer.y * v.zoom);
    const std::vector<std::vector<canvas::hover::MenuRowBox>> menu_rows = menu_row_boxes();
    hover = canvas::hover::detect_hover({.panels = world_.panels,
                                         .pan = {v.pan.x, v.pan.y},
                                         .pointer = {v.pointer.x, v.pointer.y},
                                         .zoom = v.zoom,
                                         .over_theme_picker = over_picker,
                                         .menu = menu_rows,
                                         .fonts = fonts_,
                                         .params = &world_.params});
}

drawing::PanelContexts MyWindowHandler::panel_contexts() const {
    const std::vector<ModuleId> trackers = selected_tracker_ids();
    drawing::TrackerSource tracker;
    if (const auto& sel = tracker_edit.selection)
        tracker.block = {{sel->anchor_row, sel->anchor_lane}, {sel->head_row, sel->head_lane}};
    tracker.cursor = {tracker_edit.cursor.row, tracker_edit.cursor.lane,
                      static_cast<std::uint8_t>(tracker_edit.cursor.sub)};
    const auto& settings = files_.settings.value().tracker;
    tracker.entry = {static_cast<std::uint8_t>(tracker_edit.write ? 1 : 0), settings.octave, settings.edit_step,
                     tracker_edit.instrument};
    drawing::PanelContexts out =
        drawing::gather_panel_contexts({.panels = world_.panels,
                                        .selection = selection_,
                                        .song_links = world_.song_coupling.by_consumer(),
                                        .params = world_.params,
                                        .songs = world_.song_data,
                                        .behind =
                                            [this](const vantel_core::ids::CrossEnd& end) {
                                                return teleport::behind(side_links(), end, cord::CrossKind::SongData);
                                            },
                                        .tracker = tracker,
                                        .selected_trackers = trackers});
    // Every matrix, a tracker's strip too, shows the editing state.
    for (const auto& [module, panel] : world_.panels)
        if (panel.view.matrix && panel.arrangement_matrix())
            out.matrix_reads.insert_or_assign(module, matrix_reads(module));
    return out;
}

MyWindowHandler::~MyWindowHandler() = default;

graphics::Rect MyWindowHandler::canvas_rect() const {
    canvas::viewport::Docks docks;
    if (preferences_ && !preferences_->closing)
        docks.prefs = canvas::viewport::Dock{preferences_->dock.width, files_.settings.value().general.prefs_dock};
    if (sidebar_ && sidebar_->shown())
        docks.sidebar = canvas::viewport::Dock{sidebar_->width, files_.settings.value().spawning.browser_dock};
    docks.sidebar_drag = files_.settings.value().spawning.sidebar.drag;
    return canvas::viewport::canvas_rect(static_cast<float>(window_size_.width),
                                         static_cast<float>(window_size_.height), view_.scale_factor, docks);
}

void MyWindowHandler::run_view(input::view::ViewCommand command) {
    input::view::run_view(view_, command, canvas::viewport::placed_boxes(world_.panels));
}

void MyWindowHandler::set_window(window_size::WindowSize size, float scale_factor) {
    window_size_ = size;
    view_.scale_factor = scale_factor;
    const graphics::Rect r = canvas_rect();
    view_.canvas = {r.x, r.y, r.w, r.h};
}

void MyWindowHandler::load_world(std::optional<project::Project> project) {
    ++generation_;
    world::LoadContext ctx;
    ctx.project_file = document_.target(paths_);
    ctx.data_dir = project::data_dir(ctx.project_file);
    ctx.ui_sender = &ui_sender_;
    ctx.generation = generation_;
    ctx.headless = headless_;
    ctx.fonts = fonts_;
    // Headless no cord is drawn: the tuning stays unread.
    if (!headless_) ctx.route_tuning = &files_.cord_tuning.value();
    ctx.max_sample_bytes = files_.settings.value().engine.max_sample_bytes();
    world::World next = world::build(std::move(project), ctx);
    for (const auto& [id, entry] : world_.registry.entries()) departed_.push_back(id);
    std::vector<tasks::Task> loads = std::move(next.pending_tasks);
    next.pending_tasks.clear();
    const graphics::Point focus = world::focus(next);
    const std::optional<float> saved_zoom = next.scale;
    world_ = std::move(next);
    // A saved zoom becomes the view's, at rest; the focus goes to the middle of the visible canvas.
    if (saved_zoom) {
        view_.zoom = *saved_zoom;
        view_.motion = utils::view::Motion(view_.zoom);
    }
    const graphics::Rect canvas = canvas_rect();
    view_.pan = {focus.x - (canvas.x + canvas.w / 2.0f) / view_.zoom,
                 focus.y - (canvas.y + canvas.h / 2.0f) / view_.zoom};
    // What the pointer and the keys held of the old world goes with it.
    reset_interaction();
    for (tasks::Task& t : loads) defer_task(std::move(t));
    recompute_graph_for(crew_);
    send_assignment();
    pump();
}

vantel_core::Status<> MyWindowHandler::import_tracker_file(const fs::path& path,
                                                           vantel_dsp::formats::extract::TrackAxis axis,
                                                           vantel_dsp::formats::import::MasterHighPass high_pass,
                                                           std::array<std::int32_t, 2> anchor) {
    auto parsed = vantel_dsp::formats::import::parse_tracker_file(path);
    if (!parsed) {
        VANTEL_ERROR("vantel", "{}", parsed.error().message);
        return vantel_core::err(parsed.error());
    }
    install_tracker_file(std::move(parsed).value(), axis, high_pass, world::Panels::LaidOut, anchor);
    return vantel_core::ok();
}

void MyWindowHandler::install_tracker_file(vantel_dsp::formats::import::ParsedTrackerFile parsed,
                                           vantel_dsp::formats::extract::TrackAxis axis,
                                           vantel_dsp::formats::import::MasterHighPass high_pass, world::Panels panels,
                                           std::array<std::int32_t, 2> anchor) {
    namespace import = vantel_dsp::formats::import;
    // Taken before the patch is emptied: the new song never reuses an id of the one it replaces.
    auto first = world_.registry.next_id();
    if (!first) {
        VANTEL_ERROR("vantel", "{}", first.error().message);
        return;
    }
    // Headless there is no view: the song is laid out from the grid's origin.
    import::ImportedPatch patch = import::import_parsed(parsed.raw, *first, anchor[0], anchor[1], axis, high_pass);
    const std::size_t rows = patch.track_rows.size();
    // A new generation: sample loads still answering for the old patch find nothing to fill.
    ++generation_;
    world::empty_patch(world_, departed_);
    reset_interaction();
    if (!parsed.stem.empty()) pending_title_ = std::move(parsed.stem);
    (void)world::install_imported(world_, std::move(patch), headless_, fonts_, panels);
    recompute_graph_for(crew_);
    // A new document, not the one it replaces: saved, it goes to the untitled target (the app
    // folder's project) until the user names it, and never over the project that was open.
    document_.path.reset();
    document_.dirty_since.reset();
    document_.mark_dirty();
    VANTEL_INFO("vantel", "Imported tracker file along the {} axis: {} sequencers",
                vantel_dsp::formats::extract::to_text(axis), rows);
    if (!parsed.warning.empty()) VANTEL_WARN("vantel", "{}", parsed.warning);
}

// The strip logs its lines itself; without fonts to lay them out there is only the log.
void MyWindowHandler::say(const std::string& text) {
    if (fonts_)
        messages_.push(text, *fonts_);
    else
        VANTEL_INFO("vantel::messages", "{}", text);
}
void MyWindowHandler::say_error(const std::string& text) {
    if (fonts_)
        messages_.push_error(text, *fonts_);
    else
        VANTEL_WARN("vantel::messages", "{}", text);
}

void MyWindowHandler::take_sample(pump::UiMsg::SampleLoaded& loaded) {
    // An answer for a world that has since been replaced.
    if (loaded.generation != generation_) return;
    const std::vector<ModuleId> consumers = loaded.entry.consumers;
    // A Sampler keeps the path it names; an entry without one names it by its sample's name.
    const std::string name = loaded.entry.source_path.value_or(loaded.entry.name);
    world_.samples.restore_entry(std::move(loaded.entry), loaded.data);
    for (auto& [module, config] : world_.refill_slot_configs()) install_slot_config(module, std::move(config));
    for (ModuleId m : consumers) give_sample(m, loaded.data, name);
    // Entering a saved sample changes nothing the document holds.
}

void MyWindowHandler::take_sample(pump::UiMsg::SampleForModule& loaded) {
    if (loaded.generation != generation_) return;
    // A module removed while its file loaded gets nothing.
    if (!world_.registry.contains(loaded.target)) return;
    world_.samples.register_sample(loaded.target, loaded.data, loaded.name, loaded.path);
    give_sample(loaded.target, std::move(loaded.data), std::move(loaded.path));
    // A file the user gave the module is an edit; a Sampler's own file arriving with its project
    // leaves the document as the file holds it (a quit then rewrites nothing).
    if (loaded.edit) document_.mark_dirty();
}

void MyWindowHandler::give_sample(ModuleId module, vantel_dsp::sample::data::SharedSample sample, std::string name) {
    if (!world_.registry.contains(module)) return;
    if (world_.registry.is(module, vantel_dsp::modules::ModuleDiscriminants::Sampler))
        world_.params.set_param(module, vantel_core::param::ParamId{2}, vantel_core::param::ParamValue::Str{name});
    if (vantel_dsp::modules::Module* staged = world_.registry.staged_mut(module)) {
        vantel_dsp::modules::apply_sample(*staged, std::move(sample), std::move(name));
        return;
    }
    send_request(engine::EngineReq{engine::EngineReq::Sample{generation_, module, std::move(sample), std::move(name)}});
}

void MyWindowHandler::install_slot_config(ModuleId module, vantel_dsp::sample::slot_table::SlotConfig config) {
    world_.slot_configs.set(module, config);
    if (!world_.registry.contains(module)) return;
    if (vantel_dsp::modules::Module* staged = world_.registry.staged_mut(module))
        vantel_dsp::modules::apply_slot_config(*staged, std::move(config));
    else
        send_request(engine::EngineReq{engine::EngineReq::SlotConfig{generation_, module, std::move(config)}});
    // The panel shows its new slots where it stands; it is not placed again.
    world::rebuild_panel(world_, module, fonts_);
}

void MyWindowHandler::ship_song(ModuleId module, vantel_dsp::song_data::SharedSong song) {
    ship_song_step(module, std::move(song));
    ship_song_tail();
}

void MyWindowHandler::ship_songs(std::vector<std::pair<ModuleId, vantel_dsp::song_data::SharedSong>> songs) {
    if (songs.empty()) return;
    std::stable_sort(songs.begin(), songs.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (auto& [module, song] : songs) ship_song_step(module, std::move(song));
    ship_song_tail();
}

void MyWindowHandler::ship_song_step(ModuleId module, vantel_dsp::song_data::SharedSong song) {
    song = song_ops::counted(world_.introduced.pool_rule(module), std::move(song));
    // The lane states a changed layout needs are built here, so the engine only swaps them in.
    const auto previous = world_.song_data.get(module);
    auto swap = vantel_dsp::modules::tracker_sequencer::TrackerSequencer::prepare_song_swap(previous.get(), song);
    world_.song_data.set(module, song);
    send_request(engine::EngineReq{engine::EngineReq::PatternData{module, std::move(swap)}});
}

void MyWindowHandler::ship_song_tail() {
    auto ops = recompute::song_data_ops(recompute::PatchView::of(world_));
    if (!ops.empty()) send_request(engine::EngineReq{engine::EngineReq::SongData{std::move(ops)}});
    document_.mark_dirty();
}

void MyWindowHandler::send_request(engine::EngineReq req) {
    // After the stop the engine may be gone at any moment; what arrives late has no one to play it.
    if (requests_ && !stopping_) requests_(std::move(req));
}

void MyWindowHandler::poll_audio() {
    audio_.poll();
    for (const std::string& notice : audio::guard_notices()) say_error(notice);
}

void MyWindowHandler::send_task(tasks::Task task) {
    if (auto* load = std::get_if<tasks::Task::LoadSample>(&task.v)) {
        if (auto file = tasks::file_read_by(*load)) sample_files_.push_back(std::move(*file));
    }
    if (!tasks_.send(std::move(task)).ok()) vantel_core::fatal("task thread outlives the UI");
}

void MyWindowHandler::settle() {
    pump();
    auto [ack, acked] = vantel_core::chan::bounded1<vantel_core::Unit>();
    send_task(tasks::Task{tasks::Task::Settle{std::move(ack)}});
    if (!acked.recv().ok()) vantel_core::fatal("task thread outlives the UI");
    pump();
}

namespace {

// The processors the last minute left idle, by the load average.
std::size_t idle_processors() {
    double load = 0.0;
    const unsigned processors = std::thread::hardware_concurrency();
    if (processors == 0 || getloadavg(&load, 1) != 1) return 0;
    return load >= processors ? 0 : static_cast<std::size_t>(processors - load);
}

}  // namespace

bool MyWindowHandler::may_spread() {
    if (!headless_ || crew_ < 2) return false;
    if (!idle_at_start_) idle_at_start_ = idle_processors();
    return *idle_at_start_ >= crew_;
}

void MyWindowHandler::recompute_graph_for(std::uint8_t crew, const engine::ModuleCosts* measured) {
    // The teleport map first follows the last edit: a receiver's ports are the channels its
    // transmitter now carries.
    sync_teleports();
    // Ports are judged by what each panel declares now: a panel an edit left stale (a cord drawn
    // or taken away by a world-level edit) is laid out first, or its new slots would look orphaned.
    rematerialize_stale();
    prune_orphaned_cords();
    // A headless render's threads sleep in their waits, and each wake-up costs tens of
    // microseconds a sub-block, more where the processors are busy with other work (on a machine
    // loaded past its processors a song spread over four workers took a quarter to a third
    // longer than on one): its crew runs inline on one thread, where lists split between workers
    // only add the waits, ready marks and per-worker block steps between them: the whole patch
    // goes on the first worker's list and the others idle. Only once the render has measured
    // what its modules' blocks take, and where the machine has a processor idle for each worker,
    // is the patch spread by those costs over the lists whose saving pays for their threads.
    // The lanes had been the cost once: since silent lanes cost next to nothing they no longer
    // tell, and a spread by them left two thirds of the work on the coordinator.
    const bool spreads = measured && crew == crew_ && may_spread();
    // A pending assignment that was never sent is simply replaced.
    pending_ =
        recompute::recompute_graph(recompute::PatchView::of(world_), headless_ && !spreads ? std::uint8_t{1} : crew);
    if (!headless_) pending_->paced_rate = static_cast<std::uint32_t>(std::lround(engine_rate_));
    if (headless_) {
        std::size_t lists = 1;
        if (spreads) {
            const engine::OfflineSpread chosen =
                engine::spread_offline(*pending_, engine::element_costs(*pending_, *measured), crew);
            lists = chosen.lists;
            // The places a list may stop for another: the positions its waits stand at.
            std::size_t stops = 0;
            for (const auto& list : pending_->waits)
                for (std::size_t i = 0; i < list.size(); ++i)
                    stops += i == 0 || list[i].position != list[i - 1].position;
            VANTEL_DEBUG(
                "vantel::render",
                "measured {} ns a sub-block; over 2 and more lists (those the budget allows): {} ({} stops over "
                "the lists chosen)",
                chosen.serial, fmt::join(chosen.makespans, ", "), stops);
            if (lists < 2) pending_ = recompute::recompute_graph(recompute::PatchView::of(world_), 1);
        }
        if (lists >= 2) {
            VANTEL_DEBUG("vantel::render", "the patch runs side by side on {} workers", lists);
            // The lists were chosen by what they measured: the lanes of the preparation's own
            // estimate must not put them back inline.
            pending_->hand_off = 0;
            pending_->coordinator_runs_one = true;
        } else {
            pending_->hand_off = engine::kOfflineHandOffLaneSamples;
        }
        // The workers the lists leave out stay dormant.
        pending_->workers.resize(crew);
        pending_->waits.resize(crew);
    }
    // What the UI shows and routes by follows the graph as built, not as last sent: a write made
    // before the hand-over goes to the worker the assignment places its module on, which keeps
    // it until the module arrives; a teleport end, placed nowhere, keeps its values in the store.
    jobs_snapshot_ = recompute::job_lists(*pending_);
    cord_debug_.clear();
    for (auto& [id, label] : recompute::cord_labels(*pending_))
        cord_debug_.emplace(id, drawing::CordDebugInfo{std::move(label.text), {}, label.socket.index});
    destinations_ = recompute::param_destinations(world_.registry, *pending_);
}

bool MyWindowHandler::spread_measured(const engine::ModuleCosts& measured, std::uint64_t sub_blocks) {
    if (sub_blocks == 0 || measured.empty() || !may_spread()) return false;
    engine::ModuleCosts per_block;
    for (const auto& [module, ns] : measured) per_block.emplace(module, ns / sub_blocks);
    recompute_graph_for(crew_, &per_block);
    // Kept on one list, the patch stays as the engine already runs it.
    if (!pending_ || !pending_->coordinator_runs_one) {
        pending_.reset();
        return false;
    }
    send_assignment();
    return true;
}

std::optional<engine::FullAssignment> MyWindowHandler::take_assignment() {
    if (!pending_) return std::nullopt;
    engine::FullAssignment full = std::move(*pending_);
    pending_.reset();
    full.removed = std::exchange(departed_, {});
    // A voice-hold writer couples on its worker without allocating: a module arrives with room
    // for every coupling it writes.
    std::map<ModuleId, std::size_t> writes;
    for (const auto& c : full.voice_hold_couplings) ++writes[c.writer];
    for (auto& module : world_.registry.ship(full.owners)) {
        if (auto* writer = module.voice_hold_writer())
            if (auto w = writes.find(module.id()); w != writes.end()) writer->reserve(w->second);
        // A module reaches the engine with its view buffers sized for the engine's callbacks
        // and for the lanes it will run with: a worker never allocates them.
        if (module.as<vantel_dsp::modules::VcaPack>()) {
            if (auto shape = full.module_shapes.find(module.id()); shape != full.module_shapes.end())
                module.resize_lanes(shape->second);
        }
        module.size_view(views_.callback);
        full.arrivals.push_back(std::move(module));
    }
    prepare_delay_lines(full);
    // The writes the router kept back because they change a module's shape: the module takes
    // them with the sockets of its new shape.
    full.early_writes = std::exchange(early_writes_, {});
    full.generation = generation_;
    return full;
}

void MyWindowHandler::send_assignment() {
    // While a device transition is under way the graph waits; after the stop it never goes.
    if (admission_.holds_graphs() || stopping_) return;
    if (auto taken = take_assignment()) {
        const std::vector<engine::ParamAddress> floating = world_.params.floating_settings();
        graph_sent_ = true;
        sink_(std::make_unique<engine::PreparedAssignment>(
            std::move(*taken).prepare(static_cast<std::uint8_t>(sub_block_), floating,
                                      registry_kinds("feedback members remain in the document registry"))));
    }
    // A transition carried out: after the assignment, the watch sets it may have to redo and the
    // writes made while it was under way, in the order they were made. The engine drops those of
    // a world replaced meanwhile.
    if (auto held = admission_.dispatched()) {
        watch_.flush_ordered(
            [this](engine::EngineReq r) {
                if (!requests_) return false;
                requests_(std::move(r));
                return true;
            },
            generation_, clock_->now());
        for (auto& [generation, message] : *held)
            send_request(engine::EngineReq{engine::EngineReq::EarlyWrite{generation, std::move(message)}});
    }
    // The tasks follow the assignment, if there is one: a sample load must find its modules in
    // the engine.
    std::vector<tasks::Task> queued = std::exchange(pending_tasks_, {});
    for (tasks::Task& t : queued) send_task(std::move(t));
}

engine::KindLookup MyWindowHandler::registry_kinds(const char* missing) const {
    const registry::ModuleRegistry& registry = world_.registry;
    return [&registry, missing](engine::ModuleId id) {
        auto kind = registry.discriminant(id);
        if (!kind) vantel_core::fatal(missing);
        return *kind;
    };
}

void MyWindowHandler::prepare_delay_lines(engine::FullAssignment& full) {
    namespace delay = vantel_dsp::modules::delay;
    for (ModuleId id : full.removed) delay_lines_.erase(id);
    auto lanes_of = [&](ModuleId id) -> std::size_t {
        auto it = full.module_shapes.find(id);
        return it == full.module_shapes.end() ? 1 : it->second.lanes();
    };
    std::set<ModuleId> shipped;
    for (vantel_dsp::modules::Module& m : full.arrivals) {
        auto* d = m.as<vantel_dsp::modules::DelayPack>();
        if (!d) continue;
        auto shape = full.module_shapes.find(m.id());
        delay::prepare_lines(*d, shape == full.module_shapes.end() ? d->module_shape() : shape->second, engine_rate_);
        delay_lines_[m.id()] = {delay::lines_for(lanes_of(m.id()), engine_rate_), engine_rate_};
        shipped.insert(m.id());
    }
    for (auto& [id, held] : delay_lines_) {
        if (shipped.contains(id) || !full.owners.contains(id)) continue;
        // Lanes that went to sleep keep their lines for a later return.
        const std::size_t lines = delay::lines_for(std::max(lanes_of(id), held.lines), engine_rate_);
        if (lines <= held.lines && held.rate == engine_rate_) continue;
        full.delay_lines.insert_or_assign(id, delay::fresh_lines(lines, engine_rate_));
        held = {lines, engine_rate_};
    }
}

void MyWindowHandler::set_engine_rate(float rate) {
    if (rate == engine_rate_) return;
    engine_rate_ = rate;
    recompute_graph_for(crew_);
    send_assignment();
}

// --- Document commands ---------------------------------------------------------------------

void MyWindowHandler::adopt_document(document::DocumentPath path, project::Project project) {
    remember_recent(path.path());
    document_.path = std::move(path);
    document_.dirty_since.reset();
    load_world(std::move(project));
}

void MyWindowHandler::open_document(const document::DocumentPath& path) {
    auto project = saved::load_from_file<project::Project>(path.path());
    if (!project) {
        say_error("Can't open " + path.path().string());
        return;
    }
    adopt_document(path, std::move(*project));
    say("Opened " + document_.name());
}

void MyWindowHandler::carry_on(DocumentStep step) {
    std::visit(vantel_core::Overload{
                   [&](DocumentStep::New&) {
                       document_.path.reset();
                       document_.dirty_since.reset();
                       load_world(std::nullopt);
                       say("New project");
                   },
                   [&](DocumentStep::Pick&) {
                       if (dialog_)
                           dialog_->pick_file(project_dialog(), [](fs::path chosen) {
                               return input::document::Proceed{
                                   input::document::Proceed::Open{document::DocumentPath(std::move(chosen))}};
                           });
                   },
                   [&](DocumentStep::Open& o) { open_document(o.path); }, [&](DocumentStep::Quit&) { shut_down(); },
                   [&](DocumentStep::Import& i) {
                       const auto& engine = files_.settings.value().engine;
                       if (!import_tracker_file(i.path, i.axis, engine.master_high_pass, i.anchor).ok()) return;
                       send_assignment();
                   }},
               step.v);
}

namespace {

// How the unsaved-changes question names the step that waits for it.
const char* phrase(const DocumentStep& step) {
    return std::visit(vantel_core::Overload{[](const DocumentStep::New&) { return "A new project"; },
                                            [](const DocumentStep::Pick&) { return "Opening a project"; },
                                            [](const DocumentStep::Open&) { return "Opening a project"; },
                                            [](const DocumentStep::Quit&) { return "Quitting"; },
                                            [](const DocumentStep::Import&) { return "Importing a song"; }},
                      step.v);
}

}  // namespace

void MyWindowHandler::discard_then(DocumentStep step) {
    if (!document_.dirty_since) {
        carry_on(std::move(step));
        return;
    }
    if (!dialog_) {
        // Without a window nobody can answer: the unsaved changes stay.
        say_error(std::string(phrase(step)) + " would discard unsaved changes to this project; nothing was done");
        return;
    }
    const std::string text = std::string(phrase(step)) + " will discard unsaved changes to this project.";
    dialog_->confirm("Unsaved changes", text,
                     input::document::Proceed{input::document::Proceed::CarryOn{std::move(step)}});
}

dialog::FileDialog MyWindowHandler::project_dialog() const {
    dialog::FileDialog d;
    d.filter = dialog::FileDialog::Filter{"Vantel project", {"vntl"}};
    if (document_.path && document_.path->path().has_parent_path()) d.folder = document_.path->path().parent_path();
    return d;
}

void MyWindowHandler::save_project_as() {
    if (!dialog_) {
        say_error("Saving an untitled project needs the save dialog of the window");
        return;
    }
    dialog::FileDialog d = project_dialog();
    d.file_name = document_.name() + ".vntl";
    dialog_->save_file(d, [](fs::path chosen) {
        return input::document::Proceed{input::document::Proceed::SaveAs{document::DocumentPath(std::move(chosen))}};
    });
}

void MyWindowHandler::request_quit() {
    if (audio_halting()) return;
    if (files_.settings.value().general.autosave) {
        carry_on(DocumentStep{DocumentStep::Quit{}});
        return;
    }
    discard_then(DocumentStep{DocumentStep::Quit{}});
}

void MyWindowHandler::attach_dialogs(SDL_Window* window) {
    dialog_.emplace(dialog::parent_of(window), [this](std::string text, messages::Tone tone) {
        if (tone == messages::Tone::Error)
            say_error(text);
        else
            say(text);
    });
}

void MyWindowHandler::poll_dialog() {
    if (!dialog_) return;
    auto answer = dialog_->poll();
    if (!answer) return;
    note_frame_input();
    std::visit(
        vantel_core::Overload{[&](input::document::Proceed::CarryOn& c) { carry_on(std::move(c.step)); },
                              [&](input::document::Proceed::Open& o) { open_document(o.path); },
                              [&](input::document::Proceed::SaveAs& a) { save_as_completed(std::move(a.path)); }},
        answer->v);
}

void MyWindowHandler::import_song(const fs::path& path, vantel_dsp::formats::extract::TrackAxis axis,
                                  std::array<std::int32_t, 2> anchor) {
    discard_then(DocumentStep{DocumentStep::Import{path, axis, anchor}});
}

void MyWindowHandler::leave_files_alone(std::string why) {
    files_owner_ = std::move(why);
    say_error(files_owner_);
}

void MyWindowHandler::save_project() {
    if (leaves_files_alone()) {
        say_error(files_owner_);
        return;
    }
    if (!document_.path) {
        save_project_as();
        return;
    }
    dump_project();
    say("Saved " + document_.name());
}

void MyWindowHandler::save_as_completed(document::DocumentPath path) {
    if (leaves_files_alone()) {
        say_error(files_owner_);
        return;
    }
    remember_recent(path.path());
    document_.save_as(std::move(path));
    dump_project();
    say("Saved " + document_.name());
}

project::SaveSnapshot MyWindowHandler::snapshot() const {
    project::SaveSnapshot s;
    s.project_path = document_.target(paths_);
    s.module_dumps = project::module_dumps(world_.registry, world_.introduced, world_.params, world_.song_data);
    for (const auto& [from, to] : world_.voice_hold_links) s.voice_hold_links.push_back(project::CrossLink{from, to});
    // Consumer by consumer, in ascending order of the consumer's end, each in link order.
    for (const auto& [from, to] : world_.song_coupling.links())
        s.song_data_links.push_back(project::CrossLink{from, to});
    for (const auto& [rx, tx] : world_.receptions.links()) s.teleports.push_back(project::ModulePair{rx, tx});
    s.samples = world_.samples.entries_for_save();
    for (const auto& [id, seat] : world_.panels) {
        if (auto cell = seat.placement.claimed_cell()) s.panel_positions.emplace(id, *cell);
        s.port_flows.emplace(id, seat.port_flow);
    }
    const auto drawn = world_.cords.drawn(world_.wiring);
    for (const auto& [id, entry] : world_.registry.entries())
        s.cordmans.emplace(id, project::CordmanDto::from_cords(id, drawn));
    s.slot_configs = world_.slot_config_dtos();
    // The view point at the middle of the visible canvas, and the zoom.
    const graphics::Rect canvas = canvas_rect();
    s.view = project::view_point(project::CanvasRect{canvas.x, canvas.y, canvas.w, canvas.h}, view_.zoom, view_.pan.x,
                                 view_.pan.y);
    s.scale = view_.zoom;
    return s;
}

void MyWindowHandler::dump_project() {
    // Another run saves into this folder: the document stays unsaved.
    if (leaves_files_alone()) return;
    // First, so that an edit made while "Tasks" writes marks the document unsaved again.
    document_.dirty_since.reset();
    send_task(tasks::Task{tasks::Task::SaveProject{snapshot(), ui_sender_}});
}

void MyWindowHandler::remember_recent(const fs::path& path) {
    std::vector<fs::path>& recent = files_.app_state.edit().recent;
    std::erase(recent, path);
    recent.insert(recent.begin(), path);
    if (recent.size() > app_state::kMaxRecent) recent.resize(app_state::kMaxRecent);
}

void MyWindowHandler::forget_recent(const fs::path& path) { std::erase(files_.app_state.edit().recent, path); }

std::vector<RecentRow> MyWindowHandler::recent_rows() const {
    const fs::path target = document_.target(paths_);
    std::vector<RecentRow> rows;
    for (const fs::path& p : files_.app_state.value().recent) {
        if (p == target) continue;
        std::error_code ec;
        (void)fs::status(p, ec);
        if (ec) continue;
        rows.push_back(RecentRow{p, document::DocumentPath(p).name()});
    }
    return rows;
}

void MyWindowHandler::shut_down() {
    // Every end of a run comes here once: a quit, a signal, the launch capture's end.
    if (stopping_) return;
    stopping_ = true;
    quit_started_ = true;
    if (leaves_files_alone()) {
        if (document_.dirty_since) say_error(files_owner_ + ": the changes of this run are not saved");
    } else {
        files_.shutdown();
        // With autosave on, a document with unsaved changes is saved.
        if (files_.settings.value().general.autosave && document_.dirty_since) dump_project();
    }
    audio_.request_stop();
}

void MyWindowHandler::watch_view(const drawing::CanvasScene& scene, std::vector<vantel_core::ids::ModuleId>& scratch) {
    drawing::update_watches(scene, drawing::WatchLinks{watch_, destinations_, views_.controls, watches_held()},
                            scratch);
}

bool MyWindowHandler::watches_held() const {
    return admission_.holds_graphs() || audio_.is_stopping() || audio_.is_finished();
}

void MyWindowHandler::flush_watches() {
    if (!watches_held()) watch_.flush(views_.controls);
}

void MyWindowHandler::drop_watches() {
    watch_.recompute({}, {});
    watch_.flush(views_.controls);
}

}  // namespace vantel
