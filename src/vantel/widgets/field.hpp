#pragma once
// Drawing a text field: its box, the selection, the text and the blinking caret, in one of
// three fonts, and turning a pointer position back into a caret position.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "vantel/graphics/path.hpp"
#include "vantel/utils/geometry.hpp"

namespace vantel::surface {
class ScaledGraphics;
}
namespace vantel::fonts {
class Fonts;
}

namespace vantel::widgets::text_field {
class TextField;
}

namespace vantel::widgets::field {

using graphics::Color;
using graphics::Rect;

// Box fills the given rectangle; Fit resizes it about its centre to the text; None draws
// neither fill nor border.
enum class Background : std::uint8_t { Box = 0, Fit = 1, None = 2 };

// Display family at 500; mono at 400; mono at 400 with the figures' tracking.
enum class FieldFont : std::uint8_t { Display = 0, Mono = 1, Figures = 2 };

struct FieldStyle {
    bool border = false;
    Color border_colour{};
    Background background = Background::Box;
    float minimum_width = 0.0f;  // the narrowest text a fitted box allows for
    Color background_colour{};
    float size = 12.0f;  // logical font size
    float scale = 1.0f;  // the UI scale the text is laid out for
    Color text_colour{};
    Color selection_colour{};
    Color caret_colour{};
    float radius = 0.0f;
    float padding_x = 0.0f;  // the text's inset when not centred; a fitted box's room each side
    float padding_y = 0.0f;
    bool centred = false;
    bool scaled = false;  // logical units through the camera (true) or window pixels
    FieldFont font = FieldFont::Display;
};

// What one draw placed, in the call's units, kept until the next frame.
struct Layout {
    float text_x = 0.0f, text_y = 0.0f, text_w = 0.0f, text_h = 0.0f;
    Rect box;
    float size = 12.0f;
    float scale = 1.0f;
    FieldFont font = FieldFont::Display;
    bool scaled = false;

    // The character boundary of `text` whose caret position is nearest `x`; the earlier one on
    // a tie.
    std::size_t caret_at(fonts::Fonts& fonts, std::string_view text, float x) const;
};

// `text` is what is shown (the field's text or a placeholder); the selection and caret are the
// field's. A fitted box is written back to `box`.
Layout draw(surface::ScaledGraphics& g, fonts::Fonts& fonts, const text_field::TextField& field, std::string_view text,
            Rect& box, const FieldStyle& style);

// Filled, rounded when radius > 0 (limited to half the shorter side).
void fill_rect(surface::ScaledGraphics& g, bool scaled, float x0, float y0, float x1, float y1, float radius,
               Color colour);

// Steady for half a second after an edit, then blinking 1.2 times a second, shown in the first
// half of each period.
bool caret_visible(float clock);

}  // namespace vantel::widgets::field
