/*
 * Checks the arranger's section marks, loop range and saved settings, mostly by comparing text. A
 * Sections value is parsed from its wire string, edited or queried, then written back or read
 * through its lookups. The settings test works on a whole Module: layout parameters, a toggle and
 * a parameter change the state, dump() prints it, and a second module must load that text and
 * print it again unchanged. The cue position is the exception, being live state that stays out of
 * the saved text.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "vantel_dsp/modules/data/arranger.hpp"
#include "vantel_dsp/modules/module.hpp"

namespace {

using namespace vantel_dsp;
using modules::Module;
using modules::ModuleDiscriminants;
using modules::arranger::LoopRange;
using modules::arranger::Sections;
using vantel_core::param::LayoutParamId;
using vantel_core::param::ParamId;
using vantel_core::param::ParamValue;
using vantel_core::param::ToggleId;

Module make() { return Module::create(ModuleDiscriminants::Arranger, vantel_core::ids::ModuleId{6}); }

TEST(ArrangerSections, EditsTable) {
    struct Case {
        const char* before;
        std::function<void(Sections&)> edit;
        const char* after;
    };
    // A section runs from its Start to the next mark. define takes an inclusive last position, so
    // define(2, 5, 16) puts the End at 6, while define(2, 15, 16) reaches the last of 16 positions
    // and needs no End. In the row with B at 5, marks inside 2..5 go first, leaving only A to
    // count, so the new section is again named B.
    const Case cases[] = {
        {"{}", [](Sections& s) { s.open(4); }, R"({4:Start("A")})"},
        {R"({4:Start("A")})", [](Sections& s) { s.open(4); }, R"({4:Start("A")})"},
        {R"({4:Start("A")})", [](Sections& s) { s.open(10); }, R"({4:Start("A"),10:Start("B")})"},
        {R"({0:Start("A"),8:End})", [](Sections& s) { s.open(8); }, R"({0:Start("A"),8:Start("B")})"},
        {R"({0:Start("A")})", [](Sections& s) { s.cut(5); }, R"({0:Start("A"),5:End})"},
        {R"({0:Start("A"),5:End})",
         [](Sections& s) {
             // None of these changes the map: 0 is a Start, 5 already holds an End, and 7 lies
             // past that End, in no section.
             s.cut(0);
             s.cut(5);
             s.cut(7);
         },
         R"({0:Start("A"),5:End})"},
        {R"({0:Start("A"),5:End})", [](Sections& s) { s.close(5); }, R"({0:Start("A")})"},
        {R"({0:Start("A"),5:End})", [](Sections& s) { s.close(0); }, "{}"},
        {"{}", [](Sections& s) { s.define(2, 5, 16); }, R"({2:Start("A"),6:End})"},
        {"{}", [](Sections& s) { s.define(2, 15, 16); }, R"({2:Start("A")})"},
        {R"({0:Start("A"),4:End,5:Start("B")})", [](Sections& s) { s.define(2, 5, 16); },
         R"({0:Start("A"),2:Start("B"),6:End})"},
        {R"({0:Start("A")})", [](Sections& s) { s.rename(0, "Intro \"1\""); }, R"({0:Start("Intro \"1\"")})"},
        {R"({0:Start("A"),5:End})", [](Sections& s) { s.rename(5, "x"); }, R"({0:Start("A"),5:End})"},
        {R"({0:Start("A"),8:End,12:Start("B")})", [](Sections& s) { EXPECT_TRUE(s.clamp_to(10)); },
         R"({0:Start("A"),8:End})"},
        {R"({0:Start("A"),8:End})", [](Sections& s) { EXPECT_FALSE(s.clamp_to(10)); }, R"({0:Start("A"),8:End})"},
        {R"({3:End,4:Start("A"),6:End,7:End})", [](Sections& s) { s.normalize(); }, R"({4:Start("A"),6:End})"},
        // The name counts the sections present, not the letters in use.
        {R"({0:Start("A"),4:Start("C")})", [](Sections& s) { s.open(8); },
         R"({0:Start("A"),4:Start("C"),8:Start("C")})"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.before);
        // Unreadable text parses to the empty map instead of failing, so a mistyped `before` shows
        // up only as a wrong result.
        Sections s = Sections::from_wire(c.before);
        c.edit(s);
        EXPECT_EQ(s.to_wire(), c.after);
    }
    // Letters run out after 26 sections. Position 30 then holds the 27th section and is named
    // "27", which shows the number comes from the count and not from the position.
    Sections many;
    for (std::uint16_t p = 0; p < 26; ++p) many.open(p);
    EXPECT_EQ(many.name_at(25), "Z");
    many.open(30);
    EXPECT_EQ(many.name_at(30), "27");
}

TEST(ArrangerSections, QueriesAndWireForms) {
    const Sections s = Sections::from_wire(R"({0:Start("A"),8:End,12:Start("B")})");
    EXPECT_EQ(s.to_wire(), R"({0:Start("A"),8:End,12:Start("B")})");
    // Bounds are inclusive, so the End at 8 makes 7 the last position. Position 9 lies between
    // that End and the Start at 12 and belongs to no section.
    EXPECT_EQ(s.bounds_of(3, 16), (std::pair<std::uint16_t, std::uint16_t>{0, 7}));
    EXPECT_EQ(s.bounds_of(9, 16), std::nullopt);
    EXPECT_EQ(s.holder_of(7), 0);
    EXPECT_EQ(s.holder_of(8), std::nullopt);
    // Ordinals count Starts from zero and skip Ends, so 12 is number 1 although it is the third
    // mark.
    EXPECT_EQ(s.ordinal(12), 1u);
    EXPECT_TRUE(s.starts_at(12));
    EXPECT_TRUE(s.cut_at(8));
    EXPECT_EQ(s.name_at(8), std::nullopt);
    EXPECT_EQ(s.next_mark_after(8), 12);
    EXPECT_EQ(s.starts(), (std::vector<std::pair<std::uint16_t, std::string>>{{0, "A"}, {12, "B"}}));
    EXPECT_EQ(Sections::from_wire(R"({0:Start("A")})").bounds_of(3, 16),
              (std::pair<std::uint16_t, std::uint16_t>{0, 15}));
    // With a length of 0 there is no last position to run to; the range collapses onto the Start
    // instead of going below it.
    EXPECT_EQ(Sections::from_wire(R"({2:Start("A")})").bounds_of(3, 0),
              (std::pair<std::uint16_t, std::uint16_t>{2, 2}));
    // 65535 is the top of the 16-bit range, so the search stays there and does not wrap to 0.
    EXPECT_EQ(Sections::from_wire(R"({65535:End})").next_mark_after(65535), 65535);

    // The older form maps positions to names; anything unreadable is the empty map.
    const Sections old = Sections::from_wire(R"({0:"A",12:"B"})");
    EXPECT_EQ(old.to_wire(), R"({0:Start("A"),12:Start("B")})");
    for (const char* text : {"{}", "", "A:0-3", "{0:Start(1)}"})
        EXPECT_EQ(Sections::from_wire(text).to_wire(), "{}") << text;

    EXPECT_EQ(LoopRange::make(6, 4), (LoopRange{4, 6}));
}

TEST(ArrangerSettings, SavedFormAndLayoutParameters) {
    Module m = make();
    EXPECT_EQ(m.dump(),
              "(visible_positions:None,visible_tracks:None,loop_start:0,loop_end:0,looping:false,"
              "launch_mode:Instant,division:Lines16,sections:({}))");
    // The ids used here are 6 for the sections, 4 for the launch mode, 5 for the division, 3 for
    // the loop end and 0 for the visible positions; toggle 0 is looping.
    m.set_layout_param(LayoutParamId{6}, ParamValue::Str{R"({0:Start("A"),8:End})"});
    m.set_layout_param(LayoutParamId{4}, ParamValue::U8{1});
    m.set_layout_param(LayoutParamId{5}, ParamValue::U8{7});  // out of range: ignored
    m.set_layout_param(LayoutParamId{3}, ParamValue::U16{9});
    m.set_layout_param(LayoutParamId{0}, ParamValue::U16{20});
    m.set_toggle(ToggleId{0}, true);
    m.set_param(ParamId{0}, ParamValue::U16{3});
    // The cue position can be written but has no setting to read back.
    EXPECT_EQ(m.param_setting(ParamId{0}), std::nullopt);
    const std::string saved = m.dump();
    EXPECT_EQ(saved,
              "(visible_positions:Some(20),visible_tracks:None,loop_start:0,loop_end:9,looping:true,"
              "launch_mode:Sync,division:Lines16,sections:({0:Start(\"A\"),8:End}))");
    auto& state = m.as<modules::ArrangerPack>()->state();
    EXPECT_EQ(state.cue_position, 3);
    EXPECT_EQ(state.play_mode(), (LoopRange{0, 9}));
    // Zero visible positions means none set. `saved` was taken before this write and still says
    // Some(20).
    m.set_layout_param(LayoutParamId{0}, ParamValue::U16{0});
    EXPECT_EQ(state.visible_positions, std::nullopt);

    Module back = make();
    // The reader must accept a type name before the parenthesis and skip a field it does not know.
    ASSERT_TRUE(back.load("State" + saved.substr(0, saved.size() - 1) + ",unknown:[1,2])").ok());
    EXPECT_EQ(back.dump(), saved);
    EXPECT_EQ(back.as<modules::ArrangerPack>()->state().cue_position, 0);
    ASSERT_TRUE(back.load("(loop_start:1,loop_end:2,looping:false,launch_mode:Instant,division:Pattern,"
                          "sections:Sections({3:Start(\"X\")}))")
                    .ok());
    // The visible fields are absent from this text, so the 20 loaded earlier must be cleared, not
    // kept.
    EXPECT_EQ(back.as<modules::ArrangerPack>()->state().visible_positions, std::nullopt);

    // In turn: a missing division, an unknown launch mode and a repeated field.
    for (const char* bad : {"(loop_start:1,loop_end:2,looping:false,launch_mode:Instant,sections:({}))",
                            "(loop_start:1,loop_end:2,looping:false,launch_mode:Now,division:Pattern,sections:({}))",
                            "(loop_start:1,loop_start:2,loop_end:2,looping:false,launch_mode:Instant,division:Pattern,"
                            "sections:({}))"}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(back.load(bad).ok());
        // Pattern comes from the last good load. The default is Lines16, so a failed load that
        // reset the state would show here.
        EXPECT_EQ(back.as<modules::ArrangerPack>()->state().division, modules::arranger::Division::Pattern);
    }
}

}  // namespace
