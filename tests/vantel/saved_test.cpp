// Record files on disk and the saved settings values bound to them.
#include "vantel/files/saved.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <random>
#include <thread>

namespace {

namespace fs = std::filesystem;
using vantel::saved::Saved;
using vantel::saved::WriteBack;

// The record most tests here save and load. A result equal to `Tuning{}` is how they tell that a
// load fell back to defaults, and since equality compares both members exactly, a lost step or a
// rounded float shows up as a difference.
struct Tuning {
    float spread = 0.5f;
    std::vector<std::int32_t> steps;
    bool operator==(const Tuning&) const = default;
    template <class V>
    void fields(V& v) {
        // Neither name is required: a field absent from the text keeps its initialiser. `(spread:
        // 0.75)` reads with empty steps, and a text with only `steps: [1]` keeps spread at 0.5.
        v("spread", spread);
        v("steps", steps);
    }
};

// An older flat layout: refuses the current one because `gain` is required.
struct LegacyTuning {
    float gain = 0.0f;
    template <class V>
    void fields(V& v) {
        // Being required is what tells the two layouts apart. If `gain` were optional, a current
        // file such as `(spread: 0.75)` would also read as the older layout and be converted to a
        // spread of 0.
        v.required("gain", gain);
    }
};

class SavedFiles : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id and the test's name keep test processes running side by side out of each
        // other's folders. A folder left by an earlier process that had the same id is cleared
        // before use.
        dir_ = fs::temp_directory_path() / ("vantel-saved-" + std::to_string(::getpid()) + "-" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override {
        // The overload taking an error code does not throw on a file system error, so a failed
        // clean-up doesn't fail the test.
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    // Binary mode keeps the `\r\n` line ends for exact comparison. A file that can't be opened
    // reads as an empty string.
    static std::string slurp(const fs::path& p) {
        std::ifstream in(p, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }
    // Bytes go out unchanged, so invalid UTF-8 can be planted. The parent folder has to exist
    // already, because the stream does not create it.
    static void put(const fs::path& p, std::string_view text) {
        std::ofstream out(p, std::ios::binary);
        out << text;
    }
    // Lists direct entries only, without descending into folders. Directory iteration has no fixed
    // order, hence the sort before tests compare whole lists.
    std::vector<std::string> names() const {
        std::vector<std::string> out;
        for (const auto& e : fs::directory_iterator(dir_)) out.push_back(e.path().filename().string());
        std::sort(out.begin(), out.end());
        return out;
    }
    // Runs `fn` and gives what it logged.
    template <class F>
    static std::string logged(F&& fn) {
        ::testing::internal::CaptureStdout();
        // A failing EXPECT inside `fn` prints into the captured text too. Only one stdout capture
        // can be active at a time, so calls to this helper can't be nested.
        fn();
        std::fflush(stdout);
        return ::testing::internal::GetCapturedStdout();
    }
    fs::path dir_;
};

TEST_F(SavedFiles, SaveWritesTheFileFormThroughATemporaryBesideIt) {
    // Neither `a` nor `b` exists yet, so the save has to create both parent folders.
    fs::path target = dir_ / "a" / "b" / "vantel-shadow-tuning.vset";
    ASSERT_TRUE(vantel::saved::save_to_file(Tuning{1.0f, {}}, target));
    // Pins the exact text: CRLF line ends, four-space indents, a comma after the last field, a
    // whole number written as `1.0`, an empty list on one line and no line end after the closing
    // bracket.
    EXPECT_EQ(slurp(target), "(\r\n    spread: 1.0,\r\n    steps: [],\r\n)");
    EXPECT_EQ(names(), std::vector<std::string>{"a"});
    ASSERT_TRUE(vantel::saved::save_to_file(Tuning{0.4f, {-6}}, target));
    EXPECT_EQ(slurp(target), "(\r\n    spread: 0.4,\r\n    steps: [\r\n        -6,\r\n    ],\r\n)");
    std::vector<std::string> left;
    for (const auto& e : fs::directory_iterator(target.parent_path())) left.push_back(e.path().filename().string());
    EXPECT_EQ(left, std::vector<std::string>{"vantel-shadow-tuning.vset"}) << "no temporary file remains";

    // A private file stays private when replaced.
    ::chmod(target.c_str(), 0600);
    // A file put in place of another brings its own permission bits, so the 0600 set above
    // survives only if the save carries it over to the replacement.
    ASSERT_TRUE(vantel::saved::save_to_file(Tuning{}, target));
    struct stat st {};
    ASSERT_EQ(::stat(target.c_str(), &st), 0);
    // The mask drops the file type bits that `st_mode` also holds.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(SavedFiles, SaveFailuresAreLoggedAndLeaveTheTargetAlone) {
    put(dir_ / "plain", "x");
    // `plain` is a regular file, so it can't serve as the parent folder of `t.vset`.
    std::string log = logged([&] { EXPECT_FALSE(vantel::saved::save_to_file(Tuning{}, dir_ / "plain" / "t.vset")); });
    EXPECT_NE(log.find("Can't create parent dir " + (dir_ / "plain").string() + ": "), std::string::npos) << log;

    // A folder at the target's own path can't be replaced by a file. Here the parent is fine and
    // the write itself fails.
    fs::create_directories(dir_ / "busy.vset");
    log = logged([&] { EXPECT_FALSE(vantel::saved::save_to_file(Tuning{}, dir_ / "busy.vset")); });
    EXPECT_NE(log.find("Can't write " + (dir_ / "busy.vset").string() + ": "), std::string::npos) << log;
    EXPECT_EQ(names(), (std::vector<std::string>{"busy.vset", "plain"})) << "the failed temporary is removed";

    // The byte 0xff occurs nowhere in valid UTF-8, so this fails on the value rather than on the
    // file system.
    log = logged([&] { EXPECT_FALSE(vantel::saved::save_to_file(std::string("\xff"), dir_ / "bad.vset")); });
    EXPECT_NE(log.find("Can't write " + (dir_ / "bad.vset").string() + ": a text contains invalid UTF-8 characters"),
              std::string::npos)
        << log;
    EXPECT_FALSE(fs::exists(dir_ / "bad.vset"));
}

TEST_F(SavedFiles, LoadAnswersTheRecordOrNothing) {
    struct Case {
        const char* name;
        std::optional<std::string> content;  // none: no file
        bool reads;
        bool logs;
    };
    // A missing file and one that isn't UTF-8 give nothing without a word, while text that doesn't
    // parse is logged with its position. A complete record followed by more text is refused; a
    // leading type name and unknown fields are accepted.
    const Case cases[] = {
        {"missing", std::nullopt, false, false},
        {"empty", "", false, true},
        {"not-utf8", "(spread: 1.0, steps: [], x: \"\xff\")", false, false},
        {"trailing", "(spread: 1.0) ()", false, true},
        {"good", "Tuning(steps: [1], unknown: 2)", true, false},
    };
    for (const auto& c : cases) {
        fs::path p = dir_ / c.name;
        if (c.content) put(p, *c.content);
        std::optional<Tuning> got;
        std::string log = logged([&] { got = vantel::saved::load_from_file<Tuning>(p); });
        EXPECT_EQ(got.has_value(), c.reads) << c.name;
        if (c.logs)
            EXPECT_NE(log.find("Can't deserialize project " + p.string() + ": 1:"), std::string::npos)
                << c.name << ": " << log;
        else
            EXPECT_EQ(log, "") << c.name;
    }
    EXPECT_EQ(vantel::saved::load_from_file<Tuning>(dir_ / "good"), (Tuning{0.5f, {1}}));
}

TEST_F(SavedFiles, SavedValueIsWrittenOnlyWhenChangedAndStaysDirtyUntilWritten) {
    fs::path p = dir_ / "vantel-usage.vset";
    // No file is there yet: a missing file gives a clean default, so the flush below has nothing
    // to write.
    auto s = Saved<Tuning>::load(p);
    EXPECT_EQ(s.value(), Tuning{});
    EXPECT_FALSE(s.dirty());
    s.flush();
    EXPECT_FALSE(fs::exists(p)) << "a default is not written until something changes it";

    s.edit().spread = 2.0f;
    EXPECT_TRUE(s.dirty());
    s.flush();
    EXPECT_FALSE(s.dirty());
    EXPECT_EQ(vantel::saved::load_from_file<Tuning>(p), (Tuning{2.0f, {}}));

    // A failed write keeps the mark, so the next pass tries again.
    auto blocked = Saved<Tuning>::load(dir_ / "blocker" / "t.vset");
    // Planted after the load, so the load saw just a missing file. A regular file named `blocker`
    // then keeps the flush from creating its folder; once it is removed, the same pending edit is
    // written without another `edit()`.
    put(dir_ / "blocker", "x");
    blocked.edit().spread = 3.0f;
    logged([&] { blocked.flush(); });
    EXPECT_TRUE(blocked.dirty());
    fs::remove(dir_ / "blocker");
    blocked.flush();
    EXPECT_FALSE(blocked.dirty());
    EXPECT_EQ(vantel::saved::load_from_file<Tuning>(dir_ / "blocker" / "t.vset")->spread, 3.0f);
}

TEST_F(SavedFiles, AnUnreadableFileIsKeptAsideBeforeItIsReplaced) {
    fs::path p = dir_ / "vantel-keymap.vset";
    put(p, "(spread: oops)");
    // Takes the first name for a kept file, so the flush has to move on to `.unreadable.2` instead
    // of overwriting the older copy.
    put(dir_ / "vantel-keymap.vset.unreadable", "an older one");
    // `logged` returns just the log text, so the loaded value is carried out of its callback in an
    // optional and then moved into `s`.
    Saved<Tuning> s = [&] {
        std::optional<Saved<Tuning>> out;
        logged([&] { out = Saved<Tuning>::load(p); });
        return std::move(*out);
    }();
    EXPECT_EQ(s.value(), Tuning{});
    EXPECT_EQ(slurp(p), "(spread: oops)") << "loading changes nothing";
    s.edit().spread = 1.0f;
    // Setting the bad file aside happens here, at the first write, and the log names where it
    // went.
    std::string log = logged([&] { s.flush(); });
    EXPECT_FALSE(s.dirty());
    EXPECT_EQ(slurp(dir_ / "vantel-keymap.vset.unreadable"), "an older one");
    EXPECT_EQ(slurp(dir_ / "vantel-keymap.vset.unreadable.2"), "(spread: oops)");
    EXPECT_NE(log.find(p.string() + ".unreadable.2"), std::string::npos) << log;
    EXPECT_EQ(slurp(p), "(\r\n    spread: 1.0,\r\n    steps: [],\r\n)");
    // Only once: the next write replaces the file the program wrote itself.
    s.edit().spread = 2.0f;
    s.flush();
    EXPECT_FALSE(fs::exists(dir_ / "vantel-keymap.vset.unreadable.3"));
}

// An unread value (a headless render's cord tuning) reads nothing and writes nothing until it
// is looked at; then it holds what a load at start-up would have, an unreadable file is told
// and kept aside before the first write as a load's is.
TEST_F(SavedFiles, AnUnreadValueIsLoadedOnTheFirstLook) {
    struct Case {
        const char* name;
        std::optional<std::string> text;  // none: no file
        Tuning seen;
        bool told;
    };
    const Case cases[] = {
        {"read", "(spread: 0.25, steps: [3])", Tuning{0.25f, {3}}, false},
        {"missing", std::nullopt, Tuning{}, false},
        {"unreadable", "(spread: oops)", Tuning{}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path p = dir_ / (std::string(c.name) + ".vset");
        if (c.text) put(p, *c.text);
        // The folder is shared by the three cases and fills up as they run, so each one compares
        // against its own snapshot.
        const auto before = names();

        // Never looked at: a shut-down pass flushes it and nothing on disk changes.
        auto never = Saved<Tuning>::unread(p);
        // An empty log matters most for the `unreadable` case: had the flush read the file, the
        // message about using defaults would be here.
        EXPECT_EQ(logged([&] { WriteBack::shutdown(never); }), "");
        EXPECT_FALSE(never.read());
        EXPECT_EQ(names(), before);

        auto late = Saved<Tuning>::unread(p);
        // A load of the same file at the same moment is the reference that the late value and its
        // log are checked against.
        std::optional<Saved<Tuning>> at_start;
        const std::string load_log = logged([&] { at_start = Saved<Tuning>::load(p); });
        // This first `value()` does the reading, so a message about a bad file appears here and
        // not when `unread` was called.
        const std::string late_log = logged([&] { EXPECT_EQ(late.value(), c.seen); });
        EXPECT_TRUE(late.read());
        EXPECT_EQ(late.value(), at_start->value());
        EXPECT_EQ(late_log.find("using defaults") != std::string::npos, c.told) << late_log;
        EXPECT_EQ(load_log.find("using defaults") != std::string::npos, c.told) << load_log;
        EXPECT_FALSE(late.dirty());
        late.flush();
        EXPECT_EQ(names(), before) << "looking changes nothing";

        late.edit().spread = 4.0f;
        logged([&] { late.flush(); });
        EXPECT_EQ(vantel::saved::load_from_file<Tuning>(p)->spread, 4.0f);
        // Of the three cases, just the one with the broken text has something to keep aside; the
        // readable file is simply replaced.
        EXPECT_EQ(fs::exists(dir_ / (std::string(c.name) + ".vset.unreadable")), c.told);
    }
}

TEST_F(SavedFiles, SeededLoadingOnlyWhenNoFileExists) {
    fs::path p = dir_ / "vantel-state.vset";
    int seeds = 0;
    // Counts its calls, so the last part of the test can prove that it wasn't asked.
    auto seed = [&]() -> std::optional<Tuning> {
        ++seeds;
        return Tuning{7.0f, {}};
    };
    auto fresh = Saved<Tuning>::load_seeded(p, seed);
    EXPECT_EQ(fresh.value().spread, 7.0f);
    EXPECT_TRUE(fresh.dirty()) << "the first pass creates the state file";
    EXPECT_EQ(fresh.path(), p);

    // `fresh` is dirty but was not flushed, so the file is still missing and the seed is consulted
    // again. A seed that has nothing to offer gives a clean default.
    auto nothing = Saved<Tuning>::load_seeded(p, [] { return std::optional<Tuning>{}; });
    EXPECT_EQ(nothing.value(), Tuning{});
    EXPECT_FALSE(nothing.dirty());

    // A file that is there but doesn't read must not count as missing: seeding would mark the
    // value dirty, and the next pass would replace the user's file.
    put(p, "broken");
    seeds = 0;
    std::optional<Saved<Tuning>> broken;
    logged([&] { broken = Saved<Tuning>::load_seeded(p, seed); });
    EXPECT_EQ(seeds, 0);
    EXPECT_EQ(broken->value(), Tuning{});
    EXPECT_FALSE(broken->dirty());
}

TEST_F(SavedFiles, MigratingLoadTriesTheOlderLayoutFirstAndSilently) {
    // The step of 1 marks a value that came through the conversion; a file read in the current
    // layout has no steps in these cases.
    auto convert = [](LegacyTuning&& old) { return Tuning{old.gain, {1}}; };
    struct Case {
        const char* content;
        Tuning value;
        bool dirty;
        int log_lines;
    };
    // The first text reads as the older layout and is dirty because the file still needs
    // rewriting. The second is refused by the older layout without a message, then reads as the
    // current one. The third fails as both, yet gives a single line.
    const Case cases[] = {
        {"(gain: 0.25)", {0.25f, {1}}, true, 0},
        {"(spread: 0.75)", {0.75f, {}}, false, 0},
        {"(gain: [)", {}, false, 1},
    };
    for (const auto& c : cases) {
        fs::path p = dir_ / "vantel-config.vset";
        put(p, c.content);
        std::optional<Saved<Tuning>> s;
        std::string log = logged([&] { s = Saved<Tuning>::load_migrating<LegacyTuning>(p, convert); });
        EXPECT_EQ(s->value(), c.value) << c.content;
        EXPECT_EQ(s->dirty(), c.dirty) << c.content;
        EXPECT_EQ(static_cast<int>(std::count(log.begin(), log.end(), '\n')), c.log_lines) << log;
    }
}

TEST_F(SavedFiles, AConvertedOlderFileIsKeptOnceBeforeItIsReplaced) {
    auto convert = [](LegacyTuning&& old) { return Tuning{old.gain, {1}}; };
    fs::path p = dir_ / "vantel-config.vset";
    fs::path old = dir_ / "vantel-config.vset.old";
    put(p, "(gain: 0.25)");
    auto s = Saved<Tuning>::load_migrating<LegacyTuning>(p, convert);
    EXPECT_FALSE(fs::exists(old)) << "loading writes nothing";
    // The copy is made at the first write: `.old` receives the original text, then the target gets
    // the converted record.
    logged([&] { s.flush(); });
    EXPECT_EQ(slurp(old), "(gain: 0.25)");
    EXPECT_EQ(slurp(p), "(\r\n    spread: 0.25,\r\n    steps: [\r\n        1,\r\n    ],\r\n)");

    // Once: a later file of the older layout is converted, but the first one stays kept.
    put(p, "(gain: 0.5)");
    auto again = Saved<Tuning>::load_migrating<LegacyTuning>(p, convert);
    logged([&] { again.flush(); });
    EXPECT_EQ(slurp(old), "(gain: 0.25)");
    EXPECT_EQ(again.value().spread, 0.5f);
    EXPECT_FALSE(again.dirty());
    // A file already in the current layout is never kept.
    fs::remove(old);
    // The flush of `again` left the current layout in `p`, so nothing is converted here and the
    // write has no reason to recreate `.old`.
    auto current = Saved<Tuning>::load_migrating<LegacyTuning>(p, convert);
    current.edit().spread = 1.0f;
    current.flush();
    EXPECT_FALSE(fs::exists(old));
}

// Stands for a saved file in the pass: records the order of writes.
struct FakeFile {
    std::string name;
    std::vector<std::string>* written;
    bool is_dirty = false;
    bool dirty() const { return is_dirty; }
    void flush() {
        // A clean file records nothing, so the list shows which files were really written, and in
        // which order. The list belongs to the test and has to outlive the fake.
        if (is_dirty) written->push_back(name);
        is_dirty = false;
    }
};

TEST(WriteBackPass, AtMostOnePassEveryTwoSecondsInTheFixedOrder) {
    using namespace std::chrono;
    using Clock = WriteBack::Clock;
    // Times are passed in by hand, so the test needs no sleeping. The creation time counts as the
    // last pass, which makes the first interval run from `t0`.
    const Clock::time_point t0{seconds(1000)};
    std::vector<std::string> written;
    FakeFile config{"config", &written}, state{"state", &written}, mouse{"mouse", &written};
    WriteBack wb(t0);

    // Ten seconds are enough, but a call with nothing dirty is not a pass and leaves the last pass
    // at `t0`. Otherwise the steps below would be measured from 10 s.
    EXPECT_FALSE(wb.pass(t0 + seconds(10), config, state, mouse)) << "nothing dirty";
    EXPECT_EQ(wb.last_pass(), t0);

    struct Step {
        nanoseconds at;  // after t0
        bool dirty_mouse, dirty_config;
        bool runs;
    };
    // The pass at 2 s + 1 ns starts a new interval, so 4 s + 1 ns is again exactly 2 s and is
    // refused, while 4 s + 2 ns runs. That step dirties nothing itself; it writes what the two
    // refused steps before it left.
    const Step steps[] = {
        {seconds(1), true, false, false},  // within 2 s of the handler's creation
        {seconds(2), true, false, false},  // exactly 2 s does not qualify
        {seconds(2) + nanoseconds(1), true, true, true},
        {seconds(3), true, false, false},
        {seconds(4) + nanoseconds(1), true, false, false},
        {seconds(4) + nanoseconds(2), false, false, true},
        {seconds(1), true, false, false},  // a clock going back counts as no time
    };
    for (const auto& s : steps) {
        // Or-ing keeps a mark left by a refused step, as a real unsaved change would stay pending.
        mouse.is_dirty |= s.dirty_mouse;
        config.is_dirty |= s.dirty_config;
        written.clear();
        EXPECT_EQ(wb.pass(t0 + s.at, config, state, mouse), s.runs) << s.at.count();
        if (s.runs) {
            EXPECT_EQ(wb.last_pass(), t0 + s.at);
            EXPECT_FALSE(mouse.dirty());
        }
    }
    config.is_dirty = state.is_dirty = mouse.is_dirty = true;
    written.clear();
    // Takes no time and needs no `WriteBack` object: the interval doesn't apply at shut-down. The
    // order follows the arguments.
    WriteBack::shutdown(config, state, mouse);
    EXPECT_EQ(written, (std::vector<std::string>{"config", "state", "mouse"}));
}

// A writer killed at any moment leaves the old text or the new one, never a mix.
TEST_F(SavedFiles, AKilledWriterLeavesTheOldOrTheNewText) {
    fs::path p = dir_ / "vantel-project.vntl";
    // Spread and all steps carry the same number, so text mixed from two versions can't equal any
    // one version. The 20,000 steps make a write long enough for a kill to land inside it.
    auto version = [](int k) {
        Tuning t;
        t.spread = static_cast<float>(k);
        t.steps.assign(20000, k);
        return t;
    };
    ASSERT_TRUE(vantel::saved::save_to_file(version(0), p));
    // The fixed seed repeats the same delays on each run; where in a write the kill lands still
    // depends on scheduling.
    std::mt19937 rng(7);
    for (int round = 0; round < 25; ++round) {
        pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // Cycles through 1 to 5 until killed, so the child does not fall through into the
            // parent's checks. Version 0 comes only from the save before the first fork.
            for (int k = 1;; k = k % 5 + 1) vantel::saved::save_to_file(version(k), p);
        }
        // Between 0 and 29,999 microseconds, so a kill may come before the child's first save as
        // well as in the middle of a later one.
        std::this_thread::sleep_for(std::chrono::microseconds(rng() % 30000));
        ::kill(child, SIGKILL);
        // Waiting for the child ensures that it has ended before the file is read, and releases
        // its process id.
        int status = 0;
        ::waitpid(child, &status, 0);
        auto got = vantel::saved::load_from_file<Tuning>(p);
        ASSERT_TRUE(got.has_value()) << "round " << round;
        // Which save was the last to land is unknown, so the file itself says which version to
        // expect, and the remaining content has to agree with it.
        int k = static_cast<int>(got->spread);
        EXPECT_EQ(*got, version(k)) << "round " << round;
    }
    // The killed writers' temporaries go with the next save.
    ASSERT_TRUE(vantel::saved::save_to_file(version(0), p));
    EXPECT_EQ(names(), std::vector<std::string>{"vantel-project.vntl"});
}

TEST_F(SavedFiles, ASaveRemovesOnlyTheTemporariesOfWritersThatNoLongerRun) {
    const fs::path p = dir_ / "vantel-config.vset";
    // A child that exits at once and has been waited for supplies the id of a process that no
    // longer runs.
    pid_t gone = ::fork();
    // `_exit` skips the exit handlers and stream flushing that the child inherited from the test
    // process.
    if (gone == 0) ::_exit(0);
    ::waitpid(gone, nullptr, 0);
    // The parent of the test process stands in for another writer that is still running.
    const std::string dead = std::to_string(gone), alive = std::to_string(::getppid());
    // Temporary names have the form target, process id, number, `tmp`. Two different numbers show
    // that all of a dead writer's leftovers go, not just the first.
    put(dir_ / ("vantel-config.vset." + dead + ".0.tmp"), "left by a killed save");
    put(dir_ / ("vantel-config.vset." + dead + ".17.tmp"), "left by a killed save");
    // Not this target's, a running writer's, not a temporary name, not a regular file.
    put(dir_ / ("vantel-state.vset." + dead + ".0.tmp"), "another file's");
    put(dir_ / ("vantel-config.vset." + alive + ".0.tmp"), "a writer at work");
    put(dir_ / ("vantel-config.vset." + dead + ".x.tmp"), "not ours");
    // The name fits a dead writer's temporary in full; being a folder is all that spares it.
    fs::create_directory(dir_ / ("vantel-config.vset." + dead + ".1.tmp"));
    ASSERT_TRUE(vantel::saved::save_to_file(Tuning{}, p));
    std::vector<std::string> kept{"vantel-config.vset", "vantel-config.vset." + alive + ".0.tmp",
                                  "vantel-config.vset." + dead + ".1.tmp", "vantel-config.vset." + dead + ".x.tmp",
                                  "vantel-state.vset." + dead + ".0.tmp"};
    // Whether the running or the dead process id sorts first changes from run to run, so the
    // expected list is sorted the same way as `names()`.
    std::sort(kept.begin(), kept.end());
    EXPECT_EQ(names(), kept);
}

}  // namespace
