// Choosing a row of the context menu. A panel's row hands back a request for its module, which
// the handler carries out; the application's rows come with their commands.
#include "vantel/app/my_window_handler.hpp"
#include "vantel_core/fatal.hpp"

namespace vantel {

void MyWindowHandler::choose_menu_row(std::size_t level, std::size_t row) {
    VANTEL_ASSERT(menu.has_value(), "a row is chosen off an open menu");
    if (menu->module) {
        const vantel_core::ids::ModuleId module = *menu->module;
        VANTEL_ASSERT(world_.panels.contains(module), "No panel while clicked on item!");
        // Flyouts come with the menu widget; its root is level 0.
        const auto& rows = menu->menu.rows;
        if (level == 0 && row < rows.size()) {
            const widgets::menu::MenuRow& chosen = rows[row];
            using Kind = widgets::menu::MenuRow::Kind;
            if (chosen.kind == Kind::Radio || chosen.kind == Kind::Check || chosen.kind == Kind::Action) {
                VANTEL_ASSERT(static_cast<bool>(chosen.run),
                              "internal error: entered unreachable code: canvas menu item executed with a panel "
                              "context");
                // Carrying it out marks the document changed.
                if (auto request = chosen.run()) carry_out(module, *request);
            }
        }
    }
    // The application's rows carry commands that come with the menu widget.
    menu->closing = true;
}

}  // namespace vantel
