#pragma once
// The output shape of every module of the patch, in one pass over the processing graph.
#include <cstdint>
#include <map>
#include <unordered_map>
#include <utility>
#include <vector>

#include "vantel/engine/schedule/graph.hpp"
#include "vantel/utils/flat_map.hpp"
#include "vantel_core/ids.hpp"
#include "vantel_dsp/shape_rule.hpp"
#include "vantel_dsp/stream.hpp"

namespace vantel::shape_rule {

using vantel_core::ids::ModuleId;
using vantel_dsp::stream::StreamShape;
// (module, output shape), ascending by module.
using ShapeList = std::vector<std::pair<ModuleId, StreamShape>>;
// Each module's shape rule, ascending by module in one run, so that a rebuild reads the rules of a
// large patch from contiguous memory.
using RuleMap = utils::FlatMap<ModuleId, vantel_dsp::shape_rule::ShapeRule>;

// The working tables of one propagation, by a module's position among the modules; kept by the
// caller between rebuilds so that each reuses the room of the one before.
struct ShapeTables {
    std::vector<StreamShape> shape;
    std::vector<std::uint8_t> known;
    std::vector<const vantel_dsp::shape_rule::ShapeRule*> rule;
    // The position of each module's run among the graph's producer runs, none for a module that
    // nothing feeds.
    std::vector<std::uint32_t> sources;
    std::vector<std::uint32_t> group_of;
    // The feedback groups, by element index.
    std::vector<std::uint32_t> groups;
    std::vector<std::uint8_t> handled;
    ShapeList result;
};

// `order`: the modules element by element in the work graph's order, each element's members in
// their own order, every element after those it depends on. `sources`: the modules feeding each
// module. A module without a rule keeps its input shape. A feedback group is iterated until it
// settles, at most 32 passes.
std::map<ModuleId, StreamShape> propagate_shapes(
    const std::vector<ModuleId>& order, const std::unordered_map<ModuleId, std::vector<ModuleId>>& sources,
    const std::unordered_map<ModuleId, vantel_dsp::shape_rule::ShapeRule>& rules,
    const std::vector<engine::Element>& elements);
// The same over the rebuild's graph: `modules` holds every module of `order` and of the elements,
// ascending.
std::map<ModuleId, StreamShape> propagate_shapes(const std::vector<ModuleId>& modules,
                                                 const std::vector<ModuleId>& order, const engine::Upstream& sources,
                                                 const RuleMap& rules, const std::vector<engine::Element>& elements);
// The shapes into `tables.result`, which the answer refers to.
const ShapeList& propagate_shape_list(const std::vector<ModuleId>& modules, const std::vector<ModuleId>& order,
                                      const engine::Upstream& sources, const RuleMap& rules,
                                      const std::vector<engine::Element>& elements, ShapeTables& tables);

// The shape of `module` in `shapes`, none when it has none.
const StreamShape* shape_in(const ShapeList& shapes, ModuleId module);

}  // namespace vantel::shape_rule
