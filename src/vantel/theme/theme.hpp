#pragma once
// The colours of the current theme that are drawn so far; the theme registry fills them. Until
// the embedded theme list is read, the registry knows only its starting theme, "Aura".
#include <string>
#include <string_view>

#include "vantel/graphics/path.hpp"

namespace vantel::theme {

struct Theme {
    graphics::Color background{0.086f, 0.082f, 0.11f, 1.0f};
    graphics::Color foreground{0.9f, 0.9f, 0.9f, 1.0f};
    graphics::Color color_06{0.4f, 0.7f, 0.9f, 1.0f};
    graphics::Color red{0.9f, 0.35f, 0.35f, 1.0f};
    graphics::Color cyan{0.35f, 0.8f, 0.85f, 1.0f};
    graphics::Color muted{0.49f, 0.49f, 0.5f, 1.0f};
    std::string current = "Aura";

    // Starts the change to the built-in theme of that name and answers true; answers false and
    // changes nothing when no built-in theme has that name.
    bool select(std::string_view name) {
        if (name != "Aura")
            return false;
        current = name;
        return true;
    }
};

}  // namespace vantel::theme
