// Arrangement editing through the window handler: an Arranger (1) whose two tracks are trackers 2
// and 3, each with an order list of its own; the loop, sections and cues it writes, the order of
// its tracks, and the matrix arm's slot and column edits over the trackers' songs.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <tuple>
#include <variant>
#include <vector>

#include "handler_fixture.hpp"
#include "patch_fixture.hpp"
#include "support/manual_clock.hpp"
#include "support/recording_window.hpp"
#include "vantel/arranger_ui/arranger_ui.hpp"
#include "vantel/engine/params/ui_param_store.hpp"
#include "vantel/files/snapshot.hpp"
#include "vantel/keymap/action.hpp"
#include "vantel/widgets/arrangement_matrix.hpp"
#include "vantel/widgets/tracker_pattern.hpp"
#include "vantel_icons/icon.hpp"

using namespace vantel_test;
using vantel::keymap::action::Action;
using vantel::keymap::action::Tag;
using vantel::matrix_edit::MatrixBlock;
using vantel::matrix_edit::MatrixEdit;
using vantel::widgets::panel_context::MatrixCursor;
using vantel_dsp::formats::explode::OrderSlot;
namespace arr = vantel_dsp::modules::arranger;
namespace sd = vantel_dsp::song_data;

namespace {

// The Arranger and its two trackers, with each tracker's song data linked to the Arranger. The
// order of the links sets the order of the tracks: tracker 2 becomes track 0 and tracker 3 track
// 1, which the track numbers in the tests rely on.
Project arranged() {
    Project p =
        project_of({{1, K::Arranger, 0, 10}, {2, K::TrackerSequencer, 14, 10}, {3, K::TrackerSequencer, 22, 10}}, {});
    for (std::uint64_t tracker : {2u, 3u})
        p.song_data_links.push_back(vantel::project::CrossLink{CrossEnd{M(tracker), 0}, CrossEnd{M(1), 0}});
    return p;
}

// The workers' control queues in the test's hands: a command parameter, which no store keeps, is
// read where it is sent.
struct Controlled : Clocked {
    vantel::MyWindowHandler::ViewLinks links = views();

    // The values sent to a module's parameter since the last look.
    std::vector<vantel_core::param::ParamValue> sent_to(vantel_core::ids::ModuleId module,
                                                        vantel_core::param::ParamId param) {
        // Receiving takes messages off the queues, so a look empties them all, including values
        // sent to other parameters. A second look for another parameter would find those gone;
        // calling this and ignoring the result clears the queues before a step.
        std::vector<vantel_core::param::ParamValue> out;
        for (auto& control : controls)
            while (auto m = control.try_recv())
                if (const auto* p = std::get_if<vantel::engine::WorkerMessage::Param>(&m->v))
                    if (p->module == module && p->param == param) out.push_back(p->value);
        return out;
    }
};

// Links must stay the first base: bases are built in the order written, and HandlerRig's
// constructor takes the links and the clock from it. The links are moved out on the way, so they
// are spent once the rig exists.
template <class Links>
struct RigOf : Links, HandlerRig {
    RigOf()
        : HandlerRig("handler_arranger", 2, Serve::Test, vantel_test_support::kRate, std::move(this->links),
                     &this->clock) {
        handler.load_world(arranged());
        // Tracker 2 plays patterns 0 0 1 1 over eight positions of which the last four are empty;
        // tracker 3 plays pattern 0 four times.
        give(2, {OrderSlot::to(0), OrderSlot::to(0), OrderSlot::to(1), OrderSlot::to(1), OrderSlot::empty(),
                 OrderSlot::empty(), OrderSlot::empty(), OrderSlot::empty()});
        give(3, {OrderSlot::to(0), OrderSlot::to(0), OrderSlot::to(0), OrderSlot::to(0)});
        // Drops what the set-up itself sent, so that the counts from sent() start at zero in each
        // test.
        requests.clear();
    }
    // Hands a tracker a new song with the given order list. It has two patterns, so that slots
    // naming 0 and 1 both point at one that exists. Calling it mid-test replaces the earlier song.
    void give(std::uint64_t tracker, std::vector<OrderSlot> order) {
        auto song = std::make_shared<sd::SequencerPatternData>();
        song->lanes.resize(1);
        for (int i = 0; i < 2; ++i) song->patterns.push_back(sd::Pattern::empty(4, 1));
        song->sequence = std::move(order);
        handler.hand_over_song(M(tracker), std::move(song));
    }
    const std::vector<OrderSlot>& order(std::uint64_t tracker) {
        return handler.world().panels.at(M(tracker)).tracker_pattern()->widget->song.sequence;
    }
    // A mutable reference, through which the tests set the playing position directly.
    vantel::widgets::arrangement_matrix::MatrixView& view() { return *handler.world().panels.at(M(1)).view.matrix; }
    const vantel::engine::ui_param_store::UiParamStore& store() { return handler.world().params; }
    arr::LoopRange loop() { return vantel::arranger_ui::loop_ends(store(), M(1)); }
    bool looping() { return vantel::arranger_ui::loop_switch(store(), M(1)); }
    std::string sections() { return vantel::arranger_ui::sections_wire(store(), M(1)); }
    // Writes the text straight into the store, past the handler's own section edits, so a test can
    // begin with marks outside the song or with spacing the handler would not write.
    void set_sections(const std::string& wire) {
        handler.world().params.set_layout_param(M(1), vantel_core::param::LayoutParamId{6},
                                                vantel_core::param::ParamValue::Str{wire});
    }
    // The matrix cursor on the Arranger with the keys.
    void edit(MatrixEdit e) {
        handler.selection() = {M(1)};
        handler.focus = vantel::MyWindowHandler::Focus::Matrix;
        handler.matrix_edit = e;
        // Settled last, once selection, focus and cursor agree, so that the cursor given here is
        // the one the following actions use.
        handler.settle_editors();
    }
    bool perform(Tag tag) { return handler.perform(Action(tag)); }
    // Counts the requests of one kind made since the list was last cleared. Only the argument's
    // type matters; its value is ignored.
    std::size_t sent(const auto& kind) {
        return std::count_if(requests.begin(), requests.end(), [&](const vantel::engine::EngineReq& r) {
            return std::holds_alternative<std::decay_t<decltype(kind)>>(r.req);
        });
    }
};

using Rig = RigOf<Engined>;

using Req = vantel::engine::EngineReq;

}  // namespace

TEST(HandlerArranger, TheRigsMatrixShowsBothTracks) {
    Rig rig;
    EXPECT_EQ(rig.view().track_count(), 2);
    // The longest order list sets the length: tracker 2 has eight slots and tracker 3 has four.
    EXPECT_EQ(rig.view().total_positions(), 8);
}

TEST(HandlerArranger, PlayingASectionLoopsItAndAPositionOutsideEveryOneDoesNothing) {
    Rig rig;
    // A covers positions 0 to 1 and B covers 2 to 5, since a section ends just before the next
    // mark.
    rig.set_sections(R"({0:Start("A"),2:Start("B"),6:End})");
    rig.view().playing = 3;
    rig.handler.play_section_at(M(1), 2);
    // Both ends of a LoopRange are included: B opens at 2 and the End mark at 6 makes 5 its last
    // position.
    EXPECT_EQ(rig.loop(), (arr::LoopRange{2, 5}));
    EXPECT_TRUE(rig.looping());
    rig.view().playing = 7;
    rig.handler.play_section_at(M(1), 0);
    EXPECT_EQ(rig.loop(), (arr::LoopRange{0, 1}));
    // Past the End mark no section holds the position: nothing changes.
    rig.handler.play_section_at(M(1), 7);
    EXPECT_EQ(rig.loop(), (arr::LoopRange{0, 1}));
}

// Played while the song stands inside it, a section only loops; from outside, the Arranger is also
// cued to the section's first position, wherever in it the press was.
TEST(HandlerArranger, ASectionPlayedFromOutsideIsAlsoCuedToItsStart) {
    RigOf<Controlled> rig;
    rig.set_sections(R"({0:Start("A"),2:Start("B"),6:End})");
    const vantel_core::param::ParamId cue = rig.handler.world().panels.at(M(1)).arrangement_matrix()->cue();
    struct Case {
        std::uint16_t playing;
        std::uint16_t pressed;
        std::optional<std::uint16_t> cued;
    };
    // Playing 3 is already inside B, and playing 1 inside A, so those presses send no cue. Playing
    // 0 with a press at 4 cues to 2, where B starts, not to 4. Playing 6 is past the End mark and
    // so outside A, which is cued to 0.
    for (const Case c : {Case{3, 2, std::nullopt}, Case{0, 4, 2}, Case{1, 0, std::nullopt}, Case{6, 1, 0}}) {
        SCOPED_TRACE(::testing::Message() << "playing " << c.playing << ", pressed " << c.pressed);
        rig.view().playing = c.playing;
        (void)rig.sent_to(M(1), cue);
        rig.handler.play_section_at(M(1), c.pressed);
        EXPECT_TRUE(rig.looping());
        std::vector<vantel_core::param::ParamValue> want;
        // With no cue expected the list stays empty, so the comparison fails on an unwanted cue as
        // well as on a wrong or repeated one.
        if (c.cued) want.push_back(vantel_core::param::ParamValue::U16{*c.cued});
        EXPECT_EQ(rig.sent_to(M(1), cue), want);
    }
}

TEST(HandlerArranger, ADraggedMarkerKeepsTheRangeOrderedAndTheSwitch) {
    Rig rig;
    rig.handler.set_loop_region(M(1), 2, 4, false);
    // The first position is the end that stays, the second where the dragged marker now stands. 4
    // and 0 give the range 0 to 4; further down, 4 and 6 give 4 to 6.
    rig.handler.drag_loop_marker(M(1), 4, 0);
    EXPECT_EQ(rig.loop(), (arr::LoopRange{0, 4}));
    // The region was set with its switch off, and dragging must not turn it on.
    EXPECT_FALSE(rig.looping());
    // The start dragged past the end: the ends swap.
    rig.handler.drag_loop_marker(M(1), 4, 6);
    EXPECT_EQ(rig.loop(), (arr::LoopRange{4, 6}));
}

TEST(HandlerArranger, ATrackersStripTakesNoLoop) {
    Rig rig;
    // Gathers values stored for tracker 2 together with the Arranger's loop and switch, so a write
    // that lands on either module shows up as a difference.
    const auto settings = [&] {
        const auto& s = rig.store();
        return std::tuple{s.get_layout_param(M(2), vantel_core::param::LayoutParamId{2}),
                          s.get_layout_param(M(2), vantel_core::param::LayoutParamId{3}),
                          s.get_toggle({M(2), vantel_core::param::ToggleId{0}}), rig.loop(), rig.looping()};
    };
    const auto before = settings();
    // Tried twice: once by calling the handler directly and once through the action, with the
    // cursor placed on the tracker's own strip.
    rig.handler.set_loop_region(M(2), 1, 2, true);
    rig.handler.selection() = {M(2)};
    rig.handler.focus = vantel::MyWindowHandler::Focus::Matrix;
    rig.handler.matrix_edit = MatrixEdit{M(2), true, 0, 1};
    rig.perform(Tag::MatrixLoopHere);
    EXPECT_EQ(settings(), before);
}

TEST(HandlerArranger, AShortenedSongLosesItsMarkOnce) {
    Rig rig;
    rig.set_sections(R"({0:Start("A"),5:Start("B"),9:End})");
    rig.handler.clamp_sections();
    // The song has eight positions, so the End at 9 lies past it and goes, while the starts at 0
    // and 5 stay. The marks are compared after parsing, so the exact spelling of the text does not
    // matter.
    EXPECT_EQ(arr::Sections::from_wire(rig.sections()), arr::Sections::from_wire(R"({0:Start("A"),5:Start("B")})"));
    // Written once: a second frame finds nothing past the end and writes nothing.
    const std::string once = rig.sections();
    // The trailing space leaves the marks as they are but would be lost if the text were written
    // out again. Finding it still there shows that the second call wrote nothing.
    rig.set_sections(once + " ");
    rig.handler.clamp_sections();
    EXPECT_EQ(rig.sections(), once + " ");
}

TEST(HandlerArranger, MovingATrackSendsTheSongDataAndCarriesTheCursor) {
    Rig rig;
    rig.edit(MatrixEdit{M(1), true, 0, 1});
    rig.handler.move_track(M(1), 0, 1);
    const auto& tracks = rig.handler.world().song_coupling.tracks(CrossEnd{M(1), 0});
    ASSERT_EQ(tracks.size(), 2u);
    EXPECT_EQ(tracks[0].module, M(3));
    // The cursor stood on track 0, tracker 2, and follows that tracker to index 1 instead of
    // staying on the row.
    EXPECT_EQ(rig.handler.matrix_edit->track, 1);
    EXPECT_EQ(rig.sent(Req::SongData{}), 1u);
    EXPECT_TRUE(rig.handler.document().dirty_since);
    // Onto its own index the order stays, yet the song data goes again.
    rig.handler.move_track(M(1), 1, 1);
    EXPECT_EQ(tracks[0].module, M(3));
    EXPECT_EQ(rig.sent(Req::SongData{}), 2u);
    // An index outside the list changes and sends nothing.
    rig.handler.move_track(M(1), 0, 2);
    rig.handler.move_track(M(1), 5, 0);
    EXPECT_EQ(tracks[0].module, M(3));
    EXPECT_EQ(rig.sent(Req::SongData{}), 2u);
}

TEST(HandlerArranger, TheMatrixTakesItsCursorWhenItTakesTheKeys) {
    Rig rig;
    rig.handler.selection() = {M(1), M(2)};
    rig.handler.settle_editors();
    ASSERT_TRUE(rig.handler.matrix_edit);
    EXPECT_EQ(rig.handler.matrix_edit->module, M(1));
    // The numbers are the track and then the position: a matrix that takes the keys without an
    // earlier cursor starts at the first of both.
    EXPECT_EQ(rig.handler.matrix_edit->cursor(), (MatrixCursor{true, 0, 0}));
    const auto reads = rig.handler.matrix_reads(M(1));
    EXPECT_EQ(reads.cursor, (MatrixCursor{true, 0, 0}));
    // The optional holds a value, and that value is false: the Arranger has a switch and it is
    // off. For the tracker further down the optional is empty, so testing it for a value is what
    // tells the two apart.
    EXPECT_EQ(reads.loop_switch, std::optional<bool>{false});
    // Write mode goes with the focus.
    rig.perform(Tag::TrackerToggleWrite);
    EXPECT_TRUE(rig.handler.matrix_reads(M(1)).write);
    rig.handler.selection().clear();
    rig.handler.settle_editors();
    // The edit record is still there after the selection is gone, with its write flag turned off
    // by settling.
    EXPECT_FALSE(rig.handler.matrix_edit->write);
    // The tracker's strip is no Arranger's: it has no loop switch.
    EXPECT_FALSE(rig.handler.matrix_reads(M(2)).loop_switch);
}

TEST(HandlerArranger, SelectAllAndTheWriteToggleInTheMatrix) {
    Rig rig;
    rig.edit(MatrixEdit{M(1), true, 1, 2});
    rig.perform(Tag::SelectAll);
    // The rectangle reads first and last position, then first and last track. The first press
    // takes all eight positions of the cursor's track, 1; the second widens that to both tracks.
    EXPECT_EQ(rig.handler.matrix_edit->target(), (vantel::widgets::panel_context::MatrixRect{0, 7, 1, 1}));
    rig.perform(Tag::SelectAll);
    EXPECT_EQ(rig.handler.matrix_edit->target(), (vantel::widgets::panel_context::MatrixRect{0, 7, 0, 1}));
    EXPECT_EQ(rig.handler.matrix_reads(M(1)).selection, rig.handler.matrix_edit->target());
    // With a selection the write toggle only drops it.
    rig.perform(Tag::TrackerToggleWrite);
    EXPECT_FALSE(rig.handler.matrix_edit->selection);
    EXPECT_FALSE(rig.handler.matrix_edit->write);
    // A plain cursor action drops the selection and moves.
    rig.perform(Tag::SelectRight);
    ASSERT_TRUE(rig.handler.matrix_edit->selection);
    rig.perform(Tag::CursorRight);
    EXPECT_FALSE(rig.handler.matrix_edit->selection);
    // The cursor began at 2, selecting to the right took it to 3, and the plain move takes it to
    // 4. Select all had left it where it was.
    EXPECT_EQ(rig.handler.matrix_edit->position, 4);
}

TEST(HandlerArranger, ARightPressKeepsTheSelectionOnlyAroundItsTracks) {
    Rig rig;
    // A block's corners are position then track, the reverse of the order in a cursor. This one
    // covers positions 1 to 3 of track 0.
    rig.edit(MatrixEdit{M(1), true, 0, 1, MatrixBlock{{1, 0}, {3, 0}}});
    // Inside the positions and the tracks: kept; inside the positions on another track: removed.
    rig.handler.touch_matrix(M(1), MatrixCursor{true, 0, 2});
    EXPECT_TRUE(rig.handler.matrix_edit->selection);
    rig.handler.touch_matrix(M(1), MatrixCursor{false, 0, 3});
    EXPECT_TRUE(rig.handler.matrix_edit->selection);
    rig.handler.touch_matrix(M(1), MatrixCursor{true, 1, 2});
    EXPECT_FALSE(rig.handler.matrix_edit->selection);
    EXPECT_EQ(rig.handler.matrix_edit->cursor(), (MatrixCursor{true, 1, 2}));
    // The block now spans both tracks, so the next press, at position 6, can fall outside it by
    // position alone.
    rig.handler.matrix_edit->selection = MatrixBlock{{1, 0}, {3, 1}};
    rig.handler.touch_matrix(M(1), MatrixCursor{true, 0, 6});
    EXPECT_FALSE(rig.handler.matrix_edit->selection);
    EXPECT_EQ(rig.handler.focus, vantel::MyWindowHandler::Focus::Matrix);
}

TEST(HandlerArranger, TheArmsSlotEditsShipEachChangedRow) {
    Rig rig;
    // The pattern editor's own rows are not the matrix's.
    rig.edit(MatrixEdit{M(1), true, 0, 0, MatrixBlock{{0, 0}, {5, 1}}});
    // Both actions report that they were not handled, and the empty request list shows they
    // changed nothing on the way.
    EXPECT_FALSE(rig.perform(Tag::BlockCopy));
    EXPECT_FALSE(rig.perform(Tag::TransposeSemitoneUp));
    EXPECT_TRUE(rig.requests.empty());
    // Mute over positions 0..5 of both rows: the empty slots and tracker 3's missing ones stay.
    rig.perform(Tag::MatrixToggleMute);
    for (std::size_t p = 0; p < 8; ++p) {
        const auto& slot = rig.order(2)[p];
        EXPECT_EQ(slot.ref.has_value(), p < 4) << p;
        if (slot.ref) {
            EXPECT_TRUE(slot.ref->muted) << p;
        }
    }
    // The block reaches position 5, but tracker 3 has slots 0 to 3. Muting must not lengthen its
    // list to cover the rest.
    EXPECT_EQ(rig.order(3).size(), 4u);
    // Every slot given to tracker 3 names a pattern, so ref can be read here without a check.
    EXPECT_TRUE(std::all_of(rig.order(3).begin(), rig.order(3).end(), [](const OrderSlot& s) { return s.ref->muted; }));
    // Four changed slots in row 2 and four in row 3, each shipped as it changed.
    EXPECT_EQ(rig.sent(Req::PatternData{}), 8u);
}

TEST(HandlerArranger, ColumnEditsKeepAnOrderListAndAppendPastItsEnd) {
    Rig rig;
    rig.edit(MatrixEdit{M(1), false, 0, 6});
    rig.perform(Tag::MatrixInsertColumn);
    EXPECT_EQ(rig.order(2).size(), 9u);
    ASSERT_EQ(rig.order(3).size(), 5u);
    // Position 6 lies past tracker 3's four slots, so a single empty slot is added at the end. The
    // list is not padded out to the cursor.
    EXPECT_EQ(rig.order(3).back(), OrderSlot::empty());
    rig.give(3, {OrderSlot::to(1)});
    rig.handler.matrix_edit->position = 0;
    rig.perform(Tag::MatrixDeleteColumn);
    // The last slot of an order list is kept: the delete at position 0 leaves tracker 3's single
    // slot alone, while tracker 2 goes from nine slots to eight.
    EXPECT_EQ(rig.order(3), (std::vector<OrderSlot>{OrderSlot::to(1)}));
    EXPECT_EQ(rig.order(2).size(), 8u);
    // A block deletes every column it holds.
    rig.handler.matrix_edit->selection = MatrixBlock{{1, 0}, {3, 0}};
    rig.perform(Tag::MatrixDeleteColumn);
    // After the first delete tracker 2 holds 0 1 1 and five empty slots. Taking out positions 1 to
    // 3 removes both 1s and one empty slot, which leaves 0 and four empty ones.
    EXPECT_EQ(rig.order(2).size(), 5u);
    EXPECT_EQ(rig.order(2)[0], OrderSlot::to(0));
    EXPECT_EQ(rig.order(2)[1], OrderSlot::empty());
}

TEST(HandlerArranger, SectionActionsEditTheMarksAndNameThem) {
    Rig rig;
    rig.edit(MatrixEdit{M(1), true, 0, 2});
    rig.perform(Tag::MatrixNewSection);
    const arr::Sections opened = arr::Sections::from_wire(rig.sections());
    EXPECT_TRUE(opened.starts_at(2));
    ASSERT_TRUE(rig.handler.text_entry);
    // The entry opens already filled with the name the new section was given, so the text and the
    // stored mark agree from the start.
    EXPECT_EQ(rig.handler.text_entry->field.text(), *opened.name_at(2));
    EXPECT_EQ(rig.view().name_edit.kind, vantel::widgets::arrangement_matrix::NameEdit::Kind::Section);
    rig.handler.matrix_edit->position = 5;
    rig.perform(Tag::MatrixLoopSection);
    // The cursor at 5 is inside the section opened at 2. No later mark closes it, so it runs to
    // the song's last position, 7.
    EXPECT_EQ(rig.loop(), (arr::LoopRange{2, 7}));
    rig.perform(Tag::MatrixCutSection);
    EXPECT_TRUE(arr::Sections::from_wire(rig.sections()).cut_at(5));
    rig.perform(Tag::MatrixRemoveSection);
    EXPECT_FALSE(arr::Sections::from_wire(rig.sections()).marks().contains(5));
    rig.handler.matrix_edit->selection = MatrixBlock{{4, 0}, {6, 1}};
    rig.perform(Tag::MatrixLoopHere);
    // With a selection the loop takes the block's positions, 4 to 6, and not the single position
    // of the cursor.
    EXPECT_EQ(rig.loop(), (arr::LoopRange{4, 6}));
}

// The Arranger outlined, then L and N: the save holds a loop over position 0, switched on, and a
// section "A" opened there.
TEST(HandlerArranger, LAndNOnAnOutlinedArrangerLoopItsFirstPositionAndOpenASection) {
    Rig rig;
    // A loop elsewhere and switched off, so the state expected below can come only from the L key.
    rig.handler.set_loop_region(M(1), 2, 5, false);
    rig.handler.selection() = {M(1)};
    // Settling gives the keys to the matrix and puts its cursor on the first position, where L and
    // N then act.
    rig.handler.settle_editors();
    rig.handler.on_key_down_impl(vantel::input::KeyCode::KeyL, U'l', false);
    rig.handler.on_key_up_impl(vantel::input::KeyCode::KeyL, U'l');
    rig.handler.on_key_down_impl(vantel::input::KeyCode::KeyN, U'n', false);
    rig.handler.on_key_up_impl(vantel::input::KeyCode::KeyN, U'n');
    const auto& w = rig.handler.world();
    std::string state;
    for (const auto& dump : vantel::project::module_dumps(w.registry, w.introduced, w.params, w.song_data))
        if (dump.module == M(1)) state = dump.write();
    // The three fields are searched for as one piece of text, so this also depends on the order in
    // which the dump writes them.
    EXPECT_NE(state.find("loop_start:0,loop_end:0,looping:true"), std::string::npos) << state;
    // The raw string ends at its last bracket, so the text looked for is sections:({0:Start("A")})
    // with both closing brackets.
    EXPECT_NE(state.find(R"(sections:({0:Start("A")}))"), std::string::npos) << state;
    // The name entry stands open on it.
    ASSERT_TRUE(rig.handler.text_entry);
    EXPECT_EQ(rig.handler.text_entry->field.text(), "A");
}

namespace {

// The pointer over a canvas point of the rig's window, and the left button pressed there.
struct Pointer {
    explicit Pointer(Rig& r) : rig(r) {}
    Rig& rig;
    vantel::test::RecordingWindow window;
    // Taken from the panel's present view and centre, in canvas coordinates. Fetch it again if the
    // matrix moves or changes its size.
    vantel::widgets::arrangement_matrix::Geometry geometry() {
        const auto held = vantel::input::held_matrix(rig.handler.world().panels, M(1));
        return held.widget.geometry(held.view, held.centre);
    }
    void over(vantel::graphics::Point at) {
        const auto& v = rig.handler.view();
        // Turns a canvas point into a window point, as the handler expects: with a pan of 10 and a
        // zoom of 2, canvas 15 becomes (15 - 10) * 2 = 10.
        rig.handler.on_mouse_move_impl(window, (at.x - v.pan.x) * v.zoom, (at.y - v.pan.y) * v.zoom);
        rig.handler.release_pointer(window);
    }
    void press() {
        rig.handler.on_mouse_button_down_impl(window, vantel::input::MouseButton::left());
        rig.handler.release_pointer(window);
    }
    void release() { rig.handler.on_mouse_button_up_impl(window, vantel::input::MouseButton::left()); }
};

}  // namespace

TEST(HandlerArranger, AnAltPressOnAnEmptyCellLoopsItsColumnAndTakesTheCursor) {
    Rig rig;
    Pointer p(rig);
    const auto g = p.geometry();
    // Row 0 is tracker 2, whose slots 4 to 7 are empty, so position 6 is an empty cell. The point
    // is 10 in from the column's left edge and halfway down the row.
    p.over({g.column_left(6) + 10.0f, g.row_top(0) + g.row_height / 2.0f});
    // The modifier has to be set before the press, which is what reads it.
    rig.handler.modifiers.alt = true;
    p.press();
    p.release();
    EXPECT_EQ(rig.loop(), (arr::LoopRange{6, 6}));
    EXPECT_TRUE(rig.looping());
    ASSERT_TRUE(rig.handler.matrix_edit);
    EXPECT_EQ(rig.handler.matrix_edit->cursor(), (MatrixCursor{true, 0, 6}));
    EXPECT_EQ(rig.handler.focus, vantel::MyWindowHandler::Focus::Matrix);
}

TEST(HandlerArranger, AShiftDraggedTrackLabelReordersTheTracksOnRelease) {
    Rig rig;
    Pointer p(rig);
    const auto g = p.geometry();
    rig.handler.modifiers.shift = true;
    // Starts on the label of track 1, tracker 3. Letting go over row 0 moves it to the front, so
    // tracker 2 becomes the second track.
    p.over({g.left + 20.0f, g.row_top(1) + 3.0f});
    p.press();
    p.over({g.left + 20.0f, g.row_top(0) + 3.0f});
    p.release();
    const auto& tracks = rig.handler.world().song_coupling.tracks(CrossEnd{M(1), 0});
    ASSERT_EQ(tracks.size(), 2u);
    EXPECT_EQ(tracks[0].module, M(3));
    // One request for the whole gesture: sending during the drag as well as on release would make
    // it two.
    EXPECT_EQ(rig.sent(Req::SongData{}), 1u);
}

TEST(HandlerArranger, ASlotsPatternIsLabelledByThePickerAndShippedOnlyOnAChange) {
    Rig rig;
    rig.edit(MatrixEdit{M(1), true, 0, 5});
    rig.perform(Tag::MatrixLabelSlot);
    // Position 5 of tracker 2 is empty, so there is no pattern to label and the picker stays shut.
    EXPECT_FALSE(rig.handler.icon_picker());
    rig.handler.matrix_edit->position = 2;
    rig.perform(Tag::MatrixLabelSlot);
    ASSERT_TRUE(rig.handler.icon_picker());
    // The slot names a tracker and a position in its order list, not a pattern. Position 2 plays
    // pattern 1, which is why the icon is looked up in patterns[1] below.
    const vantel::widgets::icon_picker::PatternSlot slot{M(2), 2};
    const auto* aimed = std::get_if<vantel::widgets::icon_picker::PatternSlot>(&rig.handler.icon_picker()->target());
    ASSERT_NE(aimed, nullptr);
    EXPECT_EQ(*aimed, slot);
    const std::optional<vantel_icons::Icon> icon = vantel_icons::Icon(7);
    rig.handler.label_pattern(slot, icon);
    EXPECT_EQ(rig.handler.world().panels.at(M(2)).tracker_pattern()->widget->song.patterns[1].icon,
              std::optional<std::string>(icon->name()));
    // Opening the picker has sent nothing, so the single request comes from setting the label.
    EXPECT_EQ(rig.sent(Req::PatternData{}), 1u);
    // The same label again changes nothing and sends nothing.
    rig.handler.label_pattern(slot, icon);
    EXPECT_EQ(rig.sent(Req::PatternData{}), 1u);
}
