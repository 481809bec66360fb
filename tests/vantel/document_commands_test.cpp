// The handler's commands on the project as a whole: opening, adopting, a new project, saving,
// and the recent list with the menu rows it offers.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "handler_fixture.hpp"
#include "patch_fixture.hpp"
#include "vantel/files/saved.hpp"
#include "vantel/patch/world.hpp"

using namespace vantel_test;
using vantel::DocumentStep;
using vantel::RecentRow;
using vantel::document::DocumentPath;
namespace fs = std::filesystem;

namespace {

struct Documents : HandlerRig {
    Documents() : HandlerRig("document_commands") {}

    // A project file of one Sin and an Out.
    DocumentPath project_file(const std::string& name) {
        const DocumentPath path(folder / (name + ".vntl"));
        EXPECT_TRUE(vantel::saved::save_to_file(project_of({{1, K::Sin}, {2, K::Out}}, {{1, 0, 2, 0}}), path.path()));
        return path;
    }
    const std::vector<fs::path>& recent() const { return handler.app_state().value().recent; }
};

}  // namespace

TEST(DocumentCommands, TheRecentListKeepsTheNewestEightWithoutRepeats) {
    Documents d;
    std::vector<DocumentPath> files;
    for (int i = 0; i < 9; ++i) files.push_back(d.project_file("p" + std::to_string(i)));
    for (const DocumentPath& f : files) d.handler.open_document(f);

    std::vector<fs::path> newest;
    for (int i = 8; i >= 1; --i) newest.push_back(files[i].path());
    EXPECT_EQ(d.recent(), newest);
    EXPECT_TRUE(d.handler.app_state().dirty());
    EXPECT_EQ(d.handler.document().path, files[8]);
    EXPECT_EQ(d.handler.generation(), 9u);

    // A reopen moves the entry to the front.
    d.handler.open_document(files[3]);
    EXPECT_EQ(d.recent().front(), files[3].path());
    EXPECT_EQ(d.recent().size(), 8u);
    EXPECT_EQ(std::count(d.recent().begin(), d.recent().end(), files[3].path()), 1);

    // The menu leaves out the open project and a file that is gone, which stay in the list.
    fs::remove(files[5].path());
    std::vector<RecentRow> rows = d.handler.recent_rows();
    std::vector<std::string> labels;
    for (const RecentRow& r : rows) labels.push_back(r.label);
    EXPECT_EQ(labels, (std::vector<std::string>{"p8", "p7", "p6", "p4", "p2", "p1"}));
    EXPECT_EQ(d.recent().size(), 8u);

    d.handler.forget_recent(files[8].path());
    EXPECT_EQ(d.recent().size(), 7u);
}

TEST(DocumentCommands, AFileThatDoesNotReadChangesNothing) {
    Documents d;
    const DocumentPath good = d.project_file("good");
    d.handler.open_document(good);
    d.handler.document().mark_dirty();
    const auto before = d.recent();
    const auto generation = d.handler.generation();

    const DocumentPath bad(d.folder / "bad.vntl");
    std::ofstream(bad.path()) << "not a project";
    d.handler.carry_on(DocumentStep{DocumentStep::Open{bad}});
    d.handler.open_document(DocumentPath(d.folder / "missing.vntl"));

    EXPECT_EQ(d.handler.document().path, good);
    EXPECT_TRUE(d.handler.document().dirty_since);
    EXPECT_EQ(d.recent(), before);
    EXPECT_EQ(d.handler.generation(), generation);
    EXPECT_EQ(d.handler.world().registry.entries().size(), 2u);
}

TEST(DocumentCommands, ANewProjectIsTheDefaultPatchWithoutAPath) {
    Documents d;
    d.handler.open_document(d.project_file("old"));
    d.handler.document().mark_dirty();
    d.handler.carry_on(DocumentStep{DocumentStep::New{}});
    EXPECT_FALSE(d.handler.document().path);
    EXPECT_FALSE(d.handler.document().dirty_since);
    EXPECT_EQ(d.handler.world().registry.entries().size(), 5u);
    EXPECT_EQ(d.recent().size(), 1u);

    // Without a path a save goes to the default project file and the document keeps no path.
    d.handler.dump_project();
    d.handler.settle();
    EXPECT_TRUE(fs::exists(d.paths.project_file()));
    EXPECT_FALSE(d.handler.document().path);

    // A save-as gives the document its path and heads the recent list.
    d.handler.document().mark_dirty();
    const DocumentPath chosen(d.folder / "live.txt");
    d.handler.save_as_completed(chosen);
    d.handler.settle();
    EXPECT_EQ(d.handler.document().path->path(), d.folder / "live.vntl");
    EXPECT_FALSE(d.handler.document().dirty_since);
    EXPECT_EQ(d.recent().front(), d.folder / "live.vntl");
    EXPECT_TRUE(fs::exists(d.folder / "live.vntl"));
}
