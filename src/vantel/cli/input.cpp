/*
 * Reads and writes scripted input steps in the text notation, and hands them out over time.
 * read_step and write_step mirror each other, each passing the inner input to a helper that
 * branches on its kind. Both directions take names from the same step and input arrays, whose
 * positions stand for the variant alternatives. InputSequence::next releases the queued steps one
 * event at a time, holding back while a wait runs.
 */
#include "vantel/cli/input.hpp"

#include <array>

#include <fmt/format.h>

#include "vantel/cli/input_notation.hpp"
#include "vantel/keymap/action_notation.hpp"

namespace vantel::cli::input {

namespace {

namespace nt = vantel_core::notation;
using vantel::input::MouseButton;

// The variant name at the cursor, failing at its start when it is none of `names`.
template <std::size_t N>
std::size_t variant(nt::Reader& r, std::string_view enumeration, const std::array<std::string_view, N>& names) {
    // Blanks are skipped before the offset is taken, so an error points at the word itself and not
    // at the space before it.
    r.skip_space();
    const std::size_t at = r.offset();
    std::string_view word = r.ident("a variant name");
    for (std::size_t i = 0; i < N; ++i)
        if (names[i] == word) return i;
    // There is no return after this call: the function relies on fail_at not coming back.
    r.fail_at(at, fmt::format("unknown variant `{}` of enum `{}`", word, enumeration));
}

ButtonState read_state(nt::Reader& r) {
    static constexpr std::array<std::string_view, 2> names = {"Pressed", "Released"};
    // The index found becomes the enumerator directly, so the names must stand in the order of
    // ButtonState. The same holds for the button names below.
    return static_cast<ButtonState>(variant(r, "ElementState", names));
}

// Only `Other` is followed by a number in parentheses. It is capped at 0xFFFF, so the cast to 16
// bits loses nothing; named buttons store 0.
MouseButton read_button(nt::Reader& r) {
    auto kind = static_cast<MouseButton::Kind>(variant(r, "MouseButton", vantel::input::mouse_button_names));
    if (kind != MouseButton::Kind::Other) return MouseButton{kind, 0};
    r.open('(', "the button number");
    auto number = static_cast<std::uint16_t>(r.read_uint(0xFFFF));
    r.close(')');
    return MouseButton{kind, number};
}

// Reads `None` or `Some(...)` with one character literal inside.
std::optional<char32_t> read_text(nt::Reader& r) {
    static constexpr std::array<std::string_view, 2> names = {"None", "Some"};
    if (variant(r, "Option", names) == 0) return std::nullopt;
    r.open('(', "the character");
    char32_t c = r.read_char();
    r.close(')');
    return c;
}

// The order is fixed by two users: read_input switches on the position, and write_input looks the
// name up by the index of the variant's active alternative. Moving a name means changing both.
constexpr std::array<std::string_view, 5> input_names = {"Move", "Mouse", "Key", "Action", "Drop"};
constexpr std::array<std::string_view, 2> step_names = {"Event", "Wait"};

Input read_input(nt::Reader& r) {
    const std::size_t which = variant(r, "Input", input_names);
    r.open('(', "the input's values");
    Input input;
    switch (which) {
        case 0: {
            float x = r.read_f32();
            r.expect(',', "between the coordinates");
            float y = r.read_f32();
            input.value = Input::Move{x, y};
            break;
        }
        case 1: {
            MouseButton button = read_button(r);
            r.expect(',', "after the mouse button");
            input.value = Input::Mouse{button, read_state(r)};
            break;
        }
        case 2: {
            // Key codes are looked up by name instead of through variant, so the offset for the
            // error message is saved by hand here.
            r.skip_space();
            const std::size_t at = r.offset();
            std::string_view word = r.ident("a key code");
            auto code = vantel::input::key_code_from_name(word);
            if (!code) r.fail_at(at, fmt::format("unknown variant `{}` of enum `KeyCode`", word));
            r.expect(',', "after the key code");
            std::optional<char32_t> text = read_text(r);
            r.expect(',', "after the key's text");
            input.value = Input::Key{*code, text, read_state(r)};
            break;
        }
        case 3: input.value = Input::Action{keymap::action::read_action(r)}; break;
        // Index 4, `Drop`, is the only one left, because variant returns positions inside
        // input_names and nothing else.
        default: input.value = Input::Drop{r.read_string()}; break;
    }
    r.eat(',');  // a trailing comma is allowed after the last value
    r.close(')');
    return input;
}

void write_state(nt::Writer& w, ButtonState state) { w.name(state == ButtonState::Pressed ? "Pressed" : "Released"); }

// Writes what read_input accepts, with the values in the same order. A key without text is written
// with the word `None`, as in `Key(Enter,None,Pressed)`, since the reader expects all three
// values.
void write_input(nt::Writer& w, const Input& input) {
    w.name(input_names[input.value.index()]);
    w.begin_tuple();
    if (auto* move = std::get_if<Input::Move>(&input.value)) {
        w.tuple_item();
        w.write_f32(move->x);
        w.tuple_item();
        w.write_f32(move->y);
    } else if (auto* mouse = std::get_if<Input::Mouse>(&input.value)) {
        w.tuple_item();
        w.name(vantel::input::mouse_button_names[static_cast<std::size_t>(mouse->button.kind)]);
        // The number belongs to `Other` alone; read_button would not accept parentheses after a
        // named button.
        if (mouse->button.kind == MouseButton::Kind::Other) {
            w.begin_tuple();
            w.tuple_item();
            w.write_uint(mouse->button.number);
            w.end_tuple();
        }
        w.tuple_item();
        write_state(w, mouse->state);
    } else if (auto* key = std::get_if<Input::Key>(&input.value)) {
        w.tuple_item();
        w.name(vantel::input::name(key->code));
        w.tuple_item();
        if (key->text) {
            w.name("Some");
            w.begin_tuple();
            w.tuple_item();
            w.write_char(*key->text);
            w.end_tuple();
        } else {
            w.name("None");
        }
        w.tuple_item();
        write_state(w, key->state);
    } else if (auto* action = std::get_if<Input::Action>(&input.value)) {
        w.tuple_item();
        keymap::action::write_action(w, action->action);
    } else if (auto* drop = std::get_if<Input::Drop>(&input.value)) {
        w.tuple_item();
        w.write_str(drop->path);
    }
    w.end_tuple();
}

}  // namespace

InputStep read_step(nt::Reader& r) {
    const std::size_t which = variant(r, "InputStep", step_names);
    r.open('(', "the step's value");
    InputStep step;
    if (which == 0) {
        step.value = InputStep::Event{read_input(r)};
    } else {
        // The bound is the largest 32-bit value, so the cast cannot cut the delay short.
        step.value = InputStep::Wait{static_cast<std::uint32_t>(r.read_uint(0xFFFFFFFFu))};
    }
    // A trailing comma is accepted here as well, so `Wait(100,)` reads the same as `Wait(100)`.
    r.eat(',');
    r.close(')');
    return step;
}

void write_step(nt::Writer& w, const InputStep& step) {
    w.name(step_names[step.value.index()]);
    w.begin_tuple();
    w.tuple_item();
    if (auto* event = std::get_if<InputStep::Event>(&step.value)) {
        write_input(w, event->input);
    } else {
        w.write_uint(std::get<InputStep::Wait>(step.value).ms);
    }
    w.end_tuple();
}

std::string debug_text(const Input& input) {
    nt::Writer w(nt::Writer::Layout::Pretty);
    write_input(w, input);
    return std::move(w.text());
}

// Gives at most one event per call, and nothing both while a wait runs and once the steps are used
// up. A wait counts from the call that reaches it. With A, Wait(100), B and calls at 0, 16 and 116
// ms, the first returns A, the second sets due to 116, and the third returns B.
std::optional<Input> InputSequence::next(Clock::time_point now) {
    if (due && now < *due) return std::nullopt;
    // The wait is over. Clearing it lets the next wait set its own time, so two waits in a row add
    // up.
    due.reset();
    while (!steps.empty()) {
        InputStep step = std::move(steps.front());
        steps.pop_front();
        if (auto* event = std::get_if<InputStep::Event>(&step.value)) return std::move(event->input);
        const std::uint32_t ms = std::get<InputStep::Wait>(step.value).ms;
        // A wait of 0 sets no due time and the loop goes straight on to the next step in the same
        // call.
        if (ms > 0) {
            due = now + std::chrono::milliseconds(ms);
            return std::nullopt;
        }
    }
    return std::nullopt;
}

}  // namespace vantel::cli::input
