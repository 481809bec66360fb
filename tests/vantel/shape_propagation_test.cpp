/*
 * Runs `propagate_shapes` over small hand-made graphs and checks the shape each module ends up
 * with. A case gives the module order, the sources feeding each module, rules for a few of them,
 * and the elements: single modules, or a loop whose members are settled together.
 */
#include <gtest/gtest.h>

#include "vantel/patch/shape_rule.hpp"

using namespace vantel::shape_rule;
using vantel::engine::Element;
using vantel_dsp::shape_rule::AxisRule;
using vantel_dsp::shape_rule::ShapeRule;

namespace {
ModuleId id(std::uint64_t v) { return ModuleId{v}; }
Element single(std::uint64_t m, std::size_t e) { return Element{{id(m)}, e, true}; }
}  // namespace

TEST(PropagateShapes, ChainsJoinAndUnknownSources) {
    ShapeRule four;
    four.voices = AxisRule::Fixed{4};
    // A(4 voices) -> B -> C; D (unit) -> C; E has no sources; F names a source not in the order.
    std::vector<ModuleId> order{id(1), id(4), id(2), id(3), id(5), id(6)};
    // Each key is a module and its list the modules feeding it. Module 3 joins 4 voices from 2
    // with the unit shape of 4 and comes out with 4.
    std::unordered_map<ModuleId, std::vector<ModuleId>> sources{
        {id(2), {id(1)}}, {id(3), {id(2), id(4)}}, {id(6), {id(99)}}};
    std::unordered_map<ModuleId, ShapeRule> rules{{id(1), four}};
    std::vector<Element> elements{single(1, 0), single(4, 1), single(2, 2), single(3, 3), single(5, 4), single(6, 5)};
    auto shapes = propagate_shapes(order, sources, rules, elements);
    EXPECT_EQ(shapes.at(id(1)).voices, 4);
    EXPECT_EQ(shapes.at(id(2)).voices, 4);
    EXPECT_EQ(shapes.at(id(3)).voices, 4);
    EXPECT_EQ(shapes.at(id(5)), StreamShape{});
    EXPECT_EQ(shapes.at(id(6)), StreamShape{});
    // Six is the number of ids in the order; an entry for 99 besides them would make seven.
    EXPECT_EQ(shapes.size(), 6u);
}

TEST(PropagateShapes, FeedbackLoopsSettleOrSaturate) {
    ShapeRule stereo;
    stereo.spatial = AxisRule::Fixed{2};
    // Outside source 1 (2 spatial) feeds the loop 2 <-> 3.
    std::vector<Element> elements{single(1, 0), Element{{id(3), id(2)}, 1, false}};
    // 3 stands before 2, though the outside shape enters through 2. One walk in this order would
    // meet 3 while 2 is still unit, so the loop has to be gone round again.
    std::vector<ModuleId> order{id(1), id(3), id(2)};
    std::unordered_map<ModuleId, std::vector<ModuleId>> sources{{id(2), {id(1), id(3)}}, {id(3), {id(2)}}};
    auto shapes = propagate_shapes(order, sources, {{id(1), stereo}}, elements);
    EXPECT_EQ(shapes.at(id(2)).spatial, 2);
    EXPECT_EQ(shapes.at(id(3)).spatial, 2);

    ShapeRule doubling;
    // No finite count satisfies this loop: from 1, sixteen doublings give 65536, one past the
    // 65535 at which both modules are expected to stop.
    doubling.unison = AxisRule::Multiply{2, {}};
    std::vector<Element> loop{Element{{id(1), id(2)}, 0, false}};
    auto grown = propagate_shapes({id(1), id(2)}, {{id(1), {id(2)}}, {id(2), {id(1)}}}, {{id(1), doubling}}, loop);
    EXPECT_EQ(grown.at(id(1)).unison, 65535);
    EXPECT_EQ(grown.at(id(2)).unison, 65535);
}
