#include "vantel/layout/panel_ports_draw.hpp"

#include <cmath>

#include "vantel/cord/store.hpp"
#include "vantel/fonts/embolden.hpp"
#include "vantel/fonts/fonts.hpp"
#include "vantel/layout/panel_map.hpp"
#include "vantel/surface/scaled.hpp"
#include "vantel/theme/colors.hpp"
#include "vantel_core/fatal.hpp"

namespace vantel::layout::module_panel {

namespace {

namespace ph = vantel::widgets::port_handle;
using vantel::widgets::port::DrawInputs;
using vantel::widgets::port::Place;

// How many distinct cords reach the input. The store's per-module list may name a cord more than
// once (a cord into its own module is listed from both ends), so each is counted at its first
// listing only.
std::size_t cords_into(const vantel::cord::CordStore& store, ModuleId module, std::uint64_t input) {
    const std::vector<CordId>& ids = store.signal_cords_for_module(module);
    std::size_t n = 0;
    for (std::size_t i = 0; i < ids.size(); ++i) {
        const CordId& id = ids[i];
        if (id.dst.module_id != module || id.dst.port_idx.value != input) continue;
        bool seen = false;
        for (std::size_t j = 0; j < i && !seen; ++j) seen = ids[j] == id;
        n += !seen;
    }
    return n;
}

Place place_of(const ModulePanel& panel, const VisualInstance& port, const PortHandle& handle) {
    if (const PortMotion* m = panel.view.motions.get(handle)) return {m->position, m->normal};
    return {port.rest, port.rest_normal};
}

// The combine mark the kind's inputs show when the input-combine rule is not asked: the VCA's
// control input multiplies its cords by default; every other input sums them.
bool default_multiplies(const ModulePanel& panel, std::uint64_t input) {
    return panel.kind == vantel_dsp::modules::ModuleDiscriminants::Vca && input == 1;
}

}  // namespace

void draw_ports(vantel::surface::ScaledGraphics& g, const ModulePanel& panel, graphics::Point origin,
                const PortsScene& scene) {
    VANTEL_ASSERT(scene.colors != nullptr && scene.fonts != nullptr, "the ports are drawn with a theme and fonts");
    const auto logical = panel.logical_ports();
    // Ports of one input stand side by side, so its cord count is worked out once for them.
    std::optional<std::uint64_t> counted_input;
    std::size_t counted = 0;
    for (const VisualInstance& port : panel.ports) {
        if (!port.shown) continue;
        // The role against its logical port: an index outside the table or a kind mismatch is fatal.
        const PortHandle handle = handle_from_role(port, logical, panel.module);
        const LogicalPortMeta& meta = logical[port.logical_idx];
        DrawInputs in;
        in.glyph = port.is_voice_hold() || port.is_song_data() ? PortGlyph::Diamond : meta.glyph;
        in.hovered = scene.hovered_port == handle;
        in.connected = scene.cords != nullptr && scene.cords->is_handle_connected(handle);
        if (const auto* sig = std::get_if<ph::SignalIn>(&handle.role); sig && panel.kind && scene.cords) {
            const std::uint32_t capacity = vantel_dsp::modules::input_policy(*panel.kind, sig->port).max_cords;
            if (capacity >= 2) {
                if (counted_input != sig->port) {
                    counted_input = sig->port;
                    counted = cords_into(*scene.cords, panel.module, sig->port);
                }
                in.has_room = counted < capacity;
            }
        }
        in.place = place_of(panel, port, handle);
        in.atten = panel.atten_for(port);
        in.atten_hovered = in.atten != nullptr && scene.hovered_badge == handle;
        in.add_hint = scene.add_cord_hint;
        port.draw(g, origin, *scene.fonts, *scene.colors, in);
    }
}

void draw_dragged_badge(vantel::surface::ScaledGraphics& g, const ModulePanel& panel, graphics::Point origin,
                        const PortsScene& scene) {
    if (!scene.dragged_badge) return;
    VANTEL_ASSERT(scene.colors != nullptr && scene.fonts != nullptr, "the ports are drawn with a theme and fonts");
    const PortHandle& dragged = *scene.dragged_badge;
    const auto* in = std::get_if<ph::SignalIn>(&dragged.role);
    const auto* slot = in ? std::get_if<ph::MultiSlot>(&in->slot) : nullptr;
    VANTEL_ASSERT(slot != nullptr && dragged.module == panel.module, "a dragged attenuator is on its panel");
    const CordId cord{slot->source, vantel_core::ids::InputAddr{panel.module, {in->port}}};
    const auto badge = panel.view.attens.find(cord);
    VANTEL_ASSERT(badge != panel.view.attens.end(), "a dragged attenuator is on its panel");
    const auto found = panel.port_for_cord(cord);
    VANTEL_ASSERT(found.has_value(), "an attenuator's cord lands on a port");
    VANTEL_ASSERT(panel.kind.has_value(), "a panel with an attenuator is a module's");
    const PortHandle handle = panel.handle_for(*found->port);
    const Place place = place_of(panel, *found->port, handle);
    const graphics::Point e{origin.x + place.position.x, origin.y + place.position.y};
    const graphics::Point d = place.normal;

    // The name sits where the port's row has it; the bar and mark follow it.
    const fonts::ScaledTextBlock label =
        scene.fonts->layout_scaled_text_uncached(fonts::kDisplayFamily, 500, found->port->name, 10.0f, g.scale());
    const float w = label.width(), h = label.height();
    float x0, x1, row_y;
    if (std::abs(d.x) < std::abs(d.y)) {
        x1 = e.x + 9.0f - 4.0f;
        x0 = x1 - 3.0f - w;
        row_y = e.y - 12.0f * d.y;
    } else if (d.x >= 0.0f) {
        x1 = e.x - 8.0f - 4.0f;
        x0 = x1 - 3.0f - w;
        row_y = e.y;
    } else {
        x0 = e.x + 8.0f;
        x1 = x0 + 12.0f + 3.0f;
        row_y = e.y;
    }
    const bool multiplies = scene.dragged_badge_multiplies.value_or(default_multiplies(panel, in->port));
    badge->second.draw_badge(g, *scene.fonts, *scene.colors, found->port->name,
                             vantel::widgets::atten::BadgeAnchor{x1 + 2.0f, row_y, x0, row_y - h / 2.0f}, multiplies,
                             scene.badge_text_size);
}

}  // namespace vantel::layout::module_panel
