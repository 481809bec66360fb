#pragma once
// The native dialogs the window asks its questions with: which project file to open, where to
// save, whether unsaved changes may go. None of them may hold up the event loop, so each one runs
// zenity on a "Dialog" thread of its own and the main thread polls for its answer once per loop
// turn. One dialog at a time: a request made while one is open is dropped, never queued.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

struct SDL_Window;

namespace vantel::messages {
enum class Tone : std::uint8_t;
}

namespace vantel::dialog {

// A file dialog as its caller prepares it: one named filter, the folder it starts in and, for
// saving, the file name it proposes.
struct FileDialog {
    struct Filter {
        std::string name;
        std::vector<std::string> extensions;  // without the point: "vntl"
    };
    std::optional<Filter> filter;
    std::optional<std::filesystem::path> folder;
    std::optional<std::string> file_name;
};

enum class FileMode { Open, Save };

// The window every dialog belongs to. Only the main thread touches `sdl`.
struct ParentWindow {
    SDL_Window* sdl = nullptr;
    // The X window zenity attaches its dialog to; none where the window is not an X one.
    std::optional<std::uint64_t> x11;
};

// The parent for an SDL window, its X id read from the window system.
ParentWindow parent_of(SDL_Window* window);

// How a dialog tells the user something: the message strip's `say`.
using Say = std::function<void(std::string text, messages::Tone tone)>;

// What an ended dialog gave: the chosen file of a file dialog, or OK to a question. Neither
// set: a cancel, a closed box, or a dialog that failed (which has been said).
struct Outcome {
    std::optional<std::filesystem::path> chosen;
    bool ok = false;
};

class Zenity;

// The one slot, whatever the answer's type.
class Slot {
public:
    // Without a window nothing may ask: headless runs never reach a dialog.
    Slot(std::optional<ParentWindow> window, Say say);
    ~Slot();
    Slot(Slot&&) noexcept;
    Slot& operator=(Slot&&) noexcept;

    // Each starts its dialog and gives true, or gives false when nothing was started (another
    // dialog is open, or this one cannot be shown).
    bool start_file(const FileDialog& prepared, FileMode mode);
    bool start_question(std::string_view title, std::string_view text);
    // The outcome of the open dialog once it has ended, which frees the slot; never waits.
    std::optional<Outcome> poll();
    bool is_open() const noexcept;

private:
    bool take_request();
    bool start(bool question, std::filesystem::path program, std::vector<std::string> args);

    std::optional<ParentWindow> window_;
    Say say_;
    bool question_ = false;
    std::unique_ptr<Zenity> running_;
    // A question SDL has already answered, waiting for the next poll.
    std::optional<Outcome> answered_;
};

// The slot over one answer type: a chosen file is converted to the answer when it is polled, a
// question's OK gives the answer stored with it.
template <class Answer>
class Dialog {
public:
    using Convert = std::function<Answer(std::filesystem::path)>;

    Dialog(std::optional<ParentWindow> window, Say say) : slot_(std::move(window), std::move(say)) {}

    void pick_file(const FileDialog& prepared, Convert convert) { ask(prepared, FileMode::Open, std::move(convert)); }
    void save_file(const FileDialog& prepared, Convert convert) { ask(prepared, FileMode::Save, std::move(convert)); }
    void ask(const FileDialog& prepared, FileMode mode, Convert convert) {
        if (!slot_.start_file(prepared, mode)) return;
        convert_ = std::move(convert);
        answer_.reset();
    }
    // A warning with OK and Cancel; OK answers `answer`.
    void confirm(std::string_view title, std::string_view text, Answer answer) {
        if (!slot_.start_question(title, text)) return;
        convert_ = nullptr;
        answer_.emplace(std::move(answer));
    }
    // The answer of a dialog that has ended since the last poll; nothing while it is open, when
    // it was cancelled, or when none is open.
    std::optional<Answer> poll() {
        std::optional<Outcome> ended = slot_.poll();
        if (!ended) return std::nullopt;
        Convert convert = std::exchange(convert_, nullptr);
        std::optional<Answer> answer = std::exchange(answer_, std::nullopt);
        if (ended->chosen && convert) return convert(std::move(*ended->chosen));
        if (ended->ok) return answer;
        return std::nullopt;
    }
    bool is_open() const noexcept { return slot_.is_open(); }

private:
    Slot slot_;
    Convert convert_;
    std::optional<Answer> answer_;
};

}  // namespace vantel::dialog
