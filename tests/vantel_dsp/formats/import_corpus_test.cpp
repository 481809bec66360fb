// Every file of the shared tracker corpus that its reader takes imports along both axes into a
// patch whose identifiers, teleports and engine cords hold together.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>

#include "vantel_dsp/formats/import_pipeline.hpp"
#include "vantel_dsp/modules/module.hpp"

namespace {
using namespace vantel_dsp::formats;
using namespace vantel_dsp::formats::import;
using K = vantel_dsp::modules::ModuleDiscriminants;

// Climbs from the source directory through its parents and returns the first one's corpus folder.
// The root itself isn't tried, and an empty path tells the caller to skip.
std::filesystem::path tracker_corpus() {
    for (std::filesystem::path p = VANTEL_SOURCE_DIR; !p.empty() && p != p.root_path(); p = p.parent_path())
        if (std::filesystem::is_directory(p / "shared/corpus/tracker")) return p / "shared/corpus/tracker";
    return {};
}

// Identifiers have to run without gaps from first, in list order. An ASSERT that fails in here
// ends this function but not the calling test, which goes on to the next import.
void check_patch(const ImportedPatch& p, std::uint64_t first) {
    std::map<ModuleId, K> kinds;
    for (std::size_t i = 0; i < p.modules.size(); ++i) {
        ASSERT_EQ(p.modules[i].id.value, first + i);
        kinds.emplace(p.modules[i].id, p.modules[i].module.kind());
    }
    std::size_t sequencers = 0;
    for (const auto& [id, kind] : kinds) sequencers += kind == K::TrackerSequencer;
    EXPECT_EQ(sequencers, p.track_rows.size());
    for (const auto& c : p.cords) {
        EXPECT_TRUE(kinds.contains(c.from.module_id));
        EXPECT_TRUE(kinds.contains(c.to.module_id));
    }
    // at() throws for an identifier that no module has, so a dangling teleport end fails the test
    // too.
    for (const auto& [rx, tx] : p.teleports) {
        EXPECT_EQ(kinds.at(rx), K::TeleRx);
        EXPECT_EQ(kinds.at(tx), K::TeleTx);
    }
    // The engine's cords run through the teleports, so a receiver may not be left as a source nor
    // a transmitter as a destination.
    for (const auto& c : p.engine_connections()) {
        EXPECT_NE(kinds.at(c.src.module_id), K::TeleRx);
        EXPECT_NE(kinds.at(c.dst.module_id), K::TeleTx);
    }
    for (const auto& [id, sample, name] : p.samples) {
        EXPECT_EQ(kinds.at(id), K::Sampler);
        EXPECT_GT(sample->frames, 0u);
    }
}

TEST(TrackerCorpus, EveryReadableFileImportsAlongBothAxes) {
    const auto corpus = tracker_corpus();
    if (corpus.empty()) GTEST_SKIP() << "no tracker corpus beside the checkout";
    std::size_t imported = 0;
    for (const std::string folder : {"songs", "behaviour", "malformed"}) {
        for (const auto& e : std::filesystem::directory_iterator(corpus / folder)) {
            if (e.path().extension() == ".md") continue;
            SCOPED_TRACE(e.path().string());
            auto parsed = parse_tracker_file(e.path());
            if (!parsed) continue;  // the readers' own corpus test names the refusals
            for (const TrackAxis axis : {TrackAxis::Instrument, TrackAxis::Channel}) {
                // A first identifier other than 0 and an origin off zero, one coordinate negative,
                // keep the import from passing by assuming a patch that starts at nothing.
                const ImportedPatch p = import_parsed(parsed->raw, ModuleId{7}, -3, 5, axis, MasterHighPass::Guarded);
                check_patch(p, 7);
            }
            ++imported;
        }
    }
    // Refused files are passed over above, so without this count a corpus in which every file was
    // refused would pass.
    EXPECT_GT(imported, 0u);
}

}  // namespace
