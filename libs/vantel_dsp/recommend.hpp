#pragma once
// What the in-place spawner offers at a port: the kinds that usually go there (the Typical set)
// and the kinds this user has spawned at such a place before (the Used set).
#include <compare>
#include <map>
#include <vector>

#include "vantel_core/ids.hpp"
#include "vantel_core/tally.hpp"
#include "vantel_dsp/modules/module_discriminants.hpp"
#include "vantel_panel_decl/role.hpp"

namespace vantel_dsp::recommend {

using modules::ModuleDiscriminants;
using vantel_core::ids::Direction;
using vantel_panel_decl::role::SignalRole;

// The port a spawner was opened on: its module's kind, which way it faces and its resolved role.
struct SpawnSite {
    ModuleDiscriminants module = ModuleDiscriminants::Arranger;
    Direction direction = Direction::In;
    SignalRole role{};

    // Kind order, then In before Out, then the role's signal kind, then its band (none first).
    std::strong_ordering operator<=>(const SpawnSite& o) const noexcept {
        if (auto c = module <=> o.module; c != 0) return c;
        if (auto c = direction <=> o.direction; c != 0) return c;
        if (auto c = role.kind <=> o.role.kind; c != 0) return c;
        return role.band <=> o.role.band;
    }
    bool operator==(const SpawnSite& o) const noexcept = default;

    // Saved in the usage file; a site without one of its fields is unreadable.
    template <class V>
    void fields(V& v) {
        v.required("module", module);
        v.required("direction", direction);
        v.required("role", role);
    }
};

using KindTally = vantel_core::tally::Tally<ModuleDiscriminants>;

// Per-site decaying tallies of the kinds spawned there.
class Habits {
public:
    using Map = std::map<SpawnSite, KindTally>;

    Habits() = default;
    explicit Habits(Map sites) : sites_(std::move(sites)) {}

    // Ages and records only this site's tally.
    void record(const SpawnSite& site, ModuleDiscriminants kind);
    // Most used first, withheld kinds left out.
    std::vector<ModuleDiscriminants> used(const SpawnSite& site) const;

    const Map& sites() const noexcept { return sites_; }
    Map& sites() noexcept { return sites_; }
    bool operator==(const Habits&) const = default;

private:
    Map sites_;
};

// The fixed offer for a port facing `direction` with `role`, withheld kinds left out. On an
// input it names kinds that make such a signal, on an output kinds that take it.
std::vector<ModuleDiscriminants> typical(Direction direction, const SignalRole& role);

}  // namespace vantel_dsp::recommend
