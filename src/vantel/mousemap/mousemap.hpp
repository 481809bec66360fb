#pragma once
// The mouse map: what a press or a scroll on the canvas does. An ordered list of bindings, each a
// trigger (a button with a drag or a click count, a scroll source, or the smart-zoom gesture,
// with modifiers) joined to a gesture, and three lookup tables built from it. Every edit builds
// a new list, rebuilds the whole map and advances the generation.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "vantel/input/mouse.hpp"
#include "vantel/input/view.hpp"
#include "vantel/input/wheel.hpp"
#include "vantel/keymap/chord.hpp"

namespace vantel::mousemap {

using keymap::chord::Mods;
using input::MouseButton;
using input::view::ViewCommand;

enum class Scope : std::uint8_t { Anywhere, EmptyCanvas };
enum class Clicks : std::uint8_t { Single, Double };
enum class ScrollSource : std::uint8_t { Wheel, Trackpad };
enum class DragGesture : std::uint8_t { Pan, Select, Cut, Teleport, Zoom };
using ScrollGesture = input::wheel::ScrollGesture;

struct ClickGesture {
    enum class Kind : std::uint8_t { CanvasMenu, Browser, View };
    Kind kind = Kind::CanvasMenu;
    ViewCommand command = ViewCommand::ResetZoom;  // only for View

    static constexpr ClickGesture canvas_menu() { return {Kind::CanvasMenu, ViewCommand::ResetZoom}; }
    static constexpr ClickGesture browser() { return {Kind::Browser, ViewCommand::ResetZoom}; }
    static constexpr ClickGesture view(ViewCommand c) { return {Kind::View, c}; }
    bool operator==(const ClickGesture&) const = default;
};

// What fires a binding. Fields a variant lacks stay at their first value, so that plain
// equality and hashing hold.
struct Trigger {
    enum class Kind : std::uint8_t { Drag, Click, Scroll, SmartZoom };
    Kind kind = Kind::SmartZoom;
    MouseButton button;
    Clicks clicks = Clicks::Single;
    Mods mods;
    Scope scope = Scope::Anywhere;
    ScrollSource source = ScrollSource::Wheel;

    static Trigger drag(MouseButton b, Mods m, Scope s) {
        return {Kind::Drag, b, Clicks::Single, m, s, ScrollSource::Wheel};
    }
    static Trigger click(MouseButton b, Clicks c, Mods m, Scope s) {
        return {Kind::Click, b, c, m, s, ScrollSource::Wheel};
    }
    static Trigger scroll(ScrollSource src, Mods m) {
        return {Kind::Scroll, MouseButton{}, Clicks::Single, m, Scope::Anywhere, src};
    }
    static Trigger smart_zoom() { return {}; }

    // The cap text: Ctrl+Left, Shift+Wheel, Ctrl+Alt+Left x2, Smart zoom.
    std::string label() const;
    // `Drag(Left, Mods { .. }, Anywhere)`.
    std::string debug() const;
    bool operator==(const Trigger&) const = default;
};

struct TriggerHash {
    std::size_t operator()(const Trigger& t) const noexcept {
        std::size_t h = static_cast<std::size_t>(t.kind);
        h = h * 8 + static_cast<std::size_t>(t.button.kind);
        h = h * 65537 + t.button.number;
        h = h * 2 + static_cast<std::size_t>(t.clicks);
        h = h * 16 + std::hash<Mods>{}(t.mods);
        h = h * 2 + static_cast<std::size_t>(t.scope);
        h = h * 2 + static_cast<std::size_t>(t.source);
        return std::hash<std::size_t>{}(h);
    }
};

struct Binding;

// What a trigger is bound to: one row of the editor. The smart-zoom binding has none.
struct Place {
    enum class Kind : std::uint8_t { Drag, Click, Scroll };
    Kind kind = Kind::Drag;
    DragGesture drag = DragGesture::Pan;
    ClickGesture click;
    ScrollGesture scroll = ScrollGesture::Zoom;
    Scope scope = Scope::Anywhere;

    static Place drag_at(DragGesture g, Scope s) { return {Kind::Drag, g, ClickGesture{}, ScrollGesture::Zoom, s}; }
    static Place click_at(ClickGesture g, Scope s) {
        return {Kind::Click, DragGesture::Pan, g, ScrollGesture::Zoom, s};
    }
    static Place scroll_of(ScrollGesture g) {
        return {Kind::Scroll, DragGesture::Pan, ClickGesture{}, g, Scope::Anywhere};
    }

    // The binding that joins this place and the trigger; a trigger of another kind or scope is
    // a broken invariant.
    Binding bind(const Trigger& trigger) const;
    std::string debug() const;
    bool operator==(const Place&) const = default;
};

// One entry of the list; its saved form is a variant with named fields.
struct Binding {
    enum class Kind : std::uint8_t { Drag, Click, Scroll, SmartZoom };
    Kind kind = Kind::SmartZoom;
    MouseButton button;
    Clicks clicks = Clicks::Single;
    Mods mods;
    Scope scope = Scope::Anywhere;
    ScrollSource source = ScrollSource::Wheel;
    DragGesture drag = DragGesture::Pan;
    ClickGesture click;
    ScrollGesture scroll = ScrollGesture::Zoom;
    ViewCommand view = ViewCommand::ResetZoom;  // the smart-zoom gesture

    static Binding drag_of(MouseButton b, Mods m, Scope s, DragGesture g);
    static Binding click_of(MouseButton b, Clicks c, Mods m, Scope s, ClickGesture g);
    static Binding scroll_of(ScrollSource src, Mods m, ScrollGesture g);
    static Binding smart_zoom_of(ViewCommand g);

    Trigger trigger() const;
    std::optional<Place> place() const;
    // `Scroll { source: Wheel, mods: Mods { .. }, gesture: Zoom }`.
    std::string debug() const;
    bool operator==(const Binding&) const = default;
};

struct Conflict {
    Binding kept;
    Binding ignored;
};

struct Press {
    std::optional<DragGesture> drag;
    std::optional<ClickGesture> click;
    std::optional<ClickGesture> double_click;
    bool is_bound() const noexcept { return drag || click || double_click; }
};

class MouseMap {
public:
    MouseMap() = default;
    // The map of a list (generation 0) and the bindings it ignored as repeats of a trigger.
    static std::pair<MouseMap, std::vector<Conflict>> make(std::vector<Binding> bindings);

    const std::vector<Binding>& bindings() const noexcept { return bindings_; }
    std::uint64_t generation() const noexcept { return generation_; }
    std::optional<ViewCommand> smart_zoom() const noexcept { return smart_zoom_; }

    void rebuild(std::vector<Binding> bindings);
    void reset_all();
    void restore(const MouseMap& earlier);
    void set_smart_zoom(std::optional<ViewCommand> gesture);

    // A binding without modifiers also answers modified presses that have none of their own.
    Press press(MouseButton button, Mods mods, Scope scope) const;
    std::optional<ScrollGesture> scroll(ScrollSource source, Mods mods) const;
    bool pans(MouseButton button, Mods mods) const;

    static std::optional<Place> holder(const std::vector<Binding>& bindings, const Trigger& trigger);
    std::vector<Trigger> triggers_at(const Place& place) const;

    // Each answers the place the trigger was taken from, if another place held it.
    std::optional<Place> bind(const Place& place, const Trigger& trigger);
    std::optional<Place> replace(const Place& place, const Trigger& old_trigger, const Trigger& new_trigger);
    void unbind(const Place& place, const Trigger& trigger);

private:
    std::optional<Place> taken_from(const Place& place, const Trigger& trigger) const;

    std::vector<Binding> bindings_;
    std::unordered_map<Trigger, DragGesture, TriggerHash> drags_;
    std::unordered_map<Trigger, ClickGesture, TriggerHash> clicks_;
    std::unordered_map<Trigger, ScrollGesture, TriggerHash> scrolls_;
    std::uint64_t generation_ = 0;
    std::optional<ViewCommand> smart_zoom_;
};

}  // namespace vantel::mousemap

namespace vantel_core::notation {
template <class T>
struct Codec;
class Writer;
class Reader;
template <>
struct Codec<vantel::mousemap::Binding> {
    static void write(Writer& w, const vantel::mousemap::Binding& b);
    static void read(Reader& r, vantel::mousemap::Binding& b);
};
}  // namespace vantel_core::notation
