/*
 * Pins down the identifier types that name modules, ports, cords and process-wide incarnations.
 * Two small helpers build output and input addresses, which the tests combine into cords. The
 * tables compare the short and debug spellings with exact text, and further tests check ordering,
 * use as keys of hashed sets, and the counter behind new incarnations. That counter is shared by
 * the whole process, so its first value is checked in a new process and its later values only
 * relative to one another.
 */
#include "vantel_core/ids.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <unordered_set>
#include <vector>

using namespace vantel_core::ids;

namespace {
// Both helpers take plain numbers, but the port index type differs, so a cord built with its two
// ends swapped does not match the types of its fields.
OutputAddr out(std::uint64_t m, std::uint64_t p) { return {ModuleId{m}, OutputIdx{p}}; }
InputAddr in(std::uint64_t m, std::uint64_t p) { return {ModuleId{m}, InputIdx{p}}; }
}  // namespace

TEST(Ids, ShownForms) {
    // Input and output addresses share one short form, module:port; only their place around the
    // arrow tells them apart in a cord.
    struct Case {
        std::string got, want;
    } cases[] = {
        {fmt::format("{}", ModuleId{12}), "12"},
        {fmt::format("{}", in(12, 0)), "12:0"},
        {fmt::format("{}", out(12, 0)), "12:0"},
        {fmt::format("{}", CordId{out(12, 0), in(7, 1)}), "[12:0] -> [7:1]"},
        {fmt::format("{}", CordId{out(3, 0), in(4, 2)}), "[3:0] -> [4:2]"},
        {fmt::format("{}", CrossEnd{ModuleId{12}, 3}), "12:3"},
        {fmt::format("{}", CrossEnd{ModuleId{12}, 255}), "12:255"},
        {fmt::format("{}", InputKind{}), "Input"},
        {fmt::format("{}", OutputKind{}), "Output"},
        {to_string(CordId{out(3, 0), in(4, 2)}), "[3:0] -> [4:2]"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.got, c.want);
}

TEST(Ids, DebugForms) {
    // OutputIdx and Direction are also formatted with the plain form here and still give the debug
    // spelling, so they have no shorter one. The DrawnCord row compares just the first 17
    // characters, enough to show the wrapper's name around the cord's own form.
    struct Case {
        std::string got, want;
    } cases[] = {
        {fmt::format("{:?}", ModuleId{12}), "ModuleId(12)"},
        {fmt::format("{:?}", InputIdx{0}), "PortIdx(0, InputKind)"},
        {fmt::format("{}", OutputIdx{2}), "PortIdx(2, OutputKind)"},
        {fmt::format("{:?}", in(12, 0)), "PortAddr { module_id: ModuleId(12), port_idx: PortIdx(0, InputKind) }"},
        {fmt::format("{:?}", CordId{out(1, 0), in(2, 3)}),
         "CordId { src: PortAddr { module_id: ModuleId(1), port_idx: PortIdx(0, OutputKind) }, "
         "dst: PortAddr { module_id: ModuleId(2), port_idx: PortIdx(3, InputKind) } }"},
        {fmt::format("{:?}", DrawnCord{CordId{out(1, 0), in(2, 3)}}).substr(0, 17), "DrawnCord(CordId "},
        {fmt::format("{:?}", CrossEnd{ModuleId{12}, 3}), "CrossEnd { module: ModuleId(12), channel: 3 }"},
        {fmt::format("{}", Direction::In), "In"},
        {fmt::format("{:?}", Direction::Out), "Out"},
        {fmt::format("{:?}", WorldGeneration{4}), "WorldGeneration(4)"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.got, c.want);
}

TEST(Ids, OrderingIsFieldByFieldAndUnsigned) {
    // The module decides before the port: 2:9 sorts before 3:0 although 9 is greater than 0.
    EXPECT_LT(in(2, 9), in(3, 0));
    // The source is compared before the destination, so port 0 against port 1 settles this pair
    // and the larger destination module 9 does not matter.
    EXPECT_LT((CordId{out(2, 0), in(9, 0)}), (CordId{out(2, 1), in(1, 0)}));
    EXPECT_LT((CordId{out(2, 1), in(1, 0)}), (CordId{out(2, 1), in(1, 1)}));
    EXPECT_LT((CrossEnd{ModuleId{1}, 255}), (CrossEnd{ModuleId{2}, 0}));
    // With all bits set, a signed comparison would see -1 and sort it before 1.
    EXPECT_LT(ModuleId{1}, ModuleId{~0ULL});
    EXPECT_LT(Direction::In, Direction::Out);

    // An ordered map lists its entries in this order.
    std::map<InputAddr, int> m{{in(3, 0), 0}, {in(2, 9), 1}, {in(2, 1), 2}};
    std::vector<InputAddr> keys;
    for (const auto& [k, _] : m) keys.push_back(k);
    EXPECT_EQ(keys, (std::vector<InputAddr>{in(2, 1), in(2, 9), in(3, 0)}));
}

TEST(Ids, HashCoversEveryField) {
    std::unordered_set<CordId> cords;
    for (std::uint64_t a = 0; a < 4; ++a)
        for (std::uint64_t b = 0; b < 4; ++b)
            for (std::uint64_t c = 0; c < 4; ++c)
                for (std::uint64_t d = 0; d < 4; ++d) cords.insert(CordId{out(a, b), in(c, d)});
    // Four values in each of four fields give 4 * 4 * 4 * 4 = 256 different cords, and none may be
    // taken for another.
    EXPECT_EQ(cords.size(), 256u);
    // The third entry repeats the first, while 1:2 and 2:1 are different ends, so two remain.
    std::unordered_set<CrossEnd> ends{{ModuleId{1}, 2}, {ModuleId{2}, 1}, {ModuleId{1}, 2}};
    EXPECT_EQ(ends.size(), 2u);
}

TEST(Ids, IncarnationsAreDistinctAndConsecutive) {
    // A fresh process hands out 0 first: the statement runs in a new run of this test binary.
    const std::string style = ::testing::GTEST_FLAG(death_test_style);
    ::testing::GTEST_FLAG(death_test_style) = "threadsafe";
    // The value is reported through the exit code. A child forked from the running test would
    // inherit a counter that earlier tests may have advanced, hence the style that starts the
    // binary anew; the old style is put back because the flag is global.
    EXPECT_EXIT(std::exit(Incarnation::mint().value == 0 ? 0 : 1), ::testing::ExitedWithCode(0), "");
    ::testing::GTEST_FLAG(death_test_style) = style;

    Incarnation a = Incarnation::mint();
    Incarnation b = Incarnation::mint();
    // Holds because no other thread draws a number between the two calls.
    EXPECT_EQ(b.value, a.value + 1);

    // Drawn from several threads at once, no number is handed out twice.
    std::vector<std::vector<Incarnation>> drawn(4);
    std::vector<std::thread> threads;
    // Each thread appends to its own vector, so no lock is needed, and the outer vector keeps its
    // size while the threads hold references into it.
    for (auto& d : drawn)
        threads.emplace_back([&d] {
            for (int i = 0; i < 1000; ++i) d.push_back(Incarnation::mint());
        });
    for (auto& t : threads) t.join();
    std::set<Incarnation> all;
    for (const auto& d : drawn) all.insert(d.begin(), d.end());
    // Merging into a set would drop duplicates, so 4 * 1000 entries prove the numbers distinct.
    EXPECT_EQ(all.size(), 4000u);
    EXPECT_GT(all.begin()->value, b.value);
}
