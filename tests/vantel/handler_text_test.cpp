// Text entry through the window handler: opening selects the whole text, the document's name is
// renamed on disk with its data folder and the recent list follows, and every refusal says why
// without touching a file.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "handler_fixture.hpp"
#include "support/child_process.hpp"
#include "support/fonts.hpp"
#include "vantel/app/logging.hpp"
#include "vantel/fonts/fonts.hpp"
#include "vantel/widgets/field.hpp"

namespace {

namespace fs = std::filesystem;
using vantel::MyWindowHandler;
using vantel::input::KeyCode;
using Target = MyWindowHandler::TextTarget;

// The temporary stream is closed at the end of the statement, so the file is complete on return.
// The parent folder must exist already, as a failed open goes unreported.
void touch(const fs::path& p) { std::ofstream(p) << "x"; }

TEST(HandlerText, OpeningSelectsTheWholeTextAndOneCharacterReplacesIt) {
    vantel_test::HandlerRig rig("text_open", 1, vantel_test::Serve::Test);
    MyWindowHandler& h = rig.handler;
    h.begin_text(Target{Target::DocumentName{}}, "tone");
    ASSERT_TRUE(h.text_entry);
    // Anchor at the start and caret after the fourth byte: all of "tone" is selected, which is why
    // the single q below replaces it.
    EXPECT_EQ(h.text_entry->field.anchor(), 0u);
    EXPECT_EQ(h.text_entry->field.caret(), 4u);
    EXPECT_FALSE(h.text_entry->layout);
    h.on_key_down_impl(KeyCode::KeyQ, U'q', false);
    EXPECT_EQ(h.text_entry->field.text(), "q");
    // Opening another cancels the first; without a drawn field a caret placement does nothing.
    h.begin_text(Target{Target::DocumentName{}}, "ab");
    h.place_text_caret();
    EXPECT_EQ(h.text_entry->field.caret(), 2u);
    h.on_key_down_impl(KeyCode::Escape, std::nullopt, false);
    EXPECT_FALSE(h.text_entry);
}

TEST(HandlerText, BeginRenameOpensOnTheDocumentsNameOnlyOnceAndOnlyWithAPath) {
    vantel_test::HandlerRig rig("text_begin_rename", 1, vantel_test::Serve::Test);
    MyWindowHandler& h = rig.handler;
    // No such file is made: opening the entry needs just the path, and the field gets the name
    // without its extension.
    h.document().path = vantel::document::DocumentPath(rig.folder / "p.vntl");
    h.begin_rename();
    ASSERT_TRUE(h.text_entry);
    EXPECT_EQ(h.text_entry->field.text(), "p");
    h.on_key_down_impl(KeyCode::KeyZ, U'z', false);
    // A second call while the entry is open must keep what was typed. Starting over would show "p"
    // again, as begin_text does when it replaces an open entry.
    h.begin_rename();
    EXPECT_EQ(h.text_entry->field.text(), "z");
}

TEST(HandlerText, APressPutsTheCaretAtTheNearestBoundaryOfTheDrawnFieldAndCollapsesTheSelection) {
    vantel::fonts::Fonts& fonts = vantel::test::shared_fonts();
    vantel_test::HandlerRig rig("text_caret", 1, vantel_test::Serve::Test, vantel_test_support::kRate, {},
                                &vantel_core::steady_clock(), {}, &fonts);
    MyWindowHandler& h = rig.handler;
    // Five letters in six bytes, for the accented one takes two. Carets count bytes, so they may
    // stand at 0, 1, 3, 4, 5 and 6.
    h.begin_text(Target{Target::DocumentName{}}, "h\xc3\xa9llo");
    vantel::widgets::field::Layout drawn;
    drawn.text_x = 100.0f;
    // Stands in for a drawn frame: the text begins 100 window pixels from the left.
    h.text_entry->layout = drawn;
    // Any value but zero will do, so that the reset by a press shows.
    h.text_entry->field.clock = 3.0f;
    struct Case {
        float x;  // window pixels
        std::size_t caret;
    };
    const float zoom = h.view().zoom;
    // Left of the text gives the start, half a pixel into the h is still nearer its front, and far
    // beyond the end gives 6, the length in bytes.
    for (const Case& c : {Case{0.0f, 0}, Case{100.5f, 0}, Case{5000.0f, 6}}) {
        // The view keeps the pointer in units that the zoom scales, so window pixels are divided
        // by it.
        h.view().pointer.x = c.x / zoom;
        h.place_text_caret();
        EXPECT_EQ(h.text_entry->field.caret(), c.caret) << c.x;
        EXPECT_EQ(h.text_entry->field.anchor(), c.caret) << c.x;
    }
    EXPECT_EQ(h.text_entry->field.clock, 0.0f);
    // Between the two bytes of the accented letter no caret stands: it is before or after it.
    for (float x = 100.0f; x < 140.0f; x += 0.5f) {
        h.view().pointer.x = x / zoom;
        h.place_text_caret();
        EXPECT_NE(h.text_entry->field.caret(), 2u) << x;
    }
}

// One rename each, from p.vntl (with its data folder p/) beside other.vntl: what is said, and
// what stands on disk and in the recent list after it.
TEST(HandlerText, RenamesFromTheTitleBar) {
    struct Case {
        const char* typed;
        bool untitled;
        const char* said;  // empty: nothing said
        const char* file;  // the document's file afterwards
    };
    // Spaces around a name are trimmed, and a blank name changes nothing. Typing the present name
    // is silent too, although p.vntl exists, so it must not be taken for a clash as "other" is. An
    // untitled document has no file to rename.
    const std::vector<Case> cases = {
        {"  q  ", false, "Renamed to q", "q.vntl"},
        {"p", false, "", "p.vntl"},
        {"   ", false, "", "p.vntl"},
        {"q", true, "", ""},
        {"a/b", false, "Can't rename: that is not a name", "p.vntl"},
        {"other", false, "Can't rename: other already exists", "p.vntl"},
    };
    for (const Case& c : cases) {
        // Each case runs in a process of its own, since the environment and the started logging
        // belong to the whole process. The child prints what it finds, and the checks are made
        // here on its output.
        auto run = vantel_test::run_in_child([&] {
            ::unsetenv("VANTEL_LOG");
            vantel::logging::start();
            vantel_test::HandlerRig rig("text_rename", 1, vantel_test::Serve::Test);
            MyWindowHandler& h = rig.handler;
            const fs::path p = rig.folder / "p.vntl";
            touch(p);
            fs::create_directories(rig.folder / "p");
            touch(rig.folder / "p" / "kept.wav");
            touch(rig.folder / "other.vntl");
            if (!c.untitled) {
                h.document().path = vantel::document::DocumentPath(p);
                // Remembered last, p.vntl heads the list, with other.vntl after it.
                h.remember_recent(rig.folder / "other.vntl");
                h.remember_recent(p);
            }
            // The field opens already holding the typed text, so Enter alone commits it.
            h.begin_text(Target{Target::DocumentName{}}, c.typed);
            h.on_key_down_impl(KeyCode::Enter, std::nullopt, false);
            std::printf("entry %d\n", h.text_entry.has_value());
            std::printf("file %s\n", h.document().path ? h.document().path->path().filename().c_str() : "");
            for (const auto& r : h.app_state().value().recent) std::printf("recent %s\n", r.filename().c_str());
            for (const char* f : {"p.vntl", "p/kept.wav", "q.vntl", "q/kept.wav", "other.vntl"})
                std::printf("exists %s %d\n", f, fs::exists(rig.folder / f));
        });
        ASSERT_TRUE(run.exited(0)) << c.typed << run.err;
        const std::string& out = run.out;
        SCOPED_TRACE(std::string("typed \"") + c.typed + "\"\n" + out);
        EXPECT_NE(out.find("entry 0\n"), std::string::npos);
        EXPECT_NE(out.find(std::string("file ") + c.file + "\n"), std::string::npos);
        EXPECT_EQ(out.find("Renamed") != std::string::npos || out.find("Can't") != std::string::npos, *c.said != '\0');
        if (*c.said) {
            // The colon before and the line end after pin the whole message, not just a part of
            // it.
            EXPECT_NE(out.find(std::string(": ") + c.said + "\n"), std::string::npos);
        }
        // False for the untitled case as well, whose expected file is empty: p.vntl and its folder
        // then stay where they are.
        const bool moved = std::string(c.file) == "q.vntl";
        EXPECT_NE(out.find(std::string("exists p.vntl ") + (moved ? "0" : "1")), std::string::npos);
        EXPECT_NE(out.find(std::string("exists q/kept.wav ") + (moved ? "1" : "0")), std::string::npos);
        EXPECT_NE(out.find(std::string("exists p/kept.wav ") + (moved ? "0" : "1")), std::string::npos);
        EXPECT_NE(out.find("exists other.vntl 1"), std::string::npos);
        if (moved) {
            // The new path heads the recent list; the old one has left it.
            EXPECT_NE(out.find("recent q.vntl\nrecent other.vntl\n"), std::string::npos);
            EXPECT_EQ(out.find("recent p.vntl"), std::string::npos);
        } else if (!c.untitled) {
            // The untitled case is left out because it never put anything on the recent list.
            EXPECT_NE(out.find("recent p.vntl\nrecent other.vntl\n"), std::string::npos);
        }
    }
}

}  // namespace
