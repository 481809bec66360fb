#include "vantel/patch/shape_rule.hpp"

#include <algorithm>
#include <cstdint>
#include <utility>

#include "vantel/patch/id_position.hpp"

namespace vantel::shape_rule {

namespace {

constexpr int kMaxGroupPasses = 32;
constexpr std::uint32_t kNone = static_cast<std::uint32_t>(-1);

// Positions in an ascending list of modules.
struct DenseIndex {
    const std::vector<ModuleId>& ids;

    std::uint32_t operator()(ModuleId m) const {
        auto it = patch::id_find(ids.begin(), ids.end(), m, [](ModuleId id) { return id; });
        return it == ids.end() ? kNone : static_cast<std::uint32_t>(it - ids.begin());
    }
};

// `index`: every module of `order` and of the feedback groups, ascending. `sources_of(p)`: the
// modules feeding the module at position p, empty for a module fed by none. The shapes are worked out in tables by
// position in `index`; the result, in `t.result`, is ascending by module.
template <class SourcesOf, class Rules>
void propagate(const std::vector<ModuleId>& index, const std::vector<ModuleId>& order, const SourcesOf& sources_of,
               const Rules& rules, const std::vector<engine::Element>& elements, ShapeTables& t) {
    const DenseIndex pos{index};
    const std::size_t n = index.size();
    t.shape.assign(n, StreamShape{});
    t.known.assign(n, 0);
    t.rule.assign(n, nullptr);
    // A rule that keeps every axis gives what comes in, as no rule does; most kinds have one, and
    // leaving it out spares the propagation a read of it in the work order.
    static const vantel_dsp::shape_rule::ShapeRule keep_all{};
    for (const auto& [m, r] : rules)
        if (const std::uint32_t p = pos(m); p != kNone && !(r == keep_all)) t.rule[p] = &r;

    auto output_of = [&](std::uint32_t p) {
        StreamShape in{};
        for (ModuleId src : sources_of(p)) {
            const std::uint32_t q = pos(src);
            in = StreamShape::join(in, q != kNone && t.known[q] ? t.shape[q] : StreamShape{});
        }
        return t.rule[p] == nullptr ? in : t.rule[p]->evaluate(in);
    };
    // Stores the shape; true when the module had none yet or it differs.
    auto store = [&](std::uint32_t p, StreamShape s) {
        if (!t.known[p]) {
            t.known[p] = 1;
            t.shape[p] = s;
            return true;
        }
        if (t.shape[p] == s) return false;
        t.shape[p] = s;
        return true;
    };

    // A module listed in two groups belongs to the first.
    t.groups.clear();
    t.group_of.assign(n, kNone);
    for (std::size_t e = 0; e < elements.size(); ++e) {
        if (elements[e].modules.size() <= 1) continue;
        for (ModuleId m : elements[e].modules)
            if (const std::uint32_t p = pos(m); p != kNone && t.group_of[p] == kNone)
                t.group_of[p] = static_cast<std::uint32_t>(t.groups.size());
        t.groups.push_back(static_cast<std::uint32_t>(e));
    }
    t.handled.assign(t.groups.size(), 0);

    for (ModuleId m : order) {
        const std::uint32_t p = pos(m);
        const std::uint32_t g = t.group_of[p];
        if (g == kNone) {
            store(p, output_of(p));
            continue;
        }
        if (t.handled[g]) continue;
        t.handled[g] = 1;
        for (int pass = 0; pass < kMaxGroupPasses; ++pass) {
            bool changed = false;
            for (ModuleId member : elements[t.groups[g]].modules) {
                const std::uint32_t q = pos(member);
                changed = store(q, output_of(q)) || changed;
            }
            if (!changed) break;
        }
    }
    t.result.clear();
    for (std::size_t p = 0; p < n; ++p)
        if (t.known[p]) t.result.emplace_back(index[p], t.shape[p]);
}

std::map<ModuleId, StreamShape> ordered(const ShapeList& list) {
    std::map<ModuleId, StreamShape> out;
    for (const auto& entry : list) out.emplace_hint(out.end(), entry);
    return out;
}

}  // namespace

std::map<ModuleId, StreamShape> propagate_shapes(
    const std::vector<ModuleId>& order, const std::unordered_map<ModuleId, std::vector<ModuleId>>& sources,
    const std::unordered_map<ModuleId, vantel_dsp::shape_rule::ShapeRule>& rules,
    const std::vector<engine::Element>& elements) {
    static const std::vector<ModuleId> none;
    std::vector<ModuleId> index = order;
    for (const auto& e : elements)
        if (e.modules.size() > 1) index.insert(index.end(), e.modules.begin(), e.modules.end());
    std::sort(index.begin(), index.end());
    index.erase(std::unique(index.begin(), index.end()), index.end());
    const auto sources_of = [&](std::uint32_t p) -> const std::vector<ModuleId>& {
        auto s = sources.find(index[p]);
        return s == sources.end() ? none : s->second;
    };
    ShapeTables tables;
    propagate(index, order, sources_of, rules, elements, tables);
    return ordered(tables.result);
}

const ShapeList& propagate_shape_list(const std::vector<ModuleId>& modules, const std::vector<ModuleId>& order,
                                      const engine::Upstream& sources, const RuleMap& rules,
                                      const std::vector<engine::Element>& elements, ShapeTables& tables) {
    // Each module's run of producers by its position, found in one walk of the producers' keys
    // rather than a search per module.
    const DenseIndex pos{modules};
    tables.sources.assign(modules.size(), kNone);
    const std::vector<ModuleId>& fed = sources.keys();
    for (std::size_t i = 0; i < fed.size(); ++i)
        if (const std::uint32_t p = pos(fed[i]); p != kNone) tables.sources[p] = static_cast<std::uint32_t>(i);
    const auto sources_of = [&](std::uint32_t p) {
        const std::uint32_t run = tables.sources[p];
        return run == kNone ? engine::IdRun<ModuleId>{} : sources.run(run);
    };
    propagate(modules, order, sources_of, rules, elements, tables);
    return tables.result;
}

std::map<ModuleId, StreamShape> propagate_shapes(const std::vector<ModuleId>& modules,
                                                 const std::vector<ModuleId>& order, const engine::Upstream& sources,
                                                 const RuleMap& rules, const std::vector<engine::Element>& elements) {
    ShapeTables tables;
    return ordered(propagate_shape_list(modules, order, sources, rules, elements, tables));
}

const StreamShape* shape_in(const ShapeList& shapes, ModuleId module) {
    auto it = patch::id_find(shapes.begin(), shapes.end(), module, [](const auto& entry) { return entry.first; });
    return it == shapes.end() ? nullptr : &it->second;
}

}  // namespace vantel::shape_rule
