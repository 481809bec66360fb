/*
 * Commands append a Call to one shared list, while queries answer from public fields and leave no
 * entry. toggle_maximized does both, since it also flips what is_maximized answers next. Nothing
 * here locks, so the code under test and the checks must not use one object from two threads at
 * once.
 */
#pragma once
// A window helper that moves no window: it writes down every call, in order, and answers the
// queries with what the test sets.
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "vantel/window_helper_shim/window_helper.hpp"

namespace vantel::test {

class RecordingWindow final : public window_helper_shim::WindowHelper {
public:
    using CursorIcon = window_helper_shim::CursorIcon;
    using ResizeDirection = window_helper_shim::ResizeDirection;

    // One flat record serves all kinds, and a field its kind does not use keeps its default: a
    // Minimize entry still reads East. The methods fill it by position, so reordering the members
    // changes what their braces mean.
    struct Call {
        enum class Kind {
            DragWindow,
            DragResize,
            ToggleMaximized,
            Minimize,
            CursorIcon,
            CursorVisible,
            CursorPosition,
            Grab,
            Release,
        } kind;
        ResizeDirection direction = ResizeDirection::East;
        CursorIcon icon = CursorIcon::Default;
        bool flag = false;
        float x = 0, y = 0;
    };

    void drag_window() override { calls.push_back({Call::Kind::DragWindow}); }
    void drag_resize_window(ResizeDirection d) override { calls.push_back({Call::Kind::DragResize, d}); }
    void toggle_maximized() override {
        calls.push_back({Call::Kind::ToggleMaximized});
        maximized = !maximized;
    }
    bool is_maximized() const override { return maximized; }
    void minimize() override { calls.push_back({Call::Kind::Minimize}); }
    void set_cursor_icon(CursorIcon icon) override {
        calls.push_back({Call::Kind::CursorIcon, ResizeDirection::East, icon});
    }
    void set_cursor_visible(bool visible) override {
        calls.push_back({Call::Kind::CursorVisible, ResizeDirection::East, CursorIcon::Default, visible});
    }
    bool set_cursor_position(float x, float y) override {
        // The three values after the kind are only placeholders to reach x and y.
        calls.push_back({Call::Kind::CursorPosition, ResizeDirection::East, CursorIcon::Default, false, x, y});
        return true;
    }
    bool grab_cursor() override {
        // Recorded before the answer, so a refused grab shows up in `calls` as well.
        calls.push_back({Call::Kind::Grab});
        return grants_grab;
    }
    void release_cursor() override { calls.push_back({Call::Kind::Release}); }
    float scale_factor() const override { return scale; }
    keymap::chord::Mods modifiers_now() const override { return mods; }
    std::optional<std::pair<double, double>> pointer_in_window() const override { return pointer; }

    // How many calls of that kind were made.
    std::size_t count(Call::Kind kind) const {
        std::size_t n = 0;
        for (const Call& c : calls) n += c.kind == kind ? 1 : 0;
        return n;
    }

    std::vector<Call> calls;
    float scale = 1.0f;
    keymap::chord::Mods mods;
    // Empty until a test sets it, so pointer_in_window answers nullopt by default.
    std::optional<std::pair<double, double>> pointer;
    bool grants_grab = true;
    // Flipped by every toggle.
    bool maximized = false;
};

}  // namespace vantel::test
