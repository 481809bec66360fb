// Presses on an Arranger's matrix through the window handler: what gesture each part starts and
// how the moves drive it. The window only records what it is asked.
#include <gtest/gtest.h>

#include <variant>

#include "handler_fixture.hpp"
#include "patch_fixture.hpp"
#include "support/manual_clock.hpp"
#include "support/recording_window.hpp"
#include "vantel/widgets/arrangement_matrix.hpp"

using namespace vantel_test;
using vantel::Dragging;
using vantel::graphics::Point;
using vantel::input::MouseButton;
using vantel::test::RecordingWindow;
namespace am = vantel::widgets::arrangement_matrix;
namespace arr = vantel_dsp::modules::arranger;

namespace {

// A base, so that the clock is built before HandlerRig takes its address.
struct Clocked {
    ManualClock clock;
};

// An Arranger (1) alone on the canvas, its matrix showing two tracks of eight positions.
struct Rig : Clocked, HandlerRig {
    Rig() : HandlerRig("pointer_matrix", 1, Serve::Test, vantel_test_support::kRate, {}, &clock) {
        handler.load_world(project_of({{1, K::Arranger}}, {}));
        am::CellGrid cells(2);
        // Both tracks get pattern 0 at positions 0 to 3 and pattern 1 at 4 to 7, since p / 4 is an
        // integer division. Equal neighbours make one run, four positions long.
        for (auto& row : cells)
            for (std::uint16_t p = 0; p < 8; ++p)
                row.push_back(arr::ArrangementCells::Pattern{std::uint16_t(p / 4), false, std::nullopt,
                                                             arr::CellFills::Notes{0.5f}});
        view().push_snapshot(std::move(cells), {});
    }

    vantel::layout::module_panel::ModulePanel& panel() { return handler.world().panels.at(M(1)); }
    am::MatrixView& view() { return *panel().view.matrix; }
    // Worked out afresh from the panel's present view and centre, so take it after the snapshot is
    // in place, and again if the view changes.
    am::Geometry geometry() {
        const auto held = vantel::input::held_matrix(handler.world().panels, M(1));
        return held.widget.geometry(held.view, held.centre);
    }
    // The pointer over a canvas point.
    void over(Point at) {
        // Canvas to window: take off the pan, then scale by the zoom.
        const auto& v = handler.view();
        handler.on_mouse_move_impl(window, (at.x - v.pan.x) * v.zoom, (at.y - v.pan.y) * v.zoom);
        handler.release_pointer(window);
    }
    void press() {
        handler.on_mouse_button_down_impl(window, MouseButton::left());
        handler.release_pointer(window);
    }

    RecordingWindow window;
};

}  // namespace

TEST(PointerMatrix, ASlotPressDragsItsRunAndTheMovesFollowThePointer) {
    Rig rig;
    ASSERT_NE(rig.panel().arrangement_matrix(), nullptr);
    const am::Geometry g = rig.geometry();
    // Body of position 1, track 1: the run of pattern 0 over positions 0..3.
    rig.over({g.column_left(1) + 10.0f, g.row_top(1) + g.row_height / 2.0f});
    rig.press();
    ASSERT_TRUE(rig.handler.dragging());
    const auto* slots = std::get_if<Dragging::MatrixSlots>(&rig.handler.dragging()->v);
    ASSERT_NE(slots, nullptr);
    // The 0 and 3 are the ends of the run that was hit: the drag takes in the whole run though the
    // press was on position 1 alone.
    EXPECT_EQ(slots->drag, (am::SlotDrag{1, 1, 1, 0, 3, 1, am::SlotPart::Body, false}));
    rig.over({g.column_left(5) + 10.0f, g.row_top(1) + g.row_height / 2.0f});
    // Looked up again instead of read through slots, which would dangle if the move had put a new
    // drag in place. The pointer is now over column 5.
    EXPECT_EQ(std::get<Dragging::MatrixSlots>(rig.handler.dragging()->v).drag.current, 5);
}

TEST(PointerMatrix, TheScrollStripAndShiftOnALabelStartTheirGestures) {
    Rig rig;
    const am::Geometry g = rig.geometry();
    // 8 pixels under the block of rows, where the scroll strip is.
    rig.over({g.grid_left + 2.0f, g.rows_top + g.block + 8.0f});
    rig.press();
    ASSERT_TRUE(rig.handler.dragging());
    EXPECT_TRUE(std::holds_alternative<Dragging::MatrixScroll>(rig.handler.dragging()->v));
    rig.handler.on_mouse_button_up_impl(rig.window, MouseButton::left());
    EXPECT_FALSE(rig.handler.dragging());

    // Shift is set by hand before the press, because the press chooses the gesture.
    rig.handler.modifiers.shift = true;
    rig.over({g.left + 20.0f, g.row_top(1) + 3.0f});
    rig.press();
    ASSERT_TRUE(rig.handler.dragging());
    const auto* label = std::get_if<Dragging::TrackLabel>(&rig.handler.dragging()->v);
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->start_row, 1);
    // One row up: row follows the pointer, while start_row records where the press was.
    rig.over({g.left + 20.0f, g.row_top(0) + 3.0f});
    EXPECT_EQ(std::get<Dragging::TrackLabel>(rig.handler.dragging()->v).row, 0);
}
