#include "vantel/crash/crash.hpp"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <execinfo.h>

#include <fmt/format.h>

#include "vantel/crash/fault.hpp"
#include "vantel/crash/text.hpp"
#include "vantel_core/fatal.hpp"
#include "vantel_core/log.hpp"
#include "vantel_core/thread.hpp"

extern char** environ;

namespace vantel::crash {

namespace {

#if defined(__x86_64__)
constexpr std::string_view arch = "x86_64";
#elif defined(__aarch64__)
constexpr std::string_view arch = "aarch64";
#else
constexpr std::string_view arch = "unknown";
#endif

// Everything the report needs is prepared when reporting is installed: the fault handler reads
// these and allocates nothing. The strings are never freed.
std::atomic<const char*> g_folder{nullptr};
char* g_path = nullptr;  // room for the folder and the file name
std::atomic<bool> g_reported{false};
std::atomic<bool> g_written{false};
std::atomic<const char*> g_gpu{nullptr};
std::atomic<const char*> g_viewer{"/proc/self/exe"};
const char* g_viewer_argv0 = "vantel";
vantel_core::FatalHook g_previous = nullptr;

constexpr std::size_t report_capacity = 1 << 18;
char g_report[report_capacity];

void say(std::string_view s) {
    while (!s.empty()) {
        ssize_t n = ::write(STDERR_FILENO, s.data(), s.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        s.remove_prefix(static_cast<std::size_t>(n));
    }
}

const char* error_text(int error) {
    const char* text = ::strerrordesc_np(error);
    return text ? text : "unknown error";
}

// Creates the folder and its missing parents. Returns 0 or the errno of the failure.
int make_folders(char* path) {
    for (char* p = path + 1; *p != '\0'; ++p) {
        if (*p != '/') continue;
        *p = '\0';
        int failed = ::mkdir(path, 0755) != 0 && errno != EEXIST;
        int error = errno;
        *p = '/';
        if (failed) return error;
    }
    if (::mkdir(path, 0755) != 0 && errno != EEXIST) return errno;
    return 0;
}

int write_all(const char* path, std::string_view text) {
    int fd = ::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return errno;
    while (!text.empty()) {
        ssize_t n = ::write(fd, text.data(), text.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            int error = errno;
            ::close(fd);
            return error;
        }
        text.remove_prefix(static_cast<std::size_t>(n));
    }
    return ::close(fd) == 0 ? 0 : errno;
}

void start_viewer(const char* path) {
    const char* viewer = g_viewer.load();
    if (viewer == nullptr) return;
    char arg_flag[] = "--crash-report";
    char* argv[] = {const_cast<char*>(g_viewer_argv0), arg_flag, const_cast<char*>(path), nullptr};
    // The fault handler runs with the signal blocked; the viewer must not inherit that.
    posix_spawnattr_t attr;
    ::posix_spawnattr_init(&attr);
    sigset_t none;
    sigemptyset(&none);
    ::posix_spawnattr_setsigmask(&attr, &none);
    ::posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK);
    pid_t pid = 0;
    int error = ::posix_spawn(&pid, viewer, nullptr, &attr, argv, environ);
    ::posix_spawnattr_destroy(&attr);
    if (error != 0) {
        say("vantel: could not show the crash report: ");
        say(error_text(error));
        say("\n");
    }
}

void on_fatal(const vantel_core::FatalError& error) noexcept {
    if (g_previous != nullptr) g_previous(error);
    try {
        report(vantel_core::fatal_description(error));
    } catch (...) {
        // Reporting must never turn a failure into a different one.
    }
}

// A copy for the life of the process: the fault handler may read it at any time, even during
// exit, so it is never freed. The global that keeps it points at the start of the copy, so leak
// checkers see it as reachable.
const char* lifetime_copy(std::string_view text) {
    char* copy = new char[text.size() + 1];
    if (!text.empty()) std::memcpy(copy, text.data(), text.size());
    copy[text.size()] = '\0';
    return copy;
}

}  // namespace

namespace detail {
void wait_for_report_written() {
    for (int i = 0; i < 500 && g_reported.load() && !g_written.load(); ++i) {
        timespec pause{0, 10'000'000};
        ::nanosleep(&pause, nullptr);
    }
}
}  // namespace detail

void set_viewer_program(std::string_view program) {
    if (program.empty()) {
        g_viewer.store(nullptr);
        return;
    }
    g_viewer_argv0 = lifetime_copy(program);
    g_viewer.store(g_viewer_argv0);
}

void install(const std::filesystem::path& folder) {
    VANTEL_ASSERT(g_folder.load() == nullptr, "crash reporting is installed once");
    // The viewer gets the report's path as an argument; an absolute path never reads as an option.
    std::error_code ignored;
    std::filesystem::path absolute = std::filesystem::absolute(folder, ignored);
    if (absolute.empty()) absolute = folder;
    std::string normal = absolute.lexically_normal().string();
    while (normal.size() > 1 && normal.back() == '/') normal.pop_back();
    const char* stored = lifetime_copy(normal);
    g_path = new char[normal.size() + 64];
    if (g_viewer.load() != nullptr && std::string_view(g_viewer.load()) == "/proc/self/exe") {
        std::error_code e;
        auto exe = std::filesystem::read_symlink("/proc/self/exe", e);
        if (!e) g_viewer_argv0 = lifetime_copy(exe.string());
    }
    // The first stack walk loads the unwinder; it must not happen first in a fault handler.
    void* warm[4];
    (void)::backtrace(warm, 4);
    g_folder.store(stored);
    g_previous = vantel_core::set_fatal_hook(&on_fatal);
    fault::install();
}

void report(std::string_view what) {
    const char* folder = g_folder.load();
    VANTEL_ASSERT(folder != nullptr, "reported only once installed");
    if (g_reported.exchange(true)) return;

    detail::Text text(g_report, report_capacity);
    text.put("Vantel " VANTEL_VERSION " crashed: ");
    text.put(what);
    text.trim_end();
    text.put("\n\nSystem: linux ");
    text.put(arch);
    text.put("\nGPU: ");
    const char* gpu = g_gpu.load();
    text.put(gpu ? gpu : "none chosen yet");
    text.put("\nThread: ");
    const char* thread = vantel_core::current_thread_name_raw();
    text.put(thread ? thread : "unnamed");
    text.put("\n\n");
    detail::put_stack(text);

    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    if (now.tv_sec < 0) {
        say("vantel: could not save the crash report: the clock is before 1970\n");
        g_written.store(true);
        return;
    }
    detail::Text path(g_path, std::strlen(folder) + 64);
    path.put(folder);
    int error = make_folders(g_path);
    path.put("/vantel-crash-");
    path.put_dec(static_cast<std::uint64_t>(now.tv_sec));
    path.put(".txt");
    if (error == 0) error = write_all(path.c_str(), text.view());
    if (error != 0) {
        say("vantel: could not save the crash report as ");
        say(path.view());
        say(": ");
        say(error_text(error));
        say("\n");
        g_written.store(true);
        return;
    }
    say("vantel: crash report saved as ");
    say(path.view());
    say("\n");
    start_viewer(path.c_str());
    g_written.store(true);
}

void fatal(std::string_view reason) {
    say("vantel: fatal audio shutdown: ");
    say(reason);
    say("\n");
    if (g_folder.load() != nullptr) {
        try {
            report(reason);
        } catch (...) {}
        detail::wait_for_report_written();
    }
    // Abort without passing through the fault handler: the report is written.
    std::signal(SIGABRT, SIG_DFL);
    std::abort();
}

std::string gpu_description(const AdapterInfo& info) {
    return fmt::format("{} ({}, {}, driver: {} {})", info.name, info.backend, info.device_type, info.driver,
                       info.driver_info);
}

void note_gpu(const AdapterInfo& info) {
    const std::string description = gpu_description(info);
    const char* kept = lifetime_copy(description);
    const char* expected = nullptr;
    if (!g_gpu.compare_exchange_strong(expected, kept)) {
        delete[] kept;
        vantel_core::fatal("one adapter per run");
    }
    VANTEL_INFO("vantel::crash", "Drawing with {}", description);
}

}  // namespace vantel::crash
