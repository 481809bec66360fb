#pragma once
// Replaying a scene with Cairo into an ARGB32 image. Cairo stays out of this header.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "vantel/graphics/scene.hpp"

struct _cairo_surface;

namespace vantel::graphics {

// One pixel as stored: premultiplied, 8 bits a channel.
struct Pixel {
    std::uint8_t r = 0, g = 0, b = 0, a = 0;
    bool operator==(const Pixel&) const = default;
};

// An ARGB32 image surface.
class Image {
public:
    Image(int width, int height);
    ~Image();
    Image(Image&& o) noexcept;
    Image& operator=(Image&& o) noexcept;
    Image(const Image&) = delete;
    Image& operator=(const Image&) = delete;

    int width() const { return width_; }
    int height() const { return height_; }
    Pixel pixel(int x, int y) const;
    void set_pixel(int x, int y, Pixel p);
    // Every pixel set to `c`.
    void clear(Color c);
    _cairo_surface* surface() const { return surface_; }

    // PNG through Cairo's own PNG I/O; the error is a sentence.
    std::optional<std::string> write_png(const std::filesystem::path& path) const;
    static std::optional<Image> read_png(const std::filesystem::path& path);

private:
    _cairo_surface* surface_ = nullptr;
    int width_ = 0, height_ = 0;
};

// The analytic coverage of a blurred rounded rectangle: the rectangle [x0, x1] x [y0, y1]
// with corner radius `radius`, convolved with a Gaussian of `sigma`, sampled at the centres of
// the pixels of the window (left, top, width, height) into `out` (row-major, 0 to 1).
void blurred_rect_coverage(double x0, double y0, double x1, double y1, double radius, double sigma, int left, int top,
                           int width, int height, std::vector<float>& out);

struct RasterStats {
    std::uint64_t mask_hits = 0;
    std::uint64_t mask_misses = 0;
    std::uint64_t masks_uncached = 0;  // windows cut to the visible part
};

class Rasterizer {
public:
    Rasterizer();
    ~Rasterizer();
    Rasterizer(const Rasterizer&) = delete;
    Rasterizer& operator=(const Rasterizer&) = delete;

    // Draws the scene over what the image holds.
    void rasterize(const Scene& scene, Image& image);
    const RasterStats& stats() const { return stats_; }
    std::size_t cached_masks() const { return masks_.size(); }

    struct MaskKey {
        std::int64_t w, h, fx, fy, radius, sigma;  // quantised to 1/64 pixel
        bool operator==(const MaskKey&) const = default;
    };
    struct KeyHash {
        std::size_t operator()(const MaskKey& k) const;
    };

private:
    struct Replay;
    std::unordered_map<MaskKey, _cairo_surface*, KeyHash> masks_;
    std::vector<float> scratch_;
    RasterStats stats_;
};

// With a rasteriser of its own for the calling thread.
void rasterize(const Scene& scene, Image& image);

}  // namespace vantel::graphics
