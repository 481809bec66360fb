/*
 * Renders a dumped module's state text and finds the canvas point at the centre of a view.
 */
#include "vantel/files/snapshot.hpp"

#include "vantel_core/fatal.hpp"

namespace vantel::project {

std::string ModuleDump::write() const {
    VANTEL_ASSERT(arrived != nullptr, "a module dump carries its state writer");
    return arrived->write(stored, song.get());
}

ViewPoint view_point(const CanvasRect& canvas, float zoom, float offset_x, float offset_y) {
    // Zoom must not be zero. Left 100, width 800, zoom 2 and offset 10 give 500 / 2 + 10 = 260.
    return ViewPoint{(canvas.left + canvas.width / 2.0f) / zoom + offset_x,
                     (canvas.top + canvas.height / 2.0f) / zoom + offset_y};
}

}  // namespace vantel::project
