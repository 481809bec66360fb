/*
 * Keeps the mouse bindings as an ordered list with lookup tables made from it, and converts them
 * to and from their saved form. The edits build a new list and pass it to `rebuild`, which runs
 * `make` again and raises the generation, so list and tables stay in step. A trigger belongs to
 * one binding at most: `make` drops later duplicates and reports them, while `bind` and `replace`
 * take the trigger from its holder. Lookups try the exact modifiers first, then none. The codecs
 * save a binding as its kind's name with that kind's fields only.
 */
#include "vantel/mousemap/mousemap.hpp"

#include <algorithm>
#include <array>
#include <unordered_set>

#include <fmt/format.h>

#include "vantel/keymap/variant_name.hpp"
#include "vantel/mousemap/defaults.hpp"
#include "vantel_core/fatal.hpp"
#include "vantel_core/notation/notation.hpp"

namespace nt = vantel_core::notation;

// In these tables a name's index is the enumerator's value, as `enum_name` relies on, so the names
// must follow the order of the enum.
template <>
struct nt::EnumNames<vantel::mousemap::Scope> {
    static constexpr std::string_view name = "Scope";
    static constexpr std::array<std::string_view, 2> variants{"Anywhere", "EmptyCanvas"};
};
template <>
struct nt::EnumNames<vantel::mousemap::Clicks> {
    static constexpr std::string_view name = "Clicks";
    static constexpr std::array<std::string_view, 2> variants{"Single", "Double"};
};
template <>
struct nt::EnumNames<vantel::mousemap::ScrollSource> {
    static constexpr std::string_view name = "ScrollSource";
    static constexpr std::array<std::string_view, 2> variants{"Wheel", "Trackpad"};
};
template <>
struct nt::EnumNames<vantel::mousemap::DragGesture> {
    static constexpr std::string_view name = "DragGesture";
    static constexpr std::array<std::string_view, 5> variants{"Pan", "Select", "Cut", "Teleport", "Zoom"};
};
template <>
struct nt::EnumNames<vantel::mousemap::ScrollGesture> {
    static constexpr std::string_view name = "ScrollGesture";
    static constexpr std::array<std::string_view, 3> variants{"Zoom", "Pan", "PanHorizontal"};
};
// Declared up here because a specialisation must be known before anything instantiates the codec;
// the bodies follow at the end, after the name tables they use.
template <>
struct nt::Codec<vantel::input::MouseButton> {
    static void write(Writer& w, const vantel::input::MouseButton& b);
    static void read(Reader& r, vantel::input::MouseButton& b);
};
template <>
struct nt::Codec<vantel::mousemap::ClickGesture> {
    static void write(Writer& w, const vantel::mousemap::ClickGesture& g);
    static void read(Reader& r, vantel::mousemap::ClickGesture& g);
};

namespace vantel::mousemap {

namespace {

// Both tables are indexed by `kind` and serve the saved form in both directions. Reordering a
// table without its enum would read a saved binding back as another kind.
constexpr std::array<std::string_view, 3> click_gesture_names = {"CanvasMenu", "Browser", "View"};
constexpr std::array<std::string_view, 4> binding_names = {"Drag", "Click", "Scroll", "SmartZoom"};

template <class E>
std::string_view enum_name(E e) {
    return nt::EnumNames<E>::variants[static_cast<std::size_t>(e)];
}

std::string gesture_debug(const ClickGesture& g) {
    if (g.kind == ClickGesture::Kind::View) return fmt::format("View({})", enum_name(g.command));
    return std::string(click_gesture_names[static_cast<std::size_t>(g.kind)]);
}

std::string with_mods(Mods mods, std::string text) {
    if (!mods.any()) return text;
    return keymap::chord::to_text(mods) + "+" + text;
}

const Mods no_mods{};

}  // namespace

// The scope is left out, so triggers that differ only in scope share a label.
std::string Trigger::label() const {
    switch (kind) {
        case Kind::Drag: return with_mods(mods, button.label());
        case Kind::Click: return with_mods(mods, button.label() + (clicks == Clicks::Double ? " x2" : ""));
        case Kind::Scroll: return with_mods(mods, source == ScrollSource::Wheel ? "Wheel" : "Trackpad");
        case Kind::SmartZoom: break;
    }
    return "Smart zoom";
}

std::string Trigger::debug() const {
    const std::string m = keymap::chord::debug(mods);
    switch (kind) {
        case Kind::Drag: return fmt::format("Drag({}, {}, {})", button.debug(), m, enum_name(scope));
        case Kind::Click:
            return fmt::format("Click({}, {}, {}, {})", button.debug(), enum_name(clicks), m, enum_name(scope));
        case Kind::Scroll: return fmt::format("Scroll({}, {})", enum_name(source), m);
        case Kind::SmartZoom: break;
    }
    return "SmartZoom";
}

std::string Place::debug() const {
    switch (kind) {
        case Kind::Drag: return fmt::format("Drag({}, {})", enum_name(drag), enum_name(scope));
        case Kind::Click: return fmt::format("Click({}, {})", gesture_debug(click), enum_name(scope));
        case Kind::Scroll: break;
    }
    return fmt::format("Scroll({})", enum_name(scroll));
}

// The trigger must have the place's kind and, for drags and clicks, its scope too; anything else
// is fatal. Scroll places have no scope to compare.
Binding Place::bind(const Trigger& t) const {
    if (kind == Kind::Drag && t.kind == Trigger::Kind::Drag && t.scope == scope)
        return Binding::drag_of(t.button, t.mods, t.scope, drag);
    if (kind == Kind::Click && t.kind == Trigger::Kind::Click && t.scope == scope)
        return Binding::click_of(t.button, t.clicks, t.mods, t.scope, click);
    if (kind == Kind::Scroll && t.kind == Trigger::Kind::Scroll) return Binding::scroll_of(t.source, t.mods, scroll);
    vantel_core::fatal(fmt::format("{} is not a trigger of {}", t.debug(), debug()));
}

// This and the next three set only the fields of their kind; the others keep the defaults of
// `Binding`.
Binding Binding::drag_of(MouseButton b, Mods m, Scope s, DragGesture g) {
    Binding x;
    x.kind = Kind::Drag;
    x.button = b;
    x.mods = m;
    x.scope = s;
    x.drag = g;
    return x;
}

Binding Binding::click_of(MouseButton b, Clicks c, Mods m, Scope s, ClickGesture g) {
    Binding x;
    x.kind = Kind::Click;
    x.button = b;
    x.clicks = c;
    x.mods = m;
    x.scope = s;
    x.click = g;
    return x;
}

Binding Binding::scroll_of(ScrollSource src, Mods m, ScrollGesture g) {
    Binding x;
    x.kind = Kind::Scroll;
    x.source = src;
    x.mods = m;
    x.scroll = g;
    return x;
}

Binding Binding::smart_zoom_of(ViewCommand g) {
    Binding x;
    x.kind = Kind::SmartZoom;
    x.view = g;
    return x;
}

// The gesture is not part of the trigger, so two bindings that differ only in gesture collide in
// `make`. All smart zoom bindings share one trigger, which is why a map holds one at most.
Trigger Binding::trigger() const {
    switch (kind) {
        case Kind::Drag: return Trigger::drag(button, mods, scope);
        case Kind::Click: return Trigger::click(button, clicks, mods, scope);
        case Kind::Scroll: return Trigger::scroll(source, mods);
        case Kind::SmartZoom: break;
    }
    return Trigger::smart_zoom();
}

// Smart zoom has no place, so `triggers_at` never lists it.
std::optional<Place> Binding::place() const {
    switch (kind) {
        case Kind::Drag: return Place::drag_at(drag, scope);
        case Kind::Click: return Place::click_at(click, scope);
        case Kind::Scroll: return Place::scroll_of(scroll);
        case Kind::SmartZoom: break;
    }
    return std::nullopt;
}

std::string Binding::debug() const {
    const std::string m = keymap::chord::debug(mods);
    switch (kind) {
        case Kind::Drag:
            return fmt::format("Drag {{ button: {}, mods: {}, scope: {}, gesture: {} }}", button.debug(), m,
                               enum_name(scope), enum_name(drag));
        case Kind::Click:
            return fmt::format("Click {{ button: {}, clicks: {}, mods: {}, scope: {}, gesture: {} }}", button.debug(),
                               enum_name(clicks), m, enum_name(scope), gesture_debug(click));
        case Kind::Scroll:
            return fmt::format("Scroll {{ source: {}, mods: {}, gesture: {} }}", enum_name(source), m,
                               enum_name(scroll));
        case Kind::SmartZoom: break;
    }
    return fmt::format("SmartZoom {{ gesture: {} }}", enum_name(view));
}

// The first binding of a trigger wins: given a left drag for Pan and then the same drag for
// Select, the map pans and the conflict holds both, the kept one first.
std::pair<MouseMap, std::vector<Conflict>> MouseMap::make(std::vector<Binding> bindings) {
    std::pair<MouseMap, std::vector<Conflict>> out;
    auto& [map, conflicts] = out;
    std::unordered_map<Trigger, std::size_t, TriggerHash> seen;
    map.bindings_.reserve(bindings.size());
    for (Binding& b : bindings) {
        const Trigger t = b.trigger();
        if (auto it = seen.find(t); it != seen.end()) {
            conflicts.push_back(Conflict{map.bindings_[it->second], b});
            continue;
        }
        // The size before the `push_back` below is the index this binding will get, which a later
        // conflict uses to find it.
        seen.emplace(t, map.bindings_.size());
        switch (b.kind) {
            case Binding::Kind::Drag: map.drags_.emplace(t, b.drag); break;
            case Binding::Kind::Click: map.clicks_.emplace(t, b.click); break;
            case Binding::Kind::Scroll: map.scrolls_.emplace(t, b.scroll); break;
            case Binding::Kind::SmartZoom: map.smart_zoom_ = b.view; break;
        }
        map.bindings_.push_back(std::move(b));
    }
    return out;
}

void MouseMap::rebuild(std::vector<Binding> bindings) {
    // The assignment below replaces `generation_` with that of the fresh map, so the next value is
    // worked out before it and stored after it. Without this an edited map could pass for an
    // earlier one.
    const std::uint64_t next = generation_ + 1;
    *this = make(std::move(bindings)).first;
    generation_ = next;
}

void MouseMap::reset_all() { rebuild(defaults::default_bindings()); }

// The generation goes on rather than back: a map at 7 restored from a copy taken at 4 ends at 8.
void MouseMap::restore(const MouseMap& earlier) { rebuild(earlier.bindings_); }

void MouseMap::set_smart_zoom(std::optional<ViewCommand> gesture) {
    // The old smart zoom binding has to go first, since `make` would keep it and drop the new one
    // as a duplicate. With no gesture it is just removed.
    std::vector<Binding> next;
    next.reserve(bindings_.size() + 1);
    for (const Binding& b : bindings_)
        if (b.kind != Binding::Kind::SmartZoom) next.push_back(b);
    if (gesture) next.push_back(Binding::smart_zoom_of(*gesture));
    rebuild(std::move(next));
}

namespace {

// The entry at the key, else the entry of the same key without modifiers.
template <class Map>
std::optional<typename Map::mapped_type> find_or_bare(const Map& map, Trigger key) {
    if (map.empty()) return std::nullopt;
    if (auto it = map.find(key); it != map.end()) return it->second;
    if (!key.mods.any()) return std::nullopt;
    // All modifiers are dropped at once: with Ctrl and the bare key bound, Ctrl+Shift finds the
    // bare entry, not the Ctrl one.
    key.mods = no_mods;
    if (auto it = map.find(key); it != map.end()) return it->second;
    return std::nullopt;
}

}  // namespace

// The three lookups are independent, so with Ctrl held the drag may come from a Ctrl binding and
// the click from a bare one. Only the given scope is searched.
Press MouseMap::press(MouseButton button, Mods mods, Scope scope) const {
    Press p;
    p.drag = find_or_bare(drags_, Trigger::drag(button, mods, scope));
    p.click = find_or_bare(clicks_, Trigger::click(button, Clicks::Single, mods, scope));
    p.double_click = find_or_bare(clicks_, Trigger::click(button, Clicks::Double, mods, scope));
    return p;
}

std::optional<ScrollGesture> MouseMap::scroll(ScrollSource source, Mods mods) const {
    return find_or_bare(scrolls_, Trigger::scroll(source, mods));
}

bool MouseMap::pans(MouseButton button, Mods mods) const {
    // The scopes are asked one by one because `press` doesn't fall back from one to the other. A
    // missing drag compares unequal to Pan.
    return press(button, mods, Scope::Anywhere).drag == DragGesture::Pan ||
           press(button, mods, Scope::EmptyCanvas).drag == DragGesture::Pan;
}

// An empty result means that the trigger is unbound or that smart zoom holds it.
std::optional<Place> MouseMap::holder(const std::vector<Binding>& bindings, const Trigger& trigger) {
    for (const Binding& b : bindings)
        if (b.trigger() == trigger) return b.place();
    return std::nullopt;
}

std::vector<Trigger> MouseMap::triggers_at(const Place& place) const {
    std::vector<Trigger> out;
    for (const Binding& b : bindings_)
        if (b.place() == place) out.push_back(b.trigger());
    return out;
}

std::optional<Place> MouseMap::taken_from(const Place& place, const Trigger& trigger) const {
    auto h = holder(bindings_, trigger);
    // Nothing is taken when the trigger is free or already belongs to this place.
    if (!h || *h == place) return std::nullopt;
    return h;
}

std::optional<Place> MouseMap::bind(const Place& place, const Trigger& trigger) {
    // Must be asked of the old list, before `rebuild` gives the trigger to `place`.
    auto taken = taken_from(place, trigger);
    // A trigger that doesn't fit the place ends fatally here, before the map changes.
    Binding joined = place.bind(trigger);
    std::vector<Binding> next;
    next.reserve(bindings_.size() + 1);
    for (const Binding& b : bindings_)
        if (!(b.trigger() == trigger)) next.push_back(b);
    // The new binding goes to the end, so binding a trigger again moves it behind the place's
    // others.
    next.push_back(joined);
    rebuild(std::move(next));
    return taken;
}

// Unlike `bind`, this puts the new trigger where the old one stood, so the order of the caps
// holds. `place` must hold `old_trigger`, as the new binding goes in only at that spot.
std::optional<Place> MouseMap::replace(const Place& place, const Trigger& old_trigger, const Trigger& new_trigger) {
    auto taken = taken_from(place, new_trigger);
    Binding joined = place.bind(new_trigger);
    std::vector<Binding> next;
    next.reserve(bindings_.size());
    for (const Binding& b : bindings_) {
        const Trigger t = b.trigger();
        const bool here = b.place() == place;
        // Drops whatever held the new trigger. If a place holds A and B and A is replaced by B,
        // the old B is skipped and A's spot becomes B, leaving one. Replacing A by itself must not
        // skip it, hence the exception.
        if (t == new_trigger && !(here && new_trigger == old_trigger)) continue;
        next.push_back(here && t == old_trigger ? joined : b);
    }
    rebuild(std::move(next));
    return taken;
}

// Place and trigger must both match, so a trigger that has since moved to another place is left
// alone. The generation rises even when nothing is removed.
void MouseMap::unbind(const Place& place, const Trigger& trigger) {
    std::vector<Binding> next;
    next.reserve(bindings_.size());
    for (const Binding& b : bindings_)
        if (!(b.place() == place && b.trigger() == trigger)) next.push_back(b);
    rebuild(std::move(next));
}

}  // namespace vantel::mousemap

// ---- saved forms ----

using vantel::input::MouseButton;
using vantel::mousemap::Binding;
using vantel::mousemap::ClickGesture;

void nt::Codec<MouseButton>::write(Writer& w, const MouseButton& b) {
    w.name(vantel::input::mouse_button_names[static_cast<std::size_t>(b.kind)]);
    // Only `Other` carries a number; the named buttons are saved as a bare name.
    if (b.kind != MouseButton::Kind::Other) return;
    w.begin_tuple();
    w.tuple_item();
    w.write_uint(b.number);
    w.end_tuple();
}

void nt::Codec<MouseButton>::read(Reader& r, MouseButton& b) {
    // The number starts at 0 so that a named button keeps nothing of the value that `b` held
    // before.
    b = MouseButton{static_cast<MouseButton::Kind>(
                        vantel::keymap::read_variant_index(r, vantel::input::mouse_button_names, "a mouse button")),
                    0};
    if (b.kind == MouseButton::Kind::Other) {
        r.open('(', "the button's number");
        // The limit of 0xFFFF matches the 16-bit field, so the cast loses nothing.
        b.number = static_cast<std::uint16_t>(r.read_uint(0xFFFF));
        r.close(')');
    }
}

void nt::Codec<ClickGesture>::write(Writer& w, const ClickGesture& g) {
    w.name(vantel::mousemap::click_gesture_names[static_cast<std::size_t>(g.kind)]);
    if (g.kind != ClickGesture::Kind::View) return;
    w.begin_tuple();
    w.tuple_item();
    write_value(w, g.command);
    w.end_tuple();
}

void nt::Codec<ClickGesture>::read(Reader& r, ClickGesture& g) {
    const std::size_t kind =
        vantel::keymap::read_variant_index(r, vantel::mousemap::click_gesture_names, "a click gesture");
    // The command is set for the other kinds as well, so the result doesn't depend on what `g`
    // held; for View it is then read over.
    g = ClickGesture{static_cast<ClickGesture::Kind>(kind), vantel::input::view::ViewCommand::ResetZoom};
    if (g.kind == ClickGesture::Kind::View) {
        r.open('(', "the view command");
        read_value(r, g.command);
        r.close(')');
    }
}

namespace {

// The named fields of each variant, in their saved order; every one is required.
struct DragFields {
    // A reference to the caller's binding, so that one list of fields serves both reading into it
    // and writing from it.
    Binding& b;
    template <class V>
    void fields(V& v) {
        v.required("button", b.button);
        v.required("mods", b.mods);
        v.required("scope", b.scope);
        v.required("gesture", b.drag);
    }
};
struct ClickFields {
    Binding& b;
    template <class V>
    void fields(V& v) {
        v.required("button", b.button);
        v.required("clicks", b.clicks);
        v.required("mods", b.mods);
        v.required("scope", b.scope);
        v.required("gesture", b.click);
    }
};
struct ScrollFields {
    Binding& b;
    template <class V>
    void fields(V& v) {
        v.required("source", b.source);
        v.required("mods", b.mods);
        v.required("gesture", b.scroll);
    }
};
struct SmartZoomFields {
    Binding& b;
    template <class V>
    void fields(V& v) {
        v.required("gesture", b.view);
    }
};

// Calls `f` with the field list of the binding's kind. `b.kind` must be set beforehand, and `f`
// has to accept four different types, hence the generic lambdas below.
template <class F>
void with_fields(Binding& b, F&& f) {
    switch (b.kind) {
        case Binding::Kind::Drag: {
            DragFields x{b};
            f(x);
            break;
        }
        case Binding::Kind::Click: {
            ClickFields x{b};
            f(x);
            break;
        }
        case Binding::Kind::Scroll: {
            ScrollFields x{b};
            f(x);
            break;
        }
        case Binding::Kind::SmartZoom: {
            SmartZoomFields x{b};
            f(x);
            break;
        }
    }
}

}  // namespace

void nt::Codec<Binding>::write(Writer& w, const Binding& b) {
    w.name(vantel::mousemap::binding_names[static_cast<std::size_t>(b.kind)]);
    // The field lists need a binding they can modify, and `b` is const.
    Binding copy = b;
    with_fields(copy, [&](auto& fields) { detail::write_fields(w, fields); });
}

void nt::Codec<Binding>::read(Reader& r, Binding& b) {
    const std::size_t kind = vantel::keymap::read_variant_index(r, vantel::mousemap::binding_names, "a mouse binding");
    // Cleared first, so the fields that this kind doesn't save hold their defaults. The kind must
    // be in place before `with_fields` picks the list by it.
    b = Binding{};
    b.kind = static_cast<Binding::Kind>(kind);
    // The failure is caught by reference and thrown on with a bare `throw`, so the same object
    // leaves with the longer message: one about `mods` missing from a drag gains " in `Drag`" at
    // its end. Other failures pass unchanged.
    try {
        with_fields(b, [&](auto& fields) { detail::read_fields_body(r, fields); });
    } catch (ReadFailure& failure) {
        // The field alone does not say which binding lacks it.
        if (failure.message.starts_with("missing field `"))
            failure.message += fmt::format(" in `{}`", vantel::mousemap::binding_names[kind]);
        throw;
    }
}
