/*
 * Runs the window's dialogs one at a time. Both start functions pass take_request first, then
 * launch zenity through start; a question without zenity on the path is asked by SDL instead and
 * its answer stored. poll joins the two routes, handing out the stored answer or translating an
 * ended zenity run with outcome_of. At most one of running_ and answered_ is set: a request is
 * refused while either is, and poll clears the one it delivers.
 */
#include "vantel/dialog/dialog.hpp"

#include <SDL.h>
#include <sys/wait.h>

#include <cstring>
#include <system_error>

#include <fmt/format.h>

#include "vantel/dialog/zenity.hpp"
#include "vantel/messages/messages.hpp"
#include "vantel_core/fatal.hpp"
#include "vantel_core/log.hpp"

namespace vantel::dialog {

namespace {

constexpr const char* kTarget = "vantel::dialog";

std::string_view cant(bool question) { return question ? "Can't show a question" : "Can't show a file dialog"; }

// Words only the failures: outcome_of has already dealt with exit statuses 0 and 1, so a signal or
// a status such as 5 gets here.
std::string how_it_ended(int status) {
    if (WIFSIGNALED(status)) return fmt::format("zenity was ended by signal {}", WTERMSIG(status));
    return fmt::format("zenity ended with status {}", WEXITSTATUS(status));
}

// zenity answers 0 for a chosen file or OK and 1 for Cancel or a closed dialog; anything else is
// a dialog that did not work, which the user is told, since nothing else would show.
Outcome outcome_of(bool question, const Zenity::Ended& ended, const Say& say) {
    // Starts with neither field set, which callers read as a cancel; every failure below returns
    // it like that after telling the user.
    Outcome outcome;
    if (ended.error != 0) {
        say(fmt::format("{}: {}", cant(question), std::strerror(ended.error)), messages::Tone::Error);
        return outcome;
    }
    const bool exited = WIFEXITED(ended.status);
    if (exited && WEXITSTATUS(ended.status) == 0) {
        if (question) {
            outcome.ok = true;
            return outcome;
        }
        // One newline ends zenity's output and just that one is removed: "/a/b\n" gives "/a/b",
        // while a file name that itself ends in a newline keeps its own. Empty output counts as a
        // cancel.
        std::string path = ended.out;
        if (!path.empty() && path.back() == '\n') path.pop_back();
        if (!path.empty()) outcome.chosen = std::filesystem::path(std::move(path));
        return outcome;
    }
    if (exited && WEXITSTATUS(ended.status) == 1) return outcome;
    say(fmt::format("{}: {}", cant(question), how_it_ended(ended.status)), messages::Tone::Error);
    return outcome;
}

}  // namespace

Slot::Slot(std::optional<ParentWindow> window, Say say) : window_(std::move(window)), say_(std::move(say)) {}
// Defined here and not in the header, where Zenity is only declared: destroying or replacing the
// unique_ptr needs the complete type.
Slot::~Slot() = default;
Slot::Slot(Slot&&) noexcept = default;
Slot& Slot::operator=(Slot&&) noexcept = default;

// An answer from SDL that has not been polled yet still occupies the slot, so no new dialog can
// overwrite it.
bool Slot::is_open() const noexcept { return running_ != nullptr || answered_.has_value(); }

bool Slot::take_request() {
    if (is_open()) {
        VANTEL_INFO(kTarget, "a dialog is already open; ignoring another");
        return false;
    }
    // Callers dereference window_ right after this, relying on the check.
    VANTEL_ASSERT(window_.has_value(), "only a windowed app asks");
    return true;
}

bool Slot::start(bool question, std::filesystem::path program, std::vector<std::string> args) {
    try {
        // If the constructor throws, nothing is assigned: running_ stays null and the slot is free
        // for the next request.
        running_ = std::make_unique<Zenity>(std::move(program), std::move(args));
    } catch (const std::system_error& e) {
        say_(fmt::format("{}: {}", cant(question), e.what()), messages::Tone::Error);
        return false;
    }
    // Remembered for poll, since an exit status of 0 means OK for a question but a path to read
    // for a file dialog.
    question_ = question;
    return true;
}

bool Slot::start_file(const FileDialog& prepared, FileMode mode) {
    if (!take_request()) return false;
    std::optional<std::filesystem::path> zenity = find_on_path("zenity");
    if (!zenity) {
        say_("Can't show a file dialog: zenity is not installed", messages::Tone::Error);
        return false;
    }
    return start(false, std::move(*zenity), file_arguments(prepared, mode, window_->x11));
}

bool Slot::start_question(std::string_view title, std::string_view text) {
    if (!take_request()) return false;
    if (std::optional<std::filesystem::path> zenity = find_on_path("zenity"))
        return start(true, std::move(*zenity), question_arguments(title, text, window_->x11));

    // SDL's own box must run on the thread of its parent window, so this one holds up the loop
    // until it is answered; the answer still waits for the next poll, as zenity's would.
    const SDL_MessageBoxButtonData buttons[] = {
        {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT, 1, "OK"},
        {SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, 0, "Cancel"},
    };
    const std::string title_text(title);
    const std::string message(text);
    SDL_MessageBoxData box{};
    box.flags = SDL_MESSAGEBOX_WARNING | SDL_MESSAGEBOX_BUTTONS_LEFT_TO_RIGHT;
    box.window = window_->sdl;
    box.title = title_text.c_str();
    box.message = message.c_str();
    box.numbuttons = 2;
    box.buttons = buttons;
    // Matches neither button id, so a box closed without a choice counts as Cancel.
    int button = -1;
    if (SDL_ShowMessageBox(&box, &button) != 0) {
        say_(fmt::format("{}: {}", cant(true), SDL_GetError()), messages::Tone::Error);
        return false;
    }
    // Cancel is stored too, as an outcome with ok false, and the result is still true because the
    // question was shown.
    answered_ = Outcome{std::nullopt, button == 1};
    question_ = true;
    return true;
}

std::optional<Outcome> Slot::poll() {
    // The exchange empties answered_; a plain move would leave the optional engaged and the slot
    // open for good.
    if (answered_) return std::exchange(answered_, std::nullopt);
    if (!running_) return std::nullopt;
    std::optional<Zenity::Ended> ended = running_->take();
    if (!ended) return std::nullopt;
    // Frees the slot before the outcome is worked out, so it is already closed when say_ runs;
    // ended is a local value and outlives the Zenity object.
    running_.reset();
    return outcome_of(question_, *ended, say_);
}

}  // namespace vantel::dialog
