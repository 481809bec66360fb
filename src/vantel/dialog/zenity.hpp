#pragma once
// One zenity run on the "Dialog" thread. It starts from its argument vector, never a shell line,
// so a folder or file name reaches it as the text it is; and with no signal blocked, although the
// window's run blocks SIGINT and SIGTERM in every thread of its own.
#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "vantel/dialog/dialog.hpp"

namespace vantel::dialog {

// The first executable file of that name in a folder of PATH.
std::optional<std::filesystem::path> find_on_path(std::string_view name);

// zenity's arguments (the program's name left out) for a file dialog and for the warning with
// OK and Cancel.
std::vector<std::string> file_arguments(const FileDialog& prepared, FileMode mode, std::optional<std::uint64_t> attach);
std::vector<std::string> question_arguments(std::string_view title, std::string_view text,
                                            std::optional<std::uint64_t> attach);

class Zenity {
public:
    struct Ended {
        int status = 0;  // as waitpid gives it
        std::string out;
        int error = 0;  // the errno of a start or a wait that failed; then `status` means nothing
    };

    // Throws std::system_error when no thread can be started.
    Zenity(std::filesystem::path program, std::vector<std::string> args);
    // A zenity still on screen is closed, as nobody is left to take its answer.
    ~Zenity();
    Zenity(const Zenity&) = delete;
    Zenity& operator=(const Zenity&) = delete;

    // What it gave once it has ended; never waits.
    std::optional<Ended> take();

private:
    void run(const std::filesystem::path& program, const std::vector<std::string>& args);

    std::mutex mutex_;
    // Set while the child runs and has not been reaped, so a kill never reaches a reused id.
    pid_t pid_ = 0;
    bool abandoned_ = false;
    std::optional<Ended> ended_;
    std::thread thread_;
};

}  // namespace vantel::dialog
