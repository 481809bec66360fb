// The mouse-binding editor's captures and the project's renaming, as far as the pointer needs
// them before the editor and the text entry take them over.
#include "vantel/app/my_window_handler.hpp"

namespace vantel {

bool MyWindowHandler::take_binding_press(input::MouseButton) { return false; }
bool MyWindowHandler::take_binding_release(input::MouseButton) { return false; }
bool MyWindowHandler::take_binding_wheel(const input::wheel::Wheel&) { return false; }

void MyWindowHandler::begin_rename() {
    // An untitled project has no name to edit: it is saved under a new one.
    if (!document_.path) save_project_as();
}

}  // namespace vantel
