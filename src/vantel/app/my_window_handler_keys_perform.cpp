// Every action the keyboard, a menu row or the command line asks for: the settings rows, the
// application arm, then the editor with the keys. And the widget requests that panel menus and
// in-place text entry hand back.
#include <utility>

#include <fmt/format.h>

#include "vantel/app/my_window_handler.hpp"
#include "vantel/app/routed_writes.hpp"
#include "vantel/config/actions.hpp"
#include "vantel/layout/panel_writes.hpp"
#include "vantel/layout/toggle_clocks.hpp"
#include "vantel/patch/world_edit.hpp"
#include "vantel_core/fatal.hpp"
#include "vantel_core/log.hpp"
#include "vantel_core/overload.hpp"

namespace vantel {

using keymap::action::Action;
using keymap::action::Tag;
using vantel_core::ids::ModuleId;

namespace {

// The application's own rows: everything up to the clocks, and the two effect screens.
bool app_tag(Tag tag) {
    // This leans on the order of the enumerators: a tag placed before `ToggleClocks` becomes the
    // application's, while one placed after it goes to the focused editor unless it is named here.
    return static_cast<unsigned>(tag) <= static_cast<unsigned>(Tag::ToggleClocks) || tag == Tag::ShowEffectReference ||
           tag == Tag::ShowEffectPicker;
}

}  // namespace

// The result tells whether anything took the action. Settings are asked first, then the
// application, then the editor in focus, and the first to take it ends the search. `module` is
// passed on to the application's arm only; the editors are not given it.
bool MyWindowHandler::perform(const Action& action, bool from_menu, std::optional<ModuleId> module) {
    if (config::perform(files_.settings, action)) {
        if (action.tag() == Tag::LodWaveUp || action.tag() == Tag::LodWaveDown)
            VANTEL_INFO("vantel::input", "LOD waveforms: {}", files_.settings.value().debug.lod_waveforms);
        return true;
    }
    if (app_tag(action.tag())) return perform_app(action, from_menu, module);
    // With a menu live the write toggle only closes it.
    if (action.tag() == Tag::TrackerToggleWrite && live_menu()) {
        // The toggle counts as taken here, so the editor's write state stays as it was.
        menu_->set_closing();
        return true;
    }
    switch (effective_focus()) {
        // A performer that was not installed gives false, the same answer as having no editor in
        // focus. The pattern is also told whether a menu asked; the matrix is not.
        case Focus::Matrix: return performers.matrix && performers.matrix(action);
        case Focus::Pattern: return performers.pattern && performers.pattern(action, from_menu);
        case Focus::Unset: return false;
    }
    return false;
}

bool MyWindowHandler::perform_app(const Action& action, bool from_menu, std::optional<ModuleId> module) {
    // `perform` has already sorted the tags, so this catches a direct call with a grid's action
    // and stops loudly instead of letting it fall to the default below.
    if (!app_tag(action.tag()))
        vantel_core::fatal(fmt::format("{} is a grid's, and was routed to one", keymap::action::name(action.tag())));
    // Each case written out here answers true even when nothing came of it, as with a spawn whose
    // result is cast away; only the default passes on a performer's own answer.
    switch (action.tag()) {
        case Tag::ShowHelp: show_hotkeys(); return true;
        case Tag::ShowEffectReference: show_effect_reference(); return true;
        case Tag::ShowPreferences: toggle_preferences(); return true;
        case Tag::ShowSpawner: show_spawner(); return true;
        case Tag::NewProject: discard_then(DocumentStep{DocumentStep::New{}}); return true;
        case Tag::OpenProject: discard_then(DocumentStep{DocumentStep::Pick{}}); return true;
        case Tag::SaveProject: save_project(); return true;
        case Tag::SaveProjectAs: save_project_as(); return true;
        case Tag::Quit: request_quit(); return true;
        case Tag::ResetZoom: run_view(input::view::ViewCommand::ResetZoom); return true;
        case Tag::FitPatch: run_view(input::view::ViewCommand::Fit); return true;
        case Tag::ToggleZoomDouble: run_view(input::view::ViewCommand::ToggleDouble); return true;
        case Tag::CutCords: begin_stroke(Stroke::Kind::Cut); return true;
        case Tag::TeleportCords: begin_stroke(Stroke::Kind::Teleport); return true;
        case Tag::DeleteModules:
            // The selection comes before the pointer: the module under the cursor is removed only
            // when nothing is selected.
            if (selection_.empty())
                remove_module_under_cursor();
            else
                remove_selected_modules();
            return true;
        case Tag::RandomizeModule: open_panel_under_cursor(true); return true;
        case Tag::RandomizeAll: randomize_all_panels(); return true;
        case Tag::InitModule: open_panel_under_cursor(false); return true;
        case Tag::CloseOverlay: close_overlay(); return true;
        case Tag::CaptureFrame: capture_frame(); return true;
        case Tag::ReversePorts: reverse_ports(operation_targets(module)); return true;
        case Tag::RetypeSlotSampler: retype_targets(module); return true;
        case Tag::ExplodeSlotSampler: explode_slot_samplers(module); return true;
        case Tag::ImplodeDispatcher: implode_dispatchers(module); return true;
        case Tag::InstrumentPicksSample: read_instrument_column(false, module); return true;
        case Tag::InstrumentPicksLane: read_instrument_column(true, module); return true;
        case Tag::ExtractByInstrument: extract_by_instrument(operation_targets(module)); return true;
        case Tag::GatherIntoKit: gather_into_kit(module); return true;
        case Tag::ThemePrev:
            theme_.prev();
            after_theme_change();
            return true;
        case Tag::ThemeNext:
            theme_.next();
            after_theme_change();
            return true;
        case Tag::ThemeRandom:
            theme_.random();
            after_theme_change();
            return true;
        case Tag::ToggleOversampling: {
            auto& o = files_.settings.edit().engine.oversampling;
            // Off becomes X2 and anything else becomes Off. A setting other than X2 is not
            // remembered, so two presses from it end at X2.
            o = o == engine::Oversampling::Off ? engine::Oversampling::X2 : engine::Oversampling::Off;
            return true;
        }
        case Tag::ShowBrowser:
            if (floating_shown())
                close_browser();
            else
                open_browser();
            return true;
        case Tag::ToggleSidebar: toggle_sidebar(); return true;
        case Tag::FocusBrowser: focus_browser(); return true;
        case Tag::SpawnModule: (void)spawn_at_pointer(action.kind()); return true;
        case Tag::SpawnOnPort: spawn_on_port(); return true;
        case Tag::ToggleClocks: {
            // This call gives back a list of writes, which are then sent through the router one by
            // one. An empty list still counts as the action taken.
            const auto writes = layout::module_panel::toggle_clocks(world_.panels, world_.params, false);
            if (writes.empty()) return true;
            RoutedWrites routed = routed_writes();
            engine::router::ParamRouter& router = routed.router();
            bool recompute = false;
            // `|=` calls the router for each write, where a short-circuiting `||` would skip the
            // toggles after the first true. Answers of false, true, false switch all three and
            // lead to a single recompute.
            for (const auto& w : writes) recompute |= router.toggle(w.module, w.toggle, w.on);
            if (recompute) recompute_graph_for(crew_);
            return true;
        }
        case Tag::ShowEffectPicker: (void)open_effect_picker(canvas_pointer(), pointer_pixels()); return true;
        // Reached by tags that `app_tag` lets through but that have no case above; without an
        // installed performer the answer is false.
        default: return performers.app && performers.app(action, from_menu, module);
    }
}

// Applies one request to `module`. Writes go through the router, a `Perform` goes back to
// `perform` marked as coming from a menu, and a request for a row's module calls this method again
// with that module.
void MyWindowHandler::carry_out(ModuleId module, const widgets::menu::WidgetRequest& request) {
    namespace rq = widgets::menu::request;
    RoutedWrites routed = routed_writes();
    engine::router::ParamRouter& router = routed.router();
    std::visit(vantel_core::Overload{
                   [&](const rq::SetToggle& t) {
                       // The router's answer decides whether the graph is recomputed, so a write
                       // that does not call for it costs no recompute.
                       if (router.toggle(module, t.toggle, t.on)) recompute_graph_for(crew_);
                   },
                   [&](const rq::SetParam& p) {
                       if (router.write_param(module, p.param, p.value)) recompute_graph_for(crew_);
                   },
                   [&](const rq::SetLayout& l) {
                       // The value is written first, so that the panel is laid out again from the
                       // new one.
                       router.layout(module, l.param, l.value);
                       rematerialize(module);
                   },
                   [&](const rq::Tune& t) {
                       // An empty transmitter is itself a request: it takes the module's tuning
                       // away.
                       if (t.transmitter)
                           tune_teleport(module, *t.transmitter);
                       else
                           untune_teleport(module);
                   },
                   [&](const rq::Perform& p) { perform(p.action, true, module); },
                   // A row without a tracker behind it drops the inner request.
                   [&](const rq::OnRowModule& r) {
                       if (!r.request) return;
                       // If row 2 of module 7 belongs to module 12, the inner request is carried
                       // out on 12. A row for which no module is found changes nothing.
                       if (const auto row = row_module(module, r.row)) carry_out(*row, *r.request);
                   },
               },
               request.v);
    // Runs whatever the request did, a dropped one included; `choose_menu_row` relies on this and
    // does no marking itself.
    document_.mark_dirty(clock_->now());
}

}  // namespace vantel
