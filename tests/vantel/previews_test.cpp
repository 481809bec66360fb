// Preview tiles: the room an area offers, a panel cut to it, the tile's outline and clip, the
// packing of tiles into shelves, and the miniature panels themselves.
#include <gtest/gtest.h>

#include <algorithm>
#include <utility>
#include <variant>
#include <vector>

#include "support/fonts.hpp"
#include "vantel/browser/offer.hpp"
#include "vantel/keymap/keymap.hpp"
#include "vantel/previews/cut.hpp"
#include "vantel/previews/pack.hpp"
#include "vantel/previews/previews.hpp"
#include "vantel/previews/shelving.hpp"
#include "vantel/surface/scaled.hpp"
#include "vantel/theme/theme.hpp"

namespace {

using namespace vantel::previews;
using vantel::graphics::Verb;
using Positions = std::vector<std::pair<float, float>>;

// A length of 24 holds one cell and 56 holds two, so the second cell costs 32 more and 55 still
// counts as one. Zero and negative lengths also give one, so callers get at least one cell on both
// axes.
TEST(PreviewRoom, CellsNeverFewerThanOne) {
    struct Case {
        float length;
        std::uint16_t cells;
    };
    for (const Case& c : {Case{23, 1}, Case{24, 1}, Case{55, 1}, Case{56, 2}, Case{0, 1}, Case{-40, 1}})
        EXPECT_EQ(cut::room(c.length, c.length, 1.0f, 1.0f), (std::pair{c.cells, c.cells})) << c.length;
    // The length is divided by zoom times scale before cells are counted: 112 / (0.5 * 4) = 56,
    // which is two cells.
    EXPECT_EQ(cut::room(112.0f, 1e12f, 0.5f, 4.0f).first, 2u) << "56 units at zoom x scale 2";
    // The count is held at the top of its 16-bit type. A plain conversion of so large a float
    // would be undefined.
    EXPECT_EQ(cut::room(112.0f, 1e12f, 0.5f, 4.0f).second, 65535u);

    // The panel's size comes first, then the room. Each axis takes the smaller of the two, and its
    // flag is set when the panel had to give way: 2 high in a room of 1 becomes 1, cut at the
    // bottom.
    EXPECT_EQ(cut::Fitted::of(3, 2, 5, 1), (cut::Fitted{3, 1, false, true}));
    EXPECT_EQ(cut::Fitted::of(3, 2, 3, 2), (cut::Fitted{3, 2, false, false}));
    // Spare room does not stretch a panel: 2 high in a room of 9 stays 2 and uncut.
    EXPECT_EQ(cut::Fitted::of(4, 2, 3, 9), (cut::Fitted{3, 2, true, false}));
}

TEST(PreviewTile, ATornEdgeSquaresItsCornersAndBitesIn) {
    // The tile spans x from 10 to 170 and y from 20 to 116; the bounds checked below come from
    // these edges.
    const cut::TileShape whole{10, 20, 160, 96, 1.0f, 1.0f, false, false};
    const auto uncut = whole.path(12.0f, 0.85f);
    EXPECT_EQ(uncut.front().verb, Verb::Move);
    EXPECT_EQ(uncut.back().verb, Verb::Close);
    // Three lines are enough for four straight sides because Close draws the last one.
    EXPECT_EQ(std::count_if(uncut.begin(), uncut.end(), [](const auto& e) { return e.verb == Verb::Line; }), 3);

    cut::TileShape torn = whole;
    torn.cut_right = true;
    torn.zoom = 2.0f;
    const auto path = torn.path(12.0f, 0.85f);
    // The right edge, 96 long at zoom 2: three waves of two half-waves, biting 8 inwards.
    const auto right = std::count_if(path.begin(), path.end(), [](const auto& e) {
        // p[2] is where a cubic ends. The top edge is left out and the bottom one included, so
        // every half-wave counts once by its end: 96 / 16 = 6.
        return e.verb == Verb::Cubic && e.p[2].x <= 170.0 && e.p[2].x >= 162.0 && e.p[2].y > 20.0 && e.p[2].y <= 116.0;
    });
    EXPECT_EQ(right, 6);
    // Starting from the uncut edge makes the check fail if no curve bites in at all.
    double deepest = 170.0;
    for (const auto& e : path)
        if (e.verb == Verb::Cubic && e.p[2].x > 100.0 && e.p[2].y > 20.5 && e.p[2].y < 115.5)
            deepest = std::min(deepest, e.p[2].x);
    EXPECT_DOUBLE_EQ(deepest, 162.0);
    // The top-right corner is square: a line runs to (170, 20); top-left stays rounded.
    EXPECT_TRUE(std::any_of(path.begin(), path.end(), [](const auto& e) {
        return e.verb == Verb::Line && e.p[0] == vantel::graphics::Vec2{170, 20};
    }));
    EXPECT_NE(path.front().p[0], (vantel::graphics::Vec2{10, 20}));
}

TEST(PreviewTile, OnlyACutOrFadedTileTakesAClipLayer) {
    vantel::graphics::Scene scene;
    vantel::elevation::ShadowRenderer shadows;
    vantel::surface::ScaledGraphics g(scene, shadows, 1.0f, 800.0f, 500.0f);
    // The scene is not emptied between calls, so the counts expected below are running totals.
    const auto clips = [&] {
        return std::count_if(scene.commands().begin(), scene.commands().end(),
                             [](const auto& c) { return std::holds_alternative<vantel::graphics::cmd::PushClip>(c); });
    };
    cut::TileShape shape{0, 0, 100, 80, 1.0f, 1.0f, false, false};
    int drawn = 0;
    // The callback adds no commands of its own; it counts calls, showing that the content is drawn
    // with or without a layer.
    shape.clip(g, {}, 1.0f, [&](auto&) { ++drawn; });
    EXPECT_EQ(clips(), 0);
    shape.clip(g, {}, 0.5f, [&](auto&) { ++drawn; });
    EXPECT_EQ(clips(), 1);
    // The whole, opaque tile left the scene empty, so this clip is its first command. The layer
    // carries the fade.
    EXPECT_FLOAT_EQ(std::get<vantel::graphics::cmd::PushClip>(scene.commands().front()).alpha, 0.5f);
    shape.cut_bottom = true;
    shape.clip(g, {}, 1.0f, [&](auto&) { ++drawn; });
    EXPECT_EQ(clips(), 2);
    EXPECT_EQ(drawn, 3);

    // The outline's stroke is twice as wide, clipped to the tile, so what shows lies inside it.
    shape.outline(g, {}, 1.5f, vantel::graphics::Color{1, 0, 0, 1});
    EXPECT_EQ(clips(), 3);
    // The stroke sits just before the closing PopClip, hence the second command from the end.
    const auto& stroke = std::get<vantel::graphics::cmd::Stroke>(scene.commands()[scene.commands().size() - 2]);
    EXPECT_DOUBLE_EQ(stroke.style.width, 3.0);
    EXPECT_TRUE(std::holds_alternative<vantel::graphics::cmd::PopClip>(scene.commands().back()));
}

TEST(PreviewPack, ShelvesAndCompact) {
    const std::vector<pack::Tile> four{{2, 3}, {2, 1}, {2, 1}, {2, 1}};
    // Three tiles of width 2 fill the 6, so the fourth opens a shelf below the tallest tile, at 3.
    EXPECT_EQ(pack::pack(four, 6, 0, pack::Packing::Shelves), (Positions{{0, 0}, {2, 0}, {4, 0}, {0, 3}}));
    // Compact packing stacks the low tiles beside the tall one until its height of 3 is used up.
    EXPECT_EQ(pack::pack(four, 6, 0, pack::Packing::Compact), (Positions{{0, 0}, {2, 0}, {2, 1}, {2, 2}}));
    auto five = four;
    five.push_back({2, 1});
    // The second column is now full to 3, so a fifth tile goes to the top of the next one.
    EXPECT_EQ(pack::pack(five, 6, 0, pack::Packing::Compact).back(), (std::pair{4.0f, 0.0f}));

    auto broken = four;
    // The third field forces a new row, even where the tile would still fit beside the last one.
    broken.push_back({2, 1, true});
    EXPECT_EQ(pack::pack(broken, 6, 0, pack::Packing::Shelves).back(), (std::pair{0.0f, 4.0f}));
    EXPECT_EQ(pack::pack(broken, 6, 0, pack::Packing::Compact).back(), (std::pair{0.0f, 3.0f}));
    // With gaps, three tiles need 2 + 0.5 + 2 + 0.5 + 2 = 7, so two stand on a shelf. The second
    // shelf runs from 3.5 to 4.5 and the broken tile starts one gap below it.
    EXPECT_EQ(pack::pack(broken, 6, 0.5f, pack::Packing::Shelves).back(), (std::pair{0.0f, 4.5f + 0.5f}));
    // After a break compact packing no longer reaches into the block above.
    broken.push_back({2, 1});
    // The column at x = 4 is still free from the top, yet the tile lands beside the one that
    // broke.
    EXPECT_EQ(pack::pack(broken, 6, 0, pack::Packing::Compact).back(), (std::pair{2.0f, 3.0f}));

    // A break on the first tile has nothing to end, so it must not leave an empty row on top.
    const std::vector<pack::Tile> first_breaks{{2, 1, true}, {2, 1}};
    EXPECT_EQ(pack::pack(first_breaks, 6, 0, pack::Packing::Shelves), (Positions{{0, 0}, {2, 0}}));
    const std::vector<pack::Tile> spaced{{2, 1}, {2, 1}, {2, 1}};
    // Two tiles and a gap take 4.5 of 5. The third drops by the shelf's height plus one gap, 1 +
    // 0.5.
    EXPECT_EQ(pack::pack(spaced, 5, 0.5f, pack::Packing::Shelves), (Positions{{0, 0}, {2.5f, 0}, {0, 1.5f}}));
    const std::vector<pack::Tile> exact{{4, 1}, {2, 1}, {7, 1}};
    EXPECT_EQ(pack::pack(exact, 6, 0, pack::Packing::Shelves), (Positions{{0, 0}, {4, 0}, {0, 1}}))
        << "a tile exactly as wide as what is left stays; a tile wider than the room stands alone";
}

TEST(PreviewPack, ShelvingPutsTheCaptionAboveThePreview) {
    const shelving::Shelving s{0.0f, 1, pack::Packing::Shelves};
    const std::vector<shelving::Shelving::Item> items{{{2, 3, false, false}, false}, {{2, 1, false, false}, true}};
    // The positions are those of the previews, below a caption of height 1. The first block is 1 +
    // 3 = 4 high; the second item's own flag starts a row there, which puts its preview at 5.
    EXPECT_EQ(s.place(items, 6), (Positions{{0, 1}, {0, 5}}));
}

TEST(Previews, EveryOfferedKindBuildsOnceAndDraws) {
    vantel::usage::Usage usage;
    const vantel::keymap::KeyMap keys;
    const auto kinds = vantel::browser::offer::Offer(usage, keys, false).kinds();
    // This count must change with the set of kinds offered.
    ASSERT_EQ(kinds.size(), 43u);
    Previews previews;
    vantel::theme::Theme theme;
    vantel::graphics::Scene scene;
    vantel::elevation::ShadowRenderer shadows;
    vantel::surface::ScaledGraphics g(scene, shadows, 1.0f, 1920.0f, 1080.0f);
    auto& fonts = vantel::test::shared_fonts();
    for (const auto kind : kinds) {
        const auto [w, h] = previews.size_cells(kind, fonts);
        EXPECT_GE(w, 1u) << vantel_dsp::modules::name(kind);
        EXPECT_GE(h, 1u) << vantel_dsp::modules::name(kind);
        const auto& panel = previews.panel(kind, fonts).panel;
        EXPECT_EQ(panel.origin(), (vantel::graphics::Point{0, 0}));
        const std::size_t before = scene.commands().size();
        previews.draw(kind, g, fonts, theme, {0, 0, 200, 120, 1.0f, 1.0f, true, true}, 1.0f, 1.0f, 1.0f, 0.5f);
        // A cut tile's PushClip and PopClip already make two commands, so more than two means
        // something was drawn between them.
        EXPECT_GT(scene.commands().size(), before + 2) << vantel_dsp::modules::name(kind);
    }
    // Comparing addresses shows that the second call returns the same stored panel, not an equal
    // copy.
    const auto* first = &previews.panel(kinds.front(), fonts).panel;
    EXPECT_EQ(&previews.panel(kinds.front(), fonts).panel, first) << "built once";

    // Seen at half the rendered size: a scene of its own laid over; inside an open text batch,
    // drawn straight at the smaller size instead of the fatal transformed scene.
    const auto transforms = [&] {
        return std::count_if(scene.commands().begin(), scene.commands().end(), [](const auto& c) {
            return std::holds_alternative<vantel::graphics::cmd::PushTransform>(c);
        });
    };
    // The loop above may have left transforms in the scene, so the check is against this count,
    // not zero.
    const auto laid = transforms();
    const cut::TileShape tile{40, 40, 200, 120, 1.0f, 1.0f, false, false};
    previews.draw(vantel_dsp::modules::ModuleDiscriminants::Vca, g, fonts, theme, tile, 0.5f, 1.0f, 1.0f, 1.0f);
    EXPECT_GT(transforms(), laid);
    const auto in_batch = transforms();
    // The arguments match the draw above, so the open batch alone accounts for the different
    // result.
    g.batch_text([&](auto& inner) {
        previews.draw(vantel_dsp::modules::ModuleDiscriminants::Vca, inner, fonts, theme, tile, 0.5f, 1.0f, 1.0f, 1.0f);
    });
    EXPECT_EQ(transforms(), in_batch);
}

}  // namespace
