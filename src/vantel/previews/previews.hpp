#pragma once
// The miniature panels the browser's tiles and the spawn card show: each kind's real panel,
// built once in a private world of one module (id 0, settled at cell (0, 0)) with its own
// registries and no cords, so it always shows the kind's default state. Nothing here enters
// the patch or the engine; the window handler owns one and lends it to its hosts.
#include <cstdint>
#include <map>
#include <utility>

#include "vantel/config/preview_mode.hpp"
#include "vantel/cord/store.hpp"
#include "vantel/engine/params/ui_param_store.hpp"
#include "vantel/layout/panel_map.hpp"
#include "vantel/previews/cut.hpp"
#include "vantel_dsp/layout_ctx.hpp"
// The introduced state keeps each module's pool rule by value.
#include "vantel_dsp/module/module_pack.hpp"
#include "vantel_dsp/modules/module_discriminants.hpp"
#include "vantel_dsp/sample/registry.hpp"

namespace vantel::fonts {
class Fonts;
}
namespace vantel::theme {
class Theme;
}
namespace vantel::surface {
class ScaledGraphics;
}

namespace vantel::previews {

using config::previews::Mode;
using vantel_dsp::modules::ModuleDiscriminants;

// One kind's preview: its panel and the parameter store it is drawn from.
struct Preview {
    layout::module_panel::ModulePanel panel;
    engine::ui_param_store::UiParamStore params;
};

class Previews {
public:
    Previews();

    // Built on first use and kept.
    Preview& panel(ModuleDiscriminants kind, fonts::Fonts& fonts);
    // The panel's footprint in cells, as its layout made it.
    std::pair<std::uint16_t, std::uint16_t> size_cells(ModuleDiscriminants kind, fonts::Fonts& fonts);
    // Draws the kind's preview into a tile, rendered at `drawn` times `zoom` and seen at `shown`
    // times `zoom`, scaled about the tile's origin, so a host can animate a tile's size without
    // laying text out again. Inside an open text batch the scaling cannot be a scene of its own,
    // so the panel is then rendered at the shown size directly.
    void draw(ModuleDiscriminants kind, surface::ScaledGraphics& g, fonts::Fonts& fonts, const theme::Theme& theme,
              const cut::TileShape& shape, float shown, float drawn, float alpha, float zoom);

    cut::Corner corner() const noexcept { return corner_; }
    bool built(ModuleDiscriminants kind) const { return cache_.contains(kind); }

private:
    void render(Preview& p, surface::ScaledGraphics& g, fonts::Fonts& fonts, const theme::Theme& theme,
                graphics::Point origin, graphics::Point tile, float scale);

    vantel_dsp::sample::registry::SampleRegistry samples_;
    vantel_dsp::layout_ctx::SlotConfigRegistry slot_configs_;
    vantel_dsp::layout_ctx::SongDataRegistry songs_;
    vantel_dsp::layout_ctx::TeleportMap teleports_;
    vantel_dsp::layout_ctx::IntroducedState introduced_;
    cord::CordStore cords_ = cord::CordStore::make();
    std::map<ModuleDiscriminants, Preview> cache_;
    cut::Corner corner_{};
    // Set by the panel factory and the placement; previews never read it.
    bool layout_changed_ = false;
};

}  // namespace vantel::previews
