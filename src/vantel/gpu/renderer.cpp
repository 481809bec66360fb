#include "vantel/gpu/renderer.hpp"

#include <cairo.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "vantel/gpu/surface.hpp"
#include "vantel/graphics/raster.hpp"

namespace vantel::gpu {

namespace {

// The damage compared with the picture before up to this many pixels (256 x 256): a display or
// a readout, not a frame redrawn in bands.
constexpr std::int64_t kComparedUpTo = 65536;
// Areas owed to the texture past which they are uploaded at once: a display that changes every
// frame owes the same area again and again, and many frames may pass with no pass drawn.
constexpr std::size_t kOwedUpTo = 32;

// The areas' pixels, area by area and row by row, into `out`.
void save(const graphics::Image& image, std::span<const graphics::Area> areas, std::vector<std::uint32_t>& out) {
    cairo_surface_flush(image.surface());
    out.clear();
    for (const graphics::Area& area : areas) {
        const graphics::Area a = area.cut(image.width(), image.height());
        if (a.empty()) continue;
        for (int y = a.rows.top; y < a.rows.end(); ++y) {
            const std::uint32_t* row = image.row_words(y);
            out.insert(out.end(), row + a.left, row + a.right);
        }
    }
}

// Each area's rows compared with the pixels `save` kept: the runs from a row's first changed
// pixel to its last, rows of the same run joined, into `out`.
void changed_runs(const graphics::Image& image, std::span<const graphics::Area> areas,
                  const std::vector<std::uint32_t>& before, std::vector<graphics::Area>& out) {
    cairo_surface_flush(image.surface());
    out.clear();
    std::size_t at = 0;
    for (const graphics::Area& area : areas) {
        const graphics::Area a = area.cut(image.width(), image.height());
        if (a.empty()) continue;
        const std::size_t first_of_area = out.size();
        const auto w = static_cast<std::size_t>(a.width());
        for (int y = a.rows.top; y < a.rows.end(); ++y, at += w) {
            const std::uint32_t* now = image.row_words(y) + a.left;
            const std::uint32_t* was = before.data() + at;
            std::size_t l = 0, r = w;
            while (l < r && now[l] == was[l]) ++l;
            while (r > l && now[r - 1] == was[r - 1]) --r;
            if (l == r) continue;
            const int x0 = a.left + static_cast<int>(l), x1 = a.left + static_cast<int>(r);
            if (out.size() > first_of_area && out.back().rows.end() == y && out.back().left == x0 &&
                out.back().right == x1)
                ++out.back().rows.count;
            else
                out.push_back({{y, 1}, x0, x1});
        }
    }
}

}  // namespace

Renderer::Renderer() : rasterizer_(std::make_unique<graphics::ParallelRasterizer>()) {}
Renderer::~Renderer() = default;

void Renderer::upload_owed(FrameTexture& frame) {
    if (owed_.empty()) return;
    // The picture holds the newest pixels everywhere, so the areas go up in any order.
    for (const graphics::Area& area : owed_) frame.pay(*image_, area);
    owed_.clear();
}

vantel_core::Status<> render_to_texture(Renderer& renderer, const graphics::Scene& scene, FrameTexture& frame,
                                        const RenderParams& params, const std::function<void()>& tail) {
    if (params.width == 0 || params.height == 0)
        return vantel_core::err("the frame is " + std::to_string(params.width) + " × " + std::to_string(params.height) +
                                " pixels");
    const int w = static_cast<int>(params.width), h = static_cast<int>(params.height);
    auto& image = renderer.image_;
    // The texture still holds the last picture drawn: only what the scene changed is drawn again.
    const bool kept = image && image->width() == w && image->height() == h && frame.content() != 0 &&
                      frame.content() == renderer.drawn_into_ && frame.width() >= params.width &&
                      frame.height() >= params.height && params.base == renderer.drawn_base_;
    const bool steady = kept && scene == renderer.drawn_;
    renderer.last_steady_ = steady;
    renderer.damage_from_ = frame.content();
    auto& bands = renderer.damage_;
    renderer.changes_known_ = false;
    renderer.changes_.clear();
    if (steady) {
        renderer.changes_known_ = true;
        bands.clear();
        renderer.last_rows_ = 0;
        renderer.last_pixels_ = 0;
        if (tail) tail();
        return vantel_core::ok();
    }
    // The commands before the first change drew what they did: an area's replay may go on from
    // where they left it.
    std::size_t unchanged = 0;
    // And where the commands stand in the same places, those that did not change reach where
    // they did: only the changed ones are bounded again.
    bool in_place = false;
    if (kept)
        in_place = graphics::changed_areas(renderer.drawn_, scene, w, h, bands, 8, &unchanged, &renderer.differing_);
    else
        bands.assign(1, graphics::Area{{0, h}, 0, w});
    // A whole picture is uploaded whole: nothing older is owed.
    if (!kept) renderer.owed_.clear();
    if (!image || image->width() != w || image->height() != h) image = std::make_unique<graphics::Image>(w, h);
    // The bands draw through surfaces of their own over the image's memory: an image that is
    // not whole now stays so, and nothing is drawn or uploaded.
    if (const cairo_status_t st = cairo_surface_status(image->surface()); st != CAIRO_STATUS_SUCCESS)
        return vantel_core::err(cairo_status_to_string(st));
    // (A texture too small was never kept: the rows are all of them.)
    if (frame.width() < params.width || frame.height() < params.height) {
        frame = FrameTexture(params.width, params.height);
        renderer.damage_from_ = 0;
    }
    std::int64_t damaged = 0;
    for (const graphics::Area& area : bands) damaged += static_cast<std::int64_t>(area.rows.count) * area.width();
    const bool compare = kept && renderer.damage_from_ != 0 && damaged <= kComparedUpTo;
    if (compare) save(*image, bands, renderer.before_);
    const bool defer = compare && params.defer_compared;
    // Each band goes up as soon as it is drawn, while the others are still drawing.
    const graphics::Image& drawn = *image;
    renderer.rasterizer_->rasterize(
        scene, *image, bands, params.base,
        [&](const graphics::Area& band) {
            if (!defer) frame.upload_area(drawn, band);
        },
        unchanged, in_place ? &renderer.differing_ : nullptr);
    if (const cairo_status_t st = cairo_surface_status(image->surface()); st != CAIRO_STATUS_SUCCESS) {
        // What the image and the rasteriser now hold is this scene's, not the one kept as drawn:
        // the next frame is drawn whole.
        renderer.drawn_into_ = 0;
        return vantel_core::err(cairo_status_to_string(st));
    }
    if (compare) {
        changed_runs(*image, bands, renderer.before_, renderer.changes_);
        renderer.changes_known_ = true;
    }
    if (defer) {
        // A display redrawn every frame owes its one area again and again: once is enough.
        for (const graphics::Area& band : bands)
            if (std::find(renderer.owed_.begin(), renderer.owed_.end(), band) == renderer.owed_.end())
                renderer.owed_.push_back(band);
        frame.owe();
    }
    if (!defer || renderer.owed_.size() > kOwedUpTo) renderer.upload_owed(frame);
    renderer.last_rows_ = 0;
    renderer.last_pixels_ = 0;
    for (const graphics::Area& area : bands) {
        renderer.last_rows_ += area.rows.count;
        renderer.last_pixels_ += static_cast<std::int64_t>(area.rows.count) * area.width();
    }
    ++renderer.rasterised_;
    renderer.drawn_ = scene;
    renderer.drawn_base_ = params.base;
    renderer.drawn_into_ = frame.content();
    if (tail) tail();
    return vantel_core::ok();
}

}  // namespace vantel::gpu
