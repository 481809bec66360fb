#pragma once
// The small drawing kit of every floating surface over the window (menus, pickers, effect
// sheets, key caps): the open and close fade, the raised surface, the filter row at the top of a
// searchable popover, rules and key caps. Everything is in window pixels; sizes are logical
// sizes times the scale `s` passed in, colours the theme's times the opacity passed in.
#include <optional>
#include <string_view>

#include "vantel/elevation/tokens.hpp"
#include "vantel/fonts/text.hpp"
#include "vantel/graphics/path.hpp"
#include "vantel/utils/geometry.hpp"

namespace vantel::surface {
class ScaledGraphics;
}
namespace vantel::fonts {
class Fonts;
}
namespace vantel::theme {
class Theme;
}
namespace vantel::widgets::text_field {
class TextField;
}

namespace vantel::widgets::popover {

using graphics::Color;
using graphics::Point;

// A full open or close takes 1/8 s.
inline constexpr float kRate = 8.0f;

// Quadratic ease in and out of a linear progress 0..1.
float ease(float p);

struct Popover {
    bool attached = false;  // hangs under an anchor: square top corners
    Point position{0.0f, 0.0f};
    float progress = 0.0f;  // linear, 0 closed .. 1 open
    bool closing = false;

    // The eased opacity of this frame, or none once a closing surface has faded out.
    std::optional<float> advance(float dt);
    void draw_surface(surface::ScaledGraphics& g, float opacity, float width, float height, const theme::Theme& theme,
                      float s, elevation::tokens::Level level) const;
};

// The filter row of a popover whose surface starts at (x, y): the field box, the text or the
// dimmed placeholder, and `count` right-aligned in the box.
void draw_filter(surface::ScaledGraphics& g, fonts::Fonts& fonts, float opacity, const theme::Theme& theme,
                 const text_field::TextField& field, std::string_view placeholder, std::string_view count, float x,
                 float y, float width, float s);

// A key cap's label, and the width of the cap around it.
fonts::ScaledTextBlock cap_text(fonts::Fonts& fonts, std::string_view text, float s);
float cap_width(fonts::Fonts& fonts, std::string_view text, float s);
// One cap with its top-left at (x, y); each answers the cap's width.
float draw_cap(surface::ScaledGraphics& g, fonts::Fonts& fonts, float opacity, float x, float y, std::string_view text,
               Color colour, float s);
float draw_cap_block(surface::ScaledGraphics& g, float opacity, float x, float y, const fonts::ScaledTextBlock& block,
                     Color colour, float s);
// Explicit fill and ink, no opacity: the key-binding rows.
float draw_cap_plated(surface::ScaledGraphics& g, float x, float y, const fonts::ScaledTextBlock& block, Color fill,
                      Color ink, float s);

void draw_rule(surface::ScaledGraphics& g, float opacity, float x, float y, float width, const theme::Theme& theme,
               float thickness);

}  // namespace vantel::widgets::popover
