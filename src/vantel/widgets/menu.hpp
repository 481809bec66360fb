#pragma once
// What a panel's menu row or an edited title asks of the module it belongs to, and the rows a
// panel menu is made of. Widgets never change a module themselves: the window handler carries
// the request out.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "vantel/keymap/action.hpp"
#include "vantel_core/ids.hpp"
#include "vantel_core/param.hpp"

namespace vantel::engine::ui_param_store {
class UiParamStore;
}

namespace vantel::widgets::menu {

using vantel_core::ids::ModuleId;
using vantel_core::param::LayoutParamId;
using vantel_core::param::ParamId;
using vantel_core::param::ParamValue;
using vantel_core::param::ToggleId;

struct WidgetRequest;

namespace request {
struct SetToggle {
    ToggleId toggle{};
    bool on = false;
    bool operator==(const SetToggle&) const = default;
};
struct SetParam {
    ParamId param{};
    ParamValue value{ParamValue::F32{}};
    bool operator==(const SetParam&) const = default;
};
struct SetLayout {
    LayoutParamId param{};
    ParamValue value{ParamValue::F32{}};
    bool operator==(const SetLayout&) const = default;
};
// Tunes a teleport receiver to a transmitter; none detaches it.
struct Tune {
    std::optional<ModuleId> transmitter{};
    bool operator==(const Tune&) const = default;
};
struct Perform {
    keymap::action::Action action;
};
// The nested request is for the module at that row of the module's row of modules.
struct OnRowModule {
    std::uint16_t row = 0;
    std::shared_ptr<const WidgetRequest> request;
};
}  // namespace request

struct WidgetRequest {
    std::variant<request::SetToggle, request::SetParam, request::SetLayout, request::Tune, request::Perform,
                 request::OnRowModule>
        v;
};

// What a panel menu is built from when it opens: the module and the UI's copy of its settings.
struct MenuBuildContext {
    const engine::ui_param_store::UiParamStore* store = nullptr;
    ModuleId module{};
};

// One row of a panel menu. A heading has only its label; choosing a radio or check row runs its
// callback once.
struct MenuRow {
    enum class Kind : std::uint8_t { Heading, Separator, Radio, Check, Action };
    Kind kind = Kind::Separator;
    std::string label;
    bool checked = false;
    std::function<std::optional<WidgetRequest>()> run{};

    static MenuRow heading(std::string label) { return MenuRow{Kind::Heading, std::move(label), false, {}}; }
    static MenuRow separator() { return MenuRow{}; }
};

// A panel's menu as it opens.
struct Menu {
    std::vector<MenuRow> rows;
};

// The kind's own rows of a panel menu (its dynamic rows).
using PanelMenuFn = std::function<std::vector<MenuRow>(const MenuBuildContext&)>;
// Builds a panel's whole menu when it opens; shared by every copy of the panel's description.
using PanelMenuBuilder = std::function<Menu(const MenuBuildContext&)>;

}  // namespace vantel::widgets::menu
