#include <gtest/gtest.h>

#include <fstream>

#include "vantel/files/document.hpp"
#include "vantel_core/paths.hpp"

using vantel::document::Document;
using vantel::document::DocumentPath;
namespace fs = std::filesystem;

namespace {

struct TempDir {
    fs::path dir;
    TempDir() {
        char tmpl[] = "/tmp/vantel-doc-XXXXXX";
        dir = mkdtemp(tmpl);
    }
    ~TempDir() { fs::remove_all(dir); }
    void touch(const fs::path& rel, const std::string& text = "x") const { std::ofstream(dir / rel) << text; }
};

std::string read(const fs::path& p) {
    std::ifstream in(p);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace

TEST(DocumentPath, ExtensionNameAndDataFolder) {
    EXPECT_EQ(DocumentPath("a/b.mod").path(), "a/b.vntl");
    EXPECT_EQ(DocumentPath("a/b").path(), "a/b.vntl");
    EXPECT_EQ(DocumentPath("a/b.vntl").path(), "a/b.vntl");
    EXPECT_EQ(DocumentPath("a/Night.vntl").name(), "Night");
    EXPECT_EQ(DocumentPath("a/Night.vntl").data_dir(), "a/Night");
    EXPECT_EQ(DocumentPath("").name(), "Untitled");
    EXPECT_EQ(DocumentPath("a/N\xffght").name(), "N\xEF\xBF\xBDght");
}

TEST(DocumentPath, WithName) {
    DocumentPath p("songs/Old.vntl");
    EXPECT_EQ(p.with_name("  Night ")->path(), "songs/Night.vntl");
    EXPECT_EQ(p.with_name("live.take")->path(), "songs/live.vntl");
    EXPECT_EQ(p.with_name("live.")->path(), "songs/live.vntl");
    for (std::string_view bad : {std::string_view(""), std::string_view("   "), std::string_view(".."),
                                 std::string_view("."), std::string_view("a/b"), std::string_view("a\\b"),
                                 std::string_view("a\0b", 3)}) {
        auto r = p.with_name(bad);
        ASSERT_FALSE(r.ok()) << bad;
        EXPECT_EQ(r.error().text(), "that is not a name");
    }
}

TEST(DocumentPath, RenameMovesFileAndFolder) {
    TempDir t;
    t.touch("A.vntl", "project");
    fs::create_directory(t.dir / "A");
    t.touch("A/sample.wav");
    ASSERT_TRUE(DocumentPath(t.dir / "A.vntl").rename_to(DocumentPath(t.dir / "B.vntl")).ok());
    EXPECT_EQ(read(t.dir / "B.vntl"), "project");
    EXPECT_TRUE(fs::exists(t.dir / "B/sample.wav"));
    EXPECT_FALSE(fs::exists(t.dir / "A.vntl"));
    EXPECT_FALSE(fs::exists(t.dir / "A"));
}

TEST(DocumentPath, RenameNeverReplaces) {
    TempDir t;
    t.touch("A.vntl", "a");
    t.touch("B.vntl", "b");
    auto r = DocumentPath(t.dir / "A.vntl").rename_to(DocumentPath(t.dir / "B.vntl"));
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().text(), "B already exists");
    EXPECT_EQ(read(t.dir / "A.vntl"), "a");
    EXPECT_EQ(read(t.dir / "B.vntl"), "b");

    // A folder B stands in the way only when A has a folder to move.
    fs::remove(t.dir / "B.vntl");
    fs::create_directory(t.dir / "B");
    fs::create_directory(t.dir / "A");
    r = DocumentPath(t.dir / "A.vntl").rename_to(DocumentPath(t.dir / "B.vntl"));
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().text(), "B already exists");
    EXPECT_TRUE(fs::exists(t.dir / "A.vntl"));
    fs::remove(t.dir / "A");
    EXPECT_TRUE(DocumentPath(t.dir / "A.vntl").rename_to(DocumentPath(t.dir / "B.vntl")).ok());
    EXPECT_TRUE(fs::exists(t.dir / "B.vntl"));
}

TEST(DocumentPath, FailedFileMoveRollsTheFolderBack) {
    TempDir t;
    fs::create_directory(t.dir / "A");  // a folder but no project file: the file move fails
    auto r = DocumentPath(t.dir / "A.vntl").rename_to(DocumentPath(t.dir / "B.vntl"));
    ASSERT_FALSE(r.ok());
    EXPECT_TRUE(fs::exists(t.dir / "A"));
    EXPECT_FALSE(fs::exists(t.dir / "B"));
}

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
