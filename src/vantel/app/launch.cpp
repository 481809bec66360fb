/*
 * Copies the launch options into pending slots and empties those slots over successive UI updates
 * by calling the target. The import is asked for first; the actions, the wheel and the inputs wait
 * for one countdown and the re-cut for another. Both countdowns move by one per call, so these
 * delays are measured in updates, while the input steps and the capture go by clock time.
 */
#include "vantel/app/launch.hpp"

#include <utility>
#include <variant>

#include "vantel_core/log.hpp"

namespace vantel {

namespace {

// Counts down to 0 and stays there; the value before the step.
std::uint32_t step_down(std::uint32_t& countdown) {
    // Callers test the returned value with `<= 1`. A countdown from 60 returns 60 on the first
    // call, 1 on the 60th and 0 from then on, so the test first holds on the 60th call and stays
    // true.
    const std::uint32_t before = countdown;
    if (countdown > 0) --countdown;
    return before;
}

void dispatch(LaunchTarget& target, const cli::input::Input& input) {
    using cli::input::ButtonState;
    using cli::input::Input;
    std::visit(
        [&](const auto& v) {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, Input::Move>) {
                target.on_mouse_move(v.x, v.y);
            } else if constexpr (std::is_same_v<T, Input::Mouse>) {
                if (v.state == ButtonState::Pressed)
                    target.on_mouse_button_down(v.button);
                else
                    target.on_mouse_button_up(v.button);
            } else if constexpr (std::is_same_v<T, Input::Key>) {
                if (v.state == ButtonState::Pressed)
                    target.on_key_down(v.code, v.text, false);
                else
                    target.on_key_up(v.code, v.text);
            } else if constexpr (std::is_same_v<T, Input::Action>) {
                target.perform(v.action);
            } else {
                // This branch takes whatever alternative is not named above, so a new kind of
                // input needs its own branch before it.
                target.drop_file(std::filesystem::path(v.path));
            }
        },
        input.value);
}

}  // namespace

LaunchScript LaunchScript::from(const cli::Cli& cli) {
    LaunchScript s;
    s.pending_import = cli.import;
    s.extract_pending = cli.extract;
    s.hover_point = cli.hover;
    s.pending_actions = cli.perform;
    s.pending_wheel = cli.wheel;
    s.input_sequence.steps.assign(cli.input.begin(), cli.input.end());
    s.pending_capture = cli.capture;
    return s;
}

bool LaunchScript::done(Clock::time_point now) const {
    // The hover point is left out because it is never cleared: counting it would keep the script
    // from ever being done.
    const auto& inputs = input_sequence;
    return !pending_import && !extract_pending && pending_actions.empty() && !pending_wheel && inputs.steps.empty() &&
           (!inputs.due || now >= *inputs.due);
}

void LaunchScript::advance(LaunchTarget& target, Clock::time_point now,
                           const std::function<Clock::time_point()>& clock) {
    if (target.quitting()) return;
    // The slot is emptied as the call is made, so later updates do not ask for the import again.
    if (pending_import) target.import_tracker_file(*std::exchange(pending_import, std::nullopt));
    // The re-cut comes on the 120th update: after the import and after the actions and inputs
    // have had about 60 updates to act.
    if (extract_pending && step_down(extract_countdown) <= 1) {
        extract_pending = false;
        target.extract_by_instrument();
    }
    // The pointer rests at the hover point, so the actions below see it there.
    if (hover_point) target.on_mouse_move(hover_point->x, hover_point->y);

    // The count runs even when no actions are pending. From the 60th update on every update acts,
    // which lets input steps that were not yet due be picked up later.
    const bool acting = step_down(perform_countdown) <= 1;
    // The lambda is called on the spot so that its returns skip only the remaining actions, wheel
    // and inputs; the capture below is still scheduled.
    if (acting)
        [&] {
            // The whole list is taken out first, so actions left over when a quit begins are
            // dropped, not kept for another update.
            for (const auto& action : std::exchange(pending_actions, {})) {
                if (target.quitting()) return;
                target.perform(action);
            }
            if (target.quitting()) return;
            if (pending_wheel) target.on_wheel(*std::exchange(pending_wheel, std::nullopt));
            if (target.quitting()) return;
            // The clock is read again for each step because dispatching the one before takes time,
            // which `now` does not show.
            while (auto input = input_sequence.next(clock())) {
                VANTEL_INFO("vantel", "Dispatching launch input input={}", cli::input::debug_text(*input));
                dispatch(target, *input);
                target.release_pointer();
                if (target.quitting()) return;
            }
        }();
    // The settle delay counts from the first update.
    if (pending_capture) {
        // Emptying the slot makes this happen once; otherwise each update would push `capture_due`
        // further back.
        cli::Capture capture = std::move(*std::exchange(pending_capture, std::nullopt));
        capture_due = now + capture.settle;
        target.schedule_capture(std::move(capture.path));
    }
}

}  // namespace vantel
