// The Machine's pad grid: which pad a point names, scrolling by rows, and what a grid draws.
#include <gtest/gtest.h>

#include <vector>

#include "display_stage.hpp"
#include "support/expect_fatal.hpp"
#include "vantel/widgets/machine.hpp"

using namespace vantel::test::displays;
using namespace vantel::widgets;
using vantel::graphics::Color;
using vantel::graphics::Point;
using vantel::graphics::cmd::Fill;
using vantel::graphics::cmd::GlyphRun;
using vantel::graphics::cmd::Stroke;
using machine::MachineView;
using machine::MachineWidget;
using machine::PressTarget;

namespace {

std::vector<machine::PadDisplayInfo> pads(std::size_t n) {
    std::vector<machine::PadDisplayInfo> out(n);
    for (std::size_t i = 0; i < n; ++i) out[i].name = "pad " + std::to_string(i);
    return out;
}

// 10 pads in 4 columns and 2 visible rows, 400 x 200: cells of 100 x 100.
MachineWidget kit() { return MachineWidget(pads(10), 400.0f, 200.0f, 0, 0, 4, 2); }

struct Draw {
    Stage stage;
    void operator()(MachineWidget& grid, const MachineView& view, std::optional<Point> pointer = std::nullopt,
                    std::optional<std::size_t> held = std::nullopt,
                    std::optional<machine::DropMark> drop = std::nullopt) {
        grid.draw(
            machine::MachineDrawCtx{stage.g, stage.theme, vantel::test::shared_fonts(), {}, view, pointer, held, drop});
    }
};

}  // namespace

TEST(MachineGrid, TenPadsInFourColumnsScrollOneRowAndPressesFindPadsAndChevrons) {
    MachineWidget grid = kit();
    MachineView view;
    EXPECT_EQ(grid.total_rows(), 3u);
    EXPECT_EQ(grid.max_scroll(), 1u);
    // The cell under a point, a free cell of the last row included.
    EXPECT_EQ(grid.cell_at({150, 150}, {}, view), 5u);
    EXPECT_EQ(grid.cell_at({-1, 10}, {}, view), std::nullopt);
    EXPECT_EQ(grid.cell_at({10, 200.5f}, {}, view), std::nullopt);
    // Only the down chevron shows at the top.
    EXPECT_EQ(grid.press_target({390, 110}, {}, view), (PressTarget{PressTarget::Later{}}));
    EXPECT_NE(grid.press_target({390, 90}, {}, view), (PressTarget{PressTarget::Earlier{}}));
    grid.scroll_by(view, 5);
    EXPECT_EQ(view.scroll, 1u);
    EXPECT_EQ(grid.cell_at({350, 150}, {}, view), 11u) << "a free cell past pad 9";
    EXPECT_EQ(grid.press_target({350, 150}, {}, view), std::nullopt) << "no pad there";
    EXPECT_EQ(grid.press_target({150, 150}, {}, view), (PressTarget{PressTarget::Pad{9}}));
    EXPECT_EQ(grid.press_target({390, 90}, {}, view), (PressTarget{PressTarget::Earlier{}}));
    EXPECT_EQ(grid.press_target({390, 110}, {}, view), std::nullopt) << "nothing further down";
    grid.scroll_by(view, -3);
    EXPECT_EQ(view.scroll, 0u);
    // A scroll left past the end by a smaller kit counts as the end.
    view.scroll = 7;
    EXPECT_EQ(grid.cell_at({10, 10}, {}, view), 4u);
}

TEST(MachineGrid, ThePlayButtonIsAtMostFortyUnitsAndOnlyItStrikes) {
    const struct {
        float width, height;
        Point inside, outside;  // in cell 0
    } cases[] = {
        {30.0f, 30.0f, {1, 1}, {31, 1}},      // a 30 unit cell: a button of 30
        {100.0f, 60.0f, {31, 11}, {29, 30}},  // 100 x 60: 40 centred, from (30, 10)
    };
    for (const auto& c : cases) {
        MachineWidget grid(pads(1), c.width, c.height, 0, 0, 1, 1);
        MachineView view;
        EXPECT_EQ(grid.press_target(c.inside, {}, view), (PressTarget{PressTarget::Pad{0}})) << c.width;
        EXPECT_EQ(grid.press_target(c.outside, {}, view), std::nullopt) << c.width;
    }
    // A grid of no columns or rows is one of one; no pads find nothing.
    MachineWidget bare({}, 100.0f, 100.0f, 0, 0, 0, 0);
    EXPECT_EQ(bare.columns(), 1);
    EXPECT_EQ(bare.rows(), 1);
    EXPECT_EQ(bare.press_target({50, 50}, {}, MachineView{}), std::nullopt);
}

TEST(MachineGrid, SoloedPadsDimTheOthersAndGroupsNumberTheirPads) {
    const auto sample = sample_of(4096);
    auto kit_pads = pads(3);
    for (auto& p : kit_pads) p.sample = sample;
    kit_pads[1].soloed = true;
    kit_pads[0].choke = 0;
    kit_pads[2].choke = 3;
    MachineWidget grid(kit_pads, 300.0f, 100.0f, 2, 2, 3, 1);
    MachineView view;
    Draw draw;
    draw(grid, view);
    const auto fills = draw.stage.commands<Fill>();
    ASSERT_EQ(fills.size(), 3u) << "a waveform a pad";
    // The soloed pad alone labels in the foreground.
    const auto runs = draw.stage.commands<GlyphRun>();
    std::vector<Color> colours;
    for (const auto* r : runs) colours.push_back(r->color);
    const auto& c = draw.stage.theme.current;
    // Labels and group numbers, pad by pad: "1" for group 0, none for pad 1, "4" for group 3.
    EXPECT_EQ(colours,
              (std::vector<Color>{c.surface_mid, c.surface_high, c.foreground, c.surface_mid, c.surface_high}));

    // Every pad in one group: no numbers.
    MachineWidget same(kit_pads, 300.0f, 100.0f, 1, 1, 3, 1);
    Draw plain;
    plain(same, view);
    EXPECT_EQ(plain.stage.commands<GlyphRun>().size(), 3u);
}

TEST(MachineGrid, HoverHeldPadsAndDropsMarkTheGrid) {
    MachineWidget grid = kit();
    MachineView view;
    const struct {
        std::optional<Point> pointer;
        std::optional<std::size_t> held;
        std::optional<machine::DropMark> drop;
        std::size_t strokes;  // past the grid lines
        std::size_t faint_discs;
        std::optional<bool> full_disc;  // unasked where a foreground icon would look like one
    } cases[] = {
        {std::nullopt, std::nullopt, std::nullopt, 0, 0, false},
        // Over cell 0 but off its button: the icon alone, and the down chevron's.
        {Point{5, 5}, std::nullopt, std::nullopt, 0, 0, false},
        // On the button: a faint disc.
        {Point{50, 50}, std::nullopt, std::nullopt, 0, 1, std::nullopt},
        // Held pad 2 with the pointer elsewhere: a full disc.
        {std::nullopt, 2, std::nullopt, 0, 0, true},
        // A drop on pad 1: the frame and the pad's outline; on pad 9, out of view, the frame only.
        {std::nullopt, std::nullopt, machine::DropMark{1}, 5, 0, false},
        {std::nullopt, std::nullopt, machine::DropMark{9}, 4, 0, false},
    };
    for (const auto& c : cases) {
        Draw draw;
        draw(grid, view, c.pointer, c.held, c.drop);
        // 3 vertical and 1 horizontal grid line.
        EXPECT_EQ(draw.stage.commands<Stroke>().size(), 4u + c.strokes);
        const Color fg = draw.stage.theme.current.foreground;
        std::size_t faint = 0;
        bool full = false;
        for (const auto* f : draw.stage.commands<Fill>())
            if (const auto* colour = std::get_if<Color>(&f->brush)) {
                faint += *colour == fg.times_alpha(0.1f) ? 1 : 0;
                full = full || *colour == fg;
            }
        EXPECT_EQ(faint, c.faint_discs);
        if (c.full_disc) {
            EXPECT_EQ(full, *c.full_disc);
        }
    }
    MachineWidget empty({}, 100.0f, 50.0f, 0, 0, 1, 1);
    Draw draw;
    draw(empty, view);
    EXPECT_EQ(draw.stage.commands<GlyphRun>().size(), 1u) << "Drop samples";
    EXPECT_EQ(draw.stage.scene.commands().size(), 1u);
}

TEST(MachineGrid, ReadingsStageWholeChunksOfPads) {
    MachineView view;
    const std::vector<std::optional<float>> values{0.1f, std::nullopt, 0.3f, 0.4f, 0.5f};
    view.push_positions(rows(values, t0, 2));
    view.service(t0 + 10ms, 0ms);
    EXPECT_EQ(std::vector(view.positions().begin(), view.positions().end()),
              (std::vector<std::optional<float>>{0.3f, 0.4f}))
        << "the trailing half chunk is dropped";
    EXPECT_FATAL(view.push_positions(rows(values, t0, 0)), "a Machine's row holds one position a pad");
}
