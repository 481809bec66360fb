/*
 * Turns an armed cap and the next mouse input into an edit of the saved mouse map, and builds the
 * rows that show the map. `arm` sets the target; `press` and `scroll` make a trigger from the
 * input and hand it to `take`, which disarms, edits the map and keeps a notice if another place
 * lost the trigger. On a click row a first press waits until a second press or a late enough
 * `tick` tells single from double, so the caller has to keep ticking meanwhile.
 */
#include "vantel/mousemap/editor.hpp"

#include <algorithm>

#include "vantel/mousemap/defaults.hpp"
#include "vantel_core/fatal.hpp"

namespace vantel::mousemap::editor {

namespace {

struct Shadow {
    MouseButton button;
    // Points to the modifier flag to test. Other modifiers may be held as well, so Ctrl+Shift with
    // the left button matches two entries.
    bool Mods::*flag;
    std::string_view name;
};
const std::array<Shadow, 4> shadow_table = {{
    {MouseButton::left(), &Mods::shift, "the matrix's Shift-drag of a track and Shift-append"},
    {MouseButton::left(), &Mods::alt, "the matrix's Alt-click launch of a column"},
    {MouseButton::left(), &Mods::ctrl, "the matrix's Ctrl-click on a section and Ctrl-append"},
    {MouseButton::left(), &Mods::super_key, "the matrix's Cmd-click on a section and Cmd-append"},
}};

std::array<Place, place_count> make_places() {
    // 5 drag gestures and 5 click gestures in 2 scopes each, plus 3 scroll gestures, make 23. The
    // writes are unchecked, so a new gesture needs a larger `place_count`. This order is also the
    // order of the rows.
    std::array<Place, place_count> out{};
    std::size_t n = 0;
    for (DragGesture g :
         {DragGesture::Pan, DragGesture::Select, DragGesture::Cut, DragGesture::Teleport, DragGesture::Zoom})
        for (Scope s : {Scope::Anywhere, Scope::EmptyCanvas}) out[n++] = Place::drag_at(g, s);
    for (ClickGesture g :
         {ClickGesture::canvas_menu(), ClickGesture::browser(), ClickGesture::view(ViewCommand::ResetZoom),
          ClickGesture::view(ViewCommand::Fit), ClickGesture::view(ViewCommand::ToggleDouble)})
        for (Scope s : {Scope::Anywhere, Scope::EmptyCanvas}) out[n++] = Place::click_at(g, s);
    for (ScrollGesture g : {ScrollGesture::Zoom, ScrollGesture::Pan, ScrollGesture::PanHorizontal})
        out[n++] = Place::scroll_of(g);
    return out;
}

std::vector<Trigger> by_label(std::vector<Trigger> triggers) {
    std::stable_sort(triggers.begin(), triggers.end(),
                     [](const Trigger& a, const Trigger& b) { return a.label() < b.label(); });
    return triggers;
}

}  // namespace

const std::array<Place, place_count>& places() {
    static const std::array<Place, place_count> all = make_places();
    return all;
}

std::vector<std::string_view> shadowed(const Trigger& trigger) {
    std::vector<std::string_view> out;
    const bool pressable = trigger.kind == Trigger::Kind::Drag || trigger.kind == Trigger::Kind::Click;
    if (!pressable || trigger.scope != Scope::Anywhere) return out;
    for (const Shadow& s : shadow_table)
        if (s.button == trigger.button && trigger.mods.*s.flag) out.push_back(s.name);
    return out;
}

void Editor::arm(Place place, std::optional<Trigger> trigger) {
    armed_ = Armed{trigger, place};
    // A click waiting on the old row must not count as the first click of the new one.
    first_click_.reset();
}

void Editor::take(const Trigger& trigger, SavedMap& map) {
    VANTEL_ASSERT(armed_.has_value(), "only an armed cap takes a trigger");
    // Copied out because the cap is disarmed before the map is edited.
    const Armed armed = *armed_;
    armed_.reset();
    first_click_.reset();
    // The notice needs the map as it was, so the copy comes before `edit`.
    MouseMap before = map.value();
    MouseMap& mice = map.edit();
    // Both calls end fatally if the trigger's kind or scope doesn't fit the place, so a scroll may
    // only be passed on while a scroll row is armed.
    auto taken = armed.trigger ? mice.replace(armed.place, *armed.trigger, trigger) : mice.bind(armed.place, trigger);
    // The generation is read after the edit, which has just raised it.
    if (taken)
        notice_ = Notice{std::move(before), mice.generation(), armed.place, *taken};
    else
        notice_.reset();
}

void Editor::press(MouseButton button, Mods mods, Clock::time_point now, Clock::duration window, SavedMap& map) {
    VANTEL_ASSERT(armed_.has_value(), "only an armed editor takes a press");
    pressed_ = button;
    const Place place = armed_->place;
    switch (place.kind) {
        case Place::Kind::Drag: take(Trigger::drag(button, mods, place.scope), map); return;
        case Place::Kind::Click: {
            if (!first_click_) {
                first_click_ = FirstClick{now, button, mods};
                return;
            }
            // With a window of 400 ms, the same button again after 300 ms makes a double click.
            // After 500 ms, or with another button, the first press is bound as a single click and
            // the second is used up.
            const FirstClick first = *first_click_;
            first_click_.reset();
            // The modifiers of a double click are those of its first press.
            if (first.button == button && now - first.at <= window)
                take(Trigger::click(button, Clicks::Double, first.mods, place.scope), map);
            else
                take(Trigger::click(first.button, Clicks::Single, first.mods, place.scope), map);
            return;
        }
        case Place::Kind::Scroll: break;
    }
    vantel_core::fatal("a scroll row does not take a press");
}

void Editor::tick(Clock::time_point now, Clock::duration window, SavedMap& map) {
    // A press exactly at the end of the window still makes a double click, so the wait ends only
    // after it.
    if (!first_click_ || now - first_click_->at <= window) return;
    VANTEL_ASSERT(armed_ && armed_->place.kind == Place::Kind::Click, "a first click waits only on a click row");
    const FirstClick first = *first_click_;
    first_click_.reset();
    // The scope is read from `armed_` while the argument is built, before `take` clears it.
    take(Trigger::click(first.button, Clicks::Single, first.mods, armed_->place.scope), map);
}

void Editor::scroll(ScrollSource source, Mods mods, SavedMap& map) { take(Trigger::scroll(source, mods), map); }

// The pointer leads into the editor's own notice and must not be kept across a later edit.
const Notice* Editor::notice(const MouseMap& map) const {
    if (notice_ && notice_->stands(map)) return &*notice_;
    return nullptr;
}

void Editor::clear_for_edit() {
    armed_.reset();
    first_click_.reset();
    notice_.reset();
}

void Editor::remove(const Place& place, const Trigger& trigger, SavedMap& map) {
    clear_for_edit();
    map.edit().unbind(place, trigger);
}

void Editor::give_back(SavedMap& map) {
    VANTEL_ASSERT(notice_.has_value(), "a trigger is given back from its notice");
    Notice notice = std::move(*notice_);
    notice_.reset();
    // Checked before `edit`, since restoring raises the map's generation.
    VANTEL_ASSERT(notice.stands(map.value()), "a notice is given back only while it stands");
    map.edit().restore(notice.before);
}

void Editor::reset_all(SavedMap& map) {
    clear_for_edit();
    map.edit().reset_all();
}

void Editor::set_smart_zoom(std::optional<ViewCommand> gesture, SavedMap& map) {
    clear_for_edit();
    map.edit().set_smart_zoom(gesture);
}

std::vector<Row> Editor::rows(const MouseMap& map) {
    const MouseMap factory = MouseMap::make(defaults::default_bindings()).first;
    std::vector<Row> out;
    out.reserve(place_count);
    for (const Place& place : places()) {
        Row row{place, map.triggers_at(place), {}, false};
        // Compared in label order, so a row whose triggers were removed and bound again in another
        // order still counts as default.
        row.at_default = by_label(row.triggers) == by_label(factory.triggers_at(place));
        // A name appears once per trigger it applies to, so it can repeat within a row.
        for (const Trigger& t : row.triggers)
            for (std::string_view name : shadowed(t)) row.shadowed_by.push_back(name);
        out.push_back(std::move(row));
    }
    return out;
}

}  // namespace vantel::mousemap::editor
