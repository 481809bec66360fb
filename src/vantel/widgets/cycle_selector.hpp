#pragma once
// One of a short list of named choices (or pictures) for an 8-bit module parameter, shown in a
// small box. Dragging it vertically steps through the choices; while it is held the frame can
// lay the neighbouring choices out above and below it, fading with distance (the scale).
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "vantel/fonts/fonts.hpp"
#include "vantel_core/param.hpp"
#include "vantel_icons/icon.hpp"

namespace vantel::surface {
class ScaledGraphics;
}
namespace vantel::theme {
class Theme;
}
namespace vantel::config {
struct SelectorScale;
}
namespace vantel::widgets::random {
class Random;
}

namespace vantel::widgets::cycle_selector {

using vantel_core::param::ParamId;
using vantel_core::param::ParamValue;

// One drag or step: whether the index moved, and the index to write when it did.
struct IndexStep {
    bool changed = false;
    std::size_t index = 0;
    bool operator==(const IndexStep&) const = default;
};

// How strongly the scale shows a choice `distance` rows from the held position: full within
// `clear` rows, then fading out over `fade` more.
float scale_alpha(float distance, std::uint8_t clear, std::uint8_t fade);

class CycleSelector {
public:
    // A selector has at least one choice and, when pictured, one picture per choice.
    CycleSelector(std::vector<std::string> labels, std::optional<std::vector<vantel_icons::Icon>> pictures,
                  std::array<float, 2> size, std::uint8_t default_index, ParamId param, bool quiet_at_default,
                  bool locked);

    std::size_t count() const { return labels_.size(); }
    const std::vector<std::string>& labels() const { return labels_; }
    const std::optional<std::vector<vantel_icons::Icon>>& pictures() const { return pictures_; }
    std::array<float, 2> size() const { return size_; }
    std::uint8_t default_index() const { return default_; }
    ParamId param() const { return param_; }
    bool quiet_at_default() const { return quiet_at_default_; }
    bool locked() const { return locked_; }

    // A stored index beyond the last choice reads as the last; any value but a U8 is a broken
    // invariant.
    std::size_t index_of(const ParamValue& value) const;

    // The box centred on the logical point (x, y).
    void draw(surface::ScaledGraphics& g, float x, float y, fonts::Fonts& fonts, const theme::Theme& theme,
              std::size_t index, bool hovered, bool held);
    // One choice centred on (x, y).
    void draw_label(surface::ScaledGraphics& g, fonts::Fonts& fonts, std::size_t index, float x, float y,
                    graphics::Color colour);
    // The neighbouring choices of a held selector at `index` with the drag's `fraction`, above and
    // below the box, each side in a clip layer of its own.
    void draw_scale(surface::ScaledGraphics& g, float x, float y, fonts::Fonts& fonts, const theme::Theme& theme,
                    const config::SelectorScale& scale, std::size_t index, float fraction);

    // One drag step: every 20 of upward travel (dy down positive, times the selector
    // sensitivity) advances one choice; the fraction stays in `residual`.
    IndexStep handle_mouse_delta(std::size_t index, float& residual, float dx, float dy) const;
    // A whole-step nudge.
    IndexStep step(std::size_t index, int steps) const;
    // Initialise and double-click reset give the default, randomise a uniform choice.
    std::size_t open(std::uint8_t mode, random::Random& rng) const;

private:
    void draw_choice(surface::ScaledGraphics& g, fonts::Fonts& fonts, std::size_t index, float x, float y,
                     graphics::Color colour, bool now);

    std::vector<fonts::TextCache> caches_;
    std::vector<std::string> labels_;
    std::array<float, 2> size_;
    std::uint8_t default_;
    ParamId param_;
    std::optional<std::vector<vantel_icons::Icon>> pictures_;
    bool quiet_at_default_;
    bool locked_;
};

}  // namespace vantel::widgets::cycle_selector
