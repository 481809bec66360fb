/*
 * Checks crash reporting from outside: a child process fails on purpose, then the parent looks at
 * how it ended, what it printed and which report file it left. with_reporting prepares the child,
 * only_report finds the file, and lines_of and expect_stack_text take it apart: heading at index
 * 0, system, GPU and thread at 2 to 4, stack from 6. Reporting can be installed once per process,
 * so each scenario has its own child and temporary folder. The fault, stack and display tests at
 * the end call their functions directly in the test process.
 */
#include "vantel/crash/crash.hpp"
#include "vantel/crash/fault.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <barrier>
#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

#include "support/child_process.hpp"
#include "vantel_core/fatal.hpp"
#include "vantel_core/thread.hpp"

using ::testing::ContainsRegex;
using ::testing::HasSubstr;
using ::testing::MatchesRegex;
using ::testing::StartsWith;
using vantel_test::TempDir;
namespace fs = std::filesystem;
namespace crash = vantel::crash;

// Functions with external linkage, so that the stack text can name them.
namespace crash_test {
// Volatile, so the compiler cannot treat the address as a known null and drop or replace the
// store.
static volatile std::uintptr_t zero = 0;
// Must not be inlined: the segmentation fault test looks for this function's own frame by name.
[[gnu::noinline]] void write_through_null() { *reinterpret_cast<volatile int*>(zero) = 1; }
static volatile bool keep_going = true;
// Adding frame[0] after the call keeps it from being a tail call, which could be turned into a
// loop that uses no stack. The volatile flag hides that the recursion has no end, and the 512
// bytes per level use the stack up sooner.
[[gnu::noinline]] int recurse_forever(int depth) {
    volatile char frame[512];
    frame[0] = static_cast<char>(depth);
    return (keep_going ? recurse_forever(depth + 1) : 0) + frame[0];
}
// Must not be inlined either: the stack test expects this name directly after the frame of
// crash::stack.
[[gnu::noinline]] std::string stack_from_here() { return crash::stack(); }
}  // namespace crash_test

namespace {

// Runs `body` in a child that reports into `folder` and starts no viewer (in a test program the
// own executable is the test runner).
vantel_test::ChildOutcome with_reporting(const fs::path& folder, const std::function<void()>& body,
                                         std::string_view viewer = "") {
    // All of this runs in the child, so the test process itself never installs crash reporting.
    // The viewer and the thread name are set before install, and body runs last, when a failure
    // can already be reported.
    return vantel_test::run_in_child([&] {
        crash::set_viewer_program(viewer);
        vantel_core::name_current_thread("main");
        crash::install(folder);
        body();
    });
}

std::vector<fs::path> reports_in(const fs::path& folder) {
    std::vector<fs::path> found;
    // With an error code, opening a missing folder gives an empty range instead of throwing, so no
    // folder counts as no reports.
    std::error_code ignored;
    for (const auto& entry : fs::directory_iterator(folder, ignored)) found.push_back(entry.path());
    return found;
}

// A newline at the end adds no empty line, but blank lines inside are kept: "a\n\nb\n" gives "a",
// "" and "b". The tests depend on this when they index lines.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

// The one report of a child: its path, checked against the file name pattern.
fs::path only_report(const fs::path& folder) {
    auto found = reports_in(folder);
    EXPECT_EQ(found.size(), 1u);
    // EXPECT_EQ does not leave the function, so this return keeps found[0] from being read when
    // there is no report.
    if (found.size() != 1) return {};
    EXPECT_THAT(found[0].filename().string(), MatchesRegex("vantel-crash-[0-9]+\\.txt"));
    return found[0];
}

// The stack text lists frames numbered from 0, each line a number and a name or a place.
void expect_stack_text(const std::vector<std::string>& lines, std::size_t from) {
    // At least three frames are required. A failed ASSERT returns from this helper only, and the
    // calling test goes on.
    ASSERT_GT(lines.size(), from + 2);
    for (std::size_t i = from; i < lines.size(); ++i) {
        // Numbers are right-aligned to four places: frame 7 begins with "   7: " and frame 12 with
        // "  12: ".
        std::string number = std::to_string(i - from);
        EXPECT_EQ(lines[i].substr(0, 6), std::string(4 - number.size(), ' ') + number + ": ") << lines[i];
    }
}

}  // namespace

TEST(CrashReport, AFatalAssertionWritesOneReportAndEndsTheProgram) {
    TempDir dir;
    // Neither folder exists yet, so a report found there shows that reporting creates missing
    // parents.
    const fs::path folder = dir.path() / "data" / "crash-reports";
    auto outcome = with_reporting(folder, [] { vantel_core::fatal("a row has a chain"); });
    EXPECT_TRUE(outcome.killed_by(SIGABRT)) << outcome.status << outcome.err;
    const fs::path report = only_report(folder);
    const auto lines = lines_of(vantel_test::read_file(report));
    ASSERT_GE(lines.size(), 6u);
    EXPECT_THAT(lines[0], MatchesRegex("Vantel 0\\.3\\.12 crashed: panicked at .*crash_test\\.cpp:[0-9]+:[0-9]+: "
                                       "a row has a chain"));
    // Indexes 1 and 5 are the blank lines around the system block, which is why the stack begins
    // at 6. No adapter was noted in this child, hence the GPU text.
    EXPECT_EQ(std::vector<std::string>(lines.begin() + 1, lines.begin() + 6),
              (std::vector<std::string>{"", "System: linux x86_64", "GPU: none chosen yet", "Thread: main", ""}));
    expect_stack_text(lines, 6);
    EXPECT_THAT(outcome.err, HasSubstr("vantel: thread 'main' panicked at "));
    EXPECT_THAT(outcome.err, HasSubstr("vantel: crash report saved as " + report.string() + "\n"));
}

TEST(CrashReport, ThreadsFailingAtOnceWriteOneReportAndCatchTheirErrors) {
    TempDir dir;
    auto outcome = with_reporting(dir.path(), [] {
        constexpr int count = 8;
        // The barrier lets all eight threads go together, so that their failures can overlap.
        std::barrier start(count);
        std::vector<std::string> caught(count);
        std::vector<std::thread> threads;
        for (int i = 0; i < count; ++i) {
            // i is copied because the loop goes on changing it. Each thread writes only its own
            // slot of the presized vector, and the slots are read after the joins, so no lock is
            // needed.
            threads.push_back(vantel_core::spawn_named("Worker-" + std::to_string(i), [&, i] {
                start.arrive_and_wait();
                try {
                    vantel_core::fatal("the plan of worker " + std::to_string(i) + " holds");
                } catch (const vantel_core::FatalError& e) {
                    caught[i] = e.message();
                }
            }));
        }
        for (auto& t : threads) t.join();
        for (int i = 0; i < count; ++i) std::printf("%s\n", caught[i].c_str());
    });
    ASSERT_TRUE(outcome.exited(0)) << outcome.err;
    std::string expected;
    for (int i = 0; i < 8; ++i) expected += "the plan of worker " + std::to_string(i) + " holds\n";
    EXPECT_EQ(outcome.out, expected);
    const auto lines = lines_of(vantel_test::read_file(only_report(dir.path())));
    ASSERT_GE(lines.size(), 5u);
    const std::size_t at = lines[0].find(": the plan of worker ");
    ASSERT_NE(at, std::string::npos) << lines[0];
    // The searched text is 21 characters long, and one digit is enough for workers 0 to 7. Which
    // worker gets to report differs between runs, so its number is read from the heading and the
    // thread line is held to it.
    const std::string worker = lines[0].substr(at + 21, 1);
    EXPECT_EQ(lines[0].substr(at), ": the plan of worker " + worker + " holds");
    // The report is that of the thread that set the flag, and names that thread.
    EXPECT_EQ(lines[4], "Thread: Worker-" + worker);
}

TEST(CrashReport, ASegmentationFaultIsDescribedByItsSignalAndAccess) {
#ifdef VANTEL_SANITIZED
    GTEST_SKIP() << "the sanitizer runtime takes fault signals for itself";
#endif
    TempDir dir;
    auto outcome = with_reporting(dir.path(), [] { crash_test::write_through_null(); });
    // The child must still die of the original signal after writing its report, so that its parent
    // sees the real cause.
    EXPECT_TRUE(outcome.killed_by(SIGSEGV));
    const std::string report = vantel_test::read_file(only_report(dir.path()));
    const auto lines = lines_of(report);
    ASSERT_GE(lines.size(), 6u);
    // The offset is left open because it moves from build to build. The address is fixed: it is
    // the 0 held in the volatile variable.
    EXPECT_THAT(lines[0], MatchesRegex("Vantel 0\\.3\\.12 crashed: access violation \\(SIGSEGV\\) in "
                                       "vantel_tests\\+0x[0-9a-f]+, writing 0x0"));
    EXPECT_EQ(lines[4], "Thread: main");
    expect_stack_text(lines, 6);
    // The walk passes the signal frame into the faulting function.
    EXPECT_THAT(report, ContainsRegex(": crash_test::write_through_null\\(\\)\n"));
}

TEST(CrashReport, AStackOverflowIsLeftToTheSystem) {
    TempDir dir;
    auto outcome = with_reporting(dir.path(), [] { crash_test::recurse_forever(0); });
    EXPECT_TRUE(outcome.killed_by(SIGSEGV));
    // The signal is the same as for a null write, but a used-up stack has no room for a handler's
    // frame, so the expected result is no file at all.
    EXPECT_TRUE(reports_in(dir.path()).empty());
}

TEST(CrashReport, AnUnwritableFolderIsToldAndTheProgramGoesOn) {
    TempDir dir;
    const fs::path blocker = dir.path() / "file";
    // A regular file stands where a folder is needed, so creating anything below it fails. Unlike
    // removed permissions, this also stops a test run as root.
    std::fclose(std::fopen(blocker.c_str(), "w"));
    auto outcome = with_reporting(blocker / "crash-reports", [] {
        try {
            vantel_core::fatal("a queue is drained before it is dropped");
        } catch (const vantel_core::FatalError&) {}
        // Printed only if the failed save neither ends the process nor replaces the error caught
        // above.
        std::printf("still running\n");
    });
    EXPECT_TRUE(outcome.exited(0));
    EXPECT_EQ(outcome.out, "still running\n");
    EXPECT_THAT(outcome.err, ContainsRegex("vantel: could not save the crash report as " + blocker.string() +
                                           "/crash-reports/vantel-crash-[0-9]+\\.txt: Not a directory\n"));
}

TEST(CrashReport, TheViewerGetsTheReportPathAsAnArgument) {
    TempDir dir;
    const fs::path viewer = dir.path() / "viewer";
    {
        std::FILE* f = std::fopen(viewer.c_str(), "w");
        // The script writes its arguments, one per line, to a temporary name beside itself and
        // then renames it. The waiting test therefore finds either no file or a complete one.
        std::fputs("#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$0.args.tmp\" && mv \"$0.args.tmp\" \"$0.args\"\n", f);
        // Closing flushes the script, and it has to happen before the child starts, because Linux
        // refuses to execute a file that is open for writing.
        std::fclose(f);
        // fopen creates files without the execute permission, which the viewer needs to be
        // started.
        fs::permissions(viewer, fs::perms::owner_all);
    }
    const fs::path folder = dir.path() / "reports";
    auto outcome = with_reporting(
        folder,
        [] {
            try {
                vantel_core::fatal("shown");
            } catch (const vantel_core::FatalError&) {}
        },
        viewer.string());
    ASSERT_TRUE(outcome.exited(0)) << outcome.err;
    const fs::path args = dir.path() / "viewer.args";
    // The child can exit before the viewer has finished, so the file is awaited for up to 500
    // times 10 ms, about 5 seconds.
    for (int i = 0; i < 500 && !fs::exists(args); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(vantel_test::read_file(args), "--crash-report\n" + only_report(folder).string() + "\n");

    TempDir other;
    // Here the viewer cannot be started at all. The process that reports must learn the reason and
    // print it.
    auto failed = with_reporting(
        other.path(), [] { crash::report("a failure"); }, "/nonexistent/viewer");
    EXPECT_THAT(failed.err, HasSubstr("vantel: could not show the crash report: No such file or directory\n"));
}

// The viewer is a program of its own: a mask the crashing thread held (the fault handler runs
// with its signal blocked, the window thread blocks the quit signals) must not follow it there.
TEST(CrashReport, TheViewerStartsWithNoSignalBlocked) {
    TempDir dir;
    const fs::path viewer = dir.path() / "viewer";
    {
        std::FILE* f = std::fopen(viewer.c_str(), "w");
        // Perl, not a shell: dash clears the mask it starts with before running anything.
        std::fputs(
            "#!/usr/bin/perl\nopen(my $in, '<', '/proc/self/status') or die;\n"
            "open(my $out, '>', \"$0.mask.tmp\") or die;\n"
            "while (<$in>) { print $out $_ if /^SigBlk/ }\nclose($out);\nrename(\"$0.mask.tmp\", \"$0.mask\");\n",
            f);
        std::fclose(f);
        fs::permissions(viewer, fs::perms::owner_all);
    }
    const fs::path folder = dir.path() / "reports";
    auto outcome = with_reporting(
        folder,
        [] {
            // A signal mask survives both fork and exec, so without a reset the viewer would start
            // with these two signals blocked.
            sigset_t quit;
            sigemptyset(&quit);
            sigaddset(&quit, SIGINT);
            sigaddset(&quit, SIGTERM);
            ::pthread_sigmask(SIG_BLOCK, &quit, nullptr);
            crash::report("blocked");
        },
        viewer.string());
    ASSERT_TRUE(outcome.exited(0)) << outcome.err;
    const fs::path mask = dir.path() / "viewer.mask";
    for (int i = 0; i < 500 && !fs::exists(mask); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // A single set bit fails the pattern. On Linux, SIGINT is 2 and SIGTERM is 15, so an inherited
    // mask would end in 4002.
    EXPECT_THAT(vantel_test::read_file(mask), MatchesRegex("SigBlk:[[:space:]]+0+\n"));
    EXPECT_EQ(reports_in(folder).size(), 1u);
}

TEST(CrashReport, AnUnrecoverableStateEndsTheProcessWithAReport) {
    TempDir dir;
    auto outcome = with_reporting(dir.path(), [] {
        vantel_core::spawn_named("Audio shutdown deadline", [] {
            // Unlike vantel_core::fatal, whose error other tests catch and survive, this call ends
            // the whole process, even from a thread that is not the main one. The join therefore
            // never returns.
            crash::fatal("the audio callback did not return within 5 seconds  \n");
        }).join();
    });
    EXPECT_TRUE(outcome.killed_by(SIGABRT));
    EXPECT_THAT(outcome.err, StartsWith("vantel: fatal audio shutdown: the audio callback did not return"));
    const auto lines = lines_of(vantel_test::read_file(only_report(dir.path())));
    ASSERT_GE(lines.size(), 5u);
    // The message was passed with two spaces and a newline at its end, and the heading has
    // neither. A newline kept there would also push the thread line away from index 4.
    EXPECT_EQ(lines[0], "Vantel 0.3.12 crashed: the audio callback did not return within 5 seconds");
    EXPECT_EQ(lines[4], "Thread: Audio shutdown deadline");
}

TEST(CrashReport, OnceInstalledAndOneAdapterPerRun) {
    TempDir dir;
    auto outcome = with_reporting(dir.path(), [&] {
        try {
            // with_reporting has already installed reporting in this child, so this second call is
            // the one that throws.
            crash::install(dir.path());
        } catch (const vantel_core::FatalError& e) {
            std::printf("%s\n", e.message().c_str());
        }
    });
    EXPECT_EQ(outcome.out, "crash reporting is installed once\n");

    TempDir gpu_dir;
    auto noted = with_reporting(gpu_dir.path(), [] {
        crash::AdapterInfo info{"llvmpipe (LLVM 15.0.6, 256 bits)", "Gl", "Cpu", "Mesa", "22.3.6"};
        crash::note_gpu(info);
        try {
            // The second call fails and so causes the report. By then the first call has noted the
            // adapter, so the GPU line is filled in.
            crash::note_gpu(info);
        } catch (const vantel_core::FatalError&) {}
    });
    const auto lines = lines_of(vantel_test::read_file(only_report(gpu_dir.path())));
    ASSERT_GE(lines.size(), 4u);
    EXPECT_THAT(lines[0], MatchesRegex(".*: one adapter per run"));
    // The first string is followed by the second and third in brackets, then by the fourth and
    // fifth joined after "driver:".
    EXPECT_EQ(lines[3], "GPU: llvmpipe (LLVM 15.0.6, 256 bits) (Gl, Cpu, driver: Mesa 22.3.6)");
}

TEST(CrashFault, DescribesEachKindOfFault) {
    using crash::fault::Fault;
    struct Case {
        Fault fault;
        const char* description;
    };
    // Each fault holds the signal, its code, the place, the accessed address and a number that
    // selects the kind of access: 0x6 gives writing, 0x4 reading and 0x15 executing. With
    // SI_KERNEL or SI_USER no access is named, even though the address field is filled. The code
    // also picks the wording: SIGILL is illegal or privileged, and SIGFPE with FPE_FLTINV falls
    // back to a plain exception.
    const Case cases[] = {
        {{SIGSEGV, SEGV_MAPERR, 0x10, 0x0, 0x6}, "access violation (SIGSEGV) in 0x10, in no module, writing 0x0"},
        {{SIGSEGV, SEGV_ACCERR, 0x10, 0xdead, 0x4}, "access violation (SIGSEGV) in 0x10, in no module, reading 0xdead"},
        {{SIGSEGV, SEGV_ACCERR, 0x10, 0x10, 0x15}, "access violation (SIGSEGV) in 0x10, in no module, executing 0x10"},
        {{SIGSEGV, SI_KERNEL, 0x10, 0x0, 0x0}, "access violation (SIGSEGV) in 0x10, in no module"},
        {{SIGSEGV, SI_USER, 0x10, 0x0, 0x0}, "access violation (SIGSEGV) in 0x10, in no module"},
        {{SIGBUS, BUS_ADRERR, 0x10, 0x7f00, 0x4}, "in-page error (SIGBUS) in 0x10, in no module, reading 0x7f00"},
        {{SIGILL, ILL_ILLOPN, 0x10, 0x10, 0}, "illegal instruction (SIGILL) in 0x10, in no module"},
        {{SIGILL, ILL_PRVOPC, 0x10, 0x10, 0}, "privileged instruction (SIGILL) in 0x10, in no module"},
        {{SIGFPE, FPE_INTDIV, 0x10, 0x10, 0}, "integer division by zero (SIGFPE) in 0x10, in no module"},
        {{SIGFPE, FPE_FLTINV, 0x10, 0x10, 0}, "exception (SIGFPE) in 0x10, in no module"},
        {{SIGABRT, SI_TKILL, 0x10, 0x0, 0}, "abort (SIGABRT) in 0x10, in no module"},
    };
    for (const Case& c : cases) EXPECT_EQ(crash::fault::describe(c.fault), c.description);
    // A real function address covers the other form of place, a module name with an offset.
    const Fault in_libc{SIGSEGV, SEGV_MAPERR, reinterpret_cast<std::uintptr_t>(&::getpid), 0, 0x6};
    EXPECT_THAT(crash::fault::describe(in_libc),
                MatchesRegex("access violation \\(SIGSEGV\\) in libc\\.so\\.6\\+0x[0-9a-f]+, writing 0x0"));
}

TEST(CrashStack, NamesModulesAndDemangledFunctions) {
    EXPECT_EQ(crash::place(0x10), "0x10, in no module");
    EXPECT_THAT(crash::place(reinterpret_cast<std::uintptr_t>(&::getpid)), MatchesRegex("libc\\.so\\.6\\+0x[0-9a-f]+"));
    EXPECT_THAT(crash::place(reinterpret_cast<std::uintptr_t>(&crash_test::write_through_null)),
                MatchesRegex("vantel_tests\\+0x[0-9a-f]+"));

    const std::string text = crash_test::stack_from_here();
    const auto lines = lines_of(text);
    expect_stack_text(lines, 0);
    // The walk begins with its own frames, then reaches the caller.
    auto own = std::find_if(lines.begin(), lines.end(),
                            [](const std::string& l) { return l.find(": vantel::crash::stack[abi:cxx11]()") == 4; });
    // Both checks must come before own[1] is read, since a failed search leaves own at the end of
    // the list.
    ASSERT_NE(own, lines.end()) << text;
    ASSERT_NE(own + 1, lines.end());
    // The first four characters are the frame number, which depends on how many frames precede
    // this one, so they are cut off.
    EXPECT_EQ(own[1].substr(4), ": crash_test::stack_from_here[abi:cxx11]()");
}

TEST(CrashShow, FirstLineAndBoxText) {
    struct Case {
        std::string report;
        std::string first;
    };
    std::string long_line;
    // Each repeat is one character of two bytes, 900 bytes in all. The expected cut at 800 bytes
    // keeps 400 whole characters, while a limit of 400 bytes would keep only half of them.
    for (int i = 0; i < 450; ++i) long_line += "\xc3\xa9";
    const Case cases[] = {
        {"", ""},
        {"Vantel 0.3.12 crashed: x\n\nSystem: linux x86_64\n", "Vantel 0.3.12 crashed: x"},
        {"only line", "only line"},
        {"windows line\r\nnext", "windows line"},
        {long_line + "\nrest", long_line.substr(0, 800)},
        {std::string(400, 'a'), std::string(400, 'a')},
    };
    // An empty report gives an empty line, and a carriage return before the line break is dropped
    // with it.
    for (const Case& c : cases) EXPECT_EQ(crash::first_line(c.report), c.first);

    // The flag chooses the middle paragraph: true says the report is on the clipboard, false asks
    // for the saved file to be sent. The rest is fixed, so an empty first line leaves a text that
    // starts with two newlines.
    EXPECT_EQ(crash::box_text("Vantel 0.3.12 crashed: x", true, "/r/vantel-crash-1.txt"),
              "Vantel 0.3.12 crashed: x\n\nThe whole report is on your clipboard: paste it into a message to the "
              "developer.\n\nIt is saved as\n/r/vantel-crash-1.txt\n\nOpen the report?");
    EXPECT_EQ(crash::box_text("", false, "/r/c.txt"),
              "\n\nPlease send the developer the report, saved as the file below.\n\nIt is saved as\n/r/c.txt\n\n"
              "Open the report?");
}

TEST(CrashShow, AReportThatCannotBeReadIsAnError) {
    TempDir dir;
    struct Case {
        fs::path path;
        std::string error;
    };
    const Case cases[] = {
        {dir.path() / "missing.txt",
         "the crash report " + (dir.path() / "missing.txt").string() + " cannot be read: No such file or directory"},
        // Only a regular file is read: a folder or a device (a link to /dev/zero would read
        // for ever) is refused unread.
        {dir.path(), dir.path().string() + " is not a regular file"},
        {"/dev/zero", "/dev/zero is not a regular file"},
    };
    for (const Case& c : cases) {
        // The failure comes back as a value, so ok() has to be checked before error() is read.
        auto shown = crash::show(c.path);
        ASSERT_FALSE(shown.ok());
        EXPECT_EQ(shown.error().message, c.error);
    }
}
