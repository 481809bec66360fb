/*
 * Exercises how a module stores its input and output cords, looks them up and uses them while
 * processing a block. The helpers build a pool with known sockets, a cord id from four numbers,
 * and a cord ready to push. Tests then push, add or load cords and read back coefficients, sockets
 * and cord lists. Input cords are pushed against a pool, since the socket's state and width matter
 * there, while output cords and saved cords are taken without one. Modules are created afresh in
 * each test, so no state carries over.
 */
#include "support/rate.hpp"
#include "vantel_dsp/modules/module.hpp"

#include <gtest/gtest.h>

#include "support/expect_fatal.hpp"
#include "vantel_dsp/buffer.hpp"

using namespace vantel_dsp::modules;
using vantel_core::ids::CordId;
using vantel_core::ids::DrawnCord;
using vantel_core::ids::InputAddr;
using vantel_core::ids::OutputAddr;
using vantel_dsp::buffer::BufferPool;
using vantel_dsp::buffer::BufferStorage;
using vantel_dsp::buffer::SocketStorage;
using vantel_dsp::buffer::SubBlockPreset;
using vantel_dsp::module::cordman::CordmanDto;
using vantel_dsp::module::cordman::InputCord;
using vantel_dsp::module::cordman::InputCordDto;
using vantel_dsp::rail::RailSocket;
using vantel_dsp::stream::StreamShape;
using K = ModuleDiscriminants;

namespace {

// Socket 0: four lanes; socket 1: inactive; socket 2: one lane.
BufferPool pool_128() {
    BufferPool pool;
    // The 5 * 128 = 640 samples are shared out by offset: socket 0 takes 4 lanes * 128 = 512
    // samples from 0, and socket 2 takes the last 128 from 512. Changing a lane count means moving
    // the later offset and the total as well.
    BufferStorage s = BufferStorage::for_preset(SubBlockPreset::Samples128, 5 * 128,
                                                {SocketStorage::at(StreamShape{1, 4, 1}, 0), SocketStorage::inactive(),
                                                 SocketStorage::at(StreamShape{}, 4 * 128)});
    pool.exchange(s);
    return pool;
}

// Arguments run source module, source port, destination module, destination port, so cord(1, 0, 9,
// 1) goes from output 0 of module 1 to input 1 of module 9.
CordId cord(std::uint64_t src_module, std::uint64_t src_port, std::uint64_t dst_module, std::uint64_t dst_port) {
    return CordId{OutputAddr{ModuleId{src_module}, {src_port}}, InputAddr{ModuleId{dst_module}, {dst_port}}};
}

// The source address is copied from the id itself, so the cord and its stated source cannot
// disagree.
InputCord arriving(CordId id, RailSocket socket, float coef) { return InputCord{DrawnCord{id}, id.src, socket, coef}; }

}  // namespace

TEST(ModuleCords, CoefficientsAreFoundByTheirExactDrawnCord) {
    const BufferPool pool = pool_128();
    Module vca = Module::create(K::Vca, ModuleId{9});
    const CordId a = cord(1, 0, 9, 1);
    const CordId b = cord(2, 0, 9, 1);
    vca.push_input_cord(arriving(a, RailSocket{0}, 0.5f), pool);
    vca.push_input_cord(arriving(b, RailSocket{2}, 0.25f), pool);
    // The arguments are input port, then position in that port's list in push order: b was pushed
    // second, so it sits at (1, 1).
    EXPECT_EQ(vca.input_cord_coef(1, 1), 0.25f);
    // A position past the end of the list, and on the next line a port the module lacks, give
    // nullopt and are not fatal.
    EXPECT_EQ(vca.input_cord_coef(1, 2), std::nullopt);
    EXPECT_EQ(vca.input_cord_coef(2, 0), std::nullopt);
    EXPECT_EQ(vca.get_input_cords(), (std::vector<CordId>{a, b}));

    // These three ids differ from a in one part only: destination module, destination port, then
    // source port. Each must miss, leaving a at 0.5.
    EXPECT_FALSE(vca.set_input_cord_coef(cord(1, 0, 8, 1), 0.9f));
    EXPECT_FALSE(vca.set_input_cord_coef(cord(1, 0, 9, 2), 0.9f));
    EXPECT_FALSE(vca.set_input_cord_coef(cord(1, 1, 9, 1), 0.9f));
    EXPECT_EQ(vca.input_cord_coef(1, 0), 0.5f);
    EXPECT_TRUE(vca.set_input_cord_coef(b, 0.9f));
    EXPECT_EQ(vca.input_cord_coef(1, 1), 0.9f);

    // A cord held twice: only the first changes.
    vca.push_input_cord(arriving(b, RailSocket{2}, 0.1f), pool);
    EXPECT_TRUE(vca.set_input_cord_coef(b, 0.7f));
    EXPECT_EQ(vca.input_cord_coef(1, 1), 0.7f);
    EXPECT_EQ(vca.input_cord_coef(1, 2), 0.1f);

    vca.clear_cords();
    EXPECT_TRUE(vca.get_input_cords().empty());
    // Clearing empties the output slot but keeps it, so the list still has one entry.
    EXPECT_EQ(vca.get_output_sockets(), (std::vector<std::optional<RailSocket>>{std::nullopt}));
    EXPECT_FALSE(vca.set_input_cord_coef(b, 0.7f));

    // Asking about input 0 of these kinds is answered with false or nullopt, whereas pushing a
    // cord there is fatal for Value, as the next test shows.
    for (K kind : {K::Clock, K::Value, K::Trig, K::KeyPoly, K::TeleRx}) {
        Module m = Module::create(kind, ModuleId{9});
        EXPECT_FALSE(m.set_input_cord_coef(cord(1, 0, 9, 0), 1.0f)) << as_ref(kind);
        EXPECT_EQ(m.input_cord_coef(0, 0), std::nullopt) << as_ref(kind);
    }
}

TEST(ModuleCords, PushingChecksTheSocketAndSizesTheCombiningScratch) {
    const BufferPool pool = pool_128();
    Module vca = Module::create(K::Vca, ModuleId{9});
    vca.push_input_cord(arriving(cord(1, 0, 9, 1), RailSocket{0}, 1.0f), pool);
    const auto& scratch = vca.as<VcaPack>()->policy_scratch();
    // Socket 0 carries 4 lanes of 128 samples, so combining needs room for 4 * 128 = 512.
    EXPECT_GE(scratch.room(1), 512u);
    vca.push_input_cord(arriving(cord(2, 0, 9, 1), RailSocket{2}, 1.0f), pool);
    // The second cord has a single lane, needing just 128, and must not shrink the room already
    // made for the wider one.
    EXPECT_GE(scratch.room(1), 512u);
    // Pushing only reserves room; the scratch list itself stays empty.
    EXPECT_EQ(scratch.list(1)->size(), 0u);

    EXPECT_FATAL(vca.push_input_cord(arriving(cord(1, 0, 9, 0), RailSocket{1}, 1.0f), pool),
                 "sample access to an inactive socket");
    Module value = Module::create(K::Value, ModuleId{9});
    // Value has no input 0 either, yet the socket message is the one expected, so the socket is
    // checked before the port. With the active socket 0 below, the port error appears.
    EXPECT_FATAL(value.push_input_cord(arriving(cord(1, 0, 9, 0), RailSocket{1}, 1.0f), pool),
                 "sample access to an inactive socket");
    EXPECT_FATAL(value.push_input_cord(arriving(cord(1, 0, 9, 0), RailSocket{0}, 1.0f), pool), "index out of range");
}

TEST(ModuleCords, OutputsKeepOneDestinationEachAndTheLatestSocket) {
    Module split = Module::create(K::ChannelSplit, ModuleId{4});
    split.add_output_cord(1, ModuleId{7}, 0, RailSocket{5});
    // Repeating the same port and destination replaces the socket, 5 becoming 6, and adds no
    // second cord.
    split.add_output_cord(1, ModuleId{7}, 0, RailSocket{6});
    split.add_output_cord(0, ModuleId{7}, 1, RailSocket{3});
    // Cords are listed by output port, not by order of adding: port 0 was added last and comes
    // first.
    EXPECT_EQ(split.get_output_cords(), (std::vector<CordId>{cord(4, 0, 7, 1), cord(4, 1, 7, 0)}));
    // Both ports feed module 7 here, and the lookup by destination answers with the socket of port
    // 0.
    EXPECT_EQ(split.get_output_socket(ModuleId{7}), RailSocket{3});
    EXPECT_EQ(split.get_output_socket(ModuleId{8}), std::nullopt);
    EXPECT_EQ(split.get_socket_by_port(1), RailSocket{6});

    for (K kind : {K::Out, K::VoiceMeter, K::TeleTx}) {
        Module m = Module::create(kind, ModuleId{4});
        // With no outputs, access by port number is fatal, but a search by destination module
        // simply finds nothing.
        EXPECT_FATAL(m.add_output_cord(0, ModuleId{7}, 0, RailSocket{0}), "index out of range");
        EXPECT_FATAL(m.get_socket_by_port(0), "index out of range");
        EXPECT_TRUE(m.get_output_cords().empty());
        EXPECT_EQ(m.get_output_socket(ModuleId{7}), std::nullopt);
    }
}

TEST(ModuleCords, SavedCordsAreFittedToTheKindsPorts) {
    Module attn = Module::create(K::Attn, ModuleId{5});
    CordmanDto dto;
    dto.module_id = ModuleId{5};
    const OutputAddr src{ModuleId{2}, {0}};
    dto.inputs = {
        {InputCordDto{src, 0.5f}, InputCordDto{OutputAddr{ModuleId{3}, {1}}, 0.25f}}, {InputCordDto{src, 1.0f}}, {}};
    // The saved data has three input lists, but only the cords of the first survive loading. Their
    // destination is rebuilt from the module id and the list's position, giving input 0 of module
    // 5.
    attn.load_cordman(dto);
    EXPECT_EQ(attn.get_input_cords(), (std::vector<CordId>{cord(2, 0, 5, 0), cord(3, 1, 5, 0)}));
    EXPECT_EQ(attn.input_cord_coef(0, 1), 0.25f);
    EXPECT_EQ(attn.get_output_sockets(), (std::vector<std::optional<RailSocket>>{std::nullopt}));

    Module clock = Module::create(K::Clock, ModuleId{5});
    clock.load_cordman(CordmanDto{ModuleId{5}, {}, {}});
    // Output slots follow the kind, not the saved data: empty lists still leave Clock with four.
    EXPECT_EQ(clock.get_output_sockets().size(), 4u);
    EXPECT_TRUE(clock.get_output_cords().empty());

    Module mixer = Module::create(K::Mixer, ModuleId{5});
    const auto data = mixer.get_input_cord_data();
    EXPECT_EQ(data.size(), 32u);
    for (const auto& list : data) EXPECT_TRUE(list.empty());
}

TEST(ModuleCords, BlockLengthsAreCheckedAgainstTheInstalledPreset) {
    BufferPool pool = pool_128();
    Module value = Module::create(K::Value, ModuleId{9});
    EXPECT_FATAL(value.pack_process_block(pool, 0, vantel_test_support::kDt, {}), "processing blocks contain samples");
    // The preset holds 128 samples, so 129 is the first length refused and 128, used below, the
    // longest accepted.
    EXPECT_FATAL(value.pack_process_block(pool, 129, vantel_test_support::kDt, {}),
                 "processing fits the installed pool extent");
    // The output cord tells the module which socket to write; the samples are read back from
    // socket 2 afterwards.
    value.add_output_cord(0, ModuleId{1}, 0, RailSocket{2});
    value.pack_process_block(pool, 128, vantel_test_support::kDt, {});
    // Index 127 is the last sample of the block, so this shows the value was written right to the
    // end.
    EXPECT_EQ(pool.read(RailSocket{2})[127], 0.5f);
    value.pack_process_block(pool, 100, vantel_test_support::kDt, {});
    EXPECT_EQ(pool.read_socket_live(RailSocket{2}), 1u);
}
