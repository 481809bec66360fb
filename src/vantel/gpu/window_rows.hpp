#pragma once
// Showing only some areas of the window's back buffer, where the window system can: on X11 with
// GLX_MESA_copy_sub_buffer (Mesa's drivers, llvmpipe among them) the areas are copied to the
// front and the back buffer keeps its picture, so the next frame need draw only what changed
// there. A swap instead leaves the back buffer undefined and copies, on a software renderer, the
// whole window for one changed meter.
//
// Where the present pass would only copy an area's texels (every texel of it opaque, see
// present::WindowPicture), the window can be given the frame's pixels straight: on X11 an image
// put into the window, no GL pass at all. On a software renderer that pass, however small, wakes
// every one of its threads; a display redrawn every frame pays it sixty times a second.
#include <cstdint>
#include <memory>
#include <span>

#include "vantel/graphics/raster.hpp"

namespace vantel::gpu::window_rows {

// Whether the context current on this thread can show areas alone. Asks nothing of GLX unless
// SDL's video driver is X11 and the context is GLX's.
bool available();

// Copies the areas (row 0 the top one) of the back buffer of the current drawable, `height` rows
// tall, to the front. The back buffer keeps its content.
void show(std::span<const graphics::Area> areas, int height);

// Puts a frame's pixels into the window of the current GLX drawable, where its visual takes the
// frame's words (Cairo's premultiplied ARGB32) as they are: a true- or direct-colour visual of 24
// or 32 bits with red, green and blue in the words' bytes 2, 1 and 0, as GLX puts the pass's.
class Pixels {
public:
    // None where `available` is false or the window's visual differs.
    static std::unique_ptr<Pixels> open();
    ~Pixels();
    Pixels(const Pixels&) = delete;
    Pixels& operator=(const Pixels&) = delete;

    // The image's pixels in the areas (row 0 the top one, cut to the image) into the same pixels
    // of the window, in the order of the window system's other requests; the back buffer is left
    // as it was.
    void put(const graphics::Image& image, std::span<const graphics::Area> areas);
    // The same for words laid out area after area, each area's rows tight and top first.
    void put_words(std::span<const std::uint32_t> words, std::span<const graphics::Area> areas);

private:
    Pixels() = default;
    // Fills the XImage at `image` to read `data`, words of the window's visual; false where Xlib
    // takes no such image.
    bool header(void* image, char* data, int width, int height, int stride) const;
    void* display_ = nullptr;  // the Display, Xlib's macros kept out of this header
    unsigned long window_ = 0;
    void* gc_ = nullptr;
    int depth_ = 0;
};

}  // namespace vantel::gpu::window_rows
