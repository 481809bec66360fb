#pragma once
// Scripted window input: the steps of `--input`, replayed after the launch actions.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "vantel/input/keys.hpp"
#include "vantel/input/mouse.hpp"
#include "vantel/keymap/action.hpp"

namespace vantel::cli::input {

enum class ButtonState { Pressed, Released };

struct Input {
    // Pointer position in capture pixels.
    struct Move {
        float x;
        float y;
        bool operator==(const Move&) const = default;
    };
    struct Mouse {
        vantel::input::MouseButton button;
        ButtonState state;
        bool operator==(const Mouse&) const = default;
    };
    struct Key {
        vantel::input::KeyCode code;
        std::optional<char32_t> text;  // what the key types, if anything
        ButtonState state;
        bool operator==(const Key&) const = default;
    };
    struct Action {
        keymap::action::Action action;
        bool operator==(const Action&) const = default;
    };
    // A file dropped on the window (UTF-8 path).
    struct Drop {
        std::string path;
        bool operator==(const Drop&) const = default;
    };

    std::variant<Move, Mouse, Key, Action, Drop> value;
    bool operator==(const Input&) const = default;
};

struct InputStep {
    struct Event {
        Input input;
        bool operator==(const Event&) const = default;
    };
    // Milliseconds after the preceding dispatched step.
    struct Wait {
        std::uint32_t ms;
        bool operator==(const Wait&) const = default;
    };

    std::variant<Event, Wait> value;
    bool operator==(const InputStep&) const = default;
};

// The input as the launch log shows it: the variant name and its values in parentheses,
// separated by a comma and a space ("Move(10.0, 10.0)").
std::string debug_text(const Input& input);

// The `--input` steps still to come. A delay counts from the moment its `Wait` is taken, right
// after the preceding event was dispatched.
struct InputSequence {
    using Clock = std::chrono::steady_clock;
    std::deque<InputStep> steps;
    // While set and not reached, nothing more is dispatched.
    std::optional<Clock::time_point> due;

    // The next input due at `now`, if any.
    std::optional<Input> next(Clock::time_point now);
};

}  // namespace vantel::cli::input
