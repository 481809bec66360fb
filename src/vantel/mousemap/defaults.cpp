/*
 * Builds the factory bindings as a constant table and copies it out on request. One helper per
 * binding kind takes just the fields that kind uses and fills the others with fixed values.
 */
#include "vantel/mousemap/defaults.hpp"

#include <array>

namespace vantel::mousemap::defaults {

namespace {

constexpr Mods none{};
// The flags go by position: shift first, ctrl second, super last. Reordering the fields of `Mods`
// would change these bindings without an error.
constexpr Mods ctrl{false, true, false, false};
constexpr Mods super{false, false, false, true};
constexpr Mods shift{true, false, false, false};

using B = Binding::Kind;

constexpr Binding entry(B kind, MouseButton button, Clicks clicks, Mods mods, Scope scope, ScrollSource source,
                        DragGesture drag, ClickGesture click, ScrollGesture scroll, ViewCommand view) {
    return Binding{kind, button, clicks, mods, scope, source, drag, click, scroll, view};
}
// `Binding::trigger` and `Binding::place` read only the fields of the binding's own kind, so the
// fillers for click, scroll and view have no effect on them.
constexpr Binding drag(MouseButton b, Mods m, Scope s, DragGesture g) {
    return entry(B::Drag, b, Clicks::Single, m, s, ScrollSource::Wheel, g, {}, ScrollGesture::Zoom,
                 ViewCommand::ResetZoom);
}
constexpr Binding click(MouseButton b, Clicks c, Mods m, Scope s, ClickGesture g) {
    return entry(B::Click, b, c, m, s, ScrollSource::Wheel, DragGesture::Pan, g, ScrollGesture::Zoom,
                 ViewCommand::ResetZoom);
}
constexpr Binding scroll(ScrollSource src, Mods m, ScrollGesture g) {
    return entry(B::Scroll, {}, Clicks::Single, m, Scope::Anywhere, src, DragGesture::Pan, {}, g,
                 ViewCommand::ResetZoom);
}
constexpr Binding smart_zoom(ViewCommand g) {
    return entry(B::SmartZoom, {}, Clicks::Single, none, Scope::Anywhere, ScrollSource::Wheel, DragGesture::Pan, {},
                 ScrollGesture::Zoom, g);
}

// `MouseMap::make` keeps the first of two entries with the same trigger, so a repeated one would
// be lost. The right button's drag and click don't collide, as their kinds differ. An entry too
// many fails to compile, but one too few leaves a value-initialised `Binding` at the end; change
// `default_count` along with the table.
constexpr std::array<Binding, default_count> table = {
    drag(MouseButton::left(), none, Scope::EmptyCanvas, DragGesture::Pan),
    click(MouseButton::left(), Clicks::Double, none, Scope::EmptyCanvas, ClickGesture::browser()),
    drag(MouseButton::right(), none, Scope::EmptyCanvas, DragGesture::Select),
    click(MouseButton::right(), Clicks::Single, none, Scope::EmptyCanvas, ClickGesture::canvas_menu()),
    drag(MouseButton::middle(), none, Scope::Anywhere, DragGesture::Pan),
    drag(MouseButton::right(), ctrl, Scope::Anywhere, DragGesture::Cut),
    scroll(ScrollSource::Wheel, none, ScrollGesture::Zoom),
    scroll(ScrollSource::Wheel, ctrl, ScrollGesture::Zoom),
    scroll(ScrollSource::Wheel, super, ScrollGesture::Zoom),
    scroll(ScrollSource::Wheel, shift, ScrollGesture::PanHorizontal),
    scroll(ScrollSource::Trackpad, none, ScrollGesture::Pan),
    scroll(ScrollSource::Trackpad, ctrl, ScrollGesture::Zoom),
    scroll(ScrollSource::Trackpad, super, ScrollGesture::Zoom),
    smart_zoom(ViewCommand::ToggleDouble),
};

}  // namespace

std::vector<Binding> default_bindings() { return {table.begin(), table.end()}; }

}  // namespace vantel::mousemap::defaults
