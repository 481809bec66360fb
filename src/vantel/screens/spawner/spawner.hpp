#pragma once
// The module palette: while its key is held, every offered kind is written across the window in
// large light type, one column per category; the name nearest the pointer lights up and the
// window spawns it when the key is let go. The layout is made once, when the palette opens: a
// resize or a zoom during the hold leaves it as it was.
//
// Lengths are in the palette's own units, the window's pixels divided by the drawing scale.
#include <map>
#include <optional>
#include <span>
#include <vector>

#include "vantel/config/spawner.hpp"
#include "vantel/fonts/text.hpp"
#include "vantel/graphics/scene.hpp"
#include "vantel_dsp/module/module_category.hpp"
#include "vantel_dsp/modules/module_discriminants.hpp"

namespace vantel::fonts {
class Fonts;
}
namespace vantel::surface {
class ScaledGraphics;
}
namespace vantel::theme {
struct Colors;
}

namespace vantel::screens::spawner {

using config::spawner::Stickiness;
using graphics::Point;
using vantel_dsp::module::ModuleCategory;
using Kind = vantel_dsp::modules::ModuleDiscriminants;

struct ListItem {
    fonts::ScaledTextBlock name;
    Point position;  // top-left
    Point centre;
    // A tenth of the way into the name, at its vertical centre: a pointer resting where the eye
    // starts reading a name picks it.
    Point hover;
    Kind kind;
};

// One category's column: its title above its kinds in declaration order. Its width is the widest
// name's; the title does not count.
struct List {
    fonts::ScaledTextBlock title;
    std::vector<ListItem> items;
    Point position;  // the title's top-left
    float width = 0.0f;
};

class Spawner {
public:
    // `size` in palette units, `scale` the drawing scale, `landing` the canvas point under the
    // pointer; `left_out` the kinds not to show beside those never offered.
    Spawner(Point size, fonts::Fonts& fonts, std::span<const Kind> left_out, float scale, Point landing);

    // Moves the fade by dt, draws, then takes the name nearest `pointer` (palette units) as the
    // hovered one. False once the closing fade has ended: the owner drops the palette.
    bool draw(surface::ScaledGraphics& g, const theme::Colors& colors, Point pointer, float dt);
    // Only the hover step of `draw`.
    void hover(Point pointer);

    void close() noexcept { closing_ = true; }
    bool closing() const noexcept { return closing_; }
    std::optional<Kind> hovered() const noexcept { return hovered_; }
    Point landing() const noexcept { return landing_; }
    Point size() const noexcept { return size_; }
    const std::map<ModuleCategory, List>& lists() const noexcept { return lists_; }
    // The type's zoom against its design size (0.3 to 1), the row pitch and the gap between
    // columns, both in palette units.
    float zoom() const noexcept { return zoom_; }
    float pitch() const noexcept { return pitch_; }
    float gap() const noexcept { return gap_; }
    float reach() const noexcept { return reach_; }
    float opening() const noexcept { return opening_; }

private:
    Point size_;
    std::map<ModuleCategory, List> lists_;
    Point landing_;
    float scale_;
    float zoom_ = 1.0f;
    float pitch_ = 0.0f;
    float gap_ = 0.0f;
    float opening_ = 0.0f;
    float reach_ = 0.0f;
    std::optional<Kind> hovered_;
    bool closing_ = false;
};

}  // namespace vantel::screens::spawner
