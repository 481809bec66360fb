#include "vantel/screens/jobs/jobs.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <utility>
#include <vector>

#include "support/default_frame.hpp"
#include "support/fonts.hpp"
#include "support/widget_picture.hpp"

using vantel::recompute::JobLists;
using vantel::recompute::JobTask;
using vantel::screens::jobs::JobsFrame;
using vantel::screens::jobs::JobsRenderer;
using vantel::screens::jobs::task_label;
using vantel_core::ids::ModuleId;

namespace {

JobTask one(std::uint64_t id) { return JobTask{JobTask::Modules{{ModuleId{id}}}}; }
JobTask several(std::initializer_list<std::uint64_t> ids) {
    JobTask::Modules m;
    for (auto id : ids) m.modules.push_back(ModuleId{id});
    return JobTask{m};
}
JobTask wait(std::uint64_t signal) { return JobTask{JobTask::Wait{vantel_dsp::rail::RailSocket{signal}}}; }

// A window for the overlay; `frame` draws one frame and tells whether anything was drawn.
struct Window {
    float w, h;
    JobsRenderer jobs;

    explicit Window(float width = 1000, float height = 600) : w(width), h(height) {}
    bool frame(const JobLists* lists, float x, float y, bool on, float dt = 1.0f) {
        vantel::test::WidgetPicture picture(w, h, 1.0f);
        const vantel::graphics::Image blank = picture.image();
        jobs.draw(picture.g(), picture.theme(), vantel::test::shared_fonts(), lists,
                  {.width = w, .height = h, .pointer_x = x, .pointer_y = y, .dt = dt, .on = on});
        const vantel::graphics::Image drawn = picture.image();
        for (int py = 0; py < drawn.height(); ++py)
            for (int px = 0; px < drawn.width(); ++px)
                if (!(drawn.pixel(px, py) == blank.pixel(px, py))) return true;
        return false;
    }
    float label_width(const JobTask& task) {
        return vantel::test::shared_fonts()
            .layout_scaled_text_uncached("Iosevka", 400, task_label(task), 13.0f, 1.0f, 400.0f)
            .width();
    }
};

}  // namespace

TEST(JobsOverlay, LabelsNameModulesGroupsAndWaits) {
    EXPECT_EQ(task_label(one(12)), "12");
    EXPECT_EQ(task_label(several({3, 8, 15})), "SCC [3,8,15]");
    EXPECT_EQ(task_label(JobTask{JobTask::Group{ModuleId{4}}}), "SCC [4]");
    EXPECT_EQ(task_label(wait(2)), "W s2");
}

TEST(JobsOverlay, HoverFindsTheTaskUnderThePointer) {
    Window win;
    const JobLists lists{{one(12), wait(2), several({3, 8, 15})}, {one(7)}};
    // The first worker's chips on one row at y 20..52 from x 100, 20 apart.
    const float first = win.label_width(one(12)) + 20.0f;
    const float second_start = 100.0f + first + 20.0f;
    const float third_start = second_start + win.label_width(wait(2)) + 20.0f + 20.0f;
    ASSERT_TRUE(win.frame(&lists, 100.0f, 20.0f, true));
    EXPECT_EQ(win.jobs.hovered_modules(), std::vector<ModuleId>{ModuleId{12}});
    EXPECT_EQ(win.jobs.hovered_worker_modules(), (std::set<ModuleId>{ModuleId{12}, ModuleId{3}}));
    win.frame(&lists, second_start + 1.0f, 40.0f, true);
    EXPECT_EQ(win.jobs.hovered_signal(), std::optional<std::uint64_t>{2});
    EXPECT_TRUE(win.jobs.hovered_modules().empty());
    win.frame(&lists, third_start + 1.0f, 52.0f, true);
    EXPECT_EQ(win.jobs.hovered_modules(), (std::vector<ModuleId>{ModuleId{3}, ModuleId{8}, ModuleId{15}}));
    // The second worker starts one row (36) and 24 lower.
    win.frame(&lists, 101.0f, 20.0f + 60.0f + 5.0f, true);
    EXPECT_EQ(win.jobs.hovered_modules(), std::vector<ModuleId>{ModuleId{7}});
    EXPECT_EQ(win.jobs.hovered_worker_modules(), std::set<ModuleId>{ModuleId{7}});
    // Between the chips nothing is hovered.
    win.frame(&lists, second_start - 10.0f, 36.0f, true);
    EXPECT_TRUE(win.jobs.hovered_modules().empty());
    EXPECT_FALSE(win.jobs.hovered_signal());
    EXPECT_TRUE(win.jobs.hovered_worker_modules().empty());
}

TEST(JobsOverlay, ANarrowWindowPutsEachChipOnARowOfItsOwn) {
    // Room for one chip a row and no second beside it.
    const JobLists lists{{one(12), one(13), one(14)}};
    Window win(100.0f + 2.0f * 40.0f, 600.0f);
    for (int row = 0; row < 3; ++row) {
        win.frame(&lists, 101.0f, 20.0f + 36.0f * static_cast<float>(row) + 16.0f, true);
        EXPECT_EQ(win.jobs.hovered_modules(), std::vector<ModuleId>{ModuleId{static_cast<std::uint64_t>(12 + row)}})
            << row;
    }
}

TEST(JobsOverlay, NothingShowsFadedOutOrWithoutLists) {
    Window win;
    const JobLists lists{{one(12)}};
    EXPECT_FALSE(win.frame(nullptr, 101.0f, 30.0f, true));
    EXPECT_FALSE(win.frame(&lists, 101.0f, 30.0f, false));
    EXPECT_TRUE(win.jobs.hovered_modules().empty());
    // Switched off, the fade takes an eighth of a second; then nothing is drawn or hovered.
    ASSERT_TRUE(win.frame(&lists, 101.0f, 30.0f, true));
    EXPECT_TRUE(win.frame(&lists, 101.0f, 30.0f, false, 0.0625f));
    EXPECT_FALSE(win.jobs.hovered_modules().empty());
    EXPECT_FALSE(win.frame(&lists, 101.0f, 30.0f, false, 0.0625f));
    EXPECT_TRUE(win.jobs.hovered_modules().empty());
    EXPECT_FLOAT_EQ(win.jobs.shown_amount(), 0.0f);
}

TEST(JobsOverlay, WorkersBelowTheWindowAreSkipped) {
    // Three workers of one row each: the second starts at y 80, its chip ends at 112, past a
    // window 100 high; the third would start at 140.
    const JobLists lists{{one(1)}, {one(2)}, {one(3)}};
    Window win(1000.0f, 100.0f);
    win.frame(&lists, 101.0f, 81.0f, true);
    EXPECT_TRUE(win.jobs.hovered_modules().empty());
    win.frame(&lists, 101.0f, 21.0f, true);
    EXPECT_EQ(win.jobs.hovered_modules(), std::vector<ModuleId>{ModuleId{1}});
}

namespace {

// Whether a pixel of the column at `x`, within two of row `y`, shows `want`.
bool shows_near(const vantel::graphics::Image& img, int x, int y, vantel::graphics::Color want) {
    const auto near = [](std::uint8_t got, float c) {
        return std::abs(static_cast<int>(got) - std::lround(c * 255.0f)) <= 2;
    };
    for (int row = y - 2; row <= y + 2; ++row) {
        if (row < 0 || row >= img.height() || x < 0 || x >= img.width()) continue;
        const auto p = img.pixel(x, row);
        if (near(p.r, want.r) && near(p.g, want.g) && near(p.b, want.b)) return true;
    }
    return false;
}

}  // namespace

// Through the frame's stages: the pointer on the first worker's first chip outlines that task's
// panel in the task colour over the worker's other panel in the worker colour; the overlay off,
// neither.
TEST(JobsOverlay, TheFrameOutlinesTheHoveredTasksPanelsAndItsWorkers) {
    vantel::test::DefaultFrame frame(800, 500, 1.0f);
    (void)frame.settled();
    // Two panels whose bottom edges' middles lie in the window below the overlay's first rows.
    std::vector<std::pair<ModuleId, std::array<int, 2>>> shown;
    for (const auto& [id, panel] : frame.world.panels) {
        const auto r = panel.rect();
        if (!r) continue;
        const int x = static_cast<int>(std::lround((r->x + r->w / 2.0f - frame.view.pan.x) * frame.view.zoom));
        const int y = static_cast<int>(std::lround((r->y + r->h - frame.view.pan.y) * frame.view.zoom));
        if (x > 0 && x < 800 && y > 120 && y < 500) shown.push_back({id, {x, y}});
    }
    ASSERT_GE(shown.size(), 2u) << "the default patch shows two panels";
    const auto [task, task_at] = shown[0];
    const auto [other, other_at] = shown[1];
    const JobLists lists{{one(task.value), one(other.value)}};
    frame.jobs = &lists;
    frame.view.pointer = {101.0f, 30.0f};
    const auto& colours = frame.theme.current;
    for (const bool on : {true, false}) {
        SCOPED_TRACE(on ? "overlay on" : "overlay off");
        frame.settings.debug.show_jobs = on;
        for (int i = 0; i < 3; ++i) (void)frame.record(0.5f);
        const auto backdrop = frame.record(0.0f);
        vantel::graphics::Image drawn(800, 500);
        vantel::graphics::rasterize(frame.scene, drawn);
        const auto img = vantel::test::composite(drawn, backdrop.uniform());
        EXPECT_EQ(frame.kept.jobs.hovered_modules(), on ? std::vector<ModuleId>{task} : std::vector<ModuleId>{});
        EXPECT_EQ(shows_near(img, task_at[0], task_at[1], colours.yellow), on);
        EXPECT_EQ(shows_near(img, other_at[0], other_at[1], colours.blue), on);
        EXPECT_FALSE(shows_near(img, other_at[0], other_at[1], colours.yellow)) << "only the task's panel";
    }
}
