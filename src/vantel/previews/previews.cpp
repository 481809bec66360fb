/*
 * Builds a module's panel outside the patch, keeps it by kind, and draws it into a tile at a
 * chosen size. Both size_cells and draw go through panel, so whichever is called first for a kind
 * pays for the build. Drawing clips to the tile shape, then picks between rendering directly and
 * scaling a finished rendering, and render maps the panel's origin to the tile's corner.
 */
#include "vantel/previews/previews.hpp"

#include <cmath>

#include "vantel/canvas/placement.hpp"
#include "vantel/drawing/one_panel.hpp"
#include "vantel/drawing/panel_contexts.hpp"
#include "vantel/elevation/shadow.hpp"
#include "vantel/layout/port_positioner.hpp"
#include "vantel/patch/world.hpp"
#include "vantel/surface/scaled.hpp"
#include "vantel/widgets/module_ui/factory.hpp"
#include "vantel_core/fatal.hpp"
#include "vantel_dsp/modules/module.hpp"

namespace vantel::previews {

namespace {

// The kinds can share one id because each panel is positioned in a map of its own and drawn by
// itself.
constexpr vantel_core::ids::ModuleId kPreviewId{0};
// The scale of a tile seen at another size than it is rendered, as the fraction the surface takes.
constexpr std::uint32_t kScaleDenominator = 4096;

}  // namespace

Previews::Previews() = default;

// The reference stays valid while other kinds are added, since a std::map does not move its
// elements. The key is the kind alone, so passing other fonts later does not rebuild a cached
// panel.
Preview& Previews::panel(ModuleDiscriminants kind, fonts::Fonts& fonts) {
    if (auto it = cache_.find(kind); it != cache_.end()) return it->second;
    const vantel_dsp::modules::Module module = vantel_dsp::modules::Module::create(kind, kPreviewId);
    world::read_introduced(introduced_, module);
    engine::ui_param_store::UiParamStore params;
    widgets::module_ui::seed_store(module, params);
    const vantel_dsp::layout_ctx::UiConcepts concepts{&slot_configs_, &songs_, &teleports_, &introduced_};
    layout::module_panel::ModulePanel built = widgets::module_ui::make_panel(
        module, {&fonts}, concepts, layout_changed_, vantel_panel_decl::orient::PortFlow::Forward);
    // Port positions are computed over a panel map, so the panel is moved into a temporary one and
    // taken back out afterwards.
    layout::module_panel::PanelMap alone;
    canvas::placement::introduce_panel(alone, layout_changed_, built, {0, 0});
    alone.emplace(kPreviewId, std::move(built));
    layout::port_positioner::Positioner positioner;
    positioner.recompute_positions(alone, cords_, &fonts);
    auto seat = alone.find(kPreviewId);
    VANTEL_ASSERT(seat != alone.end(), "put in above");
    built = std::move(seat->second);
    built.settle_ports();
    return cache_.emplace(kind, Preview{std::move(built), std::move(params)}).first->second;
}

std::pair<std::uint16_t, std::uint16_t> Previews::size_cells(ModuleDiscriminants kind, fonts::Fonts& fonts) {
    const Preview& p = panel(kind, fonts);
    return {static_cast<std::uint16_t>(p.panel.footprint.w), static_cast<std::uint16_t>(p.panel.footprint.h)};
}

void Previews::render(Preview& p, surface::ScaledGraphics& g, fonts::Fonts& fonts, const theme::Theme& theme,
                      graphics::Point origin, graphics::Point tile, float scale) {
    static const drawing::PanelContexts no_contexts{};
    // Scale and camera are set on a copy, not on the surface the caller passed in.
    surface::ScaledGraphics at_tile = g;
    // A panel point q lands at (q - origin) * scale + tile.
    at_tile.set_scale(scale);
    // The tile offset is divided by the scale because the camera is in panel units: with scale 2,
    // origin x 10 and tile x 100 the camera is at -40, and (10 + 40) * 2 = 100.
    at_tile.set_camera(origin.x - tile.x / scale, origin.y - tile.y / scale);
    const drawing::PanelFrame frame{fonts, theme, cords_, p.params, no_contexts};
    drawing::draw_one_panel(kPreviewId, p.panel, frame, at_tile, elevation::RimToken{});
}

void Previews::draw(ModuleDiscriminants kind, surface::ScaledGraphics& g, fonts::Fonts& fonts,
                    const theme::Theme& theme, const cut::TileShape& shape, float shown, float drawn, float alpha,
                    float zoom) {
    panel(kind, fonts);
    auto it = cache_.find(kind);
    VANTEL_ASSERT(it != cache_.end(), "built above");
    Preview& p = it->second;
    const std::optional<graphics::Point> origin = p.panel.origin();
    // Without an origin there is nothing to line up with the tile, so nothing is drawn, not even
    // the clip.
    if (!origin) return;
    const graphics::Point tile{shape.x, shape.y};
    // The clip lies outside the scaling below, so the shape must already have the size at which
    // the tile is seen.
    shape.clip(g, corner_, alpha, [&](surface::ScaledGraphics& into) {
        const float ratio = shown / drawn;
        const auto numerator = static_cast<std::uint32_t>(std::lround(ratio * kScaleDenominator));
        // A ratio that rounds to the full denominator is rendered directly: 1.0001 gives 4096.4,
        // which becomes 4096.
        if (!(std::isfinite(ratio) && ratio > 0.0f) || numerator == kScaleDenominator) {
            render(p, into, fonts, theme, *origin, tile, drawn * zoom);
        } else if (into.batch_depth() > 0) {
            render(p, into, fonts, theme, *origin, tile, shown * zoom);
        } else {
            // Rendering at the drawn size and then scaling ends at the shown size: drawn 2 and
            // shown 1.5 give 3072 / 4096 = 0.75, and 2 * 0.75 = 1.5. The tile's corner is the
            // fixed point, so the panel does not drift while the size changes.
            into.with_scale_about(numerator, kScaleDenominator, tile.x, tile.y, [&](surface::ScaledGraphics& scaled) {
                render(p, scaled, fonts, theme, *origin, tile, drawn * zoom);
            });
        }
    });
}

}  // namespace vantel::previews
