// The save snapshot: one dump per registered module, each writing its kind's state text with
// what the parameter store holds, and the view point of the visible canvas.
#include <gtest/gtest.h>

#include <map>
#include <memory>

#include "vantel/files/snapshot.hpp"
#include "vantel/patch/registry.hpp"
#include "vantel_dsp/layout_ctx.hpp"
#include "vantel_dsp/modules/module.hpp"

using namespace vantel::project;
using vantel::registry::ModuleRegistry;
using vantel_core::param::ParamId;
using vantel_core::param::ParamValue;
using vantel_dsp::modules::Module;
using Kind = vantel_dsp::modules::ModuleDiscriminants;

namespace {

// Stand-ins for the introduction records and the parameter store.
struct Introduced {
    std::map<ModuleId, std::shared_ptr<const ArrivedState>> writers;
    std::shared_ptr<const ArrivedState> arrived(ModuleId id) const { return writers.at(id); }
};
struct Params {
    std::map<ModuleId, StoredSettings> stored;
    std::map<ModuleId, StoredSettings> stored_by_module() const { return stored; }
};

}  // namespace

TEST(ModuleDumps, OnePerModuleWithItsSettingsSongAndKind) {
    ModuleRegistry registry;
    Introduced introduced;
    for (auto [kind, id] :
         {std::pair{Kind::Vca, 5u}, std::pair{Kind::TrackerSequencer, 2u}, std::pair{Kind::Vca, 9u}}) {
        Module m = Module::create(kind, ModuleId{id});
        introduced.writers[ModuleId{id}] = m.arrived();
        registry.insert(std::move(m));
    }
    Params params;
    params.stored[ModuleId{5}].params = {{ParamId{0}, ParamValue(ParamValue::F32{0.25f})}};
    params.stored[ModuleId{77}].params = {{ParamId{0}, ParamValue(ParamValue::F32{0.5f})}};  // not registered
    vantel_dsp::layout_ctx::SongDataRegistry songs;
    auto song = std::make_shared<const SequencerPatternData>();
    songs.set(ModuleId{2}, song);

    std::vector<ModuleDump> dumps = module_dumps(registry, introduced, params, songs);
    ASSERT_EQ(dumps.size(), 3u);
    EXPECT_EQ(dumps[0].module, ModuleId{2});
    EXPECT_EQ(dumps[0].kind, Kind::TrackerSequencer);
    EXPECT_EQ(dumps[0].song, song);
    EXPECT_EQ(dumps[1].module, ModuleId{5});
    EXPECT_EQ(dumps[1].song, nullptr);
    EXPECT_EQ(dumps[2].module, ModuleId{9});
    EXPECT_TRUE(dumps[2].stored.params.empty());

    // The stored gain reaches the text; a module the store knows nothing of writes its writer's
    // record as it stands.
    const std::string set = dumps[1].write();
    const std::string untouched = dumps[2].write();
    EXPECT_NE(set.find("gain:0.25"), std::string::npos) << set;
    EXPECT_EQ(untouched, introduced.writers[ModuleId{9}]->write(StoredSettings{}, nullptr));
    EXPECT_NE(set, untouched);
}

TEST(ModuleDumps, ViewPointIsTheCentreOfTheVisibleCanvas) {
    EXPECT_EQ(view_point(CanvasRect{0.0f, 0.0f, 1000.0f, 600.0f}, 2.0f, 10.0f, 20.0f), (ViewPoint{260.0f, 170.0f}));
    EXPECT_EQ(view_point(CanvasRect{200.0f, 40.0f, 800.0f, 560.0f}, 1.0f, -5.0f, 0.0f), (ViewPoint{595.0f, 320.0f}));
}
