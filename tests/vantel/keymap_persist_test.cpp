/*
 * Checks how a key map file is read, repaired, refused and written back. The fixture's tests
 * mostly put text at the file's path, load it while catching the log, and look at the value, the
 * dirty mark and the messages. Loading leaves the disk alone, so the tests that care about the
 * written result call flush and then read the file again. The table tests near the end need no
 * file: they pass text straight to the parser and to the renaming step. The last two tests run the
 * whole program for a short render and look at its output and at the files left behind.
 */
#include "vantel/keymap/persist.hpp"

#include <fcntl.h>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <future>

#include "run_vantel.hpp"
#include "settings_folder.hpp"
#include "vantel/keymap/defaults.hpp"
#include "vantel_core/notation/notation.hpp"
#include "vantel_dsp/modules/module_discriminants.hpp"

namespace {

using namespace vantel::keymap;
using action::Tag;
using K = vantel::input::KeyCode;
namespace nt = vantel_core::notation;

// The key map file does not exist until a test puts it there, so a test that wants one must write
// it before calling load.
class KeymapFile : public vantel::test_support::SettingsFolder {
protected:
    std::filesystem::path path() const { return file("vantel-keymap.vset"); }
    vantel::saved::Saved<KeyMap> load(std::string& log) const {
        // The loaded object is built inside the callback that logged runs, so it needs a holder
        // that can start out empty. The log text is assigned, not appended: a second load with the
        // same string shows that load's messages alone.
        std::optional<vantel::saved::Saved<KeyMap>> out;
        log = logged([&] { out.emplace(persist::load_from(path())); });
        return std::move(*out);
    }
    // A version-9 file of every default with `extra` bindings first.
    static std::string file_with(std::string_view extra, std::uint32_t version = 9) {
        // The extra text is joined as it stands, so a non-empty one must end with its own comma.
        // Putting it first lets tests find their bindings at index 0 and up, ahead of the 290
        // defaults.
        std::string text = "(version: " + std::to_string(version) + ", bindings: [" + std::string(extra);
        // Every binding gets a comma, the last one included, so these files also rely on the
        // reader taking a comma before the closing bracket.
        for (const Binding& b : defaults::default_bindings()) text += *nt::to_compact(b) + ",";
        return text + "])";
    }
};

// An unfinished binding on Ctrl+Q: the caller appends the action, the context and the closing
// parenthesis, as in "ThemeRandom, context: Global),".
const std::string binding_q = "(chord: (key: Char('q'), mods: \"Ctrl\"), action: ";

TEST_F(KeymapFile, MissingFileGivesTheDefaultsToWrite) {
    std::string log;
    auto saved = load(log);
    EXPECT_EQ(log.find("writing"), std::string::npos) << "said only when it is written: " << log;
    EXPECT_TRUE(saved.dirty());
    EXPECT_TRUE(saved.value().is_all_default());
    // Taking the defaults is not an edit, so the count that edits raise is still 0.
    EXPECT_EQ(saved.value().generation(), 0u);
    EXPECT_TRUE(names().empty()) << "the loader writes nothing";
    log = logged([&] { saved.flush(); });
    EXPECT_NE(log.find("writing the default keymap to " + path().string()), std::string::npos) << log;
    // Read back as the plain record and not through load, which could fill in missing defaults and
    // so hide a short or misordered file.
    auto written = nt::from_text<persist::ReadFile>(slurp(path()));
    ASSERT_TRUE(written.ok()) << written.error().message;
    EXPECT_EQ(written->version, 9u);
    ASSERT_EQ(written->bindings.size(), 290u);
    EXPECT_EQ(written->bindings[0].action.action, Action(Tag::ShowHelp));
}

TEST_F(KeymapFile, WrittenFormIsTheVersionedRecord) {
    // A map of one binding is enough to pin the field order, the empty modifier text and the
    // absence of spaces.
    KeyMap one({Binding{Chord::physical(K::F1), Tag::ShowHelp, context::Global}});
    EXPECT_EQ(*nt::to_compact(one),
              "(version:9,bindings:[(chord:(key:Physical(F1),mods:\"\"),action:ShowHelp,context:Global)])");
}

// The version is right but no action has a binding, so every one counts as newer than the file and
// gets its factory chords. The result matches the defaults in order too, and is dirty so that the
// next flush stores it.
TEST_F(KeymapFile, AnEmptyListTakesEveryDefault) {
    put(path(), "(version: 9, bindings: [])");
    std::string log;
    auto saved = load(log);
    EXPECT_NE(log.find("keymap " + path().string() + " predates 114 action(s); took their default chords"),
              std::string::npos)
        << log;
    EXPECT_TRUE(saved.dirty());
    EXPECT_TRUE(saved.value().is_all_default());
}

TEST_F(KeymapFile, ACompleteFileLoadsCleanAndKeepsItsOrder) {
    // The 290 defaults plus one extra binding make 291. No action is without a binding, so nothing
    // is filled in and the map stays clean.
    put(path(), file_with(binding_q + "ThemeRandom, context: Global),"));
    std::string log;
    auto saved = load(log);
    EXPECT_FALSE(saved.dirty()) << log;
    EXPECT_EQ(saved.value().bindings().size(), 291u);
    EXPECT_EQ(saved.value().bindings()[0].action, Action(Tag::ThemeRandom));
    // An action the file lacks (Vca spawns do not stand for Phasor's) gets its defaults back.
    put(path(), "(version: 9, bindings: [" + binding_q + "SpawnModule(Vca), context: Global)])");
    saved = load(log);
    EXPECT_TRUE(saved.dirty());
    // The payload is part of the action: a binding for SpawnModule(Vca) does not count as one for
    // SpawnModule(Phasor), which therefore gets its default P back.
    EXPECT_EQ(saved.value().chord_label(Action::spawn_module(vantel_dsp::modules::ModuleDiscriminants::Phasor)), "P");
}

TEST_F(KeymapFile, RetiredNamesAreRewrittenOrDropped) {
    // Of the five extra bindings the first two are renamed and the last three dropped, so 290 + 5
    // - 3 leaves 292. Index 2 is then already the first default, ShowHelp.
    put(path(), file_with(binding_q + "SpawnPhasor, context: Global)," +
                          "(chord: (key: Char('w'), mods: \"\"), action: RotateCw, context: Global)," +
                          "(chord: (key: Char('e'), mods: \"\"), action: RotateCcw, context: Global)," +
                          "(chord: (key: Char('t'), mods: \"\"), action: DrawLevel(3), context: Global)," +
                          "(chord: (key: Char('y'), mods: \"\"), action: StageFlyUp, context: Global),"));
    std::string log;
    auto saved = load(log);
    EXPECT_EQ(log.find("ERROR"), std::string::npos) << log;
    // Renaming and dropping old names does not make the map dirty, so a flush right after this
    // load would not rewrite the file.
    EXPECT_FALSE(saved.dirty());
    const auto& b = saved.value().bindings();
    ASSERT_EQ(b.size(), 292u);
    EXPECT_EQ(b[0].action, Action::spawn_module(vantel_dsp::modules::ModuleDiscriminants::Phasor));
    EXPECT_EQ(b[1].action, Action(Tag::ReversePorts));
    EXPECT_EQ(b[2].action, Action(Tag::ShowHelp));

    // A dropped name keeps its shape: DrawLevel needs its value, LodCordsUp takes none.
    for (std::string_view action : {"DrawLevel", "LodCordsUp(3)"}) {
        // With the wrong shape a dropped name is an error like any other: it costs one ERROR line
        // and the map stays clean, so the file is not overwritten.
        put(path(), "(version: 9, bindings: [" + binding_q + std::string(action) + ", context: Global)])");
        saved = load(log);
        EXPECT_FALSE(saved.dirty()) << action;
        EXPECT_EQ(count(log, "ERROR"), 1) << log;
    }
}

TEST_F(KeymapFile, AnUnknownNameLeavesTheFileUntouchedUntilAnEdit) {
    // One misspelt action refuses the whole file. The good bindings beside it are not used either,
    // and the value is the plain default map.
    const std::string text = file_with(binding_q + "ShowHelpp, context: Global),");
    put(path(), text);
    std::string log;
    auto saved = load(log);
    EXPECT_NE(log.find("unknown variant `ShowHelpp`"), std::string::npos) << log;
    EXPECT_FALSE(saved.dirty());
    EXPECT_TRUE(saved.value().is_all_default());
    // The map is clean, so this flush must write nothing. Were it to write, the user's text would
    // be replaced by defaults over a single typing error.
    saved.flush();
    EXPECT_EQ(slurp(path()), text);

    // Going through edit makes the map dirty, so the next flush does write. It first keeps the
    // unreadable text under a second name, then puts a valid file at the path.
    saved.edit().bind(Place{Tag::Quit, context::Global}, Chord::character('Q'));
    logged([&] { saved.flush(); });
    EXPECT_EQ(slurp(file("vantel-keymap.vset.unreadable")), text) << "the hand-edited map is kept";
    EXPECT_TRUE(nt::from_text<persist::ReadFile>(slurp(path())).ok());
}

// One line says which file failed and why, where the reader stopped or what the file is; the
// window shows the same sentence.
TEST_F(KeymapFile, AFailedParseNamesTheReasonInOneLine) {
    struct Case {
        const char* what;
        std::string text;  // empty: a folder in the file's place
        std::string reason;
    };
    const Case cases[] = {
        {"not UTF-8", "(version: 9, bindings: [\xff])", "it is not UTF-8 text (line 1, column 25)"},
        {"a name the map does not know", "(\r\n    version: 9,\r\n    bindings: [\r\n        Oops,\r\n    ],\r\n)",
         "4:9: "},
        {"cut short", "(version: 9, bindings: [", "1:25: "},
        {"a folder", "", "it is not a regular file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The case before may have left a file or a folder here, and either would get in the way
        // of the other kind.
        std::filesystem::remove_all(path());
        if (c.text.empty())
            std::filesystem::create_directory(path());
        else
            put(path(), c.text);
        std::string log;
        auto saved = load(log);
        EXPECT_FALSE(saved.dirty());
        EXPECT_TRUE(saved.value().is_all_default());
        const std::string line = "failed to parse keymap " + path().string() + ": " + c.reason;
        EXPECT_NE(log.find(line), std::string::npos) << log;
        EXPECT_EQ(count(log, "ERROR"), 1) << log;
        EXPECT_NE(log.find("; using defaults (file left untouched)\n"), std::string::npos) << log;
        // The same failure is also kept on the loaded object, once, for showing to the user. Only
        // its start is compared, because some reasons in the table give just the position.
        ASSERT_EQ(saved.told().size(), 1u);
        EXPECT_TRUE(saved.told().front().starts_with(line)) << saved.told().front();
    }
}

TEST_F(KeymapFile, AFileThatCannotBeReadIsLeftAlone) {
    // No one reads a FIFO without a writer, root included (permissions would not stop root).
    ASSERT_EQ(::mkfifo(path().c_str(), 0600), 0) << std::strerror(errno);
    std::string log;
    // The launch policy matters: a deferred task would not start until get, and wait_for would
    // then never report it ready. The thread writes log by reference, so log may be read only
    // after get has returned.
    auto loading = std::async(std::launch::async, [&] { return load(log); });
    // The future from std::async waits for its thread when destroyed, so simply failing here would
    // hang on a stuck reader.
    if (loading.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
        // A reader stuck waiting for a writer is let go by one, so that the test ends.
        const int writer = ::open(path().c_str(), O_WRONLY | O_NONBLOCK);
        // With O_NONBLOCK, opening a FIFO for writing fails at once if no reader has it open,
        // hence the check before closing. Closing the write end gives a reader its end of file.
        if (writer >= 0) ::close(writer);
        ADD_FAILURE() << "the key map reader waited for a writer to the FIFO";
    }
    auto saved = loading.get();
    EXPECT_FALSE(saved.dirty());
    EXPECT_NE(log.find(path().string() + ": it is not a regular file"), std::string::npos) << log;
    EXPECT_EQ(count(log, "failed to parse keymap"), 1) << log;
    EXPECT_TRUE(saved.value().is_all_default());
    // The refused load left the map clean, so this flush must not put a regular file in the FIFO's
    // place.
    saved.flush();
    EXPECT_TRUE(std::filesystem::is_fifo(path())) << "the FIFO is still in place";
}

TEST_F(KeymapFile, VersionEightMovesGlobalBindingsOntoTheirDefaultContexts) {
    // Three bindings go in and five come out. CursorUp is split over the arrangement and the
    // tracker, ToggleClocks belongs in Global and stays as it is, and RetypeSlotSampler is split
    // over the Roller and Machine modules.
    put(path(), file_with("(chord: (key: Physical(Space), mods: \"\"), action: CursorUp, context: Global),"
                          "(chord: (key: Char('k'), mods: \"\"), action: ToggleClocks, context: Global),"
                          "(chord: (key: Char('j'), mods: \"\"), action: RetypeSlotSampler, context: Global),",
                          8));
    std::string log;
    auto saved = load(log);
    EXPECT_TRUE(saved.dirty());
    const auto& b = saved.value().bindings();
    const Chord space = Chord::physical(K::Space);
    using vantel_dsp::modules::ModuleDiscriminants;
    // The copies stand where the old binding stood, in this order, so the indices below depend on
    // each split giving exactly two.
    EXPECT_EQ(b[0], (Binding{space, Tag::CursorUp, context::ArrangementReadOnly}));
    EXPECT_EQ(b[1], (Binding{space, Tag::CursorUp, context::TrackerReadOnly}));
    EXPECT_EQ(b[2], (Binding{Chord::character('k'), Tag::ToggleClocks, context::Global}));
    EXPECT_EQ(b[3].context, Context::module(ModuleDiscriminants::Roller));
    EXPECT_EQ(b[4].context, Context::module(ModuleDiscriminants::Machine));
    saved.flush();
    EXPECT_EQ(nt::from_text<persist::ReadFile>(slurp(path()))->version, 9u);
}

TEST_F(KeymapFile, ForeignVersionsGoToBackupsThatNeverReplaceEachOther) {
    // Versions 7 and 10 are not converted as version 8 is: their bindings are not used, and the
    // map starts from the defaults.
    const std::string seven = file_with("", 7);
    put(path(), seven);
    std::string log;
    auto saved = load(log);
    const auto backup = file("vantel-keymap.vset.v7.bak");
    EXPECT_TRUE(saved.dirty());
    // Loading moves nothing: only the write that replaces the file backs it up first.
    EXPECT_EQ(slurp(path()), seven);
    EXPECT_FALSE(std::filesystem::exists(backup));
    log = logged([&] { saved.flush(); });
    EXPECT_NE(log.find("keymap " + path().string() + " has version 7 (expected 9); backed it up to " + backup.string() +
                       " and regenerated defaults"),
              std::string::npos)
        << log;
    EXPECT_EQ(slurp(backup), seven);
    EXPECT_EQ(nt::from_text<persist::ReadFile>(slurp(path()))->version, 9u);

    // The added space makes this text differ from the first one, so the checks can tell which
    // backup holds which file. The second backup gets a number because v7.bak is taken.
    put(path(), file_with("", 7) + " ");
    saved = load(log);
    saved.flush();
    EXPECT_EQ(slurp(backup), seven) << "the first backup stays";
    EXPECT_EQ(slurp(file("vantel-keymap.vset.v7.2.bak")), seven + " ");

    // A version newer than 9 is handled like one too old, with the number found in the file used
    // in the backup's name.
    put(path(), file_with("", 10));
    saved = load(log);
    saved.flush();
    EXPECT_TRUE(std::filesystem::exists(file("vantel-keymap.vset.v10.bak")));
    EXPECT_TRUE(saved.value().is_all_default());
}

TEST_F(KeymapFile, ConflictsStayInTheListAndAreLoggedOnce) {
    put(path(), file_with(binding_q + "ThemeRandom, context: Global)," + binding_q + "ThemeNext, context: Global),"));
    std::string log;
    auto saved = load(log);
    EXPECT_EQ(count(log, "keymap conflict: Global + Ctrl+Q bound to both ThemeRandom (kept) and ThemeNext (ignored)"),
              1)
        << log;
    // The losing binding is still in the list: 290 defaults and both Ctrl+Q bindings make 292.
    // Only the lookup passes over it, so resolve answers with the earlier one.
    EXPECT_EQ(saved.value().bindings().size(), 292u);
    const vantel::keymap::Context global[] = {context::Global};
    EXPECT_EQ(
        saved.value().resolve(global, KeyPress{Chord::character('q', chord::Mods{false, true, false, false}), {}}),
        Action(Tag::ThemeRandom));
}

TEST(KeymapRead, ShapeRules) {
    // Field order is free, the record name may be left out but must otherwise match, and unknown
    // fields are skipped at both levels. Missing or repeated fields are refused, as are names in
    // the wrong case and text after the record. The numbers sit just past their ranges: 256 does
    // not fit a byte, and 4294967296 is one more than 32 bits can hold.
    const std::pair<std::string_view, bool> cases[] = {
        {"(version: 9, bindings: [])", true},
        {"ReadFile(bindings: [], version: 9)", true},
        {"KeymapFile(version: 9, bindings: [])", false},
        {"(version: 9)", false},
        {"(version: 9, bindings: [], bindings: [])", false},
        {"(version: 9, bindings: [], note: \"hi\")", true},
        {"(version: 9, bindings: [(chord: (key: Char('a'), mods: \"\"), action: ShowHelp, context: Global, note: 1)])",
         true},
        {"(version: 9, bindings: [(chord: (key: Char('a'), mods: \"\"), action: ShowHelp)])", false},
        {"(version: 9, bindings: [(chord: (key: Char('a'), mods: \"\"), action: NoteEnter(256), context: Global)])",
         false},
        {"(version: 9, bindings: [(chord: (key: Char('a'), mods: \"\"), action: SpawnModule, context: Global)])",
         false},
        {"(version: 9, bindings: [(chord: (key: Char('a'), mods: \"\"), action: ShowHelp, context: global)])", false},
        {"(version: 9, bindings: [(chord: (key: Char('a'), mods: \"ctrl\"), action: ShowHelp, context: Global)])",
         false},
        {"(version: 4294967296, bindings: [])", false},
        {"(version: 9, bindings: []) x", false},
    };
    for (const auto& [text, reads] : cases) EXPECT_EQ(nt::from_text<persist::ReadFile>(text).ok(), reads) << text;
    // Renaming is plain text replacement without regard to word ends: SpawnPhasor and RotateCw are
    // replaced even when run together with other letters. RotateCcw does not contain RotateCw, so
    // it passes through; it is dropped elsewhere.
    EXPECT_EQ(persist::replace_retired("SpawnPhasorRotateCwX RotateCcw"), "SpawnModule(Phasor)ReversePortsX RotateCcw");
}

}  // namespace

// ---- at start-up ----

namespace {

// Nor does it say it writes them: a line "writing ..." comes only with the write.
TEST(BindingFilesAtStartup, ARenderReadsTheMapsAndWritesNone) {
    auto folder = vantel_test::fresh_folder("binding-files-none");
    auto run = vantel_test::run_vantel({"--app-dir", "app", "--render", "out.wav:0.01"}, folder);
    // Stop here if the run failed: a program that ended early would also have written no files,
    // and the checks below would pass for the wrong reason.
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out.find("writing"), std::string::npos) << run.out;
    for (const std::string& f : vantel_test::files_below(folder))
        EXPECT_EQ(f.find(".vset"), std::string::npos) << f << " was written";
}

// A render writes nothing back, so it moves nothing either: the older keymap stays as it is.
TEST(BindingFilesAtStartup, AnOlderKeymapIsToldAndARenderLeavesItInPlace) {
    auto folder = vantel_test::fresh_folder("binding-files-v7");
    std::filesystem::create_directories(folder / "app");
    const std::string seven = "(version: 7, bindings: [])";
    // The unnamed stream is destroyed at the end of this statement, which writes out and closes
    // the file before the program starts.
    std::ofstream(folder / "app" / "vantel-keymap.vset") << seven;
    auto run = vantel_test::run_vantel({"--app-dir", "app", "--render", "out.wav:0.01"}, folder);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("WARN vantel::keymap::persist"), std::string::npos) << run.out;
    // The message differs from the one flush gives: it speaks of using defaults and of no backup,
    // since nothing is replaced.
    EXPECT_NE(run.out.find("has version 7 (expected 9); using defaults"), std::string::npos) << run.out;
    // Comparing the whole list also rules out a backup file beside the old key map.
    EXPECT_EQ(vantel_test::files_below(folder / "app"), std::vector<std::string>{"vantel-keymap.vset"});
    std::ifstream kept(folder / "app" / "vantel-keymap.vset");
    // Stream buffer iterators copy every character, spaces included, so the comparison covers the
    // complete text.
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), std::istreambuf_iterator<char>()), seven);
}

}  // namespace
