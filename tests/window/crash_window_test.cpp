// A window run ended by SIGABRT under the virtual display: one report in the settings folder's
// crash reports, and the program started again on it to show it, with none of the window
// thread's blocked signals; its message box answered by Escape ends the viewer with status 0.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <signal.h>
#include <sys/types.h>

#include "window_run.hpp"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

std::string slurp(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The process whose arguments are `--crash-report` and `report`, waited for up to ten seconds.
std::optional<fs::path> viewer_of(const fs::path& report) {
    const std::string wanted = std::string("--crash-report") + '\0' + report.string() + '\0';
    for (auto until = std::chrono::steady_clock::now() + 10s; std::chrono::steady_clock::now() < until;
         std::this_thread::sleep_for(50ms)) {
        std::error_code ec;
        for (const auto& entry : fs::directory_iterator("/proc", ec)) {
            const std::string name = entry.path().filename().string();
            if (name.find_first_not_of("0123456789") != std::string::npos) continue;
            if (slurp(entry.path() / "cmdline").find(wanted) != std::string::npos) return entry.path();
        }
    }
    return std::nullopt;
}

// Whether the process is gone or has ended (an orphan nobody waits for stays a zombie).
bool ended(const fs::path& process) {
    const std::string stat = slurp(process / "stat");
    const auto close = stat.rfind(')');
    return stat.empty() || (close != std::string::npos && stat.compare(close + 1, 3, " Z ") == 0);
}

// Ends a process the test started through another, and the children it started, by their ids.
void end_with_children(const fs::path& process) {
    const std::string pid = process.filename().string();
    std::string children = slurp(process / "task" / pid / "children");
    for (std::size_t at = 0; at < children.size();) {
        const std::size_t next = children.find(' ', at);
        const std::string child = children.substr(at, next - at);
        if (!child.empty()) ::kill(static_cast<pid_t>(std::stol(child)), SIGKILL);
        at = next == std::string::npos ? children.size() : next + 1;
    }
    ::kill(static_cast<pid_t>(std::stol(pid)), SIGKILL);
}

// Escape pressed on the crash report's message box once it shows.
void escape_the_box() {
    std::FILE* found = ::popen("timeout 20 xdotool search --sync --name 'Vantel crashed'", "r");
    ASSERT_NE(found, nullptr);
    char line[64] = {};
    const bool any = std::fgets(line, sizeof line, found) != nullptr;
    ::pclose(found);
    ASSERT_TRUE(any) << "the message box shows";
    const std::string window = std::to_string(std::stoull(line));
    ASSERT_EQ(std::system(("xdotool windowfocus " + window).c_str()), 0);
    std::this_thread::sleep_for(300ms);
    ASSERT_EQ(std::system("xdotool key Escape"), 0);
}

}  // namespace

TEST(CrashWindow, AnAbortedWindowRunReportsOnceAndItsViewerClosesOnEscape) {
    const fs::path folder = vantel_test::fresh_folder("crash-window");
    vantel::window_test::app_folder(folder);
    vantel_test::Running vantel({"--app-dir", "app"}, folder, vantel::window_test::window_env());
    ASSERT_TRUE(vantel.read_until("Drawing with"));
    vantel.signal(SIGABRT);
    // The viewer holds the run's output open until it ends: it is answered before the run is
    // collected.
    const fs::path folder_of_reports = folder / "app" / "crash-reports";
    std::vector<fs::path> reports;
    for (auto until = std::chrono::steady_clock::now() + 10s;
         reports.empty() && std::chrono::steady_clock::now() < until; std::this_thread::sleep_for(50ms)) {
        std::error_code ec;
        for (const auto& entry : fs::directory_iterator(folder_of_reports, ec))
            if (entry.path().extension() == ".txt") reports.push_back(entry.path());
    }
    ASSERT_FALSE(reports.empty()) << "a report is written";
    const auto viewer = viewer_of(reports[0]);
    ASSERT_TRUE(viewer) << "the crashed run starts the program again on its report";
    const std::string status = slurp(*viewer / "status");
    const auto blocked = status.find("SigBlk:");
    ASSERT_NE(blocked, std::string::npos);
    EXPECT_EQ(status.substr(blocked, status.find('\n', blocked) - blocked).find_first_not_of("SigBlk:\t 0"),
              std::string::npos)
        << status;
    escape_the_box();
    for (auto until = std::chrono::steady_clock::now() + 10s;
         !ended(*viewer) && std::chrono::steady_clock::now() < until;)
        std::this_thread::sleep_for(50ms);
    EXPECT_TRUE(ended(*viewer)) << "Escape closes the box and the viewer";
    // A box left open would hold the run's output open for good.
    if (!ended(*viewer)) end_with_children(*viewer);
    const auto crashed = vantel.stop(0);
    EXPECT_NE(crashed.status, 0);
    reports.clear();
    for (const auto& entry : fs::directory_iterator(folder_of_reports)) reports.push_back(entry.path());
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].filename().string().rfind("vantel-crash-", 0), 0u) << reports[0];

    // The viewer's own status, on a viewer of the test's own.
    vantel_test::Running shown({"--crash-report", reports[0].string()}, folder, vantel::window_test::window_env());
    escape_the_box();
    for (auto until = std::chrono::steady_clock::now() + 10s;
         shown.running() && std::chrono::steady_clock::now() < until;)
        std::this_thread::sleep_for(50ms);
    const bool closed = !shown.running();
    const auto run = shown.stop(closed ? 0 : SIGKILL);
    EXPECT_TRUE(closed);
    EXPECT_EQ(run.status, 0) << run.out << run.err;
}
