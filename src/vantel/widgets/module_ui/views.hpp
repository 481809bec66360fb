#pragma once
// The display and matrix views a new panel starts with. The panel view is made below this
// layer, so the choice per kind lives with the views themselves; the panel code asks for them
// here by these names.
#include "vantel/widgets/display_view.hpp"

namespace vantel::widgets::module_ui {

using display::display_view;
using display::matrix_view;

}  // namespace vantel::widgets::module_ui
