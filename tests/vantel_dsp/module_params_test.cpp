/*
 * Writes parameters, toggles and layout parameters into modules by number and checks what the
 * settings then hold. A write carries a typed ParamValue, and its effect is read back through
 * param_setting or directly from the pack's state and processor. An unsuitable write has one of
 * three outcomes, depending on the kind and the parameter: it is clamped, it is dropped without
 * notice, or it ends in a fatal error. The last test covers apply_write, where a glide holds back
 * the change of a float setting and returns the value it starts from.
 */
#include "vantel_dsp/modules/module.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "support/expect_fatal.hpp"

using namespace vantel_dsp::modules;
using vantel_core::param::LayoutParamId;
using vantel_core::param::ParamId;
using vantel_core::param::ParamValue;
using vantel_core::param::ToggleId;
using K = ModuleDiscriminants;

namespace {

Module make(K kind) { return Module::create(kind, ModuleId{1}); }
// These helpers fix the variant as well as the number. The variant decides whether a write is
// taken, and u8(1) and u16(1) are different values when compared.
ParamValue f32(float v) { return ParamValue::F32{v}; }
ParamValue u8(std::uint8_t v) { return ParamValue::U8{v}; }
ParamValue u16(std::uint16_t v) { return ParamValue::U16{v}; }

}  // namespace

TEST(ModuleParams, WritesClampTakeTheirOwnVariantAndIgnoreTheRest) {
    Module vca = make(K::Vca);
    vca.set_param(ParamId{0}, f32(2.0f));
    EXPECT_EQ(vca.param_setting(ParamId{0}), f32(1.0f));
    vca.set_param(ParamId{0}, f32(0.25f));
    // A U8 sent to a float setting is dropped, not converted, so 0.25 stays.
    vca.set_param(ParamId{0}, u8(1));
    EXPECT_EQ(vca.param_setting(ParamId{0}), f32(0.25f));
    // A choice past the last one is dropped rather than clamped. Clamping would have given at
    // least 1, which the next write shows to be valid.
    vca.set_param(ParamId{1}, u8(5));
    EXPECT_EQ(vca.param_setting(ParamId{1}), u8(0));
    vca.set_param(ParamId{1}, u8(1));
    EXPECT_EQ(vca.param_setting(ParamId{1}), u8(1));
    EXPECT_EQ(vca.as<VcaPack>()->state().combine, vca::CvCombine::Add);
    EXPECT_EQ(vca.param_setting(ParamId{2}), std::nullopt);

    Module mixer = make(K::Mixer);
    // The mixer keeps 7.5 as it is, where the Vca above limits its float to 1.
    mixer.set_param(ParamId{3}, f32(7.5f));
    EXPECT_EQ(mixer.param_setting(ParamId{3}), f32(7.5f));
    mixer.set_param(ParamId{40}, f32(7.5f));
    EXPECT_EQ(mixer.param_setting(ParamId{40}), std::nullopt);

    Module arranger = make(K::Arranger);
    arranger.set_param(ParamId{0}, u16(3));
    EXPECT_EQ(arranger.as<ArrangerPack>()->state().cue_position, 3);
    // The write reached the state, but this parameter cannot be read back. An empty answer from
    // param_setting therefore does not prove that a write was dropped.
    EXPECT_EQ(arranger.param_setting(ParamId{0}), std::nullopt);

    Module stack = make(K::Stack);
    stack.set_param(ParamId{0}, u16(9));
    EXPECT_EQ(stack.param_setting(ParamId{0}), u16(2));
    stack.set_param(ParamId{1}, u8(11));
    EXPECT_EQ(stack.param_setting(ParamId{1}), u8(0));

    Module sampler = make(K::Sampler);
    sampler.set_param(ParamId{2}, ParamValue::Str{"kick.wav"});
    EXPECT_EQ(sampler.as<SamplerPack>()->state().file_path, "kick.wav");
    sampler.set_param(ParamId{2}, ParamValue::Str{""});
    EXPECT_EQ(sampler.as<SamplerPack>()->state().file_path, std::nullopt);
}

// All three kinds of write must return quietly for these kinds, where a Seq, for example, answers
// an unknown toggle with a fatal error.
TEST(ModuleParams, KindsWithoutSettingsDropEveryWrite) {
    for (K kind : {K::AudioCollector, K::BiUni, K::ChannelMerge, K::ChannelSplit, K::Out, K::Sin, K::Sqr, K::UniBi,
                   K::UnisonFold, K::VoiceFold, K::VoiceMeter}) {
        Module m = make(kind);
        const std::string before = as_ref(kind).data();
        m.set_param(ParamId{0}, ParamValue::Str{"ignored"});
        m.set_toggle(ToggleId{0}, true);
        m.set_layout_param(LayoutParamId{0}, u8(1));
        EXPECT_EQ(m.param_setting(ParamId{0}), std::nullopt) << before;
    }
}

TEST(ModuleParams, TogglesReachOnlyTheKindsOwn) {
    Module q = make(K::Quantize);
    // notes refers to the live state while before is a copy, so later writes show in one and not
    // in the other.
    auto& notes = q.as<QuantizePack>()->state().notes;
    const auto before = notes;
    q.set_toggle(ToggleId{11}, true);
    EXPECT_TRUE(notes[11]);
    // Index 11 is the last note, so 12 must be dropped. The whole array is compared below to show
    // that it did not land on another note.
    q.set_toggle(ToggleId{12}, true);
    auto expected = before;
    expected[11] = true;
    EXPECT_EQ(notes, expected);

    Module fold = make(K::Fold);
    fold.set_toggle(ToggleId{3}, true);
    const auto& fs = fold.as<FoldPack>()->state();
    EXPECT_EQ(fs, fold::State{});

    Module bank = make(K::Bank);
    // Bank, Seq and TrigSeq treat an unknown toggle as a fatal error, unlike Quantize and Fold
    // above. The expected texts name the refused index, so rewording a message means changing it
    // here too.
    EXPECT_FATAL(bank.set_toggle(ToggleId{2}, true), "a bank has no 2");
    Module seq = make(K::Seq);
    EXPECT_FATAL(seq.set_toggle(ToggleId{0}, true), "a Seq has no toggles, not ToggleId(0)");
    Module ts = make(K::TrigSeq);
    EXPECT_FATAL(ts.set_toggle(ToggleId{3}, true),
                 "a TrigSeq toggle is a step's switch, at an even index, not ToggleId(3)");
    // A step's switch sits at twice the step's index: toggle 30 belongs to step 15, the last one.
    ts.set_toggle(ToggleId{30}, true);
    EXPECT_TRUE(ts.as<TrigSeqPack>()->state().steps[15].active);
}

TEST(ModuleParams, PressesArmTheTriggerKinds) {
    Module trig = make(K::Trig);
    trig.set_toggle(ToggleId{0}, true);
    EXPECT_TRUE(trig.as<TrigPack>()->processor().pending);
    trig.set_toggle(ToggleId{0}, false);
    // The release does not take the press back. No block has run in between, so the trigger stays
    // pending.
    EXPECT_TRUE(trig.as<TrigPack>()->processor().pending);

    Module trigger = make(K::Trigger);
    trigger.set_toggle(ToggleId{0}, true);
    EXPECT_TRUE(trigger.as<TriggerPack>()->processor().pending);
}

// Whole numbers in a fitting variant are clamped to the setting's range, as with 40 groups
// becoming 16 or trigger sizes 0 and 9 becoming 2 and 3.
TEST(ModuleParams, LayoutParameters) {
    Module d = make(K::Dispatcher);
    d.set_layout_param(LayoutParamId{0}, u8(40));
    EXPECT_EQ(d.as<DispatcherPack>()->state().num_groups, 16u);
    d.set_layout_param(LayoutParamId{0}, u16(3));
    // The groups are a U8, so the U16 is dropped. Had it been taken, the count would now be 3.
    EXPECT_EQ(d.as<DispatcherPack>()->state().num_groups, 16u);

    Module t = make(K::Trigger);
    t.set_layout_param(LayoutParamId{0}, u16(0));
    EXPECT_EQ(t.as<TriggerPack>()->state().size, 2);
    t.set_layout_param(LayoutParamId{0}, u16(9));
    EXPECT_EQ(t.as<TriggerPack>()->state().size, 3);

    Module tx = make(K::TeleTx);
    tx.set_layout_param(LayoutParamId{0}, ParamValue::Str{"drums"});
    tx.set_layout_param(LayoutParamId{1}, u16(1));
    tx.set_layout_param(LayoutParamId{2}, u8(1));
    const auto& ts = tx.as<TeleTxPack>()->state();
    EXPECT_EQ(ts.title, "drums");
    EXPECT_EQ(ts.thickness, teleport::Thickness::Bare);
    EXPECT_EQ(ts.spare, teleport::Spare::None);
    // The receiver has no spare switch.
    Module rx = make(K::TeleRx);
    rx.set_layout_param(LayoutParamId{2}, u8(1));
    EXPECT_EQ(rx.as<TeleRxPack>()->state().spare, teleport::Spare::Keep);

    Module m = make(K::Machine);
    m.set_layout_param(LayoutParamId{0}, u16(40));
    m.set_layout_param(LayoutParamId{1}, u8(9));
    EXPECT_EQ(m.as<MachinePack>()->state().main_cells, 24);
    EXPECT_EQ(m.as<MachinePack>()->state().cross_cells, 3);
}

TEST(ModuleParams, SectionCodes) {
    using vantel_dsp::panel::Edge;
    using vantel_dsp::panel::SectionPlacement;
    Module clipper = make(K::Clipper);
    const auto& section = clipper.as<ClipperPack>()->state().section;
    for (std::uint8_t closed : {0, 5, 7, 255}) {
        // Starts each round from the same placement instead of from what the previous closing code
        // left.
        clipper.set_layout_param(LayoutParamId{0}, u8(2));
        clipper.set_layout_param(LayoutParamId{0}, u8(closed));
        EXPECT_EQ(section, SectionPlacement{}) << int(closed);
    }
    clipper.set_layout_param(LayoutParamId{0}, u8(3));
    EXPECT_EQ(section, (SectionPlacement{SectionPlacement::Open{Edge::LeadSide}}));
    // Reads the code back from a placement, the opposite direction to the writes above: 3 stands
    // for LeadSide and 4 for TrailSide.
    EXPECT_EQ(vantel_dsp::panel::read_section(SectionPlacement{SectionPlacement::Open{Edge::TrailSide}}), u8(4));
    EXPECT_FATAL(clipper.set_layout_param(LayoutParamId{0}, u16(1)), "a section placement is a U8 code, got U16(1)");
}

TEST(ModuleParams, StepCountKeepsThePlayingPositionInTheRow) {
    Module seq = make(K::Seq);
    // The position and its light are set by hand, since no block runs here to move them. They have
    // to agree: step 6 is bit 6.
    auto& p = seq.as<SeqPack>()->processor();
    p.position = 6;
    p.leds.current = 1u << 6;
    seq.set_layout_param(LayoutParamId{0}, u16(8));
    EXPECT_EQ(p.position, 6u);
    seq.set_layout_param(LayoutParamId{0}, u16(4));
    // Step 6 no longer exists in a row of 4, so playing goes back to the first step. It is neither
    // wrapped to 6 % 4 = 2 nor held at the last step, 3. The light moves along and leaves only bit
    // 0 set.
    EXPECT_EQ(p.position, 0u);
    EXPECT_EQ(p.leds.current, 1u);
    EXPECT_EQ(seq.as<SeqPack>()->state().count.get(), 4);
    EXPECT_FATAL(seq.set_layout_param(LayoutParamId{0}, u16(17)), "17 steps, where a row plays 1 to 16");
    EXPECT_FATAL(seq.set_layout_param(LayoutParamId{0}, u8(4)), "a step count is a U16, got U8(4)");
}

TEST(ModuleParams, SequencerAndBankContracts) {
    Module seq = make(K::Seq);
    seq.set_param(ParamId{15}, f32(-0.5f));
    EXPECT_EQ(seq.param_setting(ParamId{15}), f32(-0.5f));
    EXPECT_FATAL(seq.set_param(ParamId{2}, u8(1)), "a Seq step is an F32, got U8(1)");
    EXPECT_FATAL(seq.set_param(ParamId{16}, f32(0.0f)), "index out of range: step 16 of a Seq with 16");

    Module ts = make(K::TrigSeq);
    // Ratchets use the odd numbers between the switches: 31 is 2 * 15 + 1, the ratchet of step 15.
    ts.set_param(ParamId{31}, u8(3));
    EXPECT_EQ(ts.param_setting(ParamId{31}), u8(3));
    EXPECT_FATAL(ts.set_param(ParamId{2}, u8(1)), "a TrigSeq param is a ratchet, at an odd index, not ParamId(2)");
    EXPECT_FATAL(ts.set_param(ParamId{1}, f32(1.0f)), "a TrigSeq ratchet is a U8, got F32(1.0)");

    Module bank = make(K::Bank);
    // A float is accepted for this whole number and clamped to the top of its range, 32.
    bank.set_param(ParamId{2}, f32(40.7f));
    EXPECT_EQ(bank.param_setting(ParamId{2}), u16(32));
    bank.set_param(ParamId{3}, u16(0));
    EXPECT_EQ(bank.param_setting(ParamId{3}), u16(1));
    // The setting is a U16, yet a U8 is taken as well and clamped to 2. This is looser than the
    // Vca, which drops a value of another variant.
    bank.set_param(ParamId{3}, u8(9));
    EXPECT_EQ(bank.param_setting(ParamId{3}), u16(2));
    bank.set_param(ParamId{5}, f32(3.0f));
    EXPECT_EQ(bank.param_setting(ParamId{5}), f32(1.0f));
    // Parameter 5 ends up in live[1], so these values start at parameter 4. The write must reach
    // the processor as well as the setting, and both hold the clamped value.
    EXPECT_EQ(bank.as<BankPack>()->processor().live[1], 1.0f);
    EXPECT_FATAL(bank.set_param(ParamId{0}, u16(1)), "a stream axis is a U8 index, got U16(1)");
    EXPECT_FATAL(bank.set_param(ParamId{0}, u8(3)), "no stream axis at index 3");
    EXPECT_FATAL(bank.set_param(ParamId{36}, f32(0.0f)), "a bank has no 36");
}

TEST(ModuleParams, DispatcherInstruments) {
    Module d = make(K::Dispatcher);
    // The tests edit the map and the group count through this reference, so no write rule stands
    // between them and demux_instruments.
    auto& s = d.as<DispatcherPack>()->state();
    s.num_groups = 3;
    s.instrument_to_group = {{1, 0}, {4, 2}, {5, 1}};
    // The list is in group order, not instrument order: group 0 has instrument 1, group 1 has 5
    // and group 2 has 4.
    EXPECT_EQ(d.demux_instruments(), (std::vector<std::uint8_t>{1, 5, 4}));
    s.instrument_to_group[5] = 3;
    // Instrument 5 now points at group 3, past the last of three, and group 1 is left without an
    // instrument. There is no partial list: the answer is empty as a whole, and it stays so once
    // the entry is erased.
    EXPECT_EQ(d.demux_instruments(), std::nullopt);
    s.instrument_to_group.erase(5);
    EXPECT_EQ(d.demux_instruments(), std::nullopt);
    s.num_groups = 1;
    s.instrument_to_group = {{2, 0}, {7, 0}};
    // Both instruments claim group 0, and a group has one place in the list, which goes to 7.
    EXPECT_EQ(d.demux_instruments(), (std::vector<std::uint8_t>{7}));
}

TEST(ModuleParams, CommandParametersOfKeyPolyAndMachine) {
    Module keys = make(K::KeyPoly);
    // Key numbers start at 128, so 188 is key 60. The value 1 queues an event with 0 in its first
    // field, and the value 0 queues one with 1 there. Parameter 5 lies below that range and queues
    // nothing.
    keys.set_param(ParamId{188}, f32(1.0f));
    keys.set_param(ParamId{188}, f32(0.0f));
    keys.set_param(ParamId{5}, f32(1.0f));
    // Numbers past the 128 notes come from outside and carry no key.
    keys.set_param(ParamId{300}, f32(1.0f));
    // 400 - 128 is 272, which would become key 16 if it were cut to eight bits before the range
    // check.
    keys.set_param(ParamId{400}, f32(1.0f));
    const auto& notes = keys.as<KeyPolyPack>()->processor().pending;
    ASSERT_EQ(notes.size(), 2u);
    EXPECT_EQ(notes[0], (key_poly::NoteEvent{0, 60}));
    EXPECT_EQ(notes[1], (key_poly::NoteEvent{1, 60}));

    Module machine = make(K::Machine);
    EXPECT_EQ(machine.live_lanes(), 0u);
    // Parameter 70 is bit 6 of the pressed mask, so the buttons start at 64. A value of 0.7 counts
    // as pressed and 0.5 as released, and a held button alone is enough to make a lane live.
    machine.set_param(ParamId{70}, f32(0.7f));
    EXPECT_EQ(machine.as<MachinePack>()->processor().pressed, 1u << 6);
    EXPECT_EQ(machine.live_lanes(), 1u);
    machine.set_param(ParamId{70}, f32(0.5f));
    EXPECT_EQ(machine.as<MachinePack>()->processor().pressed, 0u);

    Module clock = make(K::Clock);
    clock.set_param(ParamId{0}, f32(300.0f));
    EXPECT_EQ(clock.as<ClockPack>()->processor().transport.tempo, 255.0f);
    clock.set_param(ParamId{1}, u8(4));
    EXPECT_EQ(clock.as<ClockPack>()->processor().transport.speed, 4);
}

TEST(ModuleParams, AFloatWriteTakesTheSettingsOwnTypeWhetherListedOrAnsweredByHand) {
    using vantel_dsp::module::settings::FloatWrite;
    // after_now is the setting expected after an immediate write. The glide half reuses it for
    // settings that are not floats.
    struct Case {
        K kind;
        std::uint64_t param;
        float written;
        ParamValue after_now;
    } cases[] = {
        {K::Vca, 0, 0.25f, f32(0.25f)},                              // a listed float
        {K::Unison, 0, 4.6f, u8(5)},                                 // a listed whole number: rounded
        {K::Unison, 0, 300.0f, u8(32)},                              // and clamped into its range
        {K::Unison, 0, -2.0f, u8(1)},   {K::Unison, 0, NAN, u8(3)},  // no number: the setting is kept
        {K::Unison, 2, 1.6f, u8(2)},                                 // a listed choice by its code
        {K::Unison, 2, 2.6f, u8(0)},                                 // a code past the choices is dropped
        {K::Bank, 1, 3.4f, u16(3)},                                  // a whole number the record answers by hand
        {K::Bank, 4, 0.5f, f32(0.5f)},                               // a float the record answers by hand
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << as_ref(c.kind) << " " << c.param << " " << c.written);
        Module now = make(c.kind);
        // Without a glide nothing is left for a ramp, so no start value is returned, even when the
        // write was dropped.
        EXPECT_EQ(now.apply_write(ParamId{c.param}, f32(c.written)), std::nullopt);
        EXPECT_EQ(now.param_setting(ParamId{c.param}), c.after_now);

        // A glide leaves a float setting to the ramp and tells where it starts; any other setting
        // takes the write at once, as without a glide.
        Module glide = make(c.kind);
        const std::optional<ParamValue> before = glide.param_setting(ParamId{c.param});
        const std::optional<float> from = glide.apply_write(ParamId{c.param}, f32(c.written), FloatWrite::Glide);
        // The type of the setting decides, not the type of the write, which is an F32 in each
        // case. For Vca parameter 0 the old value is returned and stays in place, while Unison
        // parameter 0 written with 4.6 becomes 5 at once and returns nothing.
        if (before && before->is<ParamValue::F32>()) {
            EXPECT_EQ(from, before->as_float());
            EXPECT_EQ(glide.param_setting(ParamId{c.param}), before);
        } else {
            EXPECT_EQ(from, std::nullopt);
            EXPECT_EQ(glide.param_setting(ParamId{c.param}), c.after_now);
        }
    }
}
