// Pattern actions through the handler's dispatch: what they change in the editing state and the
// settings, and what each edit sends the engine — one pattern per changed tracker in id order,
// then the patch's song-data operations once.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "fonts_rig.hpp"
#include "handler_fixture.hpp"
#include "patch_fixture.hpp"
#include "support/expect_fatal.hpp"
#include "vantel/keymap/action.hpp"
#include "vantel/patch/side_links.hpp"
#include "vantel/widgets/arrangement_matrix.hpp"
#include "vantel/widgets/number_spinner.hpp"
#include "vantel/widgets/tracker_pattern.hpp"
#include "vantel_dsp/formats/display.hpp"
#include "vantel_dsp/song_data.hpp"

namespace {

using namespace vantel_test;
using vantel::keymap::action::Action;
using vantel::keymap::action::Tag;
using vantel::tracker_edit::BlockSel;
using vantel::tracker_edit::Cursor;
using vantel::tracker_edit::SubCol;
namespace sd = vantel_dsp::song_data;
using Req = vantel::engine::EngineReq;

constexpr std::uint64_t kArranger = 6;

sd::SharedSong song_of(sd::TrackerFormat format, std::uint16_t rows, std::uint16_t lanes, std::size_t slots = 1) {
    auto song = std::make_shared<sd::SequencerPatternData>();
    song->format = format;
    for (std::uint16_t lane = 0; lane < lanes; ++lane)
        song->lanes.push_back({.source_channel = lane, .lane_column = lane});
    song->patterns.push_back(sd::Pattern::empty(rows, lanes));
    for (std::size_t k = 0; k < slots; ++k) song->sequence.push_back(sd::OrderSlot::to(0));
    return song;
}

// Trackers with a song each (ids from 1), all feeding one Arranger's song; the given ones selected.
struct Editing : HandlerRig {
    explicit Editing(const std::string& name, std::size_t trackers = 2, std::uint16_t rows = 64,
                     sd::TrackerFormat format = sd::TrackerFormat::S3M)
        : HandlerRig(name, 1) {
        std::vector<ModSpec> mods{{kArranger, K::Arranger, 0, 40}};
        for (std::uint64_t t = 1; t <= trackers; ++t) mods.push_back({t, K::TrackerSequencer, 20 * int(t), 0});
        handler.load_world(project_of(mods, {}));
        for (std::uint64_t t = 1; t <= trackers; ++t) {
            EXPECT_TRUE(vantel::world::couple_cross(handler.world(), {M(t), 0}, {M(kArranger), 0},
                                                    vantel::cord::CrossKind::SongData));
            handler.hand_over_song(M(t), song_of(format, rows, 4));
        }
        requests.clear();
        handler.document().dirty_since.reset();
    }
    void select(std::initializer_list<std::uint64_t> ids) {
        handler.selection().clear();
        for (std::uint64_t id : ids) handler.selection().insert(M(id));
        handler.settle_editors();
    }
    bool perform(const Action& a) { return handler.perform(a); }
    vantel::widgets::tracker_pattern::TrackerPatternWidget& widget(std::uint64_t t) {
        auto editor = handler.world().panels.at(M(t)).tracker_pattern_mut();
        EXPECT_TRUE(editor);
        return *editor->widget;
    }
    vantel_dsp::formats::explode::NoteEvent& cell(std::uint64_t t, std::uint16_t row, std::uint16_t lane) {
        return widget(t).song.patterns[0].at(row, lane);
    }
    const vantel_dsp::formats::explode::NoteEvent& sent(std::uint64_t t, std::uint16_t row, std::uint16_t lane) {
        return handler.world().song_data.get(M(t))->patterns[0].at(row, lane);
    }
    // What went to the engine: "P<id>" for a pattern, "S" for the song-data operations.
    std::vector<std::string> traffic() {
        std::vector<std::string> out;
        for (const Req& r : requests) {
            if (const auto* p = std::get_if<Req::PatternData>(&r.req))
                out.push_back("P" + std::to_string(p->target.value));
            else if (std::holds_alternative<Req::SongData>(r.req))
                out.push_back("S");
        }
        requests.clear();
        return out;
    }
    bool dirty() const { return handler.document().dirty_since.has_value(); }
    Cursor& cursor() { return handler.tracker_edit.cursor; }
    const vantel::config::Tracker& settings() { return handler.files().settings.value().tracker; }
};

TEST(PatternActions, APasteOnTwoTrackersSendsBothPatternsLowerIdFirstThenTheSongOnce) {
    Editing e("pattern_paste_two");
    e.select({2, 1});
    e.cell(1, 0, 0).note = 49;
    e.cursor() = {0, 0, SubCol::Note};
    ASSERT_TRUE(e.perform(Action(Tag::BlockCopy)));
    EXPECT_TRUE(e.traffic().empty()) << "a copy changes nothing";
    EXPECT_FALSE(e.dirty());

    e.cursor() = {5, 2, SubCol::Note};
    ASSERT_TRUE(e.perform(Action(Tag::BlockPaste)));
    EXPECT_EQ(e.traffic(), (std::vector<std::string>{"P1", "P2", "S"}));
    EXPECT_TRUE(e.dirty());
    EXPECT_EQ(e.sent(1, 5, 2).note, 49);
    EXPECT_EQ(e.sent(2, 5, 2).note, 49);

    // Interpolating a block of two rows changes nothing: nothing is sent and the document stays
    // clean.
    e.handler.document().dirty_since.reset();
    e.handler.tracker_edit.selection = BlockSel{9, 1, 10, 1};
    ASSERT_TRUE(e.perform(Action(Tag::Interpolate)));
    EXPECT_TRUE(e.traffic().empty());
    EXPECT_FALSE(e.dirty());
}

TEST(PatternActions, TheSettingsActionsClampWhileNoTrackerIsSelected) {
    Editing e("pattern_settings", 1);
    e.select({});
    struct Case {
        Action action;
        std::uint8_t octave_before, step_before, octave, step;
    };
    const Case cases[] = {
        {Action(Tag::OctaveUp), 6, 1, 7, 1}, {Tag::OctaveUp, 7, 1, 7, 1},
        {Tag::OctaveDown, 0, 1, 0, 1},       {Tag::OctaveDown, 4, 1, 3, 1},
        {Tag::EditStepDouble, 4, 0, 4, 1},   {Tag::EditStepDouble, 4, 40, 4, 64},
        {Tag::EditStepHalve, 4, 1, 4, 0},    {Tag::EditStepInc, 4, 64, 4, 64},
        {Tag::EditStepDec, 4, 0, 4, 0},      {Action::edit_step_set(100), 4, 1, 4, 100},
    };
    // The dispatch reaches the pattern editor only through a selected tracker: perform it there.
    for (const Case& c : cases) {
        auto& s = e.handler.files().settings.edit().tracker;
        s.octave = c.octave_before;
        s.edit_step = c.step_before;
        e.handler.perform_pattern(c.action);
        EXPECT_EQ(e.settings().octave, c.octave) << to_text(c.action);
        EXPECT_EQ(e.settings().edit_step, c.step) << to_text(c.action);
    }
    EXPECT_TRUE(e.traffic().empty());
}

TEST(PatternActions, EntriesWriteTheCursorsCellAndAdvanceByTheEditStep) {
    Editing e("pattern_entries", 1);
    e.select({1});
    auto& s = e.handler.files().settings.edit().tracker;
    s.octave = 4;
    s.edit_step = 4;
    e.handler.tracker_edit.instrument = 3;
    e.cursor() = {62, 1, SubCol::Note};
    ASSERT_TRUE(e.perform(Action::note_enter(0)));
    EXPECT_EQ(vantel_dsp::formats::display::format_note(e.sent(1, 62, 1).note).view(), "C-5");
    EXPECT_EQ(e.sent(1, 62, 1).instrument, 3);
    EXPECT_EQ(e.cursor(), (Cursor{2, 1, SubCol::Note})) << "row 62 plus 4 of 64 wraps to row 2";
    EXPECT_EQ(e.traffic(), (std::vector<std::string>{"P1", "S"}));

    // From note 120 on nothing is written and the cursor stays: 12 x (7 + 1) + 24.
    s.octave = 7;
    ASSERT_TRUE(e.perform(Action::note_enter(23)));
    EXPECT_EQ(e.sent(1, 2, 1).note, 119) << "the last note is still entered";
    e.cursor().row = 2;
    (void)e.traffic();
    ASSERT_TRUE(e.perform(Action::note_enter(24)));
    EXPECT_EQ(e.cell(1, 2, 1).note, 119);
    EXPECT_EQ(e.cursor().row, 2);
    EXPECT_TRUE(e.traffic().empty());

    // A digit with Shift held stays on its row.
    s.edit_step = 1;
    e.cursor() = {2, 1, SubCol::InstLo};
    e.handler.on_modifiers({.shift = true});
    ASSERT_TRUE(e.perform(Action::hex_digit(7)));
    EXPECT_EQ(e.sent(1, 2, 1).instrument, 7);
    EXPECT_EQ(e.cursor().row, 2);
    e.handler.on_modifiers({});
    ASSERT_TRUE(e.perform(Action::hex_digit(5)));
    EXPECT_EQ(e.cursor().row, 3);

    // Clearing without a selection clears the note's group and advances.
    e.cell(1, 3, 1) = {.note = 60, .instrument = 2, .volume = 40};
    e.cursor() = {3, 1, SubCol::Note};
    ASSERT_TRUE(e.perform(Action(Tag::ClearCell)));
    EXPECT_EQ(e.sent(1, 3, 1).note, 0);
    EXPECT_EQ(e.sent(1, 3, 1).instrument, 0);
    EXPECT_EQ(e.sent(1, 3, 1).volume, 40) << "the volume is another group";
    EXPECT_EQ(e.cursor().row, 4);

    // With a selection the whole block goes and the cursor stays.
    e.cell(1, 10, 0).note = 30;
    e.cell(1, 11, 3).note = 31;
    e.cell(1, 12, 3).note = 32;
    e.handler.tracker_edit.selection = BlockSel{11, 3, 10, 0};
    e.cursor() = {20, 2, SubCol::Note};
    ASSERT_TRUE(e.perform(Action(Tag::ClearCell)));
    EXPECT_TRUE(e.sent(1, 10, 0).is_empty());
    EXPECT_TRUE(e.sent(1, 11, 3).is_empty());
    EXPECT_EQ(e.sent(1, 12, 3).note, 32);
    EXPECT_EQ(e.cursor().row, 20);
}

TEST(PatternActions, TheWriteToggleFirstDropsASelectionAndCursorMovesDropItToo) {
    Editing e("pattern_write_toggle", 1, 32);
    e.select({1});
    auto& edit = e.handler.tracker_edit;
    edit.selection = BlockSel{0, 0, 3, 1};
    ASSERT_TRUE(e.perform(Action(Tag::TrackerToggleWrite)));
    EXPECT_FALSE(edit.selection);
    EXPECT_FALSE(edit.write);
    ASSERT_TRUE(e.perform(Action(Tag::TrackerToggleWrite)));
    EXPECT_TRUE(edit.write);
    EXPECT_TRUE(e.handler.tracker_write_active());

    // A cursor left on row 40 by a longer pattern is clamped to 31 before it moves up.
    edit.selection = BlockSel{0, 0, 3, 1};
    e.cursor() = {40, 1, SubCol::Note};
    ASSERT_TRUE(e.perform(Action(Tag::CursorUp)));
    EXPECT_EQ(e.cursor().row, 30);
    EXPECT_FALSE(edit.selection);
    // A selection move anchors where the cursor was.
    ASSERT_TRUE(e.perform(Action(Tag::SelectDown)));
    ASSERT_TRUE(e.perform(Action(Tag::SelectRight)));
    EXPECT_EQ(edit.selection, (BlockSel{30, 1, 31, 1}));
    EXPECT_EQ(e.cursor(), (Cursor{31, 1, SubCol::InstHi}));
    // Deselecting a tracker turns write mode off.
    e.select({});
    EXPECT_FALSE(edit.write);
    EXPECT_FATAL(e.handler.tracker_nav(Action(Tag::NoteOff)), "tracker_nav called with non-navigation action");
}

TEST(PatternActions, ACutWithoutAViewedPatternCopiesAndClearsNothing) {
    Editing e("pattern_cut_empty_slot", 1);
    e.select({1});
    e.cell(1, 0, 0).note = 50;
    e.widget(1).song.sequence[0] = sd::OrderSlot::empty();
    ASSERT_TRUE(e.perform(Action(Tag::BlockCut)));
    EXPECT_FALSE(e.handler.tracker_edit.clipboard);
    EXPECT_EQ(e.cell(1, 0, 0).note, 50);
    EXPECT_TRUE(e.traffic().empty());
}

TEST(SlotGestures, AStretchOverThreeLanesShipsOnlyTheTrackersItChanged) {
    // Trackers 1..5 are the Arranger's tracks 0..4; the one behind lane 3 has no order to stretch.
    Editing e("slot_gesture_lanes", 5);
    for (std::uint64_t t : {3, 5}) e.widget(t).song.sequence.resize(4, sd::OrderSlot::empty());
    e.widget(4).song.sequence.clear();
    vantel::widgets::arrangement_matrix::SlotOutcome stretch{
        .kind = vantel::widgets::arrangement_matrix::SlotOutcome::Kind::Stretch,
        .first_track = 2,
        .last_track = 4,
        .from = 0,
        .to = 2,
        .end = true};
    e.handler.apply_slot_gesture(M(kArranger), stretch);
    EXPECT_EQ(e.traffic(), (std::vector<std::string>{"P3", "S", "P5", "S"}));
    EXPECT_EQ(e.handler.world().song_data.get(M(3))->sequence[2], sd::OrderSlot::to(0));
    EXPECT_TRUE(e.dirty());
}

TEST(SlotGestures, AMoveCarriesTheRunAndShiftCopiesItInstead) {
    using Outcome = vantel::widgets::arrangement_matrix::SlotOutcome;
    const auto slot = sd::OrderSlot::to(0);
    const auto none = sd::OrderSlot::empty();
    struct Case {
        vantel::keymap::chord::Mods mods;
        std::vector<sd::OrderSlot> want;
    };
    const Case cases[] = {{{}, {none, none, slot, none}}, {{.shift = true}, {slot, none, slot, none}}};
    for (const Case& c : cases) {
        Editing e("slot_gesture_move", 1);
        e.widget(1).song.sequence.resize(4, none);
        e.handler.on_modifiers(c.mods);
        e.handler.apply_slot_gesture(
            M(kArranger), Outcome{.kind = Outcome::Kind::Move, .first_track = 0, .last_track = 0, .from = 0, .to = 2});
        EXPECT_EQ(e.handler.world().song_data.get(M(1))->sequence, c.want) << c.mods.shift;
        EXPECT_EQ(e.traffic(), (std::vector<std::string>{"P1", "S"}));
    }
}

}  // namespace

namespace {

// The pattern cell under a canvas point: the panel drawn on top there answers, even when it is no
// tracker.
TEST(PatternActions, TheCellUnderAPointIsTheTopmostPanelsOrNone) {
    vantel_test::FontsRig rig("pattern_cell_under");
    auto& h = rig.handler;
    h.load_world(project_of({{1, K::TrackerSequencer, 0, 0}, {9, K::Sin, 40, 0}}, {}));
    h.hand_over_song(M(1), song_of(sd::TrackerFormat::XM, 16, 2));
    auto& tracker = h.world().panels.at(M(1));
    auto editor = tracker.tracker_pattern_at_mut();
    ASSERT_TRUE(editor);
    editor->widget->measure(vantel::test::shared_fonts());
    const vantel::graphics::Point at = editor->origin;
    const auto under = h.tracker_cell_under(at);
    ASSERT_TRUE(under);
    EXPECT_EQ(under->module, M(1));
    EXPECT_EQ(under->cell, *editor->widget->cell_at_point(*editor->view, at.x, at.y, editor->origin));
    EXPECT_FALSE(h.tracker_cell_under({-500.0f, -500.0f}));

    // The Sin settled on the cell of that point covers it: nothing is under it any more.
    auto cell = *tracker.placement.claimed_cell();
    cell.x = static_cast<decltype(cell.x)>(std::floor(at.x / 32.0f));
    cell.y = static_cast<decltype(cell.y)>(std::floor(at.y / 32.0f));
    h.world().panels.at(M(9)).placement.v = vantel::layout::module_panel::PanelPlacement::Settled{cell};
    const vantel::graphics::Rect sin = *h.world().panels.at(M(9)).rect();
    ASSERT_TRUE(at.x >= sin.x && at.x <= sin.x + sin.w && at.y >= sin.y && at.y <= sin.y + sin.h);
    EXPECT_FALSE(h.tracker_cell_under(at));
}

// A tracker's band each frame: the strip takes the order list when the editor reports it changed,
// the order spinner runs over its slots with the patterns of those that play (an empty or muted
// slot unlabelled), and the strip keeps the viewed position in sight with the cue mark on it.
TEST(TrackerBand, TheStripAndTheOrderSpinnerFollowTheOrderListAndTheViewedPosition) {
    namespace am = vantel::widgets::arrangement_matrix;
    namespace nsp = vantel::widgets::number_spinner;
    using Map = std::vector<std::optional<std::uint16_t>>;
    WorkerControls workers;
    HandlerRig rig("tracker_band", 2, Serve::Thread, vantel_test_support::kRate, workers.views());
    auto& h = rig.handler;
    h.load_world(project_of({{1, K::TrackerSequencer, 0, 0}}, {}));
    auto song = std::make_shared<sd::SequencerPatternData>(song_of(sd::TrackerFormat::XM, 16, 2, 0)->clone());
    song->patterns.push_back(sd::Pattern::empty(16, 2));
    song->patterns[1].at(0, 0).note = 49;
    for (std::uint16_t k = 0; k < 30; ++k)
        song->sequence.push_back(k == 3 ? sd::OrderSlot::empty() : sd::OrderSlot::to(k % 2, k == 5));
    h.hand_over_song(M(1), song);
    auto& panel = h.world().panels.at(M(1));
    const auto advance = [&] { (void)h.advance_frame(1.0f, {1920, 1080}); };
    const auto order = [&]() -> const nsp::NumberSpinner* {
        for (const auto* list : {&panel.widgets, &panel.belt_widgets})
            for (const auto& x : *list)
                if (const auto* s = x.kind.get_if<nsp::NumberSpinner>(); s && s->param().value == 2) return s;
        return nullptr;
    };
    advance();
    ASSERT_TRUE(panel.view.matrix && panel.arrangement_matrix() && order());
    const am::MatrixView& strip = *panel.view.matrix;
    const std::uint16_t shown = panel.arrangement_matrix()->visible_positions();
    ASSERT_LT(shown, 25) << "the strip shows fewer columns than the song has positions";
    EXPECT_EQ(strip.track_count(), 1);
    EXPECT_EQ(strip.total_positions(), 30);
    EXPECT_EQ(order()->max(), 29.0f);
    Map want;
    for (std::uint16_t k = 0; k < 30; ++k)
        want.push_back(k == 3 || k == 5 ? std::nullopt : std::optional<std::uint16_t>(k % 2));
    EXPECT_EQ(order()->display_map(), want);
    EXPECT_EQ(strip.state, am::CueState::Steady);
    EXPECT_EQ(strip.cue_position, 0);

    // Viewing a position past the window scrolls it in at the right edge, the cue mark with it.
    auto editor = panel.tracker_pattern_mut();
    editor->view->viewed_position = 24;
    advance();
    EXPECT_EQ(strip.cue_position, 24);
    EXPECT_EQ(strip.scroll_x, 24 - shown + 1);

    // An appended slot reaches the strip and the spinner's range within the frame.
    editor = panel.tracker_pattern_mut();
    ASSERT_TRUE(editor->widget->append_order(*editor->view, vantel::widgets::tracker_pattern::AppendMode::RepeatSlot));
    advance();
    EXPECT_EQ(strip.total_positions(), 31);
    EXPECT_EQ(order()->max(), 30.0f);
    ASSERT_TRUE(order()->display_map());
    EXPECT_EQ(order()->display_map()->size(), 31u);

    // An order list without slots still gives the spinner one value.
    h.hand_over_song(M(1), song_of(sd::TrackerFormat::XM, 16, 2, 0));
    advance();
    EXPECT_EQ(strip.total_positions(), 0);
    EXPECT_EQ(order()->min(), 0.0f);
    EXPECT_EQ(order()->max(), 0.0f);
    EXPECT_EQ(order()->display_map(), Map{});

    // A band whose panel lost its order spinner is a broken panel.
    std::erase_if(panel.widgets, [](const auto& x) { return x.kind.template get_if<nsp::NumberSpinner>() != nullptr; });
    std::erase_if(panel.belt_widgets,
                  [](const auto& x) { return x.kind.template get_if<nsp::NumberSpinner>() != nullptr; });
    panel.tracker_pattern_mut()->widget->order_changed = true;
    EXPECT_FATAL(panel.service_band(), "a tracker's band has its order spinner");
}

}  // namespace

namespace {

using vantel::effect_help::catalog::ExtendedSub;
using vantel::effect_help::catalog::Key;
using vantel::effect_help::picker::PickerAction;
using vantel::effect_help::picker::PickOutcome;

// The effect picker opened over a tracker's effect cell: what it answers is written at its cell
// in every selected tracker, and a pick that changes nothing sends nothing.
struct Picking : Editing {
    explicit Picking(const std::string& name) : Editing(name, 2, 64, sd::TrackerFormat::XM) {
        for (std::uint64_t t : {1, 2}) widget(t).measure(vantel::test::shared_fonts());
        select({1, 2});
    }
    // The pointer over tracker 1's cell; whether the picker opened there.
    bool open_at(Cursor cell) {
        auto editor = handler.world().panels.at(M(1)).tracker_pattern_at();
        const auto anchor = editor->widget->cell_anchor(*editor->view, cell, editor->origin);
        EXPECT_TRUE(anchor);
        if (!anchor) return false;
        auto& view = handler.view();
        view.pointer = {anchor->x + 1.0f - view.pan.x, anchor->y + 1.0f - view.pan.y};
        EXPECT_EQ(handler.tracker_cell_under(handler.canvas_pointer())->cell, cell);
        return perform(Action(Tag::ShowEffectPicker)) && handler.effect_picker().has_value();
    }
    // Lower-case letters, each on its own key.
    void keys(std::string_view typed) {
        for (char c : typed)
            handler.on_key_down_impl(
                static_cast<vantel::input::KeyCode>(static_cast<int>(vantel::input::KeyCode::KeyA) + (c - 'a')),
                static_cast<char32_t>(c), false);
    }
};

TEST(EffectPick, APickedCommandLandsOnThePickersCellAndTheCursorMovesToItsDigits) {
    Picking e("effect_pick_lands");
    e.cell(1, 3, 1).note = 49;
    e.cell(1, 3, 1).effect_val = 0x42;
    e.cell(2, 3, 1).effect_cmd = vantel_dsp::formats::effect::EffectCode::VibratoVolSlide;
    e.cursor() = {0, 0, SubCol::Note};
    ASSERT_TRUE(e.open_at({3, 1, SubCol::FxCmd}));
    e.keys("vib");
    // The highlight stays on the second row: vibrato and volume slide.
    e.handler.on_key_down_impl(vantel::input::KeyCode::Enter, std::nullopt, false);
    // Tracker 2 already held it: only tracker 1's pattern goes out.
    EXPECT_EQ(e.traffic(), (std::vector<std::string>{"P1", "S"}));
    EXPECT_EQ(e.sent(1, 3, 1).effect_cmd, vantel_dsp::formats::effect::EffectCode::VibratoVolSlide);
    EXPECT_EQ(e.sent(1, 3, 1).effect_val, 0x42);
    EXPECT_EQ(e.sent(1, 3, 1).note, 49);
    EXPECT_EQ(e.cursor(), (Cursor{3, 1, SubCol::FxHi}));
    ASSERT_TRUE(e.handler.effect_picker());
    EXPECT_TRUE(e.handler.effect_picker()->closing());
    // A closing picker takes no more keys.
    e.keys("x");
    EXPECT_EQ(e.handler.effect_picker()->filter().text(), "vib");
}

TEST(EffectPick, AnExtendedCommandWritesItsSubCommandIntoTheHighNibble) {
    Picking e("effect_pick_extended");
    e.cell(1, 5, 0).effect_val = 0x37;
    ASSERT_TRUE(e.open_at({5, 0, SubCol::FxLo}));
    e.handler.settle_effect_pick({PickOutcome::Chosen{Key{Key::Extended{ExtendedSub::make(0xD)}}}});
    EXPECT_EQ(e.sent(1, 5, 0).effect_cmd, vantel_dsp::formats::effect::EffectCode::Extended);
    EXPECT_EQ(e.sent(1, 5, 0).effect_val, 0xD7);
    EXPECT_EQ(e.sent(2, 5, 0).effect_val, 0xD0);
}

TEST(EffectPick, OnlyAnEffectCellOpensThePickerAndClearCellClearsThere) {
    Picking e("effect_pick_cells");
    EXPECT_FALSE(e.open_at({2, 0, SubCol::VolLo}));
    e.cell(1, 2, 0).note = 49;
    e.cell(1, 2, 0).effect_cmd = vantel_dsp::formats::effect::EffectCode::Vibrato;
    e.cursor() = {9, 3, SubCol::Note};
    ASSERT_TRUE(e.open_at({2, 0, SubCol::FxCmd}));
    e.handler.settle_effect_pick({PickOutcome::Act{PickerAction::ClearCell}});
    EXPECT_EQ(e.sent(1, 2, 0).effect_cmd, vantel_dsp::formats::effect::EffectCode::None);
    EXPECT_EQ(e.sent(1, 2, 0).note, 49) << "only the effect column under the cursor is cleared";
}

}  // namespace
