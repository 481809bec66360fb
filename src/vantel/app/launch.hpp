#pragma once
// The launch options that act on the running window (--import, --extract, --hover, --perform,
// --wheel, --input, --capture), replayed one UI update at a time through the operations real
// window input uses, so a script sees what a user would.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <vector>

#include "vantel/cli/cli.hpp"
#include "vantel/cli/input.hpp"
#include "vantel/input/keys.hpp"
#include "vantel/input/mouse.hpp"
#include "vantel/input/wheel.hpp"
#include "vantel/keymap/action.hpp"

namespace vantel {

// What the launch script drives: the window handler's input operations.
class LaunchTarget {
public:
    virtual ~LaunchTarget() = default;
    // A quit is under way or done.
    virtual bool quitting() const = 0;
    // The track axis of --track-axis, else the settings', goes with both.
    virtual void import_tracker_file(const std::filesystem::path& path) = 0;
    virtual void extract_by_instrument() = 0;
    virtual void on_mouse_move(float x, float y) = 0;
    virtual void on_mouse_button_down(input::MouseButton button) = 0;
    virtual void on_mouse_button_up(input::MouseButton button) = 0;
    virtual void on_key_down(input::KeyCode code, std::optional<char32_t> text, bool repeat) = 0;
    virtual void on_key_up(input::KeyCode code, std::optional<char32_t> text) = 0;
    virtual void on_wheel(const input::wheel::Wheel& wheel) = 0;
    virtual void perform(const keymap::action::Action& action) = 0;
    virtual void release_pointer() = 0;
    // A file dropped where the pointer is, along --track-axis else the settings' axis (Shift is
    // not consulted).
    virtual void drop_file(const std::filesystem::path& path) = 0;
    // The file the launch capture writes.
    virtual void schedule_capture(std::filesystem::path path) = 0;
};

struct LaunchScript {
    using Clock = std::chrono::steady_clock;

    std::optional<std::filesystem::path> pending_import;
    bool extract_pending = false;
    std::uint32_t extract_countdown = 120;
    std::optional<cli::Hover> hover_point;
    std::uint32_t perform_countdown = 60;
    std::vector<keymap::action::Action> pending_actions;
    std::optional<input::wheel::Wheel> pending_wheel;
    cli::input::InputSequence input_sequence;
    std::optional<cli::Capture> pending_capture;
    // When the launch capture is due: its settle delay after the first UI update.
    std::optional<Clock::time_point> capture_due;

    static LaunchScript from(const cli::Cli& cli);

    // Nothing of the script is left at `now`: the import, the re-cut, the actions, the wheel and
    // every input step have run, and a wait after the last step has passed.
    bool done(Clock::time_point now) const;
    // The launch capture is taken at the first update at or after `capture_due` at which the
    // script is done, so it always photographs (and ends the run after) what the script did.
    bool capture_ready(Clock::time_point now) const { return capture_due && now >= *capture_due && done(now); }

    // One UI update at `now`; `clock` gives the instant each input step is asked at. The caller
    // skips it while there is no window or handler.
    void advance(LaunchTarget& target, Clock::time_point now, const std::function<Clock::time_point()>& clock);
};

}  // namespace vantel
