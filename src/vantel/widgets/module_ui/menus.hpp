#pragma once
// The context menus of the module kinds that have one, and of the arrangement matrix. Each builds
// a fresh flat list of rows from what the panel, the store, the samples and the teleport map hold
// when the menu opens; nothing is cached, so a menu never shows a stale choice. A chosen row
// either acts on the sample registry itself or hands the window handler a request.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "vantel/widgets/menu.hpp"

namespace vantel_dsp::modules::arranger {
class Sections;
}

namespace vantel::widgets::module_ui {

using widgets::menu::MenuBuildContext;
using widgets::menu::MenuItem;
using widgets::menu::MenuItemBuilder;
using widgets::menu::PanelMenuFn;

// The kinds' menu hooks.
std::vector<MenuItem> sampler_menu(const MenuBuildContext& ctx);
std::vector<MenuItem> slot_sampler_menu(const MenuBuildContext& ctx);
std::vector<MenuItem> dispatcher_menu(const MenuBuildContext& ctx);
std::vector<MenuItem> tracker_menu(const MenuBuildContext& ctx);
std::vector<MenuItem> arranger_menu(const MenuBuildContext& ctx);
std::vector<MenuItem> tele_tx_menu(const MenuBuildContext& ctx);
std::vector<MenuItem> tele_rx_menu(const MenuBuildContext& ctx);

// The kind's menu hook, or an empty function for a kind without a menu of its own.
PanelMenuFn menu_hook_for(vantel_dsp::modules::ModuleDiscriminants kind);

// An action row asking to perform `action` for the module; its subtitle is the chord bound to the
// action, absent when unbound or without a key map. The caller may add a hint or a mark.
MenuItemBuilder action_item(std::string label, const keymap::action::Action& action, const keymap::KeyMap* keys);
MenuItem action_row(std::string label, const keymap::action::Action& action, const keymap::KeyMap* keys);

// What a right press on the arrangement matrix landed on: a slot cell or a position column.
struct MatrixTarget {
    enum class Kind : std::uint8_t { Slot, Column };
    Kind kind = Kind::Slot;
    std::uint16_t position = 0;
};

// The matrix's menu; `sections` is the arranger's section map when the matrix knows it.
std::vector<MenuItem> matrix_menu(const MatrixTarget& target, const vantel_dsp::modules::arranger::Sections* sections,
                                  bool selection, const keymap::KeyMap* keys);

// The ascending set of sizes offered for a matrix axis: the table's entries below `limit`, the
// first one at or above it, the first entry, and `current`.
std::vector<std::uint16_t> matrix_sizes(std::span<const std::uint16_t> table, std::uint16_t limit,
                                        std::uint16_t current);

// Radio rows writing value i (a U8) of `labels` into the layout parameter; `current` is checked.
std::vector<MenuItem> launch_rows(std::span<const std::string_view> labels, std::uint8_t current,
                                  vantel_core::param::LayoutParamId param);

// The visible-row sizes offered for a tracker whose longest pattern has `longest` rows, ascending.
std::vector<std::uint16_t> tracker_row_sizes(std::uint16_t longest);

// What the arranger's menu reads of its matrix view and matrix widget.
struct ArrangerShown {
    std::uint16_t tracks = 0;
    std::uint16_t total_positions = 0;
    std::uint16_t shown_positions = 0;
    std::uint16_t shown_tracks = 1;
};

// The arranger's rows over what its matrix shows; the store gives the launch settings.
std::vector<MenuItem> arranger_rows(const ArrangerShown& shown, const MenuBuildContext& ctx);

// The title a transmitter carries (the text of its layout parameter 0), empty when it has none.
std::string teleport_title_in(const engine::ui_param_store::UiParamStore& store, vantel_core::ids::ModuleId tx);

}  // namespace vantel::widgets::module_ui
