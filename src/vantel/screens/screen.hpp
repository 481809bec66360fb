#pragma once
// The one full-window screen the window holds at a time. Each kind of screen is one alternative;
// opening any of them replaces whatever screen was open.
#include <variant>

#include "vantel/screens/effect_sheet.hpp"
#include "vantel/screens/hotkeys/hotkeys.hpp"
#include "vantel/screens/spawner/spawner.hpp"

namespace vantel::screens {

struct Screen {
    std::variant<hotkeys::Hotkeys, spawner::Spawner, effect_sheet::EffectSheet> v;
};

}  // namespace vantel::screens
