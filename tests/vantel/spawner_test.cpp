// The module palette: its layout for the window it opens in, the name nearest the pointer, its
// fade; and in the window handler, shown by its action, closed by any key's release, which
// spawns the hovered kind where the palette opened or carries it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "fonts_rig.hpp"
#include "patch_fixture.hpp"
#include "prefs_surface.hpp"
#include "support/fonts.hpp"
#include "vantel/screens/spawner/spawner.hpp"
#include "vantel/usage/usage.hpp"
#include "vantel_dsp/modules/module_discriminants.hpp"

namespace {

using namespace vantel_test;
using vantel::graphics::Point;
using vantel::input::KeyCode;
using vantel::keymap::action::Action;
using vantel::keymap::action::Tag;
using vantel::screens::spawner::ListItem;
using vantel::screens::spawner::Spawner;
using vantel_dsp::module::ModuleCategory;
namespace modules = vantel_dsp::modules;

Spawner palette(Point size, std::vector<K> left_out = {}, float scale = 1.0f) {
    return Spawner(size, vantel::test::shared_fonts(), left_out, scale, {10.0f, 20.0f});
}

// Kinds come out grouped by category, in the order of the lists, so a caller comparing them with
// declaration order has to sort first.
std::vector<K> kinds_of(const Spawner& s) {
    std::vector<K> out;
    for (const auto& [category, list] : s.lists())
        for (const ListItem& item : list.items) out.push_back(item.kind);
    return out;
}

// The reference points into the palette's own lists, so the palette must outlive it.
const ListItem& item_of(const Spawner& s, K kind) {
    for (const auto& [category, list] : s.lists())
        for (const ListItem& item : list.items)
            if (item.kind == kind) return item;
    // ADD_FAILURE records the miss but does not return, so the first item is handed back to keep
    // the reference valid. This needs at least one list with an item in it.
    ADD_FAILURE() << "the palette shows " << modules::name(kind);
    return s.lists().begin()->second.items.front();
}

// The block of columns: from the first title's left to the last column's right edge.
std::pair<float, float> block_of(const Spawner& s) {
    const auto& last = std::prev(s.lists().end())->second;
    return {s.lists().begin()->second.position.x, last.position.x + last.width};
}

TEST(Spawner, ShowsEveryOfferedKindByCategoryInDeclarationOrderLessTheLeftOut) {
    const Spawner all = palette({1920.0f, 1080.0f});
    std::vector<K> offered;
    // The expected set is worked out from the module declarations, apart from the palette: a kind
    // is offered when release gives nothing for it.
    for (const K kind : modules::ModuleDiscriminantsIter{})
        if (!modules::release(kind)) offered.push_back(kind);
    std::vector<K> shown = kinds_of(all);
    for (const auto& [category, list] : all.lists()) {
        // A category with nothing to show gets no list at all, rather than an empty column.
        EXPECT_FALSE(list.items.empty());
        for (const ListItem& item : list.items) EXPECT_EQ(modules::category(item.kind), category);
        EXPECT_TRUE(std::is_sorted(list.items.begin(), list.items.end(),
                                   [](const ListItem& a, const ListItem& b) { return a.kind < b.kind; }));
    }
    std::sort(shown.begin(), shown.end());
    // Comparing sorted vectors, not sets, also catches a kind that is shown twice.
    EXPECT_EQ(shown, offered);

    const auto system = kinds_of(all);
    EXPECT_NE(std::find(system.begin(), system.end(), K::Out), system.end());
    const auto without = kinds_of(palette({1920.0f, 1080.0f}, {K::Out}));
    EXPECT_EQ(std::find(without.begin(), without.end(), K::Out), without.end());
    EXPECT_EQ(without.size(), offered.size() - 1);
}

TEST(Spawner, TheTypeStopsAtAThirdOnASmallWindowAndAtItsDesignSizeOnALargeOne) {
    struct Case {
        Point size;
        float scale;
        float zoom;
    };
    // The third window, 2000 by 1500 at scale 2, multiplies out to the same 4000 by 3000 as the
    // second, so both reach zoom 1.
    for (const Case& c : {Case{{400.0f, 300.0f}, 1.0f, 0.3f}, Case{{4000.0f, 3000.0f}, 1.0f, 1.0f},
                          Case{{2000.0f, 1500.0f}, 2.0f, 1.0f}}) {
        SCOPED_TRACE(c.size.x);
        const Spawner s = palette(c.size, {}, c.scale);
        EXPECT_FLOAT_EQ(s.zoom(), c.zoom);
        // Zoom grows the pitch and scale divides it: 48 * 0.3 / 1 = 14.4 for the small window, 48
        // * 1 / 2 = 24 for the scaled one. The reach follows at four pitches, 57.6 and 96.
        EXPECT_FLOAT_EQ(s.pitch(), 48.0f * c.zoom / c.scale);
        EXPECT_FLOAT_EQ(s.reach(), 4.0f * s.pitch());
        EXPECT_GE(s.gap(), s.pitch() / 4.0f);
        EXPECT_LE(s.gap(), s.pitch());
        // The block is centred either way, overflowing the small window.
        const auto [left, right] = block_of(s);
        // Equal margins mean centred. On the small window both are negative by the same amount.
        EXPECT_NEAR(left, c.size.x - right, 0.01f);
        // The longest list sets the height of the block: 64 design units for the title, then one
        // pitch for each of its items.
        std::size_t most = 0;
        for (const auto& [category, list] : s.lists()) most = std::max(most, list.items.size());
        const float top = s.lists().begin()->second.position.y;
        const float bottom = top + 64.0f * s.zoom() / c.scale + static_cast<float>(most) * s.pitch();
        EXPECT_NEAR(top, c.size.y - bottom, 0.01f);
    }
    // Long names in too narrow a window press the columns together, down to a quarter pitch.
    const Spawner narrow = palette({400.0f, 300.0f});
    EXPECT_FLOAT_EQ(narrow.gap(), narrow.pitch() / 4.0f);
    EXPECT_LT(block_of(narrow).first, 0.0f);
}

TEST(Spawner, ItemsStandInColumnsAPitchApartBelowTheirTitle) {
    const Spawner s = palette({1920.0f, 1080.0f});
    // Walks along the columns: each starts where the one before ended, plus one gap.
    float x = s.lists().begin()->second.position.x;
    for (const auto& [category, list] : s.lists()) {
        EXPECT_FLOAT_EQ(list.position.x, x);
        float widest = 0.0f;
        for (std::size_t i = 0; i < list.items.size(); ++i) {
            const ListItem& item = list.items[i];
            EXPECT_FLOAT_EQ(item.position.x, x);
            EXPECT_FLOAT_EQ(item.position.y, list.position.y + 64.0f * s.zoom() + static_cast<float>(i) * s.pitch());
            // The hover point lies a tenth of the way into the name, so a name 80 wide is aimed at
            // 8 from its left edge, at mid-height.
            EXPECT_FLOAT_EQ(item.hover.x, item.position.x + item.name.width() / 10.0f);
            EXPECT_FLOAT_EQ(item.hover.y, item.centre.y);
            widest = std::max(widest, item.name.width());
        }
        // The widest item sets the column's width; the title does not count towards it.
        EXPECT_FLOAT_EQ(list.width, widest);
        x += list.width + s.gap();
    }
}

TEST(Spawner, TheNameNearestThePointerWithinFourPitchesIsHovered) {
    Spawner s = palette({1920.0f, 1080.0f});
    const ListItem& sin = item_of(s, K::Sin);
    s.hover(sin.hover);
    EXPECT_EQ(s.hovered(), K::Sin);
    // Beside the rightmost hover point, to its right, every other name is farther: just inside
    // the reach it is hovered, just outside it nothing is.
    const ListItem* right = nullptr;
    for (const auto& [category, list] : s.lists())
        for (const ListItem& item : list.items)
            if (!right || item.hover.x > right->hover.x) right = &item;
    // Half a unit on either side of the reach tells the limit apart without testing the exact
    // boundary, where rounding could decide.
    s.hover({right->hover.x + s.reach() - 0.5f, right->hover.y});
    EXPECT_EQ(s.hovered(), right->kind);
    s.hover({right->hover.x + s.reach() + 0.5f, right->hover.y});
    EXPECT_FALSE(s.hovered());
}

TEST(Spawner, FadesInAndOutAnEighthOfASecondAndGivesUpOnceFaded) {
    vantel::test::PrefsSurface at(1.0f, 1920, 1080);
    Spawner s = palette({1920.0f, 1080.0f});
    const Point sin = item_of(s, K::Sin).hover;
    // A sixteenth of a second is half of the eighth the fade takes, hence the 0.5 below. The full
    // second after it would overshoot eight times, and the opening must stop at 1.
    EXPECT_TRUE(s.draw(at.g, at.theme.current, sin, 1.0f / 16.0f));
    EXPECT_FLOAT_EQ(s.opening(), 0.5f);
    EXPECT_EQ(s.hovered(), K::Sin) << "the draw takes the hover";
    EXPECT_TRUE(s.draw(at.g, at.theme.current, sin, 1.0f));
    EXPECT_FLOAT_EQ(s.opening(), 1.0f);
    EXPECT_FLOAT_EQ(at.g.scale(), 1.0f) << "the surface's scale is given back";
    s.close();
    EXPECT_TRUE(s.draw(at.g, at.theme.current, sin, 1.0f / 16.0f));
    // Two sixteenths use up the fade out, and false tells the caller that the palette is finished.
    EXPECT_FALSE(s.draw(at.g, at.theme.current, sin, 1.0f / 16.0f));
}

// --- In the window handler --------------------------------------------------------------------

struct Rig : FontsRig {
    vantel::test::PrefsSurface at{1.0f, 800, 500};

    explicit Rig(const Project& project) : FontsRig("spawner_handler") {
        // Loading comes first; the pending assignment and the dirty mark are then cleared, so a
        // mark seen later comes from what the test itself did.
        handler.load_world(project);
        (void)handler.take_assignment();
        handler.document().dirty_since.reset();
    }
    // The pointer over a window pixel, and a frame drawn so the palette sees it.
    void point_at(Point p) {
        handler.on_mouse_move_impl(window, p.x, p.y);
        frame();
    }
    void frame() {
        at.scene.reset();
        // A fixed step of a sixtieth keeps the fade independent of the clock: an eighth of a
        // second is 7.5 steps, so eight frames complete it.
        handler.draw_screen(at.g, 1.0f / 60.0f);
    }
    // The pixel of a kind's hover point (the window is at scale 1).
    Point over(K kind) { return item_of(*handler.spawner(), kind).hover; }
    std::size_t count(K kind) const {
        std::size_t n = 0;
        for (const auto& [id, entry] : handler.world().registry.entries()) n += entry.kind == kind;
        return n;
    }
    double spawns(K kind) {
        // Looked up with find, so a kind never spawned reads as 0 and the counts are left
        // untouched.
        const auto& counts = handler.files().usage.value().spawns.counts();
        const auto it = counts.find(kind);
        return it == counts.end() ? 0.0 : static_cast<double>(it->second);
    }
};

// The one module has id 0, which is why a module spawned afterwards is looked up as M(1).
Project sine() { return project_of({{0, K::Sin, 3, 3}}, {}); }

TEST(SpawnerHandler, ShowSpawnerTwiceShowsOneAndItReplacesAnotherScreen) {
    Rig rig(sine());
    auto& h = rig.handler;
    h.perform(Action(Tag::ShowHelp));
    ASSERT_TRUE(h.hotkeys());
    ASSERT_TRUE(h.perform(Action(Tag::ShowSpawner)));
    ASSERT_NE(h.spawner(), nullptr);
    EXPECT_EQ(h.hotkeys(), nullptr);
    rig.frame();
    // One frame brings the opening to about 0.13. A fresh palette would start again from 0, so an
    // equal value after the second action shows that the first was kept.
    const float opened = h.spawner()->opening();
    ASSERT_GT(opened, 0.0f);
    h.perform(Action(Tag::ShowSpawner));
    EXPECT_EQ(h.spawner()->opening(), opened) << "the one shown stays, not a fresh one";
    // Keys go to no one while it is held: "b" would open the browser.
    h.on_key_down_impl(KeyCode::KeyB, U'b', false);
    EXPECT_FALSE(h.floating_shown());
}

TEST(SpawnerHandler, OutIsMissingWhileThePatchHasOne) {
    // Both ways round, so that a palette which never offered Out would fail as well.
    for (const bool has_out : {false, true}) {
        Rig rig(has_out ? project_of({{0, K::Sin, 3, 3}, {1, K::Out, 12, 3}}, {}) : sine());
        rig.handler.perform(Action(Tag::ShowSpawner));
        const auto kinds = kinds_of(*rig.handler.spawner());
        EXPECT_EQ(std::find(kinds.begin(), kinds.end(), K::Out) != kinds.end(), !has_out);
    }
}

TEST(SpawnerHandler, AReleaseFartherThanFourPitchesFromEveryNameClosesWithoutSpawning) {
    Rig rig(sine());
    auto& h = rig.handler;
    // The bottom left corner of the 800 by 500 window, out of reach of the names.
    rig.point_at({2.0f, 490.0f});
    h.perform(Action(Tag::ShowSpawner));
    // The hover is taken while drawing, so a frame has to pass before it is read.
    rig.frame();
    ASSERT_FALSE(h.spawner()->hovered());
    h.on_key_up_impl(KeyCode::KeyZ, U'z');
    // Closing starts the fade; the palette stays with the handler until a later frame finds it
    // faded.
    ASSERT_NE(h.spawner(), nullptr);
    EXPECT_TRUE(h.spawner()->closing());
    EXPECT_EQ(h.world().registry.entries().size(), 1u);
    EXPECT_FALSE(h.document().dirty_since);
    // The fade ends and the frame drops it.
    for (int i = 0; i < 10; ++i) rig.frame();
    EXPECT_EQ(h.spawner(), nullptr);
}

TEST(SpawnerHandler, ALandingSpawnGoesWhereThePaletteOpenedAndIsCounted) {
    Rig rig(sine());
    auto& h = rig.handler;
    rig.point_at({600.0f, 400.0f});
    // Pan plus pointer turns the window position into a place in the patch. It is taken before the
    // pointer moves on to a name, because the spawn must land here.
    const Point opened{h.view().pan.x + h.view().pointer.x, h.view().pan.y + h.view().pointer.y};
    h.perform(Action(Tag::ShowSpawner));
    EXPECT_FLOAT_EQ(h.spawner()->landing().x, opened.x);
    rig.point_at(rig.over(K::Attn));
    ASSERT_EQ(h.spawner()->hovered(), K::Attn);
    // The palette was opened by an action, not a key, so the release of an unrelated key is enough
    // to close it and spawn.
    h.on_key_up_impl(KeyCode::KeyZ, U'z');
    ASSERT_EQ(rig.count(K::Attn), 1u);
    EXPECT_EQ(rig.spawns(K::Attn), 1.0);
    EXPECT_TRUE(h.files().usage.dirty());
    EXPECT_TRUE(h.document().dirty_since);
    EXPECT_FALSE(h.dragging()) << "nothing carried";
    const ModuleId attn = M(1);
    const auto rect = h.world().panels.at(attn).rect();
    ASSERT_TRUE(rect);
    EXPECT_TRUE(rect->contains(opened.x, opened.y)) << "centred where the palette opened, not under the pointer";
    // Compared with the setting, not with a fixed answer, so the test holds whichever way
    // select_spawned is set.
    EXPECT_EQ(h.selection().contains(attn), h.files().settings.value().spawning.select_spawned);
    // A second release while it fades spawns nothing more.
    h.on_key_up_impl(KeyCode::KeyX, U'x');
    EXPECT_EQ(rig.count(K::Attn), 1u);
}

TEST(SpawnerHandler, AStickySpawnIsCarriedFromThePointerAndCountedWhereItIsSetDown) {
    Rig rig(sine());
    auto& h = rig.handler;
    // Set before the palette opens and closes, so that the release carries the module instead of
    // landing it.
    h.files().settings.edit().spawning.palette = vantel::config::spawner::Stickiness::Sticks;
    rig.point_at({600.0f, 400.0f});
    h.perform(Action(Tag::ShowSpawner));
    rig.point_at(rig.over(K::Attn));
    h.on_key_up_impl(KeyCode::KeyZ, U'z');
    // The carried module is already in the registry while it hangs from the pointer; just the
    // usage count waits.
    ASSERT_EQ(rig.count(K::Attn), 1u);
    ASSERT_TRUE(h.dragging());
    EXPECT_TRUE(std::holds_alternative<vantel::Dragging::Panels>(h.dragging()->v));
    EXPECT_EQ(rig.spawns(K::Attn), 0.0) << "counted only once set down";
}

}  // namespace
