#include "vantel/gpu/renderer.hpp"

#include <cairo.h>

#include <string>

#include "vantel/gpu/surface.hpp"
#include "vantel/graphics/raster.hpp"

namespace vantel::gpu {

Renderer::Renderer() : rasterizer_(std::make_unique<graphics::ParallelRasterizer>()) {}
Renderer::~Renderer() = default;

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
    if (steady) {
        bands.clear();
        renderer.last_rows_ = 0;
        renderer.last_pixels_ = 0;
        if (tail) tail();
        return vantel_core::ok();
    }
    if (kept)
        graphics::changed_areas(renderer.drawn_, scene, w, h, bands);
    else
        bands.assign(1, graphics::Area{{0, h}, 0, w});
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
    // Each band goes up as soon as it is drawn, while the others are still drawing.
    const graphics::Image& drawn = *image;
    renderer.rasterizer_->rasterize(scene, *image, bands, params.base,
                                    [&](const graphics::Area& band) { frame.upload_area(drawn, band); });
    if (const cairo_status_t st = cairo_surface_status(image->surface()); st != CAIRO_STATUS_SUCCESS)
        return vantel_core::err(cairo_status_to_string(st));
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
