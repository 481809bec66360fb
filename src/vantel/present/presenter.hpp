#pragma once
// The present pass on OpenGL 3.3: the renderer's frame over the canvas backdrop, quantised
// through a threshold tile into an 8-bit target, in one full-screen triangle. Everything here
// runs on the thread whose GL context is current.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <vector>

#include "vantel/gpu/surface.hpp"
#include "vantel/graphics/raster.hpp"
#include "vantel/present/dither.hpp"
#include "vantel_core/result.hpp"

namespace vantel::present {

class Presenter {
public:
    // Compiles the embedded shader (for a backdrop of every mark), makes the vertex array, the
    // 112-byte uniform buffer and the three tiles' textures. A fault in the embedded shader is
    // fatal. The program is made once for each set of backdrop flags and falloff a present
    // meets, and kept. Where the backdrop's marks leave the canvas plain (`split_marks`) the pass
    // draws those parts with the program of no marks, pixel for pixel the same; `split` false
    // draws every pixel through the whole backdrop, the reference that is held to.
    explicit Presenter(bool split = true);
    ~Presenter();
    Presenter(const Presenter&) = delete;
    Presenter& operator=(const Presenter&) = delete;

    // Draws into the framebuffer `target` (0: the window's) at width x height, reading `frame`
    // (a texture at least that large, premultiplied, row 0 the top row). The target is cleared
    // to opaque black first and nothing is blended. Leaves `target` bound.
    void present(gpu::GlName frame, gpu::GlName target, std::uint32_t width, std::uint32_t height,
                 DitherPattern pattern, const BackdropUniform& backdrop);
    // The same pass drawn only in the areas given (row 0 the top one), the rest of `target` left
    // as it was: each pixel comes out as a whole present would draw it.
    void present_areas(gpu::GlName frame, gpu::GlName target, std::uint32_t width, std::uint32_t height,
                       DitherPattern pattern, const BackdropUniform& backdrop, std::span<const graphics::Area> areas);

    // GL objects this presenter has made (programs, shaders, textures, buffers, vertex arrays):
    // all of them in the constructor but the programs of other backdrops, each made in the
    // first present that needs it.
    std::uint64_t objects_made() const noexcept { return objects_made_; }
    // Presents drawn so far, into any target.
    std::uint64_t draws() const noexcept { return draws_; }
    // Whether the plain canvas is drawn apart (false: the reference).
    bool splits() const noexcept { return split_; }
    // The threshold bytes of a pattern's tile, as the pass reads them.
    const Tile& tile_of(DitherPattern pattern) const noexcept { return tile_bytes_[static_cast<std::size_t>(pattern)]; }

private:
    struct Program {
        gpu::GlName name = 0;
        std::int32_t height_location = -1;
    };
    // Indexed by the backdrop's five flags and, above them, whether its spotlight squares.
    static constexpr std::size_t kVariants = 64;
    static std::size_t variant(const BackdropUniform& backdrop) noexcept;
    Program& program(std::size_t variant);
    std::array<Program, kVariants> programs_{};
    gpu::GlName vertex_array_ = 0;
    gpu::GlName vertex_buffer_ = 0;  // the rectangles' corners, on the target 0 to 1
    std::size_t vertex_bytes_ = 0;
    gpu::GlName uniform_buffer_ = 0;
    bool split_ = true;
    // Kept from one present to the next, so that one allocates nothing once they have grown.
    std::vector<graphics::Area> marked_, plain_, some_marked_, some_plain_;
    std::vector<float> corners_;
    gpu::GlName tiles_[3] = {0, 0, 0};  // Off, Bayer, BlueNoise
    Tile tile_bytes_[3];
    std::uint64_t objects_made_ = 0;
    std::uint64_t draws_ = 0;
};

// An unsigned 8-bit texture of side x side holding the tile's bytes, read texel by texel. The
// label names the pattern. `bytes` must hold side x side bytes.
gpu::GlName upload_tile(DitherPattern pattern, std::uint32_t side, std::span<const std::uint8_t> bytes);

// An RGBA8 framebuffer to present into when nothing is shown: the capture and the tests.
class Offscreen {
public:
    Offscreen(std::uint32_t width, std::uint32_t height);
    ~Offscreen();
    Offscreen(Offscreen&& o) noexcept;
    Offscreen& operator=(Offscreen&& o) noexcept;
    Offscreen(const Offscreen&) = delete;
    Offscreen& operator=(const Offscreen&) = delete;

    gpu::GlName framebuffer() const noexcept { return framebuffer_; }
    std::uint32_t width() const noexcept { return colour_.width(); }
    std::uint32_t height() const noexcept { return colour_.height(); }
    // Tight RGBA rows, the top row first. An incomplete framebuffer or a GL error is a sentence.
    vantel_core::Result<std::vector<std::uint8_t>> read_pixels() const;

private:
    gpu::GlName framebuffer_ = 0;
    gpu::FrameTexture colour_;
};

// What the pass gives a texel that is not opaque where the backdrop is the plain canvas. There
// each channel comes out of that channel of the texel, the texel's alpha and the pixel's
// threshold alone, the same at every such pixel: measured once for every alpha and level at
// every threshold of the tile, any texel there is known without a pass of its own. The program of
// no marks measures them over offscreen targets, and they are kept while the canvas colour and
// the tile stand.
class PlainShades {
public:
    // Whether every alpha and level is measured for this canvas colour and tile (or a
    // measurement failed, and none will be taken).
    bool measured(const BackdropUniform& backdrop, DitherPattern pattern) const noexcept;
    // Measures them for these, in parts of up to 2,048 x 1,024 pixels, each a present. The
    // context's framebuffer, textures and program bindings are left as a present leaves them.
    void measure(Presenter& presenter, const BackdropUniform& backdrop, DitherPattern pattern);
    // The window's word for `texel` at target pixel (x, y) of the plain canvas under the backdrop
    // and pattern last measured, where that texel's alpha and levels are measured.
    bool shade(std::uint32_t texel, int x, int y, std::uint32_t& shown) const noexcept;
    // Forgets them: what one context's pass gave says nothing of another's.
    void forget() noexcept {
        known_ = 0;
        broken_ = false;
        tile_.side = 0;
    }

private:
    // A channel's level at one alpha: `low` below threshold `from` (a tile byte), `high` from it
    // on, as the pass's rounding once the threshold is added can only step up by one level.
    struct Step {
        std::uint8_t low = 0, high = 0;
        std::uint16_t from = 0;
    };
    void measure_part(Presenter& presenter, const BackdropUniform& backdrop, DitherPattern pattern);
    static std::size_t pair(std::uint32_t alpha, std::uint32_t level) noexcept {
        return alpha * (alpha + 1) / 2 + level;
    }
    float bg_[4] = {};
    DitherPattern pattern_ = DitherPattern::Off;
    Tile tile_;
    // Pairs of alpha and level below this one are measured (in the order of `pair`), all of them
    // once a measurement is done.
    std::size_t known_ = 0;
    // A measurement that did not step as the pass does: nothing is taken from it.
    bool broken_ = false;
    std::vector<Step> steps_;  // by channel (red, green, blue), then pair
};

// What the pass drew at pixels that are not opaque, by pixel and texel, while its other inputs
// stand. The pass is a pure function of them, so a pixel holding a texel it was drawn with before
// comes out as it did then and can be put into the window with no pass: a display redrawn every
// frame over its panel's antialiased rim gives those few pixels a handful of texels again and
// again, and each pass, however small, wakes all of a software renderer's threads. A fixed table:
// a pixel whose slot another takes is drawn by the pass again.
class ShadedPixels {
public:
    ShadedPixels();
    // Forgets every pixel: the pass's other inputs changed.
    void clear() noexcept { ++generation_; }
    // Appends the window's words for `area` of `image` (opaque texels as they are, the others as
    // the pass drew them) to `words` and gives true, or leaves `words` as it was and gives false
    // where a pixel that is not opaque is not known with its texel.
    // A pixel in one of `plain` (the area's parts where the backdrop is the plain canvas) is
    // known where `shades` knows its texel.
    bool cover(const graphics::Image& image, const graphics::Area& area, std::vector<std::uint32_t>& words,
               const PlainShades* shades = nullptr, std::span<const graphics::Area> plain = {}) const;
    // Reads the areas the pass has just drawn from the window's back buffer, `height` rows tall,
    // and keeps each pixel that is not opaque in `image` with what it came out as.
    void learn(const graphics::Image& image, std::span<const graphics::Area> areas, int height);

private:
    struct Slot {
        std::uint64_t key = 0;
        std::uint32_t shown = 0;
        std::uint32_t generation = 0;
        std::uint64_t stamp = 0;  // when it was kept, for the set's oldest
    };
    static std::uint64_t key(int x, int y, std::uint32_t texel) noexcept;
    static std::size_t set(std::uint64_t key) noexcept;
    const Slot* find(std::uint64_t key) const noexcept;
    void keep(std::uint64_t key, std::uint32_t shown) noexcept;
    std::vector<Slot> slots_;
    std::uint32_t generation_ = 1;
    std::uint64_t stamp_ = 0;
    std::vector<std::uint8_t> read_;  // kept grown
};

// What the window shows, kept in an offscreen picture beside the inputs of the last present into
// it. The pass is a pure function of the frame texture's content, the size, the tile and the
// backdrop block (whose camera, scale and spotlight carry the view and the pointer), so a present
// with the same inputs would draw the picture already on screen: it is left out, and so is the
// swap after it. A frame whose texture changed only in some areas from the one shown, with every
// other input the same, is presented in those areas alone. The picture is then copied to the
// window's back buffer and swapped. Where the window can show areas alone, its back buffer is
// the picture: the pass draws there and the areas drawn are shown alone, a whole present as one
// area of the whole window; only the first frame at a size is swapped.
class WindowPicture {
public:
    enum class Shown : std::uint8_t {
        Nothing,  // the window shows these inputs already: neither swap nor show
        Whole,    // swap
        Rows,     // show the areas `shown_areas` gives alone and put those `put_areas` and
                  // `known_areas` give; the back buffer keeps its picture
    };
    // What the window can be given straight from the frame's picture, where it takes pixels so.
    struct Straight {
        // The picture the texture was uploaded from.
        const graphics::Image* image = nullptr;
        // Runs of rows, each within one damaged area, in the damage's order, that hold every
        // pixel of the picture that differs from the picture before (the renderer's last
        // changes).
        std::span<const graphics::Area> changes;
        // Gives the texture the pixels it is owed, where the renderer left some to be uploaded
        // only if a pass reads them; called before any pass of this present.
        std::function<void()> owed;
    };
    // Presents `frame` into the window's framebuffer unless the window shows these very inputs.
    // `damage` holds the areas in which the texture's content differs from the content
    // `damage_from` (the renderer's last damage). `rows_alone`: the window can show areas alone.
    // `straight`, where the window shows rows alone: the changed pixels that are opaque are not
    // drawn by the pass, which would only copy them (an opaque texel hides the backdrop, and a
    // whole level stays itself through the tile), but put into the window as they are; the pass
    // draws only rectangles around the changed pixels that are not opaque, and an area that
    // changed no pixel is left out. The back buffer then lags the window where pixels were put,
    // which is no matter: the window is only ever shown areas the pass has just drawn, or a
    // whole present. A rectangle the pass would draw whose pixels that are not opaque it drew before
    // with the same texels, under the same other inputs, is put as the pass drew it instead.
    Shown present(Presenter& presenter, const gpu::FrameTexture& frame, std::span<const graphics::Area> damage,
                  std::uint64_t damage_from, std::uint32_t width, std::uint32_t height, DitherPattern pattern,
                  const BackdropUniform& backdrop, bool rows_alone = false, const Straight* straight = nullptr);
    // The window may have lost its picture (exposed, shown again, a new context): the next
    // present draws into it whatever its inputs.
    void forget() noexcept { shown_ = back_kept_ = false; }
    // Gives the picture's GL objects back while their context is still current; the next present
    // makes them anew.
    void release() noexcept {
        picture_.reset();
        shown_ = kept_ = back_kept_ = false;
        plain_shades_.forget();
    }
    // The picture last presented, for reading back; none before the first present, nor where the
    // window's back buffer is the picture.
    const Offscreen* picture() const noexcept { return picture_.get(); }
    // The rows the last present drew: the whole height, the damaged areas' or none.
    int last_rows() const noexcept { return last_rows_; }
    // The pixels it drew.
    std::int64_t last_pixels() const noexcept { return last_pixels_; }
    // The areas a present that gave `Shown::Rows` drew into the back buffer, to be shown.
    std::span<const graphics::Area> shown_areas() const noexcept { return shown_areas_; }
    // The areas of the picture it left to be put into the window straight, and the picture.
    std::span<const graphics::Area> put_areas() const noexcept { return put_areas_; }
    const graphics::Image* put_image() const noexcept { return put_image_; }
    // The areas whose pixels are put as the pass drew them before, with their words area after
    // area (each area's rows tight, top first).
    std::span<const graphics::Area> known_areas() const noexcept { return known_areas_; }
    std::span<const std::uint32_t> known_words() const noexcept { return known_words_; }

private:
    struct Inputs {
        gpu::GlName frame = 0;
        std::uint64_t content = 0;
        std::uint32_t width = 0, height = 0;
        DitherPattern pattern = DitherPattern::Off;
        BackdropUniform backdrop{};
    };
    // All but the texture's content.
    static bool same_setting(const Inputs& a, const Inputs& b) noexcept;
    Shown present_in_window(Presenter& presenter, const gpu::FrameTexture& frame,
                            std::span<const graphics::Area> damage, std::uint64_t damage_from, const Inputs& now,
                            bool setting, const Straight* straight);
    std::unique_ptr<Offscreen> picture_;
    Inputs last_{};
    bool shown_ = false;
    // Whether the picture holds the present of `last_`, whatever the window shows.
    bool kept_ = false;
    // Whether the window's back buffer holds the picture (no swap since it was drawn or copied there).
    bool back_kept_ = false;
    int last_rows_ = 0;
    std::int64_t last_pixels_ = 0;
    std::vector<graphics::Area> shown_areas_;
    std::vector<graphics::Area> put_areas_;
    const graphics::Image* put_image_ = nullptr;
    std::vector<graphics::Area> drawn_, put_;  // one damaged area's, kept grown
    std::vector<graphics::Area> known_areas_;
    std::vector<std::uint32_t> known_words_;
    ShadedPixels shades_;
    PlainShades plain_shades_;
    std::vector<graphics::Area> marked_, plain_;  // one drawn rectangle's, kept grown
};

// Shows on the window what a present gave: a swap, the areas alone (shown from the back buffer or
// put), or nothing; true unless nothing.
bool show(gpu::Surface& surface, const WindowPicture& picture, WindowPicture::Shown shown, std::uint32_t height);

// Splits `changes` (runs of rows of the image, top first) into the rectangles the present pass
// must draw, which hold every pixel of the changes that is not opaque (those of rows next to one
// another joined), and the areas whose pixels are all opaque and can be put as they are. Every
// pixel of the changes lies in one or the other, or in both when it is opaque.
void split_opaque(const graphics::Image& image, std::span<const graphics::Area> changes,
                  std::vector<graphics::Area>& drawn, std::vector<graphics::Area>& put);

}  // namespace vantel::present
