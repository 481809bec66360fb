#include "vantel/patch/song_ops.hpp"

#include "vantel/patch/registry.hpp"
#include "vantel_dsp/modules/module_discriminants.hpp"

namespace vantel::song_ops {

namespace {
ModuleId root_of(const std::map<ModuleId, ModuleId>& parent, ModuleId m) {
    for (auto it = parent.find(m); it != parent.end() && it->second != m; it = parent.find(m)) m = it->second;
    return m;
}
}  // namespace

std::map<ModuleId, ModuleId> transport_groups(const std::vector<SongLink>& links, const Behind& behind) {
    std::map<ModuleId, ModuleId> parent;
    std::map<ModuleId, ModuleId> first_consumer;
    for (const auto& [source, channel, consumer] : links) {
        const ModuleId provider = behind(CrossEnd{source, channel});
        parent.try_emplace(consumer, consumer);
        auto [seen, fresh] = first_consumer.try_emplace(provider, consumer);
        if (fresh) continue;
        const ModuleId a = root_of(parent, consumer);
        const ModuleId b = root_of(parent, seen->second);
        if (a != b) parent[std::max(a, b)] = std::min(a, b);
    }
    std::map<ModuleId, ModuleId> out;
    for (const auto& [m, p] : parent) out.emplace(m, root_of(parent, m));
    return out;
}

std::map<ModuleId, ModuleId> transport_drivers(const std::map<ModuleId, ModuleId>& groups,
                                               const registry::ModuleRegistry& registry) {
    std::map<ModuleId, ModuleId> out;
    for (const auto& [consumer, key] : groups)
        if (registry.is(consumer, vantel_dsp::modules::ModuleDiscriminants::Arranger)) out.try_emplace(key, consumer);
    return out;
}

}  // namespace vantel::song_ops
