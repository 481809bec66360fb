#pragma once
// The frame's 2-D renderer: the scene replayed with Cairo into one reused image, in bands on a
// small pool of threads, uploaded into the frame texture, then the tail (the present pass)
// recorded after it, so the pass always reads this frame's picture. A steady frame, whose scene
// is the one the texture already holds, is neither replayed nor uploaded: only the tail runs. A
// frame that changed a few things replays and uploads only the areas those changes touch (bands
// of rows, each cut to the columns its changes reach; the scene compared with the last one
// drawn), and names them, so the present pass can redraw only them; the rest of the picture is
// kept.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "vantel/graphics/raster.hpp"
#include "vantel/graphics/scene.hpp"
#include "vantel_core/result.hpp"

namespace vantel::graphics {
class Image;
class ParallelRasterizer;
}  // namespace vantel::graphics

namespace vantel::gpu {

class FrameTexture;

enum class Antialiasing : std::uint8_t { Msaa16 };

struct RenderParams {
    // Transparent black: the backdrop shows wherever the scene draws nothing.
    graphics::Color base{0.0f, 0.0f, 0.0f, 0.0f};
    std::uint32_t width = 0, height = 0;
    // Cairo's own antialiasing stands for the sample count.
    Antialiasing antialiasing = Antialiasing::Msaa16;
    // A small damage, compared with the picture before, is replayed but not uploaded: the
    // texture owes it (`Renderer::upload_owed`) until whatever reads the texture next asks for
    // it. A frame whose changed pixels all go into the window straight never reads it.
    bool defer_compared = false;
};

class Renderer {
public:
    Renderer();
    ~Renderer();
    Renderer(const Renderer&) = delete;
    Renderer& operator=(const Renderer&) = delete;

    graphics::ParallelRasterizer& rasterizer() noexcept { return *rasterizer_; }
    // The last frame's picture, premultiplied; none before the first.
    const graphics::Image* image() const noexcept { return image_.get(); }
    // The last frame was steady: nothing was replayed or uploaded for it.
    bool last_steady() const noexcept { return last_steady_; }
    // Frames replayed and uploaded so far.
    std::uint64_t rasterised() const noexcept { return rasterised_; }
    // The rows the last frame replayed and uploaded: none for a steady one, all of them when
    // the whole picture was drawn anew.
    int last_rows() const noexcept { return last_rows_; }
    // The pixels of them it drew.
    std::int64_t last_pixels() const noexcept { return last_pixels_; }
    // The areas the last frame drew anew, top first, in bands of rows apart from one another:
    // none for a steady frame, the whole picture for one drawn whole. They are what changed from
    // the texture content `damage_from` (0 when the texture was made anew) to the one it holds
    // now; elsewhere the two are the same.
    std::span<const graphics::Area> last_damage() const noexcept { return damage_; }
    std::uint64_t damage_from() const noexcept { return damage_from_; }
    // Where a frame's damage is small, its pixels are compared with the picture before: then
    // `changes_known`, and `last_changes` holds, damaged area by damaged area and top first,
    // runs of rows each within one damaged area that together hold every pixel that differs (a
    // row's run from its first changed pixel to its last). A display that redraws its panel every
    // frame changes only its trace, not the panel's edges over the canvas.
    bool changes_known() const noexcept { return changes_known_; }
    std::span<const graphics::Area> last_changes() const noexcept { return changes_; }
    // Uploads the areas whose pixels the texture was owed (`RenderParams::defer_compared`) from
    // the picture as it is now; nothing where it is owed none.
    void upload_owed(FrameTexture& frame);

private:
    friend vantel_core::Status<> render_to_texture(Renderer&, const graphics::Scene&, FrameTexture&,
                                                   const RenderParams&, const std::function<void()>&);
    std::unique_ptr<graphics::ParallelRasterizer> rasterizer_;
    std::unique_ptr<graphics::Image> image_;
    // What the last upload drew and where it went.
    graphics::Scene drawn_;
    graphics::Color drawn_base_{};
    std::uint64_t drawn_into_ = 0;
    bool last_steady_ = false;
    std::uint64_t rasterised_ = 0;
    int last_rows_ = 0;
    std::int64_t last_pixels_ = 0;
    std::vector<graphics::Area> damage_;
    std::uint64_t damage_from_ = 0;
    bool changes_known_ = false;
    std::vector<graphics::Area> changes_;
    std::vector<std::uint32_t> before_;  // the damaged areas' pixels before the replay, kept grown
    std::vector<graphics::Area> owed_;
    std::vector<std::uint32_t> differing_;  // the commands the frame changed in place
};

// Replays `scene` over `params.base` at the frame's size, uploads it into `frame` and calls
// `tail` once; a failure of the replay uploads nothing and does not call it.
vantel_core::Status<> render_to_texture(Renderer& renderer, const graphics::Scene& scene, FrameTexture& frame,
                                        const RenderParams& params, const std::function<void()>& tail);

}  // namespace vantel::gpu
