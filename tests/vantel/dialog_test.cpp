// The native dialogs over a fake zenity: a bash script first on PATH that writes down its
// arguments (one a line), the signals its children start with blocked and its process id, then prints its answer and
// exits with the status given, or first waits for the test to let it go.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "support/expect_fatal.hpp"
#include "support/path_first.hpp"
#include "support/scoped_log_filter.hpp"
#include "support/temp_dir.hpp"
#include "vantel/dialog/dialog.hpp"
#include "vantel/files/document.hpp"
#include "vantel/messages/messages.hpp"

using vantel::dialog::Dialog;
using vantel::dialog::FileDialog;
using vantel::dialog::FileMode;
using vantel::dialog::ParentWindow;
using vantel::document::DocumentPath;
using vantel::messages::Tone;
namespace fs = std::filesystem;
using vantel_test::PathFirst;

namespace {

struct Fake {
    std::string answer;
    int status = 0;
    bool gated = false;
};

// Puts the script on PATH for as long as it lives. Each run starts pid, argv and sigblk afresh but
// adds a line to runs, so argv() tells of the latest run and runs() counts them all.
class FakeZenity {
public:
    explicit FakeZenity(const Fake& fake) : path_((write(fake), dir_.path() / "bin"), false) {}

    fs::path file(const std::string& name) const { return dir_.path() / name; }
    std::vector<std::string> argv() const { return lines(file("argv")); }
    int runs() const { return static_cast<int>(lines(file("runs")).size()); }
    std::string blocked() const { return vantel_test::read_file(file("sigblk")); }
    // The script only tests that the file exists. It is not removed again, so one release() also
    // lets later gated runs straight through.
    void release() const { std::ofstream(file("go")) << "go"; }
    // Waits until it has written down how it was started.
    void started() const {
        while (!fs::exists(file("ready"))) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }

private:
    static std::vector<std::string> lines(const fs::path& p) {
        std::vector<std::string> out;
        std::ifstream in(p);
        for (std::string line; std::getline(in, line);) out.push_back(line);
        return out;
    }
    // The folder and the answer go into the script inside single quotes, so $ and ; stay text, but
    // neither may hold a single quote itself. The ready file comes after pid, runs, argv and
    // sigblk: once started() returns, all four can be read.
    void write(const Fake& fake) const {
        const std::string d = dir_.path().string();
        fs::create_directories(dir_.path() / "bin");
        std::ostringstream s;
        // bash, not dash: dash clears its signal mask as it starts, and so would hide a faulty one.
        s << "#!/bin/bash\n"
          << "PATH=/usr/bin:/bin\n"
          << "echo $$ > '" << d << "/pid'\n"
          << "echo run >> '" << d << "/runs'\n"
          << ": > '" << d << "/argv'\n"
          << "for a in \"$@\"; do printf '%s\\n' \"$a\" >> '" << d << "/argv'; done\n"
          << "grep SigBlk /proc/self/status > '" << d << "/sigblk'\n"
          << "echo > '" << d << "/ready'\n";
        // A gate nobody opens gives way after half a minute, so a fault fails rather than hangs.
        if (fake.gated)
            s << "n=0; while [ ! -e '" << d << "/go' ] && [ $n -lt 3000 ]; do sleep 0.01; n=$((n+1)); done\n";
        // Written after the gate and before the answer, so a run ended while it waits leaves no
        // such file.
        s << "echo > '" << d << "/answered'\n";
        if (!fake.answer.empty()) s << "printf '%s\\n' '" << fake.answer << "'\n";
        s << "exit " << fake.status << "\n";
        const fs::path script = dir_.path() / "bin" / "zenity";
        // The unnamed stream closes at the end of the statement. Linux refuses to execute a file
        // that is still open for writing, so this must be done before a dialog runs it.
        std::ofstream(script) << s.str();
        fs::permissions(script, fs::perms::owner_all);
    }

    // Must stay above path_: members are built in this order, and path_'s initialiser already
    // writes into the folder.
    vantel_test::TempDir dir_;
    PathFirst path_;
};

struct Said {
    std::vector<std::pair<std::string, Tone>> lines;
    // The callback keeps a bare pointer to this object, so it must not move and must outlive the
    // dialog. Declared before the dialog, it is destroyed after it.
    vantel::dialog::Say sink() {
        return [this](std::string text, Tone tone) { lines.emplace_back(std::move(text), tone); };
    }
};

// Polls as the event loop would, until the dialog has ended.
template <class A>
std::optional<A> answer_of(Dialog<A>& dialog) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < deadline) {
        // Polled before is_open() is asked, because the poll that hands over the answer also
        // closes the dialog. No answer from a dialog still open means wait; no answer from a
        // closed one means it ended without one.
        if (std::optional<A> answer = dialog.poll()) return answer;
        if (!dialog.is_open()) return std::nullopt;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    // Recorded as a failure here, because the empty answer returned next is just what the
    // cancelled cases expect.
    ADD_FAILURE() << "the dialog never ended";
    return std::nullopt;
}

DocumentPath as_project(fs::path p) { return DocumentPath(std::move(p)); }

FileDialog project_dialog(std::optional<fs::path> folder, std::optional<std::string> name = std::nullopt) {
    return FileDialog{FileDialog::Filter{"Vantel project", {"vntl"}}, std::move(folder), std::move(name)};
}

// In decimal 60817415, the form the --attach argument is expected to take.
constexpr std::uint64_t kWindow = 0x3a00007;

}  // namespace

TEST(Dialogs, FileDialogsGiveZenityEachPartAsOneArgument) {
    vantel_test::TempDir places;
    const fs::path p = places.path();
    // A folder and a name a shell would have run: they must arrive as text and run nothing.
    const fs::path hostile_folder = p / ("it's $(touch " + (p / "y").string() + ")");
    // The quote would close a quoted argument and the semicolons would start a touch command. If a
    // shell ever read this name or the folder above, x or y would appear in places.
    const std::string hostile_name = "a\"; touch " + (p / "x").string() + "; \".vntl";
    struct Row {
        FileDialog prepared;
        FileMode mode;
        std::optional<std::uint64_t> x11;
        std::vector<std::string> expected;
    };
    // A folder alone ends in a slash, a folder and a name are joined by one, a name alone stands
    // bare, and with neither there is no --filename. Without a window id --attach is left out.
    const std::vector<Row> rows = {
        {project_dialog(p / "songs"),
         FileMode::Open,
         kWindow,
         {"--file-selection", "--file-filter=Vantel project | *.vntl", "--filename=" + (p / "songs").string() + "/",
          "--attach=60817415"}},
        {project_dialog(hostile_folder, hostile_name),
         FileMode::Save,
         std::nullopt,
         {"--file-selection", "--save", "--confirm-overwrite", "--file-filter=Vantel project | *.vntl",
          "--filename=" + hostile_folder.string() + "/" + hostile_name}},
        {project_dialog(std::nullopt, "Untitled.vntl"),
         FileMode::Save,
         kWindow,
         {"--file-selection", "--save", "--confirm-overwrite", "--file-filter=Vantel project | *.vntl",
          "--filename=Untitled.vntl", "--attach=60817415"}},
        {FileDialog{}, FileMode::Open, std::nullopt, {"--file-selection"}},
    };
    for (const Row& row : rows) {
        FakeZenity fake({"", 1, false});
        Said said;
        Dialog<DocumentPath> dialog(ParentWindow{nullptr, row.x11}, said.sink());
        dialog.ask(row.prepared, row.mode, as_project);
        EXPECT_TRUE(dialog.is_open());
        EXPECT_EQ(answer_of(dialog), std::nullopt);
        EXPECT_EQ(fake.argv(), row.expected);
        EXPECT_TRUE(said.lines.empty());
    }
    EXPECT_FALSE(fs::exists(p / "x"));
    EXPECT_FALSE(fs::exists(p / "y"));
}

// A printed path goes through as_project before it is answered, so song.txt comes back as
// song.vntl, for opening and saving alike. A name with a space, a semicolon and $(x) must come
// back unchanged.
TEST(Dialogs, AChosenFileIsAnsweredAsAProjectPathOnce) {
    struct Row {
        FileMode mode;
        std::string chosen;
        std::string answered;
    };
    for (const Row& row : {Row{FileMode::Open, "/music/song.txt", "/music/song.vntl"},
                           Row{FileMode::Save, "/music/live.txt", "/music/live.vntl"},
                           Row{FileMode::Open, "/music/a song; $(x).vntl", "/music/a song; $(x).vntl"}}) {
        FakeZenity fake({row.chosen, 0, false});
        Said said;
        Dialog<DocumentPath> dialog(ParentWindow{nullptr, kWindow}, said.sink());
        if (row.mode == FileMode::Open) {
            dialog.pick_file(project_dialog(std::nullopt), as_project);
        } else {
            dialog.save_file(project_dialog(std::nullopt, "Untitled.vntl"), as_project);
        }
        std::optional<DocumentPath> answer = answer_of(dialog);
        ASSERT_TRUE(answer.has_value()) << row.chosen;
        EXPECT_EQ(answer->path(), fs::path(row.answered));
        EXPECT_FALSE(dialog.is_open());
        EXPECT_EQ(dialog.poll(), std::nullopt);
        EXPECT_TRUE(said.lines.empty());
    }
}

// The fake prints nothing here, so the answer can only be the value given to confirm(), handed
// back on status 0. Status 1 is a plain cancel and stays silent; 255 is neither, so it is reported
// as an error.
TEST(Dialogs, TheQuestionAnswersOkAtTheNextPollAndNothingOtherwise) {
    struct Row {
        int status;
        std::optional<std::string> answer;
        std::vector<std::pair<std::string, Tone>> said;
    };
    const std::vector<Row> rows = {
        {0, "carry on", {}},
        {1, std::nullopt, {}},
        {255, std::nullopt, {{"Can't show a question: zenity ended with status 255", Tone::Error}}},
    };
    for (const Row& row : rows) {
        FakeZenity fake({"", row.status, false});
        Said said;
        Dialog<std::string> dialog(ParentWindow{nullptr, kWindow}, said.sink());
        // Zenity reads --text as Pango markup by default, where <this> and a bare & are not valid
        // text. The expected --no-markup lets them show as written.
        dialog.confirm("Unsaved changes", "Opening a project will discard unsaved changes to <this> & that.",
                       "carry on");
        EXPECT_EQ(answer_of(dialog), row.answer) << row.status;
        EXPECT_EQ(dialog.poll(), std::nullopt);
        EXPECT_FALSE(dialog.is_open());
        EXPECT_EQ(said.lines, row.said);
        const std::vector<std::string> expected = {
            "--question",
            "--title=Unsaved changes",
            "--text=Opening a project will discard unsaved changes to <this> & that.",
            "--no-markup",
            "--icon-name=dialog-warning",
            "--ok-label=OK",
            "--cancel-label=Cancel",
            "--attach=60817415"};
        EXPECT_EQ(fake.argv(), expected);
    }
}

// The gate holds the first dialog open while two more requests come in. Both must be dropped with
// a log line, not a message to the user, and the answer must still be the first dialog's.
TEST(Dialogs, ARequestWhileADialogIsOpenIsDroppedNotQueued) {
    FakeZenity fake({"/music/first.vntl", 0, true});
    Said said;
    Dialog<DocumentPath> dialog(ParentWindow{nullptr, kWindow}, said.sink());
    EXPECT_EQ(dialog.poll(), std::nullopt);
    EXPECT_FALSE(dialog.is_open());

    dialog.pick_file(project_dialog(std::nullopt), as_project);
    fake.started();
    EXPECT_EQ(dialog.poll(), std::nullopt);
    EXPECT_TRUE(dialog.is_open());

    vantel_core::log::Filter filter;
    filter.set({"vantel::dialog", vantel_core::log::Level::Info});
    std::string logged;
    {
        vantel_test::ScopedLogFilter scoped(filter);
        ::testing::internal::CaptureStdout();
        dialog.confirm("Unsaved changes", "Quitting will discard unsaved changes to this project.",
                       DocumentPath("/music/other.vntl"));
        dialog.save_file(project_dialog(std::nullopt, "Untitled.vntl"), as_project);
        std::fflush(stdout);
        logged = ::testing::internal::GetCapturedStdout();
    }
    std::size_t lines = 0;
    for (std::size_t at = logged.find("a dialog is already open; ignoring another"); at != std::string::npos;
         at = logged.find("a dialog is already open; ignoring another", at + 1))
        ++lines;
    EXPECT_EQ(lines, 2u) << logged;

    fake.release();
    std::optional<DocumentPath> answer = answer_of(dialog);
    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(answer->path(), fs::path("/music/first.vntl"));
    EXPECT_EQ(dialog.poll(), std::nullopt);
    // A queued or replaced request would have started the script a second time.
    EXPECT_EQ(fake.runs(), 1);
    EXPECT_TRUE(said.lines.empty());

    // The slot is free again.
    dialog.pick_file(project_dialog(std::nullopt), as_project);
    EXPECT_TRUE(answer_of(dialog).has_value());
    EXPECT_EQ(fake.runs(), 2);
}

// A process inherits the signal mask of the thread that starts it, also across exec. Without a
// reset before the start, SIGINT (2) and SIGTERM (15) would show in SigBlk as bits 1 and 14,
// 0x4002.
TEST(Dialogs, ZenityRunsWithNoSignalBlocked) {
    FakeZenity fake({"", 0, false});
    Said said;
    Dialog<std::string> dialog(ParentWindow{nullptr, kWindow}, said.sink());
    // As the window's run does: its threads, and so the dialog's, keep SIGINT and SIGTERM blocked.
    sigset_t stops;
    sigset_t before;
    sigemptyset(&stops);
    sigaddset(&stops, SIGINT);
    sigaddset(&stops, SIGTERM);
    ASSERT_EQ(::pthread_sigmask(SIG_BLOCK, &stops, &before), 0);
    dialog.confirm("Unsaved changes", "A new project will discard unsaved changes to this project.", "new");
    ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
    EXPECT_EQ(answer_of(dialog), std::optional<std::string>("new"));
    EXPECT_EQ(fake.blocked(), "SigBlk:\t0000000000000000\n");
}

TEST(Dialogs, WithoutZenityAFileDialogSaysSoAndStaysClosed) {
    vantel_test::TempDir empty;
    // No zenity may be found even where one is installed, so PATH gets an empty folder, and the
    // flag that FakeZenity passes as false is true here.
    PathFirst only(empty.path(), true);
    Said said;
    Dialog<DocumentPath> dialog(ParentWindow{nullptr, kWindow}, said.sink());
    dialog.pick_file(project_dialog(std::nullopt), as_project);
    // The failed start before it must leave the slot free: otherwise this request would be dropped
    // as a second dialog and say nothing.
    dialog.save_file(project_dialog(std::nullopt, "Untitled.vntl"), as_project);
    EXPECT_FALSE(dialog.is_open());
    EXPECT_EQ(dialog.poll(), std::nullopt);
    const std::pair<std::string, Tone> line{"Can't show a file dialog: zenity is not installed", Tone::Error};
    EXPECT_EQ(said.lines, (std::vector<std::pair<std::string, Tone>>{line, line}));
}

TEST(Dialogs, OnlyAWindowedAppAsks) {
    FakeZenity fake({"", 0, false});
    Said said;
    Dialog<std::string> dialog(std::nullopt, said.sink());
    EXPECT_FATAL(dialog.pick_file(FileDialog{}, [](fs::path p) { return p.string(); }), "only a windowed app asks");
    EXPECT_FATAL(dialog.confirm("Unsaved changes", "Quitting will discard unsaved changes to this project.", "quit"),
                 "only a windowed app asks");
    EXPECT_FALSE(dialog.is_open());
    EXPECT_EQ(fake.runs(), 0);
}

TEST(Dialogs, DroppingTheSlotClosesADialogStillOnScreen) {
    FakeZenity fake({"", 0, true});
    int pid = 0;
    Said said;
    {
        Dialog<std::string> dialog(ParentWindow{nullptr, kWindow}, said.sink());
        dialog.confirm("Unsaved changes", "Quitting will discard unsaved changes to this project.", "quit");
        fake.started();
        std::ifstream(fake.file("pid")) >> pid;
        // Must be above 0: kill() takes 0 as the caller's own process group, which exists, and the
        // check below would then test the wrong thing.
        ASSERT_GT(pid, 0);
    }
    // Ended before it could answer, and reaped: no such process is left.
    EXPECT_FALSE(fs::exists(fake.file("answered")));
    // Signal 0 is not delivered; the call only looks the process up. An ended child that was not
    // waited for would still be found, so ESRCH shows it was reaped.
    const int alive = ::kill(pid, 0);
    const int why = errno;
    EXPECT_EQ(alive, -1);
    EXPECT_EQ(why, ESRCH);
    EXPECT_TRUE(said.lines.empty());
}
