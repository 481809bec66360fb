/*
 * Builds argument lists for zenity, runs the program on a thread of its own and keeps its outcome
 * until it is collected. The two argument builders are pure string work; a Zenity object takes
 * their result, and its thread spawns the child, reads its standard output to the end, reaps it
 * and stores one Ended. The owner polls take(), while the destructor may end the child early. The
 * mutex guards the child's id, the abandoned flag and the stored outcome, which both threads
 * touch.
 */
#include "vantel/dialog/zenity.hpp"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <system_error>
#include <utility>

#include "vantel_core/thread.hpp"

extern char** environ;

namespace vantel::dialog {

namespace fs = std::filesystem;

// Walks PATH from left to right, so an earlier folder wins. With "/usr/bin::/bin" the folders
// tried are "/usr/bin" and "/bin". The regular-file test is needed because folders usually carry
// the execute permission too.
std::optional<fs::path> find_on_path(std::string_view name) {
    const char* path = std::getenv("PATH");
    if (path == nullptr) return std::nullopt;
    std::string_view rest(path);
    for (;;) {
        const std::size_t colon = rest.find(':');
        const std::string_view folder = rest.substr(0, colon);
        // An empty entry would mean the working folder, which is no place to take a program from.
        if (!folder.empty()) {
            const fs::path candidate = fs::path(folder) / name;
            struct stat st {};
            if (::stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(candidate.c_str(), X_OK) == 0)
                return candidate;
        }
        if (colon == std::string_view::npos) break;
        rest.remove_prefix(colon + 1);
    }
    return std::nullopt;
}

std::vector<std::string> file_arguments(const FileDialog& prepared, FileMode mode,
                                        std::optional<std::uint64_t> attach) {
    std::vector<std::string> args{"--file-selection"};
    if (mode == FileMode::Save) {
        args.emplace_back("--save");
        args.emplace_back("--confirm-overwrite");
    }
    if (prepared.filter) {
        // A filter named "Audio" with wav and flac becomes "--file-filter=Audio | *.wav *.flac",
        // all in one argument.
        std::string filter = "--file-filter=" + prepared.filter->name + " |";
        for (const std::string& extension : prepared.filter->extensions) filter += " *." + extension;
        args.push_back(std::move(filter));
    }
    // zenity starts in the folder of an absolute --filename and proposes its last part; a
    // trailing slash names the folder alone.
    std::string filename;
    // Folder "/songs" with name "a.wav" gives "--filename=/songs/a.wav", and the folder alone
    // gives "--filename=/songs/". If the absolute path can't be formed, the folder is used as
    // given.
    if (prepared.folder) {
        std::error_code ec;
        fs::path folder = fs::absolute(*prepared.folder, ec);
        filename = (ec ? *prepared.folder : folder).string();
        if (filename.empty() || filename.back() != '/') filename += '/';
    }
    if (prepared.file_name) filename += *prepared.file_name;
    if (!filename.empty()) args.push_back("--filename=" + filename);
    if (attach) args.push_back("--attach=" + std::to_string(*attach));
    return args;
}

std::vector<std::string> question_arguments(std::string_view title, std::string_view text,
                                            std::optional<std::uint64_t> attach) {
    // No markup: a project's name is plain text, "&" and "<" included.
    std::vector<std::string> args{
        "--question",           "--title=" + std::string(title), "--text=" + std::string(text),
        "--no-markup",          "--icon-name=dialog-warning",    "--ok-label=OK",
        "--cancel-label=Cancel"};
    if (attach) args.push_back("--attach=" + std::to_string(*attach));
    return args;
}

// The lambda owns the program and arguments because the constructor's parameters are gone before
// the thread is done with them.
Zenity::Zenity(fs::path program, std::vector<std::string> args) {
    thread_ = vantel_core::spawn_named(
        "Dialog", [this, program = std::move(program), args = std::move(args)]() mutable { run(program, args); });
}

// The lock must be released before the join, since run() needs it to finish. If the child hasn't
// been spawned yet, abandoned_ stops the spawn instead of a signal.
Zenity::~Zenity() {
    {
        std::lock_guard lock(mutex_);
        abandoned_ = true;
        if (pid_ > 0) ::kill(pid_, SIGTERM);
    }
    if (thread_.joinable()) thread_.join();
}

// Hands the outcome over once; later calls get nothing.
std::optional<Zenity::Ended> Zenity::take() {
    std::lock_guard lock(mutex_);
    return std::exchange(ended_, std::nullopt);
}

void Zenity::run(const fs::path& program, const std::vector<std::string>& args) {
    Ended ended;
    int out[2];
    if (::pipe2(out, O_CLOEXEC) != 0) {
        ended.error = errno;
        std::lock_guard lock(mutex_);
        ended_ = std::move(ended);
        return;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The duplicate on standard output loses close-on-exec, so the child keeps that one while both
    // original pipe ends close in it.
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK);

    std::string name = program.string();
    // argv points into these strings, so they must stay unchanged until the spawn returns.
    std::vector<std::string> owned = args;
    std::vector<char*> argv{name.data()};
    for (std::string& a : owned) argv.push_back(a.data());
    argv.push_back(nullptr);

    pid_t pid = 0;
    int started = 0;
    {
        // Spawning and publishing the id form one step under the lock. Otherwise the destructor
        // could look between them, find no id to signal, and then wait in its join for a dialog
        // still open.
        std::lock_guard lock(mutex_);
        started =
            abandoned_ ? ECANCELED : ::posix_spawn(&pid, name.c_str(), &actions, &attributes, argv.data(), environ);
        if (started == 0) pid_ = pid;
    }
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    ::close(out[1]);
    if (started != 0) {
        ::close(out[0]);
        ended.error = started;
        std::lock_guard lock(mutex_);
        ended_ = std::move(ended);
        return;
    }

    // Reading ends at 0 bytes, which comes only when no write end is open; that is why the
    // parent's own copy was closed first. An interrupted read is retried.
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(out[0], buffer, sizeof buffer);
        if (n > 0) {
            ended.out.append(buffer, static_cast<std::size_t>(n));
        } else if (n == 0 || errno != EINTR) {
            break;
        }
    }
    ::close(out[0]);

    // Wait without reaping first: the id stays the child's until it is reaped under the lock.
    siginfo_t info{};
    while (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT) != 0 && errno == EINTR) {}
    // The child has already ended here, so waitpid doesn't hold the lock for long. The destructor
    // signals either before this block or after pid_ is back to 0.
    std::lock_guard lock(mutex_);
    pid_ = 0;
    int status = 0;
    pid_t reaped = -1;
    while ((reaped = ::waitpid(pid, &status, 0)) < 0 && errno == EINTR) {}
    if (reaped == pid) {
        ended.status = status;
    } else {
        ended.error = errno;
    }
    ended_ = std::move(ended);
}

}  // namespace vantel::dialog
