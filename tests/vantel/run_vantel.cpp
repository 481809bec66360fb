#include "run_vantel.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <iterator>
#include <sstream>
#include <utility>

extern char** environ;

namespace vantel_test {

namespace fs = std::filesystem;

namespace {

// The folder that holds this process's test folders, removed when the process ends. The suite
// runs every test in a process of its own, and runs that left theirs filled the disk in a few
// dozen runs. Made as the process starts, so that a child forked by a test (which leaves by
// `_exit`) puts its folders in its parent's, and only the process that made it removes it. A
// mismatched frame is kept under the build folder instead, so nothing a failure needs to be looked
// at goes with it.
struct ProcessFolder {
    pid_t owner = getpid();
    fs::path path = fs::temp_directory_path() / ("vantel-test-" + std::to_string(owner));
    ~ProcessFolder() {
        if (getpid() != owner) return;
        std::error_code ignored;
        fs::remove_all(path, ignored);
    }
};
const ProcessFolder process_folder;

}  // namespace

fs::path fresh_folder(const std::string& name) {
    fs::path folder = process_folder.path / name;
    fs::remove_all(folder);
    fs::create_directories(folder);
    return folder;
}

namespace {

std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The program's environment for a test folder: HOME and the per-user folders inside it, no
// display, plus the given entries.
std::vector<std::string> environment(const fs::path& folder, const std::vector<std::string>& extra) {
    const fs::path home = folder / ".home";
    fs::create_directories(home);
    std::vector<std::string> env;
    // An inherited entry that a test gives again is dropped: getenv takes the first of two
    // entries with one name, so the test's own would never be seen.
    const auto given = [&](std::string_view entry) {
        const std::string_view name = entry.substr(0, entry.find('=') + 1);
        return std::any_of(extra.begin(), extra.end(), [&](const std::string& e) { return e.starts_with(name); });
    };
    for (char** e = environ; *e; ++e) {
        std::string_view entry(*e);
        // No display either: nothing the program runs here may open a window or a message box.
        if (entry.starts_with("HOME=") || entry.starts_with("XDG_") || entry.starts_with("DISPLAY=") ||
            entry.starts_with("WAYLAND_DISPLAY=") || given(entry))
            continue;
        env.emplace_back(entry);
    }
    env.push_back("HOME=" + home.string());
    env.push_back("XDG_CONFIG_HOME=" + (home / "config").string());
    env.push_back("XDG_DATA_HOME=" + (home / "data").string());
    for (const std::string& e : extra) env.push_back(e);
    return env;
}

// Starts the program in `folder`; in the child, `output` gives the descriptors of its standard
// output and error, and `in_child` runs just before the program.
pid_t spawn(const std::vector<std::string>& args, const fs::path& folder, const std::vector<std::string>& extra_env,
            const std::function<std::pair<int, int>()>& output, const std::function<void()>& in_child) {
    const fs::path program = VANTEL_BINARY_DIR "/src/vantel/vantel";
    std::vector<std::string> env = environment(folder, extra_env);
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);

    pid_t pid = fork();
    if (pid == 0) {
        // A test runner killed on a time-out takes its program with it, never leaving one to play
        // on into a device file.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        const auto [out, err] = output();
        if (out < 0 || err < 0 || chdir(folder.c_str()) != 0) _exit(127);
        dup2(out, 1);
        dup2(err, 2);
        if (in_child) in_child();
        execve(program.c_str(), argv.data(), envp.data());
        _exit(127);
    }
    return pid;
}

int exit_status(pid_t pid) {
    int status = 0;
    if (pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status)) return WEXITSTATUS(status);
    return -1;
}

}  // namespace

Run run_vantel(const std::vector<std::string>& args, const fs::path& folder, const std::vector<std::string>& env) {
    return finish_vantel(start_vantel(args, folder, {}, env));
}

Started start_vantel(const std::vector<std::string>& args, const fs::path& folder,
                     const std::function<void()>& in_child, const std::vector<std::string>& env) {
    const fs::path out_file = folder / ".stdout", err_file = folder / ".stderr";
    auto files = [&] {
        return std::pair{open(out_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644),
                         open(err_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644)};
    };
    return Started{spawn(args, folder, env, files, in_child), folder};
}

Run finish_vantel(const Started& started) {
    const fs::path out_file = started.folder / ".stdout", err_file = started.folder / ".stderr";
    Run run;
    run.status = exit_status(started.pid);
    run.out = slurp(out_file);
    run.err = slurp(err_file);
    fs::remove(out_file);
    fs::remove(err_file);
    return run;
}

Running::Running(const std::vector<std::string>& args, const fs::path& folder, const std::vector<std::string>& env)
    : err_file_(folder / ".stderr") {
    int pipe_fds[2] = {-1, -1};
    if (pipe2(pipe_fds, O_CLOEXEC) != 0) return;
    out_ = pipe_fds[0];
    const int err = open(err_file_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    pid_ = spawn(args, folder, env, [&] { return std::pair{pipe_fds[1], err}; }, {});
    close(pipe_fds[1]);
    if (err >= 0) close(err);
}

Running::~Running() {
    if (pid_ > 0) {
        kill(pid_, SIGKILL);
        exit_status(pid_);
    }
    if (out_ >= 0) close(out_);
}

bool Running::read_until(std::string_view needle) {
    char buf[4096];
    while (out_text_.find(needle) == std::string::npos) {
        const ssize_t n = read(out_, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        out_text_.append(buf, static_cast<std::size_t>(n));
    }
    return true;
}

bool Running::running() const {
    siginfo_t info{};
    // WNOWAIT leaves an ended child to be collected by `stop`.
    if (waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) != 0) return false;
    return info.si_pid == 0;
}

void Running::signal(int signal) const {
    if (pid_ > 0) kill(pid_, signal);
}

Run Running::stop(int signal) {
    Run run;
    if (pid_ > 0) kill(pid_, signal);
    // The rest of the output, up to the program's end.
    char buf[4096];
    for (;;) {
        const ssize_t n = read(out_, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        out_text_.append(buf, static_cast<std::size_t>(n));
    }
    run.status = exit_status(std::exchange(pid_, -1));
    run.out = out_text_;
    run.err = slurp(err_file_);
    fs::remove(err_file_);
    return run;
}

std::vector<std::string> files_below(const fs::path& folder) {
    std::vector<std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        if (!entry.is_directory()) files.push_back(fs::relative(entry.path(), folder).string());
    std::sort(files.begin(), files.end());
    return files;
}

}  // namespace vantel_test
