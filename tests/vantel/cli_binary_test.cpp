// The program's command line, run as the real binary: exit statuses and the messages' endings.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "run_vantel.hpp"

namespace {

using vantel_test::fresh_folder;
using vantel_test::run_vantel;

// Text without a newline comes back whole: `find` then gives `npos`, and `substr(0, npos)` takes
// everything. Empty text gives an empty string.
std::string first_line(const std::string& text) { return text.substr(0, text.find('\n')); }

// Checks the shape of a refusal as well as its words: status 2, a first line from `vantel: ` to
// the case's ending, the usage somewhere after it, and an empty standard output.
TEST(CommandLine, RefusesBadArgumentsWithStatusTwoAndTheUsage) {
    struct Case {
        std::vector<std::string> args;
        std::string ending;  // of the error's first line
    };
    // A valid `ShowHelp` stands before `showhelp`, so the refusal must come from the second value
    // and names are case-sensitive. The 12173-second limit follows from 8-byte frames and WAV's
    // 32-bit sizes: 12173 × 44,100 × 8 is 4,294,634,400 bytes, and one second more gives
    // 4,294,987,200, past 4,294,967,295. The bytes `\xff\xfe` cannot occur in UTF-8.
    const Case cases[] = {
        {{"--capture", ":500"}, "expected a file path, optionally followed by `:<milliseconds>`"},
        {{"--render", ":5"}, "expected a file path, optionally followed by `:<seconds>`"},
        {{"--hover", "1;2"}, "expected `X,Y` in capture pixels"},
        {{"--hover", "1,inf"}, "expected `X,Y` in capture pixels"},
        {{"--wheel", "Notches,0,1"}, "expected `notches,DX,DY` or `pixels,DX,DY`"},
        {{"--perform", "NoSuchAction"}, "unknown variant `NoSuchAction` of enum `Action`"},
        {{"--perform", "ShowHelp", "--perform", "showhelp"}, "unknown variant `showhelp` of enum `Action`"},
        {{"--input", "Wait(-1)"}, "the number -1 is too small for its field, which holds at least 0"},
        {{"--input", "Event(Move(inf,400.0))"}, "input coordinates must be finite"},
        {{"--track-axis", "diagonal"}, "Matching variant not found"},
        {{"--app-dir", "a", "--app-dir", "b"}, "the argument '--app-dir <DIR>' cannot be used multiple times"},
        {{"--extract", "--extract"}, "the argument '--extract' cannot be used multiple times"},
        {{"--render", "a.wav", "--render=b.wav"},
         "the argument '--render <PATH[:SECONDS]>' cannot be used multiple times"},
        {{"--input", "Wait(1)", "--hover", "1,2"}, "the argument '--input <STEP>' cannot be used with '--hover <X,Y>'"},
        {{"--hover", "1,2", "--input", "Wait(1)"}, "the argument '--hover <X,Y>' cannot be used with '--input <STEP>'"},
        {{"--wheel", "notches,0,1", "--input", "Wait(1)"}, "cannot be used with '--input <STEP>'"},
        {{"--input", "Wait(1)", "--render", "x.wav"}, "cannot be used with '--render <PATH[:SECONDS]>'"},
        {{"--app-dir", ""}, "a value is required for '--app-dir <DIR>' but none was supplied"},
        {{"a.vntl", "b.vntl"}, "unexpected argument 'b.vntl' found"},
        {{"--render", "long.wav:12174"}, "a WAV file holds at most 12173 seconds at 44,100 Hz"},
        {{"--no-such-option"}, "--no-such-option"},
        {{"--import"}, "missing"},
        {{std::string("--import=\xff\xfe")}, "invalid UTF-8 was detected in one or more arguments"},
    };
    // The cases share one folder, so the single listing after the loop covers all of their runs.
    auto folder = fresh_folder("refusals");
    for (const Case& c : cases) {
        auto run = run_vantel(c.args, folder);
        std::string line = first_line(run.err);
        // `args[0]` labels a failure; a new case therefore needs at least one argument.
        EXPECT_EQ(run.status, 2) << c.args[0] << ": " << run.err;
        EXPECT_TRUE(line.starts_with("vantel: ")) << line;
        EXPECT_TRUE(line.ends_with(c.ending)) << line << "\n  expected the ending: " << c.ending;
        EXPECT_NE(run.err.find("Usage: vantel [OPTIONS] [PROJECT]"), std::string::npos) << run.err;
        EXPECT_EQ(run.out, "");
    }
    // Nothing is written for a refused command line, the over-long render included.
    EXPECT_EQ(vantel_test::files_below(folder), std::vector<std::string>{});
}

// Covers three refusals by size: a tail that is no positive number, a length under one frame, and
// a length above the WAV limit. One accepted run pins the lower edge from the other side.
TEST(CommandLine, RenderSecondsMustBeAPositiveNumberOfAtLeastOneFrame) {
    auto folder = fresh_folder("render-seconds");
    // The empty tail makes `o.wav:`, which is refused here and quoted as `''`. The same ending on
    // a `--capture` value stays part of the path instead.
    for (std::string tail : {"0", "-1", "NaN", "inf", "abc", "3600x", ""}) {
        auto run = run_vantel({"--app-dir", "app", "--render", "o.wav:" + tail}, folder);
        EXPECT_EQ(run.status, 2) << tail << ": " << run.err;
        EXPECT_EQ(first_line(run.err), "vantel: --render seconds must be a positive number, not '" + tail + "'");
    }
    // Shorter than one frame at 44,100 Hz: the file would hold nothing but its header.
    for (std::string tail : {"1e-9", "0.00002"}) {
        // At 44,100 Hz, 0.00002 s is 0.882 of a frame. It is a positive number and passes the
        // first rule, so it needs this second message.
        auto run = run_vantel({"--app-dir", "app", "--render", "o.wav:" + tail}, folder);
        EXPECT_EQ(run.status, 2) << tail << ": " << run.err;
        EXPECT_EQ(first_line(run.err),
                  "vantel: --render seconds must be at least one sample frame (1/44100 s), not '" + tail + "'");
    }
    // One frame is the shortest render.
    auto one_frame = fresh_folder("render-one-frame");
    // 0.0000227 × 44,100 is about 1.001, just enough for one frame. This run does write a file, so
    // it gets its own folder; in the shared one it would break the emptiness check at the end.
    auto one = run_vantel({"--app-dir", "app", "--render", "o.wav:0.0000227"}, one_frame);
    EXPECT_EQ(one.status, 0) << one.err;
    // 68 bytes of header, then one frame of two channels with a 4-byte float each.
    EXPECT_EQ(std::filesystem::file_size(one_frame / "o.wav"), 68u + 8u);
    // Above what a WAV file holds, the limit is named.
    auto huge = run_vantel({"--app-dir", "app", "--render", "o.wav:1e12"}, folder);
    // 1e12 is a valid positive number, so it passes the checks above and is refused by the file
    // limit with the same status 2.
    EXPECT_EQ(huge.status, 2);
    EXPECT_TRUE(first_line(huge.err).ends_with("a WAV file holds at most 12173 seconds at 44,100 Hz")) << huge.err;
    // No file of any name was written.
    EXPECT_EQ(vantel_test::files_below(folder), std::vector<std::string>{});
}

// The order of the arguments is part of what is checked, not just their presence, so moving an
// option in the help means moving it in this list too.
TEST(CommandLine, HelpListsTheVisibleArgumentsInOrder) {
    auto folder = fresh_folder("help");
    for (const char* flag : {"-h", "--help"}) {
        auto run = run_vantel({flag}, folder);
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.err, "");
        EXPECT_TRUE(run.out.starts_with("The general purpose modular environment\n")) << run.out;
        // Each search starts where the previous argument was found. An argument listed too early
        // is therefore not found, even though the text contains it.
        std::size_t at = 0;
        for (const char* arg : {"[PROJECT]", "--app-dir <DIR>", "--capture <PATH[:MS]>", "--import <FILE>",
                                "--render <PATH[:SECONDS]>", "--track-axis <AXIS>", "--extract", "--hover <X,Y>",
                                "--perform <ACTION>", "--wheel <notches|pixels,DX,DY>", "--input <STEP>"}) {
            auto found = run.out.find(arg, at);
            // Stops the test on a miss, because `at` would become `npos` and the later arguments
            // would fail as well.
            ASSERT_NE(found, std::string::npos) << flag << " lacks " << arg << " after offset " << at;
            at = found;
        }
        // The option works, as the crash report test below shows, but the help must not list it.
        EXPECT_EQ(run.out.find("--crash-report"), std::string::npos) << flag;
        EXPECT_NE(run.out.find("Keep config, keymap, project and samples in DIR instead of the platform locations."),
                  std::string::npos);
    }
    // Only the long help carries the second paragraphs.
    auto short_help = run_vantel({"-h"}, folder), long_help = run_vantel({"--help"}, folder);
    const std::string second_paragraph = "Instrument is a request and not a promise";
    EXPECT_EQ(short_help.out.find(second_paragraph), std::string::npos);
    EXPECT_NE(long_help.out.find(second_paragraph), std::string::npos);
}

// Ties the help text to the source tree: renaming or deleting a file that the long help mentions
// in backticks fails here until the help follows.
TEST(CommandLine, EveryFileTheHelpNamesIsInTheSourceTree) {
    auto folder = fresh_folder("help-files");
    const auto run = run_vantel({"--help"}, folder);
    ASSERT_EQ(run.status, 0);
    // A path in the help stands in backticks and holds a slash: `docs/x.md`.
    std::vector<std::string> named;
    // Walks the backticks in pairs. `open` is the start of a quoted piece, `close` its end, and
    // the next search begins after `close`, so a closing mark is not taken for the next opening
    // one. From "`a/b.md` or `x`" the loop keeps `a/b.md` and drops `x`, which has no slash.
    for (std::size_t open = run.out.find('`'); open != std::string::npos;) {
        const std::size_t close = run.out.find('`', open + 1);
        // An unpaired last backtick quotes nothing and ends the walk.
        if (close == std::string::npos) break;
        const std::string quoted = run.out.substr(open + 1, close - open - 1);
        if (quoted.find('/') != std::string::npos) named.push_back(quoted);
        open = run.out.find('`', close + 1);
    }
    // Without this the loop below would pass on an empty list, for instance if the help stopped
    // using backticks.
    EXPECT_FALSE(named.empty()) << run.out;
    for (const std::string& path : named)
        EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::path(VANTEL_SOURCE_DIR) / path)) << path;
}

// The output is compared whole, so a version change must be made here too.
TEST(CommandLine, VersionEndsNormally) {
    auto folder = fresh_folder("version");
    for (const char* flag : {"-V", "--version"}) {
        auto run = run_vantel({flag}, folder);
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.out, "0.3.12\n");
    }
}

// The `--app-dir` folder is named but must not appear on disk, which shows that the project path
// is resolved before that folder is created.
TEST(CommandLine, AProjectThatCannotBeResolvedEndsBeforeAnythingIsRead) {
    auto folder = fresh_folder("missing-project");
    auto run = run_vantel({"--app-dir", "app", "/does/not/exist"}, folder);
    EXPECT_EQ(run.status, 2);
    EXPECT_TRUE(run.err.starts_with("vantel: can't open /does/not/exist: ")) << run.err;
    // The first newline must also be the last character, so the message is one complete line.
    EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << "one line";
    EXPECT_EQ(run.out, "") << "nothing is logged before the project resolves";
    EXPECT_EQ(vantel_test::files_below(folder), std::vector<std::string>{});
}

// The expected texts hold when the program sees neither display variable. `--capture` ends with
// status 1 and its own sentence, the other four options with status 2 and a shared one.
TEST(CommandLine, WindowAutomationIsRefusedWhileNoWindowOpens) {
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string said;
    };
    const std::string why = "neither DISPLAY nor WAYLAND_DISPLAY is set\n";
    const std::string cannot = " needs the window, which cannot open here: " + why;
    const Case cases[] = {
        {{"--capture", "shot.png:10"}, 1, "vantel: --capture needs a window: " + why},
        {{"--hover", "1,2"}, 2, "vantel: --hover" + cannot},
        {{"--perform", "ShowHelp"}, 2, "vantel: --perform" + cannot},
        {{"--wheel", "notches,0,1"}, 2, "vantel: --wheel" + cannot},
        {{"--input", "Wait(1)"}, 2, "vantel: --input" + cannot},
    };
    auto folder = fresh_folder("window-only");
    for (const Case& c : cases) {
        std::vector<std::string> args = {"--app-dir", "app"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        auto run = run_vantel(args, folder);
        EXPECT_EQ(run.status, c.status) << c.args[0] << ": " << run.err;
        // The whole error text is compared, so an extra line, such as the usage, would fail.
        EXPECT_EQ(run.err, c.said);
    }
    // Refused before anything is read or written, and before the device would start playing.
    EXPECT_EQ(vantel_test::files_below(folder), std::vector<std::string>{});
}

// The command line also asks for a render and names a project that cannot be resolved. Status 0
// and a folder holding just the report show that neither was acted on.
TEST(CommandLine, CrashReportIsShownAndNothingElseHappens) {
    auto folder = fresh_folder("crash-report");
    {
        // The enclosing block destroys the stream, which flushes and closes the file before the
        // program is started on it.
        std::ofstream report(folder / "report.txt");
        report << "panicked at here";
    }
    auto run = run_vantel({"--crash-report", "report.txt", "--render", "never.wav:1", "/does/not/exist"}, folder);
    EXPECT_EQ(run.status, 0);
    // Without a desktop the viewer says where the report is instead of showing it.
    EXPECT_NE(run.err.find("report.txt"), std::string::npos) << run.err;
    EXPECT_EQ(vantel_test::files_below(folder), std::vector<std::string>{"report.txt"});
}

}  // namespace
