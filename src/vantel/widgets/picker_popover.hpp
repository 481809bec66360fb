#pragma once
// The pieces of the popover kit the pickers draw with: the open and close fade, the raised
// surface, the filter row, rules and key caps. Window pixels throughout; every length is a
// logical one times the UI scale `s`, every colour's alpha times the opacity given.
#include <optional>
#include <string_view>

#include "vantel/elevation/tokens.hpp"
#include "vantel/graphics/geometry.hpp"
#include "vantel/graphics/path.hpp"

namespace vantel::surface {
class ScaledGraphics;
}
namespace vantel::fonts {
class Fonts;
class ScaledTextBlock;
}  // namespace vantel::fonts
namespace vantel::theme {
class Theme;
}
namespace vantel::widgets::text_field {
class TextField;
}

namespace vantel::widgets::popover {

// One floating surface's fade: a linear progress, 8 a second, eased on the way out.
struct Popover {
    bool attached = false;       // hangs under a control: square top corners
    graphics::Point position{};  // top-left corner, window pixels
    float progress = 0.0f;       // 0 closed .. 1 open
    bool closing = false;

    // The eased opacity after `dt` seconds; none once a closing surface has faded out.
    std::optional<float> advance(float dt);
    // The raised surface at `position`, `width` x `height` pixels, with the shadow of `level`.
    void draw_surface(surface::ScaledGraphics& g, float opacity, float width, float height, const theme::Theme& theme,
                      float s, elevation::tokens::Level level) const;
};

// 2p² below a half, else 1 − (2 − 2p)²/2.
float ease(float p);

// The filter row at the top of a surface at (x, y), `width` wide: the field (or its placeholder,
// dimmed, while it is empty) and a short status text at its right.
void draw_filter(surface::ScaledGraphics& g, fonts::Fonts& fonts, float opacity, const theme::Theme& theme,
                 const text_field::TextField& field, std::string_view placeholder, std::string_view count, float x,
                 float y, float width, float s);

// A key cap's label: the display face at 500, 10 logical pixels.
fonts::ScaledTextBlock cap_text(fonts::Fonts& fonts, std::string_view text, float s);
// The width draw_cap gives `text`.
float cap_width(fonts::Fonts& fonts, std::string_view text, float s);
// One cap with its top-left at (x, y); answers its width.
float draw_cap(surface::ScaledGraphics& g, fonts::Fonts& fonts, float opacity, float x, float y, std::string_view text,
               graphics::Color colour, float s);
// The rectangle from (x, y) to (x + width, y + thickness) in `muted` at 22 %.
void draw_rule(surface::ScaledGraphics& g, float opacity, float x, float y, float width, const theme::Theme& theme,
               float thickness);

}  // namespace vantel::widgets::popover
