// The held stroke through the window handler: begun by its actions, finished or dropped, and the
// cut of what its last frame crossed.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "handler_fixture.hpp"
#include "patch_fixture.hpp"
#include "support/captured_log.hpp"
#include "support/manual_clock.hpp"
#include "support/recording_window.hpp"
#include "vantel/cord/wiring.hpp"
#include "vantel/keymap/action.hpp"
#include "vantel/patch/side_links.hpp"

namespace {

using namespace vantel_test;
using vantel::cord::CrossedCord;
using vantel::cord::CrossKind;
using vantel::keymap::action::Action;
using vantel::keymap::action::Tag;
using Stroke = vantel::MyWindowHandler::Stroke;

CrossEnd E(std::uint64_t m) { return CrossEnd{M(m), 0}; }

struct Clocked {
    ManualClock clock;
};

struct Rig : Clocked, HandlerRig {
    Rig() : HandlerRig("handler_stroke", 2, Serve::Thread, vantel_test_support::kRate, {}, &clock) {
        // A tracker feeding an arranger, an envelope holding a key-polyphony's voices, and a tone.
        handler.load_world(project_of({{4, K::TrackerSequencer, 0, 0},
                                       {6, K::Arranger, 30, 0},
                                       {10, K::Ad, 60, 0},
                                       {11, K::KeyPoly, 60, 20},
                                       {12, K::Sin, 90, 0},
                                       {13, K::Out, 100, 0}},
                                      {{12, 0, 13, 0}}));
        vantel::world::World& w = handler.world();
        EXPECT_TRUE(vantel::world::couple_cross(w, E(4), E(6), CrossKind::SongData));
        EXPECT_TRUE(vantel::world::couple_cross(w, E(10), E(11), CrossKind::VoiceHold));
        handler.document().dirty_since.reset();
    }
    // What the messages strip was told (without fonts it only logs).
    static std::string told(const std::function<void()>& act) {
        return logged("vantel::messages", vantel_core::log::Level::Info, act);
    }
};

TEST(HandlerStroke, ACutRemovesVoiceHoldAndSongDataCordsWithTheirLinks) {
    Rig rig;
    vantel::MyWindowHandler& h = rig.handler;
    const CrossedCord vh{CrossedCord::VoiceHold{{E(10), E(11)}}};
    const CrossedCord sd{CrossedCord::SongData{{E(4), E(6)}}};
    h.stroke = Stroke{{0, 0}, Stroke::Kind::Cut, {vh, sd}};
    const std::string log = rig.told([&] { h.apply_instrument(); });
    EXPECT_NE(log.find("Cut 2 cords"), std::string::npos) << log;
    EXPECT_FALSE(h.stroke);
    const vantel::world::World& w = h.world();
    EXPECT_EQ(w.cords.vh_count(), 0u);
    EXPECT_EQ(w.cords.sd_count(), 0u);
    EXPECT_TRUE(w.voice_hold_links.empty());
    EXPECT_TRUE(w.song_coupling.empty());
    EXPECT_EQ(w.cords.signal_count(), 1u);
    EXPECT_TRUE(h.document().dirty_since);

    // One signal cord: its own count.
    h.stroke = Stroke{{0, 0}, Stroke::Kind::Cut, {CrossedCord{CrossedCord::Signal{cord_id(12, 0, 13, 0)}}}};
    EXPECT_NE(rig.told([&] { h.apply_instrument(); }).find("Cut 1 cord\n"), std::string::npos);
    EXPECT_EQ(w.cords.signal_count(), 0u);
}

TEST(HandlerStroke, TheActionsBeginOneStrokeAndAStrokeLetGoBeforeAFrameChangesNothing) {
    Rig rig;
    vantel::MyWindowHandler& h = rig.handler;
    h.on_mouse_move_impl(h.window_helper(), 300, 200);
    ASSERT_TRUE(h.perform(Action(Tag::CutCords)));
    ASSERT_TRUE(h.stroke);
    const vantel::graphics::Point start = h.stroke->start;
    EXPECT_EQ(start, (vantel::graphics::Point{300 + h.view().pan.x, 200 + h.view().pan.y}));
    // A second begin, of either kind, keeps the first stroke.
    h.on_mouse_move_impl(h.window_helper(), 500, 400);
    ASSERT_TRUE(h.perform(Action(Tag::TeleportCords)));
    EXPECT_EQ(h.stroke->start, start);
    EXPECT_EQ(h.stroke->kind, Stroke::Kind::Cut);

    // No frame saw the line: nothing is cut, told or marked.
    const std::string log = rig.told([&] { h.apply_instrument(); });
    EXPECT_EQ(log.find("Cut"), std::string::npos) << log;
    EXPECT_FALSE(h.stroke);
    EXPECT_EQ(h.world().cords.vh_count() + h.world().cords.sd_count() + h.world().cords.signal_count(), 3u);
    EXPECT_FALSE(h.document().dirty_since);
    h.apply_instrument();  // the second release of one stroke finds none

    // Closing drops a stroke with what it crossed.
    ASSERT_TRUE(h.perform(Action(Tag::TeleportCords)));
    h.stroke->crossed = {CrossedCord{CrossedCord::Signal{cord_id(12, 0, 13, 0)}}};
    ASSERT_TRUE(h.perform(Action(Tag::CloseOverlay)));
    EXPECT_FALSE(h.stroke);
    EXPECT_EQ(h.world().cords.signal_count(), 1u);
    EXPECT_FALSE(h.document().dirty_since);
}

TEST(HandlerCordPick, AtZoomTwoTheBoxReachesFourUnitsAndAPressEndsTheMode) {
    Rig rig;
    vantel::MyWindowHandler& h = rig.handler;
    vantel::test::RecordingWindow window;
    h.view().zoom = 2.0f;
    h.view().scale_factor = 1.0f;
    h.view().pan = {0, 0};
    // A straight cord along canvas y = 254; the pointer at window pixel (900, y) is at canvas y / 2.
    vantel::cord::Cord c;
    c.fade = 1.0f;
    for (std::size_t i = 0; i < 7; ++i) c.anim.current.points[i] = {400.0f + 20.0f * static_cast<float>(i), 254.0f};
    const CordId id = cord_id(20, 0, 21, 0);
    vantel::cord::CordsManipulator(h.world().cords, h.world().wiring).insert_signal(id, c, 1.0f, false);

    h.cord_pick.emplace();
    h.on_mouse_move_impl(window, 900, 500.2f);  // 3.9 units off
    ASSERT_TRUE(h.cord_pick && h.cord_pick->aim);
    EXPECT_EQ(h.cord_pick->aim->cord, CrossedCord{CrossedCord::Signal{id}});
    EXPECT_EQ(window.calls.back().icon, vantel::test::RecordingWindow::CursorIcon::Crosshair);
    h.on_mouse_move_impl(window, 900, 499.8f);  // 4.1 units off
    EXPECT_FALSE(h.cord_pick->aim);
    h.on_mouse_move_impl(window, 900, 5);  // over the title bar
    EXPECT_FALSE(h.cord_pick->aim);

    // A press ends the mode and goes no further: no stroke, no hold.
    h.on_mouse_move_impl(window, 900, 500.2f);
    h.on_modifiers({.ctrl = true});
    h.on_mouse_button_down_impl(window, vantel::input::MouseButton::right());
    EXPECT_FALSE(h.cord_pick);
    EXPECT_FALSE(h.stroke);
    EXPECT_FALSE(h.dragging());
    h.on_modifiers({});

    // Closing ends a pick before it drops a stroke.
    h.cord_pick.emplace();
    ASSERT_TRUE(h.perform(Action(Tag::CutCords)));
    ASSERT_TRUE(h.perform(Action(Tag::CloseOverlay)));
    EXPECT_FALSE(h.cord_pick);
    EXPECT_TRUE(h.stroke);
    ASSERT_TRUE(h.perform(Action(Tag::CloseOverlay)));
    EXPECT_FALSE(h.stroke);
}

}  // namespace
