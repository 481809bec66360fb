#include "vantel/patch/shape_rule.hpp"

#include <algorithm>
#include <unordered_set>
#include <utility>

namespace vantel::shape_rule {

namespace {
constexpr int kMaxGroupPasses = 32;
}

namespace {

// `sources_of(m)`: the modules feeding m, empty for a module fed by none.
template <class SourcesOf>
std::map<ModuleId, StreamShape> propagate(
    const std::vector<ModuleId>& order, const SourcesOf& sources_of,
    const std::unordered_map<ModuleId, vantel_dsp::shape_rule::ShapeRule>& rules,
    const std::vector<engine::Element>& elements) {
    // Worked out in a hash table, which the walk's lookups need, and ordered once at the end.
    std::unordered_map<ModuleId, StreamShape> result;
    result.reserve(order.size());

    auto output_of = [&](ModuleId m) {
        StreamShape in{};
        for (ModuleId src : sources_of(m)) {
            auto r = result.find(src);
            in = StreamShape::join(in, r == result.end() ? StreamShape{} : r->second);
        }
        auto rule = rules.find(m);
        return rule == rules.end() ? in : rule->second.evaluate(in);
    };
    // Stores the shape; true when the module had none yet or it differs.
    auto store = [&](ModuleId m, StreamShape s) {
        auto [it, fresh] = result.try_emplace(m, s);
        if (fresh) return true;
        if (it->second == s) return false;
        it->second = s;
        return true;
    };

    std::vector<const engine::ElementMembers*> groups;
    std::unordered_map<ModuleId, std::size_t> group_of;
    for (const auto& e : elements) {
        if (e.modules.size() <= 1) continue;
        for (ModuleId m : e.modules) group_of.emplace(m, groups.size());
        groups.push_back(&e.modules);
    }
    std::vector<bool> handled(groups.size(), false);

    for (ModuleId m : order) {
        auto g = group_of.find(m);
        if (g == group_of.end()) {
            store(m, output_of(m));
            continue;
        }
        if (handled[g->second]) continue;
        handled[g->second] = true;
        for (int pass = 0; pass < kMaxGroupPasses; ++pass) {
            bool changed = false;
            for (ModuleId member : *groups[g->second]) changed = store(member, output_of(member)) || changed;
            if (!changed) break;
        }
    }
    std::vector<std::pair<ModuleId, StreamShape>> sorted(result.begin(), result.end());
    std::sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::map<ModuleId, StreamShape> ordered;
    for (const auto& entry : sorted) ordered.emplace_hint(ordered.end(), entry);
    return ordered;
}

}  // namespace

std::map<ModuleId, StreamShape> propagate_shapes(
    const std::vector<ModuleId>& order,
    const std::unordered_map<ModuleId, std::vector<ModuleId>>& sources,
    const std::unordered_map<ModuleId, vantel_dsp::shape_rule::ShapeRule>& rules,
    const std::vector<engine::Element>& elements) {
    static const std::vector<ModuleId> none;
    const auto sources_of = [&](ModuleId m) -> const std::vector<ModuleId>& {
        auto s = sources.find(m);
        return s == sources.end() ? none : s->second;
    };
    return propagate(order, sources_of, rules, elements);
}

std::map<ModuleId, StreamShape> propagate_shapes(
    const std::vector<ModuleId>& order, const engine::Upstream& sources,
    const std::unordered_map<ModuleId, vantel_dsp::shape_rule::ShapeRule>& rules,
    const std::vector<engine::Element>& elements) {
    const auto sources_of = [&](ModuleId m) { return sources.find(m).value_or(engine::IdRun<ModuleId>{}); };
    return propagate(order, sources_of, rules, elements);
}

}  // namespace vantel::shape_rule
