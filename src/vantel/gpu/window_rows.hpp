#pragma once
// Showing only some areas of the window's back buffer, where the window system can: on X11 with
// GLX_MESA_copy_sub_buffer (Mesa's drivers, llvmpipe among them) the areas are copied to the
// front and the back buffer keeps its picture, so the next frame need draw only what changed
// there. A swap instead leaves the back buffer undefined and copies, on a software renderer, the
// whole window for one changed meter.
#include <span>

#include "vantel/graphics/raster.hpp"

namespace vantel::gpu::window_rows {

// Whether the context current on this thread can show areas alone. Asks nothing of GLX unless
// SDL's video driver is X11 and the context is GLX's.
bool available();

// Copies the areas (row 0 the top one) of the back buffer of the current drawable, `height` rows
// tall, to the front. The back buffer keeps its content.
void show(std::span<const graphics::Area> areas, int height);

}  // namespace vantel::gpu::window_rows
