#include <gtest/gtest.h>

#include <variant>

#include "patch_fixture.hpp"
#include "vantel/fonts/fonts.hpp"
#include "vantel/patch/world.hpp"
#include "vantel/patch/world_edit.hpp"
#include "vantel/spawn_site/spawn_site.hpp"
#include "vantel_dsp/modules/module.hpp"

using vantel::world::Introduction;
using vantel::world::Landing;
using vantel::world::World;
using vantel_core::ids::ModuleId;
using vantel_dsp::modules::Module;
using vantel_dsp::modules::ModuleDiscriminants;
using vantel_panel_decl::grid::GridPos;
using vantel_panel_decl::orient::PortFlow;

// A module brought into the world gets its kind's panel and settles on the free cell nearest
// the one it was wished at.
TEST(WorldPanels, IntroducedPanelsAreDescribedAndSettleClearOfEachOther) {
    World w = World::empty();
    Introduction intro = Introduction::of(w, false);
    intro.introduce(Module::create(ModuleDiscriminants::Vca, ModuleId{1}), Landing{Landing::At{{0, 0}}},
                    PortFlow::Forward);
    // The origin answered is where the panel settled, not where it was wished.
    const vantel::graphics::Point origin = intro.introduce(Module::create(ModuleDiscriminants::Vca, ModuleId{2}),
                                                           Landing{Landing::At{{0, 0}}}, PortFlow::Forward);
    EXPECT_FLOAT_EQ(origin.x, -64.0f);
    EXPECT_FLOAT_EQ(origin.y, 0.0f);
    const auto& first = w.panels.at(ModuleId{1});
    const auto& second = w.panels.at(ModuleId{2});
    EXPECT_EQ(first.footprint, (vantel_panel_decl::grid::GridSize{2, 3}));
    EXPECT_EQ(first.placement.claimed_cell(), (GridPos{0, 0}));
    EXPECT_EQ(second.placement.claimed_cell(), (GridPos{-2, 0}));  // two cells left beats three up
    EXPECT_TRUE(w.positions_dirty);
    ASSERT_TRUE(second.layout);
    EXPECT_EQ(second.trunk_in(), 0u);

    // The spawn-site roles read the same panels.
    const vantel::spawn_site::PatchRoles roles(w.panels, w.cords, w.teleports);
    const auto site = roles.site(ModuleId{1}, vantel_core::ids::Direction::In, 1);
    ASSERT_TRUE(site);
    EXPECT_EQ(site->role.kind, vantel_panel_decl::role::SignalKind::Amount);

    // Brought in again under its own id, a panel may keep its cell.
    intro.introduce(Module::create(ModuleDiscriminants::Vca, ModuleId{1}), Landing{Landing::At{{0, 0}}},
                    PortFlow::Forward);
    EXPECT_EQ(w.panels.at(ModuleId{1}).placement.claimed_cell(), (GridPos{0, 0}));
}

TEST(WorldPanels, LandingsCentreOnAPointOrFindRoomInAnArea) {
    World w = World::empty();
    Introduction intro = Introduction::of(w, false);
    // A VCA is 56 x 88 units: centred on (100, 100) its corner is (72, 56), cell (2, 2).
    intro.introduce(Module::create(ModuleDiscriminants::Vca, ModuleId{1}), Landing{Landing::Centred{100, 100}},
                    PortFlow::Forward);
    EXPECT_EQ(w.panels.at(ModuleId{1}).placement.claimed_cell(), (GridPos{2, 2}));
    // The roomiest spot of an empty 10 x 11 area is its middle.
    intro.introduce(Module::create(ModuleDiscriminants::Vca, ModuleId{2}),
                    Landing{Landing::MostFree{{20, 0, 10, 11}, {}}}, PortFlow::Forward);
    EXPECT_EQ(w.panels.at(ModuleId{2}).placement.claimed_cell(), (GridPos{24, 4}));
    // Nearest the point inside an area whose left part is taken by an extra rectangle.
    intro.introduce(Module::create(ModuleDiscriminants::Vca, ModuleId{3}),
                    Landing{Landing::Nearest{100, 500, {0, 10, 10, 10}, {{0, 10, 5, 10}}}}, PortFlow::Forward);
    EXPECT_EQ(w.panels.at(ModuleId{3}).placement.claimed_cell(), (GridPos{5, 14}));
}

// Panels saved on top of each other (a hand-edited or merged project) move apart as they load,
// in the project's order; every loaded panel is laid out with its fonts.
TEST(WorldPanels, SavedPanelsThatOverlapMoveApartOnLoad) {
    using vantel_test::project_of;
    vantel::fonts::Fonts fonts;
    vantel::world::LoadContext ctx;
    ctx.fonts = &fonts;
    const World w = vantel::world::from_project(project_of({{1, ModuleDiscriminants::Vca, 4, 4},
                                                            {2, ModuleDiscriminants::Vca, 5, 5},
                                                            {3, ModuleDiscriminants::Clock, 40, 40}},
                                                           {}),
                                                ctx);
    const auto first = w.panels.at(ModuleId{1}).placement.claimed_cell();
    const auto second = w.panels.at(ModuleId{2}).placement.claimed_cell();
    EXPECT_EQ(first, (GridPos{4, 4}));
    // A 2 x 3 panel at (5, 5) overlaps (4, 4); one cell right clears it, nearer than anything else.
    EXPECT_EQ(second, (GridPos{6, 5}));
    EXPECT_EQ(w.panels.at(ModuleId{3}).placement.claimed_cell(), (GridPos{40, 40}));
    for (const auto& [id, panel] : w.panels) {
        SCOPED_TRACE(id.value);
        ASSERT_TRUE(panel.layout);
        EXPECT_GT(panel.layout_cache.outer[0], 0.0f);
        EXPECT_EQ(panel.layout_cache.ports.size(), panel.descriptor()->ports.size());
        EXPECT_EQ(panel.layout_cache.widgets.size(), panel.descriptor()->slots.size());
    }
}

namespace {

using vantel::config::placement::CollisionPolicy;
using vantel::layout::module_panel::PanelPlacement;
using vantel_core::param::LayoutParamId;
using vantel_core::param::ParamValue;

// A four-step Seq with a VCA against its right edge, both settled.
struct SeqBesideVca {
    World w = World::empty();
    ModuleId seq{1}, vca{2};
    GridPos vca_cell{};

    SeqBesideVca() {
        Introduction intro = Introduction::of(w, false);
        Module s = Module::create(ModuleDiscriminants::Seq, seq);
        s.set_layout_param(LayoutParamId{0}, ParamValue::U16{4});
        intro.introduce(std::move(s), Landing{Landing::At{{0, 0}}}, PortFlow::Forward);
        vca_cell = {w.panels.at(seq).footprint.w, 0};
        intro.introduce(Module::create(ModuleDiscriminants::Vca, vca), Landing{Landing::At{vca_cell}},
                        PortFlow::Forward);
        EXPECT_EQ(w.panels.at(vca).placement.claimed_cell(), vca_cell) << "the VCA fits beside the Seq";
    }
    bool settled(ModuleId id) const {
        return std::holds_alternative<PanelPlacement::Settled>(w.panels.at(id).placement.v);
    }
};

}  // namespace

// A rebuilt panel is placed again only when its footprint changed: a Seq rebuilt at its own steps
// moves nothing; grown to twelve steps under Displace it lands where it was and pushes the VCA
// out of its way, both gliding; under FindFree it moves clear of the VCA instead. A missing
// or unplaced panel is left alone, and a dragged one is left to its drag.
TEST(WorldRelayout, AGrownPanelIsPlacedAgainUnderThePolicyAndAnUnchangedOneMovesNothing) {
    {
        SeqBesideVca r;
        r.w.positions_dirty = false;
        vantel::world::rematerialize(r.w, r.seq, CollisionPolicy::Displace);
        EXPECT_TRUE(r.settled(r.seq));
        EXPECT_TRUE(r.settled(r.vca));
        EXPECT_EQ(r.w.panels.at(r.vca).placement.claimed_cell(), r.vca_cell);
        EXPECT_TRUE(r.w.positions_dirty) << "the rebuilt panel's ports are placed again";
    }
    {
        SeqBesideVca r;
        const auto before = r.w.panels.at(r.seq).footprint;
        r.w.params.set_layout_param(r.seq, LayoutParamId{0}, ParamValue::U16{12});
        vantel::world::rematerialize(r.w, r.seq, CollisionPolicy::Displace);
        const auto& seq = r.w.panels.at(r.seq);
        ASSERT_GT(seq.footprint.w, before.w);
        EXPECT_TRUE(std::holds_alternative<PanelPlacement::Landing>(seq.placement.v));
        EXPECT_EQ(seq.placement.claimed_cell(), (GridPos{0, 0}));
        const auto& vca = r.w.panels.at(r.vca);
        EXPECT_TRUE(std::holds_alternative<PanelPlacement::Landing>(vca.placement.v));
        EXPECT_NE(vca.placement.claimed_cell(), r.vca_cell);
        EXPECT_FALSE(vantel::canvas::placement::overlaps(*seq.placement.claim(seq.footprint),
                                                         *vca.placement.claim(vca.footprint)));
    }
    {
        SeqBesideVca r;
        r.w.params.set_layout_param(r.seq, LayoutParamId{0}, ParamValue::U16{12});
        vantel::world::rematerialize(r.w, r.seq, CollisionPolicy::FindFree);
        EXPECT_EQ(r.w.panels.at(r.vca).placement.claimed_cell(), r.vca_cell);
        EXPECT_NE(r.w.panels.at(r.seq).placement.claimed_cell(), (GridPos{0, 0}));
    }
    {
        // A panel held by a panel drag stays with the pointer; its drop places it.
        SeqBesideVca r;
        r.w.panels.at(r.vca).placement.v = PanelPlacement::Dragging{r.vca_cell, 288.0f, 0.0f};
        r.w.params.set_layout_param(r.seq, LayoutParamId{0}, ParamValue::U16{12});
        vantel::world::rematerialize(r.w, r.seq, CollisionPolicy::Displace);
        EXPECT_TRUE(std::holds_alternative<PanelPlacement::Dragging>(r.w.panels.at(r.vca).placement.v));
        EXPECT_TRUE(std::holds_alternative<PanelPlacement::Landing>(r.w.panels.at(r.seq).placement.v));
    }
    {
        SeqBesideVca r;
        vantel::world::rematerialize(r.w, ModuleId{99}, CollisionPolicy::Displace);
        vantel::world::resolve_footprint_change(r.w, ModuleId{99}, CollisionPolicy::Displace);
        vantel::world::resolve_footprint_change_at(r.w, ModuleId{99}, {0, 0}, CollisionPolicy::Displace);
        r.w.panels.at(r.seq).placement.v = PanelPlacement::Unplaced{};
        r.w.params.set_layout_param(r.seq, LayoutParamId{0}, ParamValue::U16{12});
        vantel::world::rematerialize(r.w, r.seq, CollisionPolicy::Displace);
        vantel::world::resolve_footprint_change_at(r.w, r.seq, {0, 0}, CollisionPolicy::Displace);
        EXPECT_TRUE(std::holds_alternative<PanelPlacement::Unplaced>(r.w.panels.at(r.seq).placement.v));
        EXPECT_TRUE(r.settled(r.vca));
        EXPECT_EQ(r.w.panels.at(r.vca).placement.claimed_cell(), r.vca_cell);
    }
}
