/*
 * Checks how a project path is normalised, named and renamed on disk, and how a document tracks
 * unsaved changes and picks the file it saves to. The naming cases work on text alone, while the
 * rename cases use real files in a fresh temporary folder, where the project file and the data
 * folder of the same name move as a pair or not at all. The document case builds on the same path
 * type, so "x/Night" needs no extension.
 */
#include <gtest/gtest.h>

#include "support/temp_dir.hpp"
#include "vantel/files/document.hpp"
#include "vantel_core/paths.hpp"

using vantel::document::Document;
using vantel::document::DocumentPath;
using vantel_test::read_file;
using vantel_test::TempDir;
namespace fs = std::filesystem;

TEST(DocumentPath, ExtensionNameAndDataFolder) {
    EXPECT_EQ(DocumentPath("a/b.mod").path(), "a/b.vntl");
    EXPECT_EQ(DocumentPath("a/b").path(), "a/b.vntl");
    EXPECT_EQ(DocumentPath("a/b.vntl").path(), "a/b.vntl");
    EXPECT_EQ(DocumentPath("a/Night.vntl").name(), "Night");
    EXPECT_EQ(DocumentPath("a/Night.vntl").data_dir(), "a/Night");
    EXPECT_EQ(DocumentPath("").name(), "Untitled");
    // A lone 0xFF is not valid UTF-8, so the name carries U+FFFD, bytes EF BF BD, in its place.
    EXPECT_EQ(DocumentPath("a/N\xffght").name(), "N\xEF\xBF\xBDght");
}

TEST(DocumentPath, WithName) {
    DocumentPath p("songs/Old.vntl");
    EXPECT_EQ(p.with_name("  Night ")->path(), "songs/Night.vntl");
    // What follows the last dot counts as an extension and gives way to .vntl, so "take" is lost,
    // and so is a bare trailing dot.
    EXPECT_EQ(p.with_name("live.take")->path(), "songs/live.vntl");
    EXPECT_EQ(p.with_name("live.")->path(), "songs/live.vntl");
    // The last entry gives its length, 3, because a view made from the literal alone would stop at
    // the zero byte and read "a", a valid name.
    for (std::string_view bad :
         {std::string_view(""), std::string_view("   "), std::string_view(".."), std::string_view("."),
          std::string_view("a/b"), std::string_view("a\\b"), std::string_view("a\0b", 3)}) {
        auto r = p.with_name(bad);
        ASSERT_FALSE(r.ok()) << bad;
        EXPECT_EQ(r.error().text(), "that is not a name");
    }
}

TEST(DocumentPath, RenameMovesFileAndFolder) {
    TempDir t;
    t.write("A.vntl", "project");
    fs::create_directory(t.path() / "A");
    t.write("A/sample.wav", "x");
    ASSERT_TRUE(DocumentPath(t.path() / "A.vntl").rename_to(DocumentPath(t.path() / "B.vntl")).ok());
    EXPECT_EQ(read_file(t.path() / "B.vntl"), "project");
    EXPECT_TRUE(fs::exists(t.path() / "B/sample.wav"));
    EXPECT_FALSE(fs::exists(t.path() / "A.vntl"));
    EXPECT_FALSE(fs::exists(t.path() / "A"));
}

TEST(DocumentPath, RenameNeverReplaces) {
    TempDir t;
    t.write("A.vntl", "a");
    t.write("B.vntl", "b");
    auto r = DocumentPath(t.path() / "A.vntl").rename_to(DocumentPath(t.path() / "B.vntl"));
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().text(), "B already exists");
    EXPECT_EQ(read_file(t.path() / "A.vntl"), "a");
    EXPECT_EQ(read_file(t.path() / "B.vntl"), "b");

    // A folder B stands in the way only when A has a folder to move.
    fs::remove(t.path() / "B.vntl");
    fs::create_directory(t.path() / "B");
    fs::create_directory(t.path() / "A");
    r = DocumentPath(t.path() / "A.vntl").rename_to(DocumentPath(t.path() / "B.vntl"));
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().text(), "B already exists");
    EXPECT_TRUE(fs::exists(t.path() / "A.vntl"));
    fs::remove(t.path() / "A");
    EXPECT_TRUE(DocumentPath(t.path() / "A.vntl").rename_to(DocumentPath(t.path() / "B.vntl")).ok());
    EXPECT_TRUE(fs::exists(t.path() / "B.vntl"));
}

TEST(DocumentPath, FailedFileMoveRollsTheFolderBack) {
    TempDir t;
    fs::create_directory(t.path() / "A");  // a folder but no project file: the file move fails
    auto r = DocumentPath(t.path() / "A.vntl").rename_to(DocumentPath(t.path() / "B.vntl"));
    ASSERT_FALSE(r.ok());
    EXPECT_TRUE(fs::exists(t.path() / "A"));
    EXPECT_FALSE(fs::exists(t.path() / "B"));
}

// The first mark wins: a second one five seconds later leaves the time as it was. A rename changes
// the path but saves nothing, so the mark stays, while save_as clears it.
TEST(Document, DirtySinceAndTarget) {
    Document d;
    EXPECT_EQ(d.name(), "Untitled");
    auto t0 = Document::Clock::now();
    d.mark_dirty(t0);
    d.mark_dirty(t0 + std::chrono::seconds(5));
    EXPECT_EQ(*d.dirty_since, t0);
    d.rename(DocumentPath("x/Night"));
    EXPECT_EQ(*d.dirty_since, t0);
    EXPECT_EQ(d.name(), "Night");
    d.save_as(DocumentPath("y/Day"));
    EXPECT_FALSE(d.dirty_since.has_value());

    auto paths = vantel_core::paths::Paths::rooted("/tmp/appdir");
    EXPECT_EQ(d.target(paths), "y/Day.vntl");
    EXPECT_EQ(Document{}.target(paths), paths.project_file());
}
