#pragma once
// The live patch seen as a role graph: what signal sits at a port, the spawn site a port stands
// for, and which port of a freshly spawned module gets the cord. Built on the spot per question.
#include <cstdint>
#include <optional>
#include <vector>

#include "vantel/layout/panel_map.hpp"
#include "vantel_core/ids.hpp"
#include "vantel_dsp/layout_ctx.hpp"
#include "vantel_dsp/recommend.hpp"
#include "vantel_panel_decl/role.hpp"

namespace vantel::cord {
class CordStore;
}

namespace vantel::spawn_site {

using vantel_core::ids::Direction;
using vantel_core::ids::InputAddr;
using vantel_core::ids::ModuleId;
using vantel_core::ids::OutputAddr;
using vantel_panel_decl::role::PortRole;
using vantel_panel_decl::role::SignalKind;
using vantel_panel_decl::role::SignalRole;

enum class Grade : std::uint8_t { Incompatible = 0, Related = 1, Exact = 2 };

// Whether a port receiving `receiving` accepts a signal of that kind and band as related (equal
// kinds are exact and not asked here).
bool accepts(SignalKind receiving, SignalKind kind, std::optional<vantel_panel_decl::role::Band> band) noexcept;

class PatchRoles {
public:
    PatchRoles(const layout::module_panel::PanelMap& panels, const cord::CordStore& cords,
               const vantel_dsp::layout_ctx::TeleportMap& teleports)
        : panels_(panels), cords_(cords), teleports_(teleports) {}

    // The role graph a walk runs on.
    PortRole declared_role(ModuleId module, Direction d, std::uint64_t port) const;
    std::vector<std::uint64_t> signal_inputs(ModuleId module) const;
    std::vector<OutputAddr> sources(const InputAddr& input) const;
    std::optional<ModuleId> transmitter_of(ModuleId receiver) const;

    std::optional<SignalRole> resolve(ModuleId module, Direction d, std::uint64_t port) const;
    std::optional<vantel_dsp::recommend::SpawnSite> site(ModuleId module, Direction d, std::uint64_t port) const;
    // The port of the new module to connect to a site with that role: its inputs when the site
    // is an output, else its outputs. The best is answered even when nothing fits.
    std::optional<std::uint64_t> landing(ModuleId new_module, bool site_is_output, const SignalRole& role) const;

private:
    const layout::module_panel::PanelMap& panels_;
    const cord::CordStore& cords_;
    const vantel_dsp::layout_ctx::TeleportMap& teleports_;
};

}  // namespace vantel::spawn_site
