/*
 * Presents a saved crash report: the file is read whole, copied to the clipboard and announced in
 * an SDL message box, and a Yes there hands its path to xdg-open. Video has to start first,
 * because the clipboard and the box both depend on it; without it the notice goes to standard
 * error. Only a failed read comes back as an error. Later failures alter the box's wording or are
 * printed, and show still returns ok.
 */
#include <spawn.h>
#include <sys/wait.h>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <SDL.h>
#include <fmt/format.h>

#include "vantel/crash/crash.hpp"
#include "vantel/utils/display.hpp"
#include "vantel_core/read_file.hpp"

extern char** environ;

namespace vantel::crash {

namespace {

constexpr std::size_t first_line_chars = 400;

// Opens the file with the desktop's default application for it. The path is absolute, so
// xdg-open cannot take it for an option.
void open_with_default_application(const std::filesystem::path& path) {
    // The error_code overload reports failure with an empty path instead of throwing, and the path
    // as given then stands in.
    std::error_code ignored;
    std::filesystem::path absolute = std::filesystem::absolute(path, ignored);
    if (absolute.empty()) absolute = path;
    const std::string file = absolute.string();
    char program[] = "xdg-open";
    char* argv[] = {program, const_cast<char*>(file.c_str()), nullptr};
    pid_t pid = 0;
    // posix_spawnp returns the error number itself, so strerror gets that value and not errno.
    int error = ::posix_spawnp(&pid, program, nullptr, nullptr, argv, environ);
    std::string problem;
    if (error != 0) {
        problem = std::strerror(error);
    } else {
        int status = 0;
        // A signal can interrupt the wait, which is then repeated; the call thus blocks until
        // xdg-open has ended and been reaped.
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
            problem = WIFEXITED(status) ? fmt::format("xdg-open ended with status {}", WEXITSTATUS(status))
                                        : std::string("xdg-open was killed");
    }
    if (!problem.empty()) std::fprintf(stderr, "vantel: could not open %s: %s\n", file.c_str(), problem.c_str());
}

}  // namespace

std::string first_line(std::string_view report) {
    std::string_view line = report.substr(0, report.find('\n'));
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    std::size_t chars = 0;
    // The limit counts characters, not bytes, and the cut falls where character 401 starts, so no
    // character is split: 401 two-byte characters come back as the first 800 bytes.
    for (std::size_t i = 0; i < line.size(); ++i) {
        // A character starts at every byte that is not a UTF-8 continuation byte.
        if ((static_cast<unsigned char>(line[i]) & 0xC0) != 0x80 && chars++ == first_line_chars)
            return std::string(line.substr(0, i));
    }
    return std::string(line);
}

std::string box_text(std::string_view first_line, bool copied, std::string_view path) {
    std::string_view note = copied ? "The whole report is on your clipboard: paste it into a message to the developer."
                                   : "Please send the developer the report, saved as the file below.";
    return fmt::format("{}\n\n{}\n\nIt is saved as\n{}\n\nOpen the report?", first_line, note, path);
}

vantel_core::Status<> show(const std::filesystem::path& path) {
    using vantel_core::files::ReadError;
    auto read = vantel_core::files::read_regular(path, vantel_core::files::crash_report_limit);
    if (!read) {
        const ReadError& e = read.error();
        // These two kinds bring their own wording; the others are worded here from the error
        // number.
        if (e.kind == ReadError::Kind::NotRegular || e.kind == ReadError::Kind::TooLarge)
            return vantel_core::err(e.message);
        return vantel_core::err(
            fmt::format("the crash report {} cannot be read: {}", path.string(), std::strerror(e.error)));
    }
    const std::string report = std::move(read).value();

    const std::string no_display = utils::start_video();
    const bool video = no_display.empty();
    // Without video the clipboard is not touched and copied stays false, so box_text never
    // promises a copy that was not made.
    const bool copied = video && SDL_SetClipboardText(report.c_str()) == 0;
    const std::string text = box_text(first_line(report), copied, path.string());

    const SDL_MessageBoxButtonData buttons[] = {
        {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT, 1, "Yes"},
        {SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, 0, "No"},
    };
    SDL_MessageBoxData box{};
    box.flags = SDL_MESSAGEBOX_ERROR | SDL_MESSAGEBOX_BUTTONS_LEFT_TO_RIGHT;
    box.title = "Vantel crashed";
    // The box only borrows this pointer, so text has to live until SDL_ShowMessageBox returns.
    box.message = text.c_str();
    box.numbuttons = 2;
    box.buttons = buttons;
    // Stands for No until the box says otherwise; only button id 1 opens the file.
    int answer = 0;
    if (!video) {
        std::fprintf(stderr, "vantel: could not show the crash report (%s); it is saved as %s\n", no_display.c_str(),
                     path.string().c_str());
    } else if (SDL_ShowMessageBox(&box, &answer) != 0) {
        // No desktop to show it on: the report is still where the user can find it.
        std::fprintf(stderr, "vantel: could not show the crash report (%s); it is saved as %s\n", SDL_GetError(),
                     path.string().c_str());
        answer = 0;
    }
    if (answer == 1) open_with_default_application(path);
    if (video) SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return vantel_core::ok();
}

}  // namespace vantel::crash
