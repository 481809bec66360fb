/*
 * Checks how a module's cord manager records arriving and leaving cords, and how it is rebuilt
 * from drawn cords or from its saved form. Cords are made by two small helpers and pushed into
 * managers whose template arguments fix the number of inputs and outputs; the tests then read back
 * lists, sockets, gains and port masks. The later tests follow the saved form: drawn cords are
 * sorted into per-port lists, written as text, parsed, and turned back into a manager. Each test
 * builds its own managers, so no state passes between them.
 */
#include <gtest/gtest.h>

#include "support/expect_fatal.hpp"
#include "vantel_core/notation/notation.hpp"
#include "vantel_dsp/module/cordman.hpp"

using namespace vantel_dsp::module::cordman;
using vantel_dsp::rail::RailSocket;

namespace {

// Arguments run in signal order: source module and output port, then destination module and input
// port.
CordId cord(std::uint64_t sm, std::uint64_t sp, std::uint64_t dm, std::uint64_t dp) {
    return CordId{OutputAddr{ModuleId{sm}, {sp}}, InputAddr{ModuleId{dm}, {dp}}};
}
// The source address is stored twice, inside the drawn cord and beside it, so both copies must
// come from the same `c`.
InputCord arriving(const CordId& c, std::uint64_t socket, float coef = 1.0f) {
    return InputCord{DrawnCord{c}, c.src, RailSocket{socket}, coef};
}

}  // namespace

// Three cords into one input outgrow the list's inline room and move it to a buffer with capacity
// 4. Clearing must empty the list without giving that buffer up, so refilling to the same size
// needs no new one.
TEST(Cordman, InputListsSpillOnceAndKeepTheirStorage) {
    auto m = Cordman<1, 1>::make(ModuleId{5});
    for (std::uint64_t s = 1; s <= 3; ++s) m.push_input_cord(arriving(cord(s, 0, 5, 0), s));
    ASSERT_EQ(m.inputs[0].size(), 3u);
    EXPECT_TRUE(m.inputs[0].spilled());
    EXPECT_EQ(m.inputs[0].capacity(), 4u);
    EXPECT_EQ(m.inputs[0][2].socket, RailSocket{3});
    // Taken only after the third push, because growth may move the elements and would make an
    // earlier pointer useless for the comparison.
    const auto* storage = m.inputs[0].data();
    m.clear_all_cords();
    for (std::uint64_t s = 1; s <= 3; ++s) m.push_input_cord(arriving(cord(s, 0, 5, 0), s));
    EXPECT_EQ(m.inputs[0].data(), storage);
}

TEST(Cordman, DuplicatesAndCoefficients) {
    auto m = Cordman<2, 1>::make(ModuleId{5});
    const CordId c = cord(1, 0, 5, 1);
    m.push_input_cord(arriving(c, 9, 0.5f));
    m.push_input_cord(arriving(c, 9, 0.5f));
    // Identical cords are not merged on the input side; each push adds an entry.
    EXPECT_EQ(m.get_input_cords().size(), 2u);
    EXPECT_TRUE(m.set_input_cord_coef(c, -3.0f));
    // The accessor takes the input port, then the position in its list. Setting a gain by cord id
    // changes only the first match: entry 0 becomes -3.0 while its twin at entry 1 stays at 0.5.
    EXPECT_EQ(*m.input_cord_coef(1, 0), -3.0f);
    EXPECT_EQ(*m.input_cord_coef(1, 1), 0.5f);
    EXPECT_FALSE(m.set_input_cord_coef(cord(1, 0, 6, 1), 1.0f));  // another module
    EXPECT_FALSE(m.set_input_cord_coef(cord(1, 0, 5, 2), 1.0f));  // beyond IN
    EXPECT_FALSE(m.set_input_cord_coef(cord(2, 0, 5, 1), 1.0f));  // not held
    // Reading past the last port, or past the end of a port's list, yields an empty optional
    // instead of a fatal error.
    EXPECT_FALSE(m.input_cord_coef(2, 0).has_value());
    EXPECT_FALSE(m.input_cord_coef(1, 2).has_value());
}

// Recording a cord on a port the manager lacks stops the program, unlike the gain accessors, which
// report failure. With 48 outputs, port 47 is the last valid one and 48 the first fatal one.
TEST(Cordman, OutOfRangePortsAreFatal) {
    auto m = Cordman<1, 1>::make(ModuleId{5});
    EXPECT_FATAL(m.push_input_cord(arriving(cord(1, 0, 5, 1), 1)), "index out of range");
    auto none = Cordman<0, 1>::make(ModuleId{5});
    EXPECT_FATAL(none.push_input_cord(arriving(cord(1, 0, 5, 0), 1)), "index out of range");
    auto dispatcher = Cordman<4, 48>::make(ModuleId{5});
    dispatcher.add_output_cord(47, InputAddr{ModuleId{9}, {0}}, RailSocket{1});
    EXPECT_FATAL(dispatcher.add_output_cord(48, InputAddr{ModuleId{9}, {0}}, RailSocket{1}), "index out of range");
    EXPECT_FATAL((void)m.get_socket_by_port(1), "index out of range");
}

// Unlike inputs, an output keeps each destination once. It also holds a single socket for all its
// destinations, and the last one given replaces the earlier ones.
TEST(Cordman, OutputsKeepDistinctDestinationsAndTheLatestSocket) {
    auto m = Cordman<1, 3>::make(ModuleId{5});
    const InputAddr to7{ModuleId{7}, {0}}, to9{ModuleId{9}, {1}};
    m.add_output_cord(0, to7, RailSocket{1});
    m.add_output_cord(2, to9, RailSocket{2});
    m.add_output_cord(2, to7, RailSocket{3});
    m.add_output_cord(2, to7, RailSocket{4});
    EXPECT_EQ(m.outputs[2].size(), 2u);
    // Module 7 is fed by output 0 on socket 1 and by output 2 on socket 4; the answer is the lower
    // port's socket.
    EXPECT_EQ(*m.get_output_socket(ModuleId{7}), RailSocket{1});
    // The cord to module 9 was added with socket 2, but later cords on the same output moved the
    // whole port to socket 4.
    EXPECT_EQ(*m.get_output_socket(ModuleId{9}), RailSocket{4});
    const auto cords = m.get_output_cords();
    ASSERT_EQ(cords.size(), 3u);
    EXPECT_EQ(cords[0], (CordId{OutputAddr{ModuleId{5}, {0}}, to7}));
    // Cords are listed by port, then in the order they were added, so module 9 precedes module 7
    // on output 2.
    EXPECT_EQ(cords[1], (CordId{OutputAddr{ModuleId{5}, {2}}, to9}));
    m.clear_all_cords();
    // Clearing empties the sockets but leaves one entry per output.
    EXPECT_EQ(m.get_output_sockets(), (std::vector<std::optional<RailSocket>>(3)));
    EXPECT_EQ(m.connected_inputs_bitmask(), 0u);
}

TEST(Cordman, ConnectedInputsMask) {
    auto mixer = Cordman<32, 1>::make(ModuleId{5});
    mixer.push_input_cord(arriving(cord(1, 0, 5, 0), 1));
    mixer.push_input_cord(arriving(cord(1, 0, 5, 31), 1));
    // Bit n stands for input n, so inputs 0 and 31 give 0x80000001.
    EXPECT_EQ(mixer.connected_inputs_bitmask(), 0x80000001u);
    auto tx = Cordman<16, 0>::make(ModuleId{5});
    tx.push_input_cord(arriving(cord(1, 0, 5, 15), 1));
    EXPECT_EQ(tx.connected_inputs_bitmask(), 0x8000u);
    // The extra parentheses keep the macro from splitting its argument at the comma inside the
    // template list.
    EXPECT_EQ((Cordman<0, 4>::make(ModuleId{5}).connected_inputs_bitmask()), 0u);
}

// The block path reads which ports are wired from masks kept beside the lists: every way a
// manager is built or emptied must leave them saying what the lists say.
TEST(Cordman, PortMasksFollowTheListsHoweverTheManagerIsBuilt) {
    const auto expect_masks_match = [](const auto& m, const char* how) {
        std::uint64_t fed = 0, wired = 0;
        for (std::size_t i = 0; i < m.inputs.size(); ++i)
            if (!m.inputs[i].empty()) fed |= std::uint64_t{1} << i;
        // An output counts as wired when it holds a socket, not when it has destinations. Shifting
        // a 64-bit one matters here, since port 47 lies beyond a 32-bit value.
        for (std::size_t o = 0; o < m.output_sockets.size(); ++o)
            if (m.output_sockets[o]) wired |= std::uint64_t{1} << o;
        EXPECT_EQ(m.connected_inputs_bitmask(), fed) << how;
        EXPECT_EQ(m.wired_outputs(), wired) << how;
    };
    auto dispatcher = Cordman<4, 48>::make(ModuleId{5});
    dispatcher.push_input_cord(arriving(cord(1, 0, 5, 3), 1));
    dispatcher.add_output_cord(0, InputAddr{ModuleId{9}, {0}}, RailSocket{1});
    dispatcher.add_output_cord(47, InputAddr{ModuleId{9}, {1}}, RailSocket{2});
    expect_masks_match(dispatcher, "recorded cord by cord");
    EXPECT_EQ(dispatcher.wired_outputs(), (std::uint64_t{1} << 47) | 1u);
    dispatcher.clear_all_cords();
    expect_masks_match(dispatcher, "cleared");
    EXPECT_EQ(dispatcher.wired_outputs(), 0u);

    const DrawnCords drawn{{cord(2, 0, 5, 2), 0.5f}, {cord(5, 1, 7, 0), 1.0f}, {cord(5, 4, 8, 0), 1.0f}};
    expect_masks_match(Cordman<3, 5>::from_drawn(ModuleId{5}, drawn), "from the drawn cords");
    const auto restored = Cordman<3, 5>::from_dto(CordmanDto::from_cords(ModuleId{5}, drawn));
    expect_masks_match(restored, "from the saved form");
    // The only cord into module 5 lands on input 2, which is bit 2.
    EXPECT_EQ(restored.connected_inputs_bitmask(), 0b100u);
}

TEST(CordmanDto, FromCordsOrdersAndPads) {
    std::vector<std::pair<CordId, float>> store{
        {cord(4, 0, 5, 3), 0.25f}, {cord(5, 0, 5, 0), 1.0f}, {cord(9, 0, 5, 3), 2.0f}};
    CordmanDto dto = CordmanDto::from_cords(ModuleId{5}, store);
    // The list reaches the highest connected input, 3, so it has four entries, with 1 and 2 left
    // empty as padding.
    ASSERT_EQ(dto.inputs.size(), 4u);
    EXPECT_TRUE(dto.inputs[1].empty());
    ASSERT_EQ(dto.inputs[3].size(), 2u);
    EXPECT_EQ(dto.inputs[3][0].src.module_id, ModuleId{4});
    EXPECT_EQ(dto.inputs[0][0].src.module_id, ModuleId{5});  // a cord into itself: both lists
    ASSERT_EQ(dto.outputs.size(), 1u);
    EXPECT_EQ(dto.outputs[0][0], (InputAddr{ModuleId{5}, {0}}));
    EXPECT_TRUE(CordmanDto::from_cords(ModuleId{1}, {}).inputs.empty());
}

TEST(CordmanDto, FromDtoRebuildsFitsAndMendsGains) {
    CordmanDto dto{ModuleId{5},
                   {{},
                    {{OutputAddr{ModuleId{4}, {0}}, -2.0f}, {OutputAddr{ModuleId{4}, {0}}, NAN}},
                    {{OutputAddr{ModuleId{8}, {1}}, 1.0f}}},
                   {{InputAddr{ModuleId{6}, {0}}}, {InputAddr{ModuleId{7}, {0}}}}};
    std::vector<std::string> notices;
    auto m = Cordman<2, 1>::from_dto(dto, &notices);
    EXPECT_EQ(m.module_id, ModuleId{5});
    ASSERT_EQ(m.inputs[1].size(), 2u);
    EXPECT_EQ(m.inputs[1][0].coef, -2.0f);
    // A gain that is not a number is replaced by 1.0, and the cord itself is kept.
    EXPECT_EQ(m.inputs[1][1].coef, 1.0f);
    EXPECT_EQ(m.inputs[1][0].socket, RailSocket{0});
    EXPECT_EQ(m.inputs[1][0].drawn.cord, cord(4, 0, 5, 1));
    EXPECT_EQ(m.outputs[0].size(), 1u);
    // The saved form carries no sockets, so output 0 has its destination back but no socket to
    // find it by.
    EXPECT_FALSE(m.get_output_socket(ModuleId{6}).has_value());
    EXPECT_EQ(notices.size(), 3u);  // the NaN gain, input 2 and output 1 dropped

    auto none = Cordman<0, 1>::from_dto(dto);
    EXPECT_TRUE(none.get_input_cords().empty());
}

TEST(Cordman, FromDrawnKeepsTheModulesOwnPorts) {
    const DrawnCords drawn{
        {cord(2, 0, 5, 0), 0.5f},                              // into input 0
        {cord(5, 1, 7, 0), 1.0f},                              // output 1 to two inputs
        {cord(5, 1, 8, 2), 2.0f},  {cord(6, 0, 5, 3), 0.25f},  // input 3: beyond IN
        {cord(5, 5, 9, 0), 1.0f},                              // output 5: beyond OUT
        {cord(7, 0, 8, 0), 1.0f},                              // another module's cord
        {cord(9, 1, 5, 0), -1.0f},                             // a second cord into input 0
    };
    const auto m = Cordman<3, 5>::from_drawn(ModuleId{5}, drawn);
    EXPECT_EQ(m.module_id, ModuleId{5});
    ASSERT_EQ(m.inputs[0].size(), 2u);
    // Comparing debug text checks the drawn cord, source, socket and gain in one step.
    EXPECT_EQ(debug_string(m.inputs[0][0]), debug_string(arriving(cord(2, 0, 5, 0), 0, 0.5f)));
    EXPECT_EQ(debug_string(m.inputs[0][1]), debug_string(arriving(cord(9, 1, 5, 0), 0, -1.0f)));
    EXPECT_TRUE(m.inputs[1].empty() && m.inputs[2].empty());
    EXPECT_EQ(m.get_output_cords(), (std::vector<CordId>{cord(5, 1, 7, 0), cord(5, 1, 8, 2)}));
    std::vector<std::optional<RailSocket>> sockets(5);
    // Building from drawn cords gives a used output socket 0, which is a present value and differs
    // from the empty entries around it.
    sockets[1] = RailSocket{0};
    EXPECT_EQ(m.get_output_sockets(), sockets);

    // The saved form read back agrees with the manager built directly.
    const auto restored = Cordman<3, 5>::from_dto(CordmanDto::from_cords(ModuleId{5}, drawn));
    // Only input data and output cords are compared: output sockets differ, being set when built
    // from drawn cords and absent after a restore.
    EXPECT_EQ(restored.input_cord_data(), m.input_cord_data());
    EXPECT_EQ(restored.get_output_cords(), m.get_output_cords());

    // Module 5 sends from outputs 1 and 5 only, so a manager with just output 0 keeps nothing.
    const auto without = Cordman<0, 1>::from_drawn(ModuleId{5}, drawn);
    EXPECT_TRUE(without.outputs[0].empty());
    EXPECT_FALSE(without.output_sockets[0].has_value());
}

TEST(CordmanDto, FromCordsReachesTheHighestConnectedPort) {
    const CordmanDto dto = CordmanDto::from_cords(ModuleId{5}, {{cord(4, 0, 5, 3), 0.5f}, {cord(4, 0, 6, 0), 1.0f}});
    ASSERT_EQ(dto.inputs.size(), 4u);
    for (std::size_t i = 0; i < 3; ++i) EXPECT_TRUE(dto.inputs[i].empty());
    EXPECT_EQ(dto.inputs[3], (std::vector<InputCordDto>{{OutputAddr{ModuleId{4}, {0}}, 0.5f}}));
    // Neither cord starts at module 5, so there is no output to reach and no padding.
    EXPECT_TRUE(dto.outputs.empty());
}

TEST(CordmanDto, RestoredInputsKeepTheirSavedOrder) {
    // Sorting by source would put `c` before `b`, so this sequence shows that the saved order
    // survives.
    const OutputAddr a{ModuleId{1}, {0}}, b{ModuleId{2}, {3}}, c{ModuleId{1}, {1}};
    const CordmanDto dto{ModuleId{5}, {{}, {{a, 0.5f}, {b, 2.0f}, {c, -1.0f}}}, {}};
    const auto m = Cordman<4, 1>::from_dto(dto);
    ASSERT_EQ(m.inputs[1].size(), 3u);
    EXPECT_TRUE(m.inputs[1].spilled());
    for (const InputCord& cord : m.inputs[1]) {
        // The saved entry holds only source and gain; the destination is rebuilt from the module
        // id and the entry's list position.
        EXPECT_EQ(cord.drawn.cord.dst, (InputAddr{ModuleId{5}, {1}}));
        EXPECT_EQ(cord.drawn.cord.src, cord.src);
    }
    using Data = std::vector<InputCordData>;
    // The saved form has two input lists, but the result has one per input of the manager, four
    // here.
    const std::vector<Data> want{
        {}, {{a, RailSocket{0}, 0.5f}, {b, RailSocket{0}, 2.0f}, {c, RailSocket{0}, -1.0f}}, {}, {}};
    EXPECT_EQ(m.input_cord_data(), want);
    EXPECT_TRUE((Cordman<0, 4>::make(ModuleId{5}).input_cord_data().empty()));
}

TEST(InputCord, DebugText) {
    EXPECT_EQ(debug_string(arriving(cord(4, 0, 5, 1), 3, 0.5f)),
              "InputCord { drawn: DrawnCord(CordId { src: PortAddr { module_id: ModuleId(4), port_idx: "
              "PortIdx(0, OutputKind) }, dst: PortAddr { module_id: ModuleId(5), port_idx: PortIdx(1, InputKind) } }), "
              "src: PortAddr { module_id: ModuleId(4), port_idx: PortIdx(0, OutputKind) }, socket: RailSocket(3), "
              "coef: 0.5 }");
}

TEST(CordmanDto, ReadsBackThroughTheNotation) {
    using namespace vantel_core::notation;
    const CordmanDto dto = CordmanDto::from_cords(
        ModuleId{5}, {{cord(4, 0, 5, 1), 0.5f}, {cord(5, 2, 9, 0), 1.0f}, {cord(6, 1, 5, 1), -2.0f}});
    const auto text = to_compact(dto);
    ASSERT_TRUE(text.ok());
    // A port's kind is written as `()`, so the text alone does not tell inputs from outputs; the
    // field being read does.
    EXPECT_EQ(text.value(),
              "(module_id:(5),inputs:[[],[(src:(module_id:(4),port_idx:(0,())),coef:0.5),"
              "(src:(module_id:(6),port_idx:(1,())),coef:-2.0)]],outputs:[[],[],[(module_id:(9),port_idx:(0,()))]])");
    const auto back = from_text<CordmanDto>(text.value());
    ASSERT_TRUE(back.ok()) << back.error().message;
    EXPECT_EQ(back.value(), dto);
    // Record names and spaces are optional on reading, though the compact writer emits neither.
    const auto named = from_text<CordmanDto>(
        "CordmanDto(module_id: (5), inputs: [[InputCordDto(src: (module_id: (4), port_idx: (0, ())), coef: 0.5)]],"
        " outputs: [])");
    ASSERT_TRUE(named.ok()) << named.error().message;
    EXPECT_EQ(named->inputs.at(0).at(0).coef, 0.5f);

    struct Broken {
        const char* text;
        const char* error;
    };
    // Messages start with line and column, both counted from 1. A missing field is reported at the
    // parenthesis closing its record, as at column 25 of the 25-character text without
    // `module_id`.
    for (
        const Broken& b : std::vector<Broken>{
            {"(module_id: (5), inputs: 3, outputs: [])", "1:26: expected `[` to open a list, found `3`"},
            {"(module_id: (5), inputs: [[(src: (module_id: (4), port_idx: (0, ())))]], outputs: [])",
             "1:69: missing field `coef`"},
            {"(inputs: [], outputs: [])", "1:25: missing field `module_id`"},
            // Only the record's own name may stand before its parenthesis.
            {"Cordman(module_id: (5), inputs: [], outputs: [])",
             "1:1: expected struct CordmanDto, found the record name `Cordman`"},
            {"3", "1:1: expected `(` to open struct CordmanDto, found `3`"},
            {"(module_id: (5), inputs: [[InputCord(src: (module_id: (4), port_idx: (0, ())), coef: 1.0)]], outputs: [])",
             "1:28: expected struct InputCordDto, found the record name `InputCord`"},
            {"(module_id: (5), inputs: [[[]]], outputs: [])",
             "1:28: expected `(` to open struct InputCordDto, found `[`"},
            {"(module_id: (5), inputs: [[(1: 2)]], outputs: [])", "1:29: expected a field identifier, found `1`"},
        }) {
        const auto r = from_text<CordmanDto>(b.text);
        ASSERT_FALSE(r.ok()) << b.text;
        EXPECT_EQ(r.error().message, b.error) << b.text;
    }
}
