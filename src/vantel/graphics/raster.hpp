#pragma once
// Replaying a scene with Cairo into an ARGB32 image. Cairo stays out of this header.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "vantel/graphics/scene.hpp"

struct _cairo_surface;
struct _cairo_pattern;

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
    // Row `y`'s words, Cairo's premultiplied ARGB32 with alpha in the top byte, for the readers
    // that walk whole rows; they flush the surface first where Cairo may have drawn since.
    const std::uint32_t* row_words(int y) const;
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

// Whole rows of an image, from `top` down: the unit a scene is drawn in part by. Rows are drawn
// exactly as a replay of the whole image draws them; a cut across a row would not be (Cairo's
// scan conversion sums the coverage left of a cut into its first pixel).
struct Rows {
    int top = 0, count = 0;
    bool empty() const { return count <= 0; }
    int end() const { return top + count; }
    // The rows of both.
    Rows cut(const Rows& o) const;
    bool operator==(const Rows&) const = default;
};

// What one command of a scene can touch: the device rows [top, bottom) (conservative; the whole
// height where it cannot be bounded without drawing), the transform it is drawn under, and the
// command a replay goes on with when the command misses the rows being drawn (past the end of a
// clip group for its push).
struct Reach {
    double top = 0.0, bottom = 0.0;
    // The device columns [left, right), bounded where the rows are.
    double left = 0.0, right = 0.0;
    std::uint32_t next = 0;
    Affine ctm{};
    bool bounded() const;
};

// Whole rows, and the columns [left, right) of them: the part of a picture a change redraws.
// The columns are drawn as a replay of the whole rows draws them: the rows are replayed aside,
// only what can reach the columns, and the columns copied.
struct Area {
    Rows rows;
    int left = 0, right = 0;
    bool empty() const { return rows.empty() || right <= left; }
    int width() const { return right - left; }
    // The part on an image `width` by `height` (empty where none is).
    Area cut(int width, int height) const {
        return {rows.cut({0, height}), left > 0 ? left : 0, right < width ? right : width};
    }
    bool operator==(const Area&) const = default;
};

// The reach of every command of `scene`, into `out`; false, with every command unbounded, when
// the scene's clips and transforms interleave instead of nesting.
bool scene_reach(const Scene& scene, std::vector<Reach>& out);

// The rows whose pixels may differ between the pictures of two scenes on an image `height` rows
// tall: none when they draw the same, all of them when the change cannot be bounded (a clip or
// transform opened or closed in the change, a command without bounds changed). Commands are
// matched by what they draw, paths and glyphs by content, each under its transform; with the
// same number of commands, one by one, else past the longest common start and end.
Rows changed_rows(const Scene& before, const Scene& after, int height);
// The same rows as a few bands, top first and apart from one another, so that two changes far
// apart leave the rows between them alone: at most `max_bands`, the two nearest joined past that.
// Empty when nothing drawn changed; the whole height when the change cannot be bounded.
void changed_bands(const Scene& before, const Scene& after, int height, std::vector<Rows>& bands,
                   std::size_t max_bands = 8);
// The same bands on an image `width` columns wide, each with the columns its changes reach.
// With `unchanged`, how many commands at the start of both draw the same (none where the change
// cannot be bounded). With `differing`, where the two have as many commands and the change can
// be bounded, the commands that draw otherwise than the one at their place before, ascending;
// true when it was filled so.
bool changed_areas(const Scene& before, const Scene& after, int width, int height, std::vector<Area>& areas,
                   std::size_t max_bands = 8, std::size_t* unchanged = nullptr,
                   std::vector<std::uint32_t>* differing = nullptr);

struct RasterStats {
    std::uint64_t mask_hits = 0;
    std::uint64_t mask_misses = 0;
    std::uint64_t masks_uncached = 0;  // windows cut to the visible part
    // Pieces of expanded glyph runs laid down from a picture kept from an earlier replay, and
    // those drawn and kept.
    std::uint64_t pieces_kept = 0;
    std::uint64_t pieces_drawn = 0;
    // What the kept pictures hold after the last replay, in bytes.
    std::uint64_t kept_bytes = 0;
    // Areas whose replay started from their pixels kept as the unchanged start of the scene left
    // them, those commands not drawn again.
    std::uint64_t starts_kept = 0;
};

// The pictures of pieces of text kept across frames, shared by the rasterisers of one pool.
class KeptPictures;
// A scene's reach and its expanded glyph runs cut into pieces, worked out once a frame.
struct Prepared;

class Rasterizer {
public:
    Rasterizer();
    ~Rasterizer();
    Rasterizer(const Rasterizer&) = delete;
    Rasterizer& operator=(const Rasterizer&) = delete;

    // Draws the scene over what the image holds.
    void rasterize(const Scene& scene, Image& image);
    // Only the pixels of `rows` (cut to the image), cleared to `base` first when one is given.
    // Every pixel comes out as a replay of the whole image would leave it: the rows are drawn
    // through a surface of their own over the image's memory, at the image's coordinates.
    void rasterize(const Scene& scene, Image& image, Rows rows, const std::optional<Color>& base);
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
    friend class ParallelRasterizer;
    struct Replay;
    // An area's pixels as they stood before command `at` was drawn (no clip open there), kept
    // for the next rasterisation whose scene starts with the same commands. A display whose
    // trace alone moves redraws only the trace and what lies over it, not the panel under it.
    struct AreaStart {
        Area area;
        std::uint32_t at = 0;
        std::uint64_t generation = 0;
        Color base{};
        int width = 0, height = 0;
        std::vector<std::uint32_t> pixels;  // the area's columns of its rows
    };
    // Where a replay keeps its start: `start` before its command `at`, into `into`.
    struct Keep {
        AreaStart start;  // all but the pixels
        AreaStart* into = nullptr;
        bool taken = false;
    };
    void keep_start(Keep& keep, _cairo_surface* target);
    // Draws into `target`, which shows `rows` of a width x height image.
    // Commands whose reach misses the rows are passed over when `reach` is the scene's.
    // With `columns`, what cannot reach them is passed over as well.
    // From `from` on, over pixels that stand as the commands before it left them (no base laid,
    // their transforms set again); with `keep`, the pixels before its command are kept.
    void replay(const Scene& scene, _cairo_surface* target, Rows rows, int width, int height,
                const std::optional<Color>& base, const Prepared& prepared, bool cull,
                std::optional<std::pair<int, int>> columns = std::nullopt, std::uint32_t from = 0,
                Keep* keep = nullptr);
    // Through a surface of the rows' own over the image's memory; the image is neither flushed
    // nor marked, so that bands of one image may be drawn side by side.
    void replay_rows(const Scene& scene, const Image& image, Rows rows, const std::optional<Color>& base,
                     const Prepared& prepared);
    // Only the area's columns of its rows: the rows replayed into a surface of their own aside,
    // cleared to `base`, then the columns copied into the image. The first `unchanged` commands
    // draw what those of the last rasterisation of the pool (`generation` - 1) did: where that
    // one kept the area's pixels at a start no later, the replay goes on from there.
    void replay_area(const Scene& scene, const Image& image, const Area& area, Color base, const Prepared& prepared,
                     std::size_t unchanged = 0, std::uint64_t generation = 0);
    std::vector<AreaStart> starts_;
    std::vector<std::uint32_t> aside_;
    std::unordered_map<MaskKey, _cairo_surface*, KeyHash> masks_;
    std::vector<float> scratch_;
    std::unique_ptr<Prepared> prepared_;
    std::unique_ptr<KeptPictures> own_kept_;
    KeptPictures* kept_ = nullptr;  // its own, or its pool's
    // This thread's own source pattern for each kept picture it lays down, moved to where it goes
    // each time: a pattern made and let go for every one had the pool's threads queueing on
    // Cairo's shared store of free patterns and on the pictures' counts of references. Let go
    // whenever a kept picture is (`kept_`'s generation).
    std::unordered_map<_cairo_surface*, _cairo_pattern*> patterns_;
    std::uint64_t patterns_generation_ = 0;
    _cairo_pattern* pattern_at(_cairo_surface* picture, double x, double y);
    void forget_patterns();
    RasterStats stats_;
};

// With a rasteriser of its own for the calling thread.
void rasterize(const Scene& scene, Image& image);

// Replays a scene in horizontal bands on a small pool of threads, the calling one among them;
// each thread keeps a rasteriser (and its masks) of its own. The pixels are those of one serial
// replay: bands are tiles of the same image.
class ParallelRasterizer {
public:
    // `threads` counts the calling thread; 0 picks `default_threads()`.
    explicit ParallelRasterizer(unsigned threads = 0);
    ~ParallelRasterizer();
    ParallelRasterizer(const ParallelRasterizer&) = delete;
    ParallelRasterizer& operator=(const ParallelRasterizer&) = delete;

    // Clears `rows` (cut to the image) to `base` and draws the scene there.
    void rasterize(const Scene& scene, Image& image, Rows rows, Color base);
    // The same in several areas in bands of rows apart from one another, the scene prepared once
    // for all; only the areas' columns of their rows are drawn. With `ready`, each band of them
    // is handed to it on the calling thread as soon as its pixels are final, while the others
    // are still being drawn (an upload then overlaps the drawing); all of them before this
    // returns.
    // `unchanged` says how many commands at the start of `scene` draw what those of the scene of
    // the pool's last rasterisation did (`changed_areas`); `differing`, where given, that the two
    // have as many commands and only those it names draw otherwise: the others reach where they
    // did then.
    void rasterize(const Scene& scene, Image& image, std::span<const Area> areas, Color base,
                   const std::function<void(const Area&)>& ready = {}, std::size_t unchanged = 0,
                   const std::vector<std::uint32_t>* differing = nullptr);
    void rasterize(const Scene& scene, Image& image, Color base) { rasterize(scene, image, {0, image.height()}, base); }
    unsigned threads() const noexcept;
    // The threads, the calling one among them, that drew the last rasterisation's bands.
    unsigned last_threads() const noexcept;
    // Half the hardware's threads, 1 to 8: the engine's workers and the rest of the desktop keep
    // the others.
    static unsigned default_threads();
    // The masks of all its rasterisers.
    RasterStats stats() const;

private:
    struct Pool;
    std::unique_ptr<Pool> pool_;
};

}  // namespace vantel::graphics
