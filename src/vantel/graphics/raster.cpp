#include "vantel/graphics/raster.hpp"

#include <cairo.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <limits>
#include <map>
#include <mutex>
#include <numeric>
#include <semaphore>
#include <shared_mutex>
#include <string>
#include <system_error>
#include <thread>
#include <unordered_set>

#include "vantel/graphics/monotone_fill.hpp"
#include "vantel_core/thread.hpp"

namespace vantel::graphics {

namespace {

// v is 0..1.
std::uint8_t to_byte(float v) { return static_cast<std::uint8_t>(v * 255.0f + 0.5f); }

// The Gaussian's cumulative distribution at t standard deviations.
double phi(double t) { return 0.5 * (1.0 + std::erf(t * 0.70710678118654752)); }

bool finite_all(std::initializer_list<double> vs) {
    for (double v : vs)
        if (!std::isfinite(v)) return false;
    return true;
}

}  // namespace

Rows Rows::cut(const Rows& o) const {
    const int a = std::max(top, o.top), b = std::min(end(), o.end());
    if (b <= a) return {};
    return {a, b - a};
}

// ---------------------------------------------------------------------------------------------
// Image

Image::Image(int width, int height)
    : surface_(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, std::max(width, 1), std::max(height, 1))),
      width_(std::max(width, 1)),
      height_(std::max(height, 1)) {}

Image::~Image() {
    if (surface_) cairo_surface_destroy(surface_);
}

Image::Image(Image&& o) noexcept : surface_(o.surface_), width_(o.width_), height_(o.height_) { o.surface_ = nullptr; }

Image& Image::operator=(Image&& o) noexcept {
    if (this != &o) {
        if (surface_) cairo_surface_destroy(surface_);
        surface_ = o.surface_;
        width_ = o.width_;
        height_ = o.height_;
        o.surface_ = nullptr;
    }
    return *this;
}

Pixel Image::pixel(int x, int y) const {
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return {};
    cairo_surface_flush(surface_);
    const unsigned char* row = cairo_image_surface_get_data(surface_) + y * cairo_image_surface_get_stride(surface_);
    std::uint32_t v;
    std::memcpy(&v, row + 4 * x, 4);
    return {static_cast<std::uint8_t>(v >> 16), static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v),
            static_cast<std::uint8_t>(v >> 24)};
}

const std::uint32_t* Image::row_words(int y) const {
    return reinterpret_cast<const std::uint32_t*>(cairo_image_surface_get_data(surface_) +
                                                  static_cast<std::ptrdiff_t>(y) *
                                                      cairo_image_surface_get_stride(surface_));
}

void Image::set_pixel(int x, int y, Pixel p) {
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
    cairo_surface_flush(surface_);
    unsigned char* row = cairo_image_surface_get_data(surface_) + y * cairo_image_surface_get_stride(surface_);
    const std::uint32_t v = (std::uint32_t(p.a) << 24) | (std::uint32_t(p.r) << 16) | (std::uint32_t(p.g) << 8) | p.b;
    std::memcpy(row + 4 * x, &v, 4);
    cairo_surface_mark_dirty(surface_);
}

void Image::clear(Color c) {
    cairo_t* cr = cairo_create(surface_);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_set_source_rgba(cr, c.r, c.g, c.b, c.a);
    cairo_paint(cr);
    cairo_destroy(cr);
}

std::optional<std::string> Image::write_png(const std::filesystem::path& path) const {
    const cairo_status_t st = cairo_surface_write_to_png(surface_, path.c_str());
    if (st != CAIRO_STATUS_SUCCESS) return "Can't write " + path.string() + ": " + cairo_status_to_string(st);
    return std::nullopt;
}

std::optional<Image> Image::read_png(const std::filesystem::path& path) {
    cairo_surface_t* s = cairo_image_surface_create_from_png(path.c_str());
    if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(s);
        return std::nullopt;
    }
    Image img(cairo_image_surface_get_width(s), cairo_image_surface_get_height(s));
    cairo_t* cr = cairo_create(img.surface_);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_set_source_surface(cr, s, 0, 0);
    cairo_paint(cr);
    cairo_destroy(cr);
    cairo_surface_destroy(s);
    return img;
}

// ---------------------------------------------------------------------------------------------
// Blur coverage: the horizontal integral of the Gaussian over each row of the rounded rectangle
// is a difference of two erf terms; the straight middle band integrates in y in closed form too,
// and each corner band is summed over thin rows whose inset follows the corner's circle.

void blurred_rect_coverage(double x0, double y0, double x1, double y1, double radius, double sigma, int left, int top,
                           int width, int height, std::vector<float>& out) {
    out.assign(static_cast<std::size_t>(std::max(width, 0)) * std::max(height, 0), 0.0f);
    if (width <= 0 || height <= 0) return;
    if (x1 < x0) std::swap(x0, x1);
    if (y1 < y0) std::swap(y0, y1);
    const double w = x1 - x0, h = y1 - y0;
    if (w <= 0 || h <= 0) return;
    const double s = std::max(sigma, 1e-3);
    const double inv = 1.0 / s;
    const double r = std::clamp(std::isfinite(radius) ? radius : 0.0, 0.0, std::min(w, h) / 2);
    const int n = r > 0 ? std::clamp(static_cast<int>(std::ceil(2 * r)), 2, 64) : 0;
    const double step = n > 0 ? r / n : 0.0;

    // Per column: the middle band's span and each corner row's span.
    std::vector<double> cols(static_cast<std::size_t>(width) * (n + 1));
    std::vector<double> inset(n);
    for (int k = 0; k < n; ++k) {
        const double dist = (k + 0.5) * step;  // from the band's inner edge outward
        inset[k] = r - std::sqrt(std::max(r * r - dist * dist, 0.0));
    }
    for (int i = 0; i < width; ++i) {
        const double x = left + i + 0.5;
        double* c = &cols[static_cast<std::size_t>(i) * (n + 1)];
        c[0] = phi((x1 - x) * inv) - phi((x0 - x) * inv);
        for (int k = 0; k < n; ++k) c[k + 1] = phi((x1 - inset[k] - x) * inv) - phi((x0 + inset[k] - x) * inv);
    }
    // Corner row k of the top band spans [y0 + r - (k+1) step, y0 + r - k step]; the bottom band
    // mirrors it.
    std::vector<double> weight(n + 1);
    std::vector<double> top_b(n + 1), bottom_b(n + 1);
    for (int j = 0; j < height; ++j) {
        const double y = top + j + 0.5;
        weight[0] = phi((y1 - r - y) * inv) - phi((y0 + r - y) * inv);
        for (int k = 0; k <= n; ++k) {
            top_b[k] = phi((y0 + r - k * step - y) * inv);
            bottom_b[k] = phi((y1 - r + k * step - y) * inv);
        }
        for (int k = 0; k < n; ++k) weight[k + 1] = (top_b[k] - top_b[k + 1]) + (bottom_b[k + 1] - bottom_b[k]);
        float* row = &out[static_cast<std::size_t>(j) * width];
        for (int i = 0; i < width; ++i) {
            const double* c = &cols[static_cast<std::size_t>(i) * (n + 1)];
            double v = 0;
            for (int k = 0; k <= n; ++k) v += c[k] * weight[k];
            row[i] = static_cast<float>(std::clamp(v, 0.0, 1.0));
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Replay

std::size_t Rasterizer::KeyHash::operator()(const MaskKey& k) const {
    std::size_t h = 1469598103934665603ull;
    for (std::int64_t v : {k.w, k.h, k.fx, k.fy, k.radius, k.sigma})
        h = (h ^ static_cast<std::size_t>(v)) * 1099511628211ull;
    return h;
}

// ---------------------------------------------------------------------------------------------
// Pieces of expanded runs, and their kept pictures

// A piece of an expanded glyph run: glyphs whose group's box overlaps no other piece's, so that
// each piece may be drawn as a group of its own, pixel for pixel as the whole run's group draws
// it: only rows a piece reaches draw it, and its picture can be kept.
struct RunPiece {
    std::uint32_t first = 0, count = 0;  // into Prepared::glyphs, the run's glyphs in its order
    int x = 0, y = 0, w = 0, h = 0;      // the group's box, in device pixels of the whole image
    int tx = 0, ty = 0;                  // the run's place: device pixels = run pixels + (tx, ty)
};

struct Prepared {
    std::vector<Reach> reach;
    std::vector<RunPiece> pieces;
    std::vector<std::uint32_t> glyphs;
    // The pieces of each command (first, count); none for a run drawn whole.
    std::vector<std::pair<std::uint32_t, std::uint32_t>> of_command;
    // Working storage of the cut.
    struct Box {
        int x0, y0, x1, y1;
    };
    std::vector<Box> boxes;
    std::vector<std::uint32_t> starts, order, parent;
    std::vector<cairo_glyph_t> buf;
};

namespace {

// What a kept picture was drawn from, compared bit for bit: its run's numbers and its glyphs'
// places relative to the picture's top left.
struct KeptKey {
    std::vector<double> numbers;
    std::uint64_t hash = 0;
    bool operator==(const KeptKey& o) const { return hash == o.hash && numbers == o.numbers; }
};
struct KeptHash {
    std::size_t operator()(const KeptKey& k) const { return static_cast<std::size_t>(k.hash); }
};

std::uint64_t hash_numbers(const std::vector<double>& v) {
    std::uint64_t h = 1469598103934665603ull;
    for (double d : v) {
        std::uint64_t bits;
        std::memcpy(&bits, &d, sizeof bits);
        h = (h ^ bits) * 1099511628211ull;
        h ^= h >> 29;
    }
    return h;
}

// The points an element uses.
int points_of(Verb v) { return v == Verb::Cubic ? 3 : v == Verb::Quad ? 2 : v == Verb::Close ? 0 : 1; }

// A transform that only moves by whole pixels (small enough to stay exact).
bool whole_pixels(const Affine& m) {
    return m.a == 1.0 && m.b == 0.0 && m.c == 0.0 && m.d == 1.0 && std::fabs(m.e) < 1e7 && std::fabs(m.f) < 1e7 &&
           m.e == std::floor(m.e) && m.f == std::floor(m.f);
}

// The largest shape whose coverage is kept, in pixels: a cord across half a full window.
constexpr double kMaxKeptShape = 1024.0 * 512.0;

// What the kept pictures may hold before they are let go between two frames: the text of a
// few full windows.
constexpr std::size_t kMaxKeptBytes = std::size_t{96} << 20;

}  // namespace

class KeptPictures {
public:
    KeptPictures() = default;
    KeptPictures(const KeptPictures&) = delete;
    KeptPictures& operator=(const KeptPictures&) = delete;
    ~KeptPictures() { clear(); }

    // Between frames, on one thread: once the pictures outgrow their room, those the last frame
    // did not use go, then all of them if that is not enough (a zoom that changes everything
    // every frame keeps about a frame's worth).
    void trim() {
        ++frame_;
        last_met_.swap(met_);
        met_.clear();
        if (bytes_ <= kMaxKeptBytes) return;
        ++generation_;
        for (auto it = map_.begin(); it != map_.end();) {
            if (it->second.used.load(std::memory_order_relaxed) + 1 >= frame_) {
                ++it;
                continue;
            }
            bytes_ -= it->second.bytes;
            cairo_surface_destroy(it->second.surface);
            it = map_.erase(it);
        }
        if (bytes_ > kMaxKeptBytes) clear();
    }
    // Changes whenever a picture is let go (between frames only): a picture's address stands for
    // it while this stays.
    std::uint64_t generation() const { return generation_; }
    // The picture kept for `key`, if any.
    cairo_surface_t* find(const KeptKey& key) {
        std::shared_lock lock(mutex_);
        const auto it = map_.find(key);
        if (it == map_.end()) return nullptr;
        it->second.used.store(frame_, std::memory_order_relaxed);
        return it->second.surface;
    }
    // Whether the last frame met `key` too, noting that this one did: for what draws the same
    // pixels kept or not, and is only worth keeping while it stays (a cord under a drag moves
    // every frame).
    bool met_before(const KeptKey& key) {
        std::lock_guard lock(met_mutex_);
        met_.insert(key.hash);
        return last_met_.contains(key.hash);
    }
    // Keeps `made` (taking it) unless another thread kept the same first; returns the one kept.
    cairo_surface_t* add(const KeptKey& key, cairo_surface_t* made) {
        std::unique_lock lock(mutex_);
        const std::size_t bytes = static_cast<std::size_t>(cairo_image_surface_get_stride(made)) *
                                  static_cast<std::size_t>(cairo_image_surface_get_height(made));
        const auto [it, fresh] = map_.try_emplace(key, made, bytes, frame_);
        if (!fresh) {
            cairo_surface_destroy(made);
            return it->second.surface;
        }
        bytes_ += bytes;
        return made;
    }
    std::size_t bytes() const { return bytes_; }

private:
    struct Entry {
        cairo_surface_t* surface;
        std::size_t bytes;
        std::atomic<std::uint64_t> used;  // the frame that last drew it
        Entry(cairo_surface_t* s, std::size_t b, std::uint64_t f) : surface(s), bytes(b), used(f) {}
    };
    void clear() {
        for (auto& [k, e] : map_) cairo_surface_destroy(e.surface);
        map_.clear();
        bytes_ = 0;
        ++generation_;
    }
    std::shared_mutex mutex_;
    std::unordered_map<KeptKey, Entry, KeptHash> map_;
    std::size_t bytes_ = 0;
    std::uint64_t frame_ = 0;
    std::uint64_t generation_ = 0;
    std::mutex met_mutex_;
    std::unordered_set<std::uint64_t> met_, last_met_;
};

Rasterizer::Rasterizer()
    : prepared_(std::make_unique<Prepared>()), own_kept_(std::make_unique<KeptPictures>()), kept_(own_kept_.get()) {}

Rasterizer::~Rasterizer() {
    for (auto& [k, s] : masks_) cairo_surface_destroy(s);
    forget_patterns();
}

void Rasterizer::forget_patterns() {
    for (auto& [surface, pattern] : patterns_) cairo_pattern_destroy(pattern);
    patterns_.clear();
}

cairo_pattern_t* Rasterizer::pattern_at(cairo_surface_t* picture, double x, double y) {
    auto [it, fresh] = patterns_.try_emplace(picture, nullptr);
    if (fresh) it->second = cairo_pattern_create_for_surface(picture);
    cairo_matrix_t m;
    cairo_matrix_init_translate(&m, -x, -y);
    cairo_pattern_set_matrix(it->second, &m);
    return it->second;
}

namespace {

constexpr std::size_t kMaxMasks = 512;

void append_path(cairo_t* cr, std::span<const PathEl> els) {
    cairo_new_path(cr);
    for (const PathEl& el : els) {
        switch (el.verb) {
            case Verb::Move: cairo_move_to(cr, el.p[0].x, el.p[0].y); break;
            case Verb::Line: cairo_line_to(cr, el.p[0].x, el.p[0].y); break;
            case Verb::Quad: {
                double cx = el.p[0].x, cy = el.p[0].y;
                double x0 = cx, y0 = cy;
                if (cairo_has_current_point(cr)) cairo_get_current_point(cr, &x0, &y0);
                cairo_curve_to(cr, x0 + 2.0 / 3.0 * (cx - x0), y0 + 2.0 / 3.0 * (cy - y0),
                               el.p[1].x + 2.0 / 3.0 * (cx - el.p[1].x), el.p[1].y + 2.0 / 3.0 * (cy - el.p[1].y),
                               el.p[1].x, el.p[1].y);
                break;
            }
            case Verb::Cubic:
                cairo_curve_to(cr, el.p[0].x, el.p[0].y, el.p[1].x, el.p[1].y, el.p[2].x, el.p[2].y);
                break;
            case Verb::Close: cairo_close_path(cr); break;
        }
    }
}

// Sets a colour as the source through a pattern of the thread's own for it: one made and let
// go for every change of colour, as cairo_set_source_rgba does, had the band threads queueing
// on Cairo's shared store of free patterns. The same pattern cairo_set_source_rgba would make.
void set_solid(cairo_t* cr, const Color& c) {
    struct Solids {
        // Keyed by the colour's bits, so that -0 and NaN payloads stay apart as Cairo sees them.
        std::map<std::array<std::uint32_t, 4>, cairo_pattern_t*> map;
        ~Solids() { clear(); }
        void clear() {
            for (auto& [bits, pattern] : map) cairo_pattern_destroy(pattern);
            map.clear();
        }
    };
    thread_local Solids solids;
    std::array<std::uint32_t, 4> bits;
    std::memcpy(&bits[0], &c.r, 4), std::memcpy(&bits[1], &c.g, 4), std::memcpy(&bits[2], &c.b, 4),
        std::memcpy(&bits[3], &c.a, 4);
    // A theme has a few dozen colours; what animates through many starts over now and then.
    if (solids.map.size() >= 1024 && !solids.map.contains(bits)) solids.clear();
    auto [it, fresh] = solids.map.try_emplace(bits, nullptr);
    if (fresh) it->second = cairo_pattern_create_rgba(c.r, c.g, c.b, c.a);
    cairo_set_source(cr, it->second);
}

// Sets the brush as the source; false when it cannot be drawn.
bool set_brush(cairo_t* cr, const Brush& brush, const Affine& t) {
    if (const Color* c = std::get_if<Color>(&brush)) {
        set_solid(cr, *c);
        return true;
    }
    const LinearGradient& g = std::get<LinearGradient>(brush);
    if (g.count == 0) return false;
    cairo_pattern_t* p = cairo_pattern_create_linear(g.start.x, g.start.y, g.end.x, g.end.y);
    for (const GradientStop& s : g.used())
        cairo_pattern_add_color_stop_rgba(p, s.offset, s.color.r, s.color.g, s.color.b, s.color.a);
    cairo_matrix_t m;
    cairo_matrix_init(&m, t.a, t.b, t.c, t.d, t.e, t.f);
    const bool ok = cairo_matrix_invert(&m) == CAIRO_STATUS_SUCCESS;
    if (ok) {
        cairo_pattern_set_matrix(p, &m);
        cairo_set_source(cr, p);
    }
    cairo_pattern_destroy(p);
    return ok;
}

cairo_line_cap_t cap_of(Cap c) {
    switch (c) {
        case Cap::Butt: return CAIRO_LINE_CAP_BUTT;
        case Cap::Square: return CAIRO_LINE_CAP_SQUARE;
        default: return CAIRO_LINE_CAP_ROUND;
    }
}

// The unit direction leaving `from` toward the first of `towards` that differs from it.
std::optional<Vec2> direction(Vec2 from, std::initializer_list<Vec2> towards) {
    for (Vec2 p : towards) {
        const Vec2 d = p - from;
        const double len = std::hypot(d.x, d.y);
        if (len > 1e-12) return d * (1.0 / len);
    }
    return std::nullopt;
}

// A cap as a shape of its own beyond the end point `p`, pointing along `out`.
void add_cap(cairo_t* cr, Cap cap, Vec2 p, Vec2 out, double half) {
    if (cap == Cap::Butt) return;
    if (cap == Cap::Round) {
        const double a = std::atan2(out.y, out.x);
        cairo_new_sub_path(cr);
        cairo_arc(cr, p.x, p.y, half, a - M_PI / 2, a + M_PI / 2);
        cairo_close_path(cr);
        return;
    }
    const Vec2 n{-out.y * half, out.x * half};
    const Vec2 u = out * half;
    cairo_move_to(cr, p.x + n.x, p.y + n.y);
    cairo_line_to(cr, p.x + n.x + u.x, p.y + n.y + u.y);
    cairo_line_to(cr, p.x - n.x + u.x, p.y - n.y + u.y);
    cairo_line_to(cr, p.x - n.x, p.y - n.y);
    cairo_close_path(cr);
}

// The caps of every open subpath of `els`, as one path.
void append_caps(cairo_t* cr, std::span<const PathEl> els, Cap start_cap, Cap end_cap, double half) {
    cairo_new_path(cr);
    for_each_subpath(els, [&](std::size_t i, std::size_t j, bool closed) {
        if (closed || j <= i + 1) return;
        const Vec2 s = els[i].p[0];
        const PathEl& first = els[i + 1];
        std::optional<Vec2> d;
        if (first.verb == Verb::Cubic)
            d = direction(s, {first.p[0], first.p[1], first.p[2]});
        else if (first.verb == Verb::Quad)
            d = direction(s, {first.p[0], first.p[1]});
        else
            d = direction(s, {first.p[0]});
        if (d) add_cap(cr, start_cap, s, Vec2{-d->x, -d->y}, half);
        const PathEl& last = els[j - 1];
        const Vec2 e = last.end();
        const Vec2 before = j - 1 > i + 1 ? els[j - 2].end() : s;
        std::optional<Vec2> back;
        if (last.verb == Verb::Cubic)
            back = direction(e, {last.p[1], last.p[0], before});
        else if (last.verb == Verb::Quad)
            back = direction(e, {last.p[0], before});
        else
            back = direction(e, {before});
        if (back) add_cap(cr, end_cap, e, Vec2{-back->x, -back->y}, half);
    });
}

struct Span {
    double lo = INFINITY, hi = -INFINITY;
    bool finite = true;
    void add(double y) {
        if (!std::isfinite(y)) finite = false;
        lo = std::min(lo, y);
        hi = std::max(hi, y);
    }
};

// How far a stroke reaches from its path, in half widths: its joins' mitres, its square caps.
double stroke_reach(const StrokeStyle& st) {
    const bool square = st.start_cap == Cap::Square || st.end_cap == Cap::Square;
    return std::max({1.0, square ? std::sqrt(2.0) : 1.0, st.join == Join::Miter ? st.miter_limit : 1.0});
}

// The font of a glyph run, as the replay draws it.
void set_run_font(cairo_t* cr, const cmd::GlyphRun& g) {
    cairo_set_font_face(cr, g.face);
    Affine fm = Affine::scale(g.size);
    if (g.glyph_transform) fm = fm * *g.glyph_transform;
    cairo_matrix_t font_matrix;
    cairo_matrix_init(&font_matrix, fm.a, fm.b, fm.c, fm.d, 0.0, 0.0);
    cairo_set_font_matrix(cr, &font_matrix);
    cairo_font_options_t* opts = cairo_font_options_create();
    cairo_font_options_set_hint_style(opts, g.hinting ? CAIRO_HINT_STYLE_FULL : CAIRO_HINT_STYLE_NONE);
    cairo_font_options_set_hint_metrics(opts, CAIRO_HINT_METRICS_OFF);
    cairo_font_options_set_antialias(opts, CAIRO_ANTIALIAS_GRAY);
    cairo_set_font_options(cr, opts);
    cairo_font_options_destroy(opts);
}

// The device box of the glyphs' ink grown by `grow` user units; false when it is not finite.
bool ink_box(cairo_t* cr, const std::vector<cairo_glyph_t>& glyphs, double grow, double& x0, double& y0, double& x1,
             double& y1) {
    cairo_text_extents_t ink;
    cairo_glyph_extents(cr, glyphs.data(), int(glyphs.size()), &ink);
    // Cairo measures from the first glyph's origin.
    const double left = glyphs[0].x + ink.x_bearing - grow, right = left + ink.width + 2 * grow;
    const double top = glyphs[0].y + ink.y_bearing - grow, bottom = top + ink.height + 2 * grow;
    double xs[4] = {left, right, left, right};
    double ys[4] = {top, top, bottom, bottom};
    x0 = y0 = INFINITY;
    x1 = y1 = -INFINITY;
    for (int i = 0; i < 4; ++i) {
        cairo_user_to_device(cr, &xs[i], &ys[i]);
        x0 = std::min(x0, xs[i]), x1 = std::max(x1, xs[i]);
        y0 = std::min(y0, ys[i]), y1 = std::max(y1, ys[i]);
    }
    return finite_all({x0, y0, x1, y1, ink.x_bearing, ink.y_bearing, ink.width, ink.height});
}

}  // namespace

namespace {

// An alpha surface of a coverage worked out row by row into `cov` (0 to 1).
cairo_surface_t* coverage_surface(const std::vector<float>& cov, int mw, int mh) {
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_A8, mw, mh);
    if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) return s;
    unsigned char* data = cairo_image_surface_get_data(s);
    const int stride = cairo_image_surface_get_stride(s);
    for (int j = 0; j < mh; ++j)
        for (int i = 0; i < mw; ++i) data[j * stride + i] = to_byte(cov[static_cast<std::size_t>(j) * mw + i]);
    cairo_surface_mark_dirty(s);
    return s;
}

// A coordinate on the grid kept pictures are made on.
double on_1024(double v) { return std::round(v * 1024.0) / 1024.0; }

}  // namespace

struct Rasterizer::Replay {
    Rasterizer& self;
    cairo_t* cr;
    int width, height;

    void fill(const Scene& sc, const cmd::Fill& f, std::uint32_t index) {
        if (f.path.empty()) return;
        const auto els = sc.path(f.path);
        // Straight shapes are cheap to draw: only curved ones are kept.
        int kx = 0, ky = 0;
        cairo_surface_t* kept = nullptr;
        if (std::any_of(els.begin(), els.end(),
                        [](const PathEl& el) { return el.verb == Verb::Cubic || el.verb == Verb::Quad; }))
            kept = kept_coverage(
                els, index, 1.0, {-2.0},
                [](cairo_t* on, std::span<const PathEl> path) {
                    append_path(on, path);
                    cairo_set_fill_rule(on, CAIRO_FILL_RULE_WINDING);
                    cairo_fill(on);
                },
                kx, ky);
        // Rims and bodies in a gradient: Cairo would work the gradient out over the whole box of
        // the shape in floating point, the hollow of a ring included.
        if (const auto* g = std::get_if<LinearGradient>(&f.brush); g && alphas.empty()) {
            auto shape = [&](cairo_t* on) {
                append_path(on, els);
                cairo_set_fill_rule(on, CAIRO_FILL_RULE_WINDING);
                cairo_fill(on);
            };
            if (gradient_shape(els, *g, f.brush_transform, 0.0, shape, kept, kx, ky)) return;
        }
        if (const Color* c = std::get_if<Color>(&f.brush); c && kept) {
            cairo_save(cr);
            cairo_identity_matrix(cr);
            set_solid(cr, *c);
            cairo_mask(cr, self.pattern_at(kept, kx, ky));
            cairo_restore(cr);
            return;
        }
        if (const Color* c = std::get_if<Color>(&f.brush); c && monotone_band(els, *c)) return;
        append_path(cr, els);
        cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
        if (set_brush(cr, f.brush, f.brush_transform)) cairo_fill(cr);
        cairo_new_path(cr);
    }

    // A trace's shapes, of many straight edges, outside any clip group, covered by the rasteriser
    // itself (monotone_fill.hpp) and laid over the target here: shapes of few edges cost Cairo
    // little and keep its pixels. False, with nothing drawn, when the shape is not one.
    // The band: a closed shape every vertical line crosses at most twice.
    bool monotone_band(std::span<const PathEl> els, const Color& c) {
        if (!trace_points(els, true) || !crosses_verticals_twice(trace.points)) return false;
        return lay_trace(c, 0.0, [](int left, int top, int w, int h, std::vector<float>& out) {
            monotone_coverage(trace.points, left, top, w, h, out, &trace.columns);
        });
    }
    // The mid line: round joins, no dashes, butt or round ends, drawn without a turn or a stretch.
    bool graph_stroke(std::span<const PathEl> els, const StrokeStyle& st, const Color& c) {
        if (st.join != Join::Round || st.dashes[0] > 0 || st.start_cap != st.end_cap || st.start_cap == Cap::Square)
            return false;
        cairo_matrix_t m;
        cairo_get_matrix(cr, &m);
        if (m.yx != 0.0 || m.xy != 0.0 || m.xx != m.yy || !(m.xx > 0.0)) return false;
        const double half = st.width * m.xx / 2;
        if (!(half > 0.0) || half > 64.0 || !trace_points(els, false) || !rises_in_x(trace.points)) return false;
        const bool round = st.start_cap == Cap::Round;
        return lay_trace(c, half, [half, round](int left, int top, int w, int h, std::vector<float>& out) {
            graph_stroke_coverage(trace.points, half, round, left, top, w, h, out, &trace.columns);
        });
    }

    struct TracePoints {
        std::vector<Vec2> points;
        std::vector<float> coverage;
        std::vector<ColumnRows> columns;
    };
    static inline thread_local TracePoints trace;

    // The path's points in the target's pixels into `trace`, when it is a move and at least 15
    // lines (and a close where `closed`), on a target Cairo's own image of ARGB32.
    bool trace_points(std::span<const PathEl> els, bool closed) {
        constexpr std::size_t kMinElements = 16;
        if (els.size() < kMinElements || !alphas.empty() || els[0].verb != Verb::Move) return false;
        cairo_surface_t* target = cairo_get_target(cr);
        if (cairo_surface_get_type(target) != CAIRO_SURFACE_TYPE_IMAGE ||
            cairo_image_surface_get_format(target) != CAIRO_FORMAT_ARGB32)
            return false;
        cairo_matrix_t m;
        cairo_get_matrix(cr, &m);
        const Affine ctm{m.xx, m.yx, m.xy, m.yy, m.x0, m.y0};
        trace.points.clear();
        for (std::size_t i = 0; i < els.size(); ++i) {
            const Verb v = els[i].verb;
            if (closed && v == Verb::Close && i + 1 == els.size()) break;
            if (v != (i == 0 ? Verb::Move : Verb::Line)) return false;
            // On the grid of 1/1024 pixel, so that the rows drawn alone and the whole image meet
            // the same points.
            const Vec2 q = ctm.apply(els[i].p[0]);
            trace.points.push_back({on_1024(q.x), on_1024(q.y)});
        }
        return true;
    }

    // The trace's points grown by `grow` pixels covered by `cover(left, top, width, height,
    // out)` over the rows of the target they reach, and laid over it in `c` as Cairo lays a
    // solid colour through a coverage. False when the points are out of bounds.
    template <class Cover>
    bool lay_trace(const Color& c, double grow, Cover&& cover) {
        cairo_surface_t* target = cairo_get_target(cr);
        Span xs, ys;
        for (const Vec2& p : trace.points) xs.add(p.x), ys.add(p.y);
        const int tw = cairo_image_surface_get_width(target), th = cairo_image_surface_get_height(target);
        if (!xs.finite || !ys.finite || std::fabs(xs.lo) > 1e7 || std::fabs(xs.hi) > 1e7 || std::fabs(ys.lo) > 1e7 ||
            std::fabs(ys.hi) > 1e7 || xs.hi - xs.lo > 4.0 * tw + 64.0)
            return false;
        const int left = static_cast<int>(std::floor(xs.lo - grow));
        const int w = static_cast<int>(std::ceil(xs.hi + grow)) - left + 1;
        const int top = std::max(0, static_cast<int>(std::floor(ys.lo - grow)));
        const int bottom = std::min(th, static_cast<int>(std::ceil(ys.hi + grow)));
        const int x0 = std::max(left, 0), x1 = std::min(left + w, tw);
        if (bottom <= top || x1 <= x0) return true;  // wholly off this surface
        std::vector<float>& coverage = trace.coverage;
        cover(left, top, w, bottom - top, coverage);

        // As Cairo makes a solid source: premultiplied to 16 bits, then the top 8 of them.
        auto unit = [](float v) { return std::isfinite(v) ? std::clamp(static_cast<double>(v), 0.0, 1.0) : 0.0; };
        const double alpha = unit(c.a);
        auto channel = [](double v) { return static_cast<std::uint32_t>(v * 65535.0 + 0.5) >> 8; };
        const std::uint32_t sa = channel(alpha), sr = channel(unit(c.r) * alpha), sg = channel(unit(c.g) * alpha),
                            sb = channel(unit(c.b) * alpha);
        // x * y / 255, rounded as pixman does.
        auto times = [](std::uint32_t x, std::uint32_t y) {
            const std::uint32_t t = x * y + 128;
            return (t + (t >> 8)) >> 8;
        };
        cairo_surface_flush(target);
        unsigned char* dst = cairo_image_surface_get_data(target);
        const int dstride = cairo_image_surface_get_stride(target);
        // Column by column, over the few rows each column's coverage reaches: each pixel is laid
        // on its own, so the order changes nothing.
        const std::vector<ColumnRows>& columns = trace.columns;
        const auto covered = [&](int x) {
            const ColumnRows r = static_cast<std::size_t>(x - left) < columns.size()
                                     ? columns[static_cast<std::size_t>(x - left)]
                                     : ColumnRows{0, bottom - top};
            return std::pair{std::max(top, top + r.first), std::min(bottom, top + r.end)};
        };
        for (int x = x0; x < x1; ++x) {
            const auto [from, end] = covered(x);
            for (int y = from; y < end; ++y) {
                auto* row = reinterpret_cast<std::uint32_t*>(dst + static_cast<std::ptrdiff_t>(y) * dstride);
                const float* cov = coverage.data() + static_cast<std::size_t>(y - top) * w;
                const auto k = static_cast<std::uint32_t>(cov[x - left] * 255.0f + 0.5f);
                if (k == 0) continue;
                if (k == 255 && sa == 255) {
                    row[x] = 0xff000000u | (sr << 16) | (sg << 8) | sb;
                    continue;
                }
                const std::uint32_t a = times(sa, k), keep = 255 - a, d = row[x];
                auto over = [&](std::uint32_t s, int shift) {
                    return std::min<std::uint32_t>(255, times(s, k) + times((d >> shift) & 0xffu, keep)) << shift;
                };
                row[x] = (std::min<std::uint32_t>(255, a + times(d >> 24, keep)) << 24) | over(sr, 16) | over(sg, 8) |
                         over(sb, 0);
            }
        }
        cairo_surface_mark_dirty_rectangle(target, x0, top, x1 - x0, bottom - top);
        return true;
    }

    // A stroke or fill in a linear gradient outside any clip group, composited here: its
    // coverage is drawn by Cairo (`shape`) into an alpha mask over its device box (the path's
    // points grown by `grow`), and the gradient is worked out and laid over the target only
    // where the mask covers, row by covered row. Cairo would composite the gradient row by row
    // in floating point, clearing three scanline buffers each time, which is where most of a
    // frame of cords went. False (nothing drawn) when the gradient or the box does not lend
    // itself; the caller then draws through Cairo.
    // With `kept`, a coverage kept for the shape, whose top left is at (kx, ky) in device
    // pixels, stands for the mask.
    template <class F>
    bool gradient_shape(std::span<const PathEl> els, const LinearGradient& g, const Affine& brush, double grow,
                        F&& shape, cairo_surface_t* kept = nullptr, int kx = 0, int ky = 0) {
        // More dashes than a scene records, or a gradient of one colour: Cairo's own way.
        if (g.count < 2 || cairo_get_dash_count(cr) > 8) return false;
        cairo_matrix_t m;
        cairo_get_matrix(cr, &m);
        // Device to brush space, and the gradient's parameter as an affine function of the pixel.
        const Affine ctm{m.xx, m.yx, m.xy, m.yy, m.x0, m.y0};
        const Affine d = ctm * brush;
        const double det = d.a * d.d - d.b * d.c;
        const double dx = g.end.x - g.start.x, dy = g.end.y - g.start.y;
        const double len2 = dx * dx + dy * dy;
        if (!std::isfinite(det) || std::fabs(det) < 1e-12 || !(len2 > 1e-12) || !std::isfinite(len2)) return false;
        const Affine inv{
            d.d / det, -d.b / det, -d.c / det, d.a / det, (d.c * d.f - d.d * d.e) / det, (d.b * d.e - d.a * d.f) / det};
        // t(px, py) = tx px + ty py + t0, on brush point inv(p).
        const double tx = (inv.a * dx + inv.b * dy) / len2, ty = (inv.c * dx + inv.d * dy) / len2;
        const double t0 = ((inv.e - g.start.x) * dx + (inv.f - g.start.y) * dy) / len2;
        cairo_surface_t* target = cairo_get_target(cr);
        if (cairo_surface_get_type(target) != CAIRO_SURFACE_TYPE_IMAGE ||
            cairo_image_surface_get_format(target) != CAIRO_FORMAT_ARGB32)
            return false;
        const int tw = cairo_image_surface_get_width(target), th = cairo_image_surface_get_height(target);
        Span xs, ys;
        for (const PathEl& el : els) {
            const int n = el.verb == Verb::Cubic ? 3 : el.verb == Verb::Quad ? 2 : el.verb == Verb::Close ? 0 : 1;
            for (int k = 0; k < n; ++k) {
                const Vec2 q = ctm.apply(el.p[k]);
                xs.add(q.x);
                ys.add(q.y);
            }
        }
        const double pad = grow * std::sqrt(m.xx * m.xx + m.yx * m.yx + m.xy * m.xy + m.yy * m.yy) + 2.0;
        if (!xs.finite || !ys.finite || !std::isfinite(pad) || !finite_all({tx, ty, t0})) return false;
        if (!(xs.lo <= xs.hi)) return true;
        int x0 = static_cast<int>(std::max(std::floor(xs.lo - pad), 0.0));
        int y0 = static_cast<int>(std::max(std::floor(ys.lo - pad), 0.0));
        int x1 = static_cast<int>(std::min(std::ceil(xs.hi + pad), static_cast<double>(tw)));
        int y1 = static_cast<int>(std::min(std::ceil(ys.hi + pad), static_cast<double>(th)));
        if (kept) {
            x0 = std::max(x0, kx), y0 = std::max(y0, ky);
            x1 = std::min(x1, kx + cairo_image_surface_get_width(kept));
            y1 = std::min(y1, ky + cairo_image_surface_get_height(kept));
        }
        if (x1 <= x0 || y1 <= y0) return true;  // wholly off this surface
        const int bw = x1 - x0, bh = y1 - y0;
        if (kept) {
            composite_gradient(g, tx, ty, t0, target, x0, y0, bw, bh,
                               cairo_image_surface_get_data(kept) +
                                   static_cast<std::ptrdiff_t>(y0 - ky) * cairo_image_surface_get_stride(kept) +
                                   (x0 - kx),
                               cairo_image_surface_get_stride(kept));
            return true;
        }

        // The coverage, exactly as Cairo would have used it. Across the whole width of the shape
        // when that is not far beyond the surface's: Cairo heaps what lies past a cut across a
        // row into its last pixels, and a kept coverage of the shape is never cut.
        const double wx0 = std::floor(xs.lo - pad), wx1 = std::ceil(xs.hi + pad);
        const int mx0 = wx1 - wx0 <= 4.0 * tw ? static_cast<int>(wx0) : x0;
        const int mw = wx1 - wx0 <= 4.0 * tw ? static_cast<int>(wx1 - wx0) : bw;
        cairo_surface_t* mask = cairo_image_surface_create(CAIRO_FORMAT_A8, mw, bh);
        if (cairo_surface_status(mask) != CAIRO_STATUS_SUCCESS) {
            cairo_surface_destroy(mask);
            return false;
        }
        cairo_surface_set_device_offset(mask, -mx0, -y0);
        cairo_t* mc = cairo_create(mask);
        cairo_set_antialias(mc, cairo_get_antialias(cr));
        cairo_set_matrix(mc, &m);
        cairo_set_line_width(mc, cairo_get_line_width(cr));
        cairo_set_line_join(mc, cairo_get_line_join(cr));
        cairo_set_line_cap(mc, cairo_get_line_cap(cr));
        cairo_set_miter_limit(mc, cairo_get_miter_limit(cr));
        cairo_set_tolerance(mc, cairo_get_tolerance(cr));
        if (const int n = cairo_get_dash_count(cr); n > 0) {
            double dashes[8], offset = 0;
            cairo_get_dash(cr, dashes, &offset);
            cairo_set_dash(mc, dashes, n, offset);
        }
        cairo_set_source_rgba(mc, 0, 0, 0, 1);
        shape(mc);
        cairo_destroy(mc);
        cairo_surface_flush(mask);

        composite_gradient(g, tx, ty, t0, target, x0, y0, bw, bh, cairo_image_surface_get_data(mask) + (x0 - mx0),
                           cairo_image_surface_get_stride(mask));
        cairo_surface_destroy(mask);
        return true;
    }

    // The gradient (its parameter t = tx x + ty y + t0 at a pixel's centre) laid over the box
    // (x0, y0, bw, bh) of `target` through the coverage `cov`, one row every `mstride` bytes.
    static void composite_gradient(const LinearGradient& g, double tx, double ty, double t0, cairo_surface_t* target,
                                   int x0, int y0, int bw, int bh, const unsigned char* cov, int mstride) {
        // The stops in order of offset; colours are interpolated as given, then premultiplied.
        struct Stop {
            double at, a, r, g, b;
        };
        std::array<Stop, LinearGradient::kMaxStops> stops{};
        const std::size_t n = std::min<std::size_t>(g.count, LinearGradient::kMaxStops);
        // A number that is not one counts as 0.
        auto unit = [](float v) { return std::isfinite(v) ? std::clamp(static_cast<double>(v), 0.0, 1.0) : 0.0; };
        for (std::size_t i = 0; i < n; ++i) {
            const GradientStop& st = g.stops[i];
            stops[i] = {unit(st.offset), unit(st.color.a), unit(st.color.r), unit(st.color.g), unit(st.color.b)};
        }
        std::stable_sort(stops.begin(), stops.begin() + static_cast<std::ptrdiff_t>(n),
                         [](const Stop& p, const Stop& q) { return p.at < q.at; });

        cairo_surface_flush(target);
        unsigned char* dst = cairo_image_surface_get_data(target);
        const int dstride = cairo_image_surface_get_stride(target);
        for (int j = 0; j < bh; ++j) {
            const unsigned char* mrow = cov + static_cast<std::ptrdiff_t>(j) * mstride;
            std::uint32_t* drow =
                reinterpret_cast<std::uint32_t*>(dst + static_cast<std::ptrdiff_t>(y0 + j) * dstride) + x0;
            const double py = y0 + j + 0.5;
            for (int i = 0; i < bw; ++i) {
                // Most of a diagonal cord's box is uncovered: pass over it 32 bytes at a time,
                // then eight.
                if ((i & 7) == 0) {
                    std::uint64_t word[4];
                    while (i + 32 <= bw) {
                        std::memcpy(word, mrow + i, 32);
                        if ((word[0] | word[1] | word[2] | word[3]) != 0) break;
                        i += 32;
                    }
                    if (i + 8 <= bw) {
                        std::memcpy(word, mrow + i, 8);
                        if (word[0] == 0) {
                            i += 7;
                            continue;
                        }
                    } else if (i >= bw) {
                        break;
                    }
                }
                const unsigned c = mrow[i];
                if (c == 0) continue;
                // To 2^-20: the last bits of the sum carry where on the surface the pixel is,
                // and a shape moved by whole pixels must come out the same.
                const double t = std::round((tx * (x0 + i + 0.5) + ty * py + t0) * 1048576.0) / 1048576.0;
                // Pad: the end colours go on past the ends.
                std::size_t k = 0;
                while (k + 1 < n && stops[k + 1].at <= t) ++k;
                Stop col = stops[k];
                if (t > stops[k].at && k + 1 < n) {
                    const Stop& p = stops[k];
                    const Stop& q = stops[k + 1];
                    const double u = (t - p.at) / (q.at - p.at);
                    col = {t, p.a + (q.a - p.a) * u, p.r + (q.r - p.r) * u, p.g + (q.g - p.g) * u,
                           p.b + (q.b - p.b) * u};
                }
                const double f = c / 255.0;
                const double sa = col.a * f;
                const std::uint32_t d0 = drow[i];
                const double keep = 1.0 - sa;
                auto channel = [&](double src, int shift) {
                    const double v = src * f * 255.0 + static_cast<double>((d0 >> shift) & 0xffu) * keep;
                    return static_cast<std::uint32_t>(std::clamp(v + 0.5, 0.0, 255.0)) << shift;
                };
                drow[i] = channel(col.a, 24) | channel(col.r * col.a, 16) | channel(col.g * col.a, 8) |
                          channel(col.b * col.a, 0);
            }
        }
        cairo_surface_mark_dirty_rectangle(target, x0, y0, bw, bh);
    }

    void stroke(const Scene& sc, const cmd::Stroke& s, std::uint32_t index) {
        if (s.path.empty() || !(s.style.width > 0) || !std::isfinite(s.style.width)) return;
        const auto els = sc.path(s.path);
        const StrokeStyle& st = s.style;
        cairo_set_line_width(cr, st.width);
        cairo_set_line_join(cr, st.join == Join::Round   ? CAIRO_LINE_JOIN_ROUND
                                : st.join == Join::Miter ? CAIRO_LINE_JOIN_MITER
                                                         : CAIRO_LINE_JOIN_BEVEL);
        cairo_set_miter_limit(cr, st.miter_limit);
        const bool dashed = st.dashes[0] > 0;
        if (dashed)
            cairo_set_dash(cr, st.dashes.data(), 2, 0.0);
        else
            cairo_set_dash(cr, nullptr, 0, 0.0);
        // Cairo has one cap for both ends: unequal ends are drawn butt and get their caps as
        // shapes beyond the end, so no pixel of a translucent stroke is covered twice.
        const bool own_caps = st.start_cap != st.end_cap && !dashed;
        cairo_set_line_cap(cr, own_caps ? CAIRO_LINE_CAP_BUTT : cap_of(st.start_cap));
        auto shape_of = [&](cairo_t* on, std::span<const PathEl> path) {
            append_path(on, path);
            cairo_stroke(on);
            if (own_caps) {
                append_caps(on, path, st.start_cap, st.end_cap, st.width / 2);
                cairo_set_fill_rule(on, CAIRO_FILL_RULE_WINDING);
                cairo_fill(on);
            }
            cairo_new_path(on);
        };
        auto shape = [&](cairo_t* on) { shape_of(on, els); };
        if (const auto* g = std::get_if<LinearGradient>(&s.brush); g && alphas.empty()) {
            // Cords: their coverage kept once they stay where they are on the pixel grid for a
            // second frame. Drawn without it, on the same grid of 1/1024 pixel, so the pixels are
            // the same.
            const double grow = st.width / 2 * stroke_reach(st);
            int kx = 0, ky = 0;
            const bool on_grid = index < prep.reach.size() && whole_pixels(prep.reach[index].ctm);
            thread_local std::vector<PathEl> gridded;
            if (on_grid) {
                gridded.clear();
                for (const PathEl& el : els) {
                    PathEl e{el.verb, {}};
                    for (int k = 0; k < points_of(el.verb); ++k) e.p[k] = {on_1024(el.p[k].x), on_1024(el.p[k].y)};
                    gridded.push_back(e);
                }
            }
            auto gridded_shape = [&](cairo_t* on) { shape_of(on, on_grid ? std::span<const PathEl>(gridded) : els); };
            cairo_surface_t* kept = kept_coverage(
                els, index, grow * std::sqrt(2.0) + 2.0,
                {-3.0, st.width, static_cast<double>(st.join), st.miter_limit, static_cast<double>(st.start_cap),
                 static_cast<double>(st.end_cap), st.dashes[0], st.dashes[1]},
                [&](cairo_t* on, std::span<const PathEl> path) {
                    cairo_set_line_width(on, cairo_get_line_width(cr));
                    cairo_set_line_join(on, cairo_get_line_join(cr));
                    cairo_set_line_cap(on, cairo_get_line_cap(cr));
                    cairo_set_miter_limit(on, cairo_get_miter_limit(cr));
                    cairo_set_tolerance(on, cairo_get_tolerance(cr));
                    if (dashed) cairo_set_dash(on, st.dashes.data(), 2, 0.0);
                    shape_of(on, path);
                },
                kx, ky, true);
            if (gradient_shape(els, *g, s.brush_transform, grow, gridded_shape, kept, kx, ky)) return;
        }
        if (const Color* c = std::get_if<Color>(&s.brush); c && graph_stroke(els, st, *c)) return;
        if (!set_brush(cr, s.brush, s.brush_transform)) return;
        shape(cr);
    }

    void push_clip(const Scene& sc, const cmd::PushClip& c) {
        cairo_save(cr);
        append_path(cr, sc.path(c.path));
        cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
        cairo_clip(cr);  // an empty path clips everything away
        cairo_push_group(cr);
        alphas.push_back(c.alpha);
    }

    void pop_clip() {
        if (alphas.empty()) return;
        const float a = alphas.back();
        alphas.pop_back();
        cairo_pop_group_to_source(cr);
        cairo_paint_with_alpha(cr, std::clamp(a, 0.0f, 1.0f));
        cairo_restore(cr);
    }

    void blurred(const Scene& sc, const cmd::BlurredRect& b, std::uint32_t index) {
        if (!finite_all({b.x0, b.y0, b.x1, b.y1, b.radius, b.sigma}) || !(b.color.a > 0)) return;
        const double x0 = std::min(b.x0, b.x1), x1 = std::max(b.x0, b.x1);
        const double y0 = std::min(b.y0, b.y1), y1 = std::max(b.y0, b.y1);
        if (!(x1 > x0) || !(y1 > y0)) return;
        const double sigma = std::max(b.sigma, 1e-3);
        // The extent the renderer confines a layer to: 2.5 sigma round the rectangle.
        const double pad = 2.5 * sigma;
        if (confined_kept(sc, b, index, x0, y0, x1, y1, sigma, pad)) return;
        cairo_save(cr);
        append_path(cr, sc.path(b.confine));
        cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
        cairo_clip(cr);
        cairo_new_path(cr);
        // The mask covers the blur's extent, cut to what the clip and the surface let through.
        double cx0, cy0, cx1, cy1;
        cairo_clip_extents(cr, &cx0, &cy0, &cx1, &cy1);
        const double ex0 = std::floor(x0 - pad), ey0 = std::floor(y0 - pad);
        const double ex1 = std::ceil(x1 + pad), ey1 = std::ceil(y1 + pad);
        double wx0 = std::max(ex0, std::floor(cx0)), wy0 = std::max(ey0, std::floor(cy0));
        double wx1 = std::min(ex1, std::ceil(cx1)), wy1 = std::min(ey1, std::ceil(cy1));
        if (!(wx1 > wx0) || !(wy1 > wy0)) {
            cairo_restore(cr);
            return;
        }
        // An extent no larger than the surface is masked whole and cached even where the clip
        // cuts it (panels at the window's edge); a larger one only where it can show.
        const bool whole = (ex1 - ex0) * (ey1 - ey0) <= static_cast<double>(width) * height ||
                           (wx0 == ex0 && wy0 == ey0 && wx1 == ex1 && wy1 == ey1);
        if (whole) wx0 = ex0, wy0 = ey0, wx1 = ex1, wy1 = ey1;
        cairo_surface_t* mask = nullptr;
        bool owned = false;
        auto q = [](double v) { return static_cast<std::int64_t>(std::llround(v * 64.0)); };
        const MaskKey key{q(x1 - x0), q(y1 - y0), q(x0 - ex0), q(y0 - ey0), q(b.radius), q(sigma)};
        if (whole) {
            if (auto it = self.masks_.find(key); it != self.masks_.end()) {
                mask = it->second;
                ++self.stats_.mask_hits;
            }
        }
        if (!mask) {
            const int mw = static_cast<int>(wx1 - wx0), mh = static_cast<int>(wy1 - wy0);
            blurred_rect_coverage(x0, y0, x1, y1, b.radius, sigma, static_cast<int>(wx0), static_cast<int>(wy0), mw, mh,
                                  self.scratch_);
            mask = coverage_surface(self.scratch_, mw, mh);
            if (whole) {
                ++self.stats_.mask_misses;
                if (self.masks_.size() >= kMaxMasks) {
                    for (auto& [k, s] : self.masks_) cairo_surface_destroy(s);
                    self.masks_.clear();
                }
                self.masks_.emplace(key, mask);
            } else {
                ++self.stats_.masks_uncached;
                owned = true;
            }
        }
        set_solid(cr, b.color);
        cairo_mask_surface(cr, mask, wx0, wy0);
        if (owned) cairo_surface_destroy(mask);
        cairo_restore(cr);
    }

    // Glyphs by Cairo's FreeType backend on the embedded faces: hinting only through the font
    // options, metrics never hinted (positions are the layout's). Expanded text fills and
    // strokes the glyph outlines opaquely in a group that is then laid down at the alpha, so
    // the fill and stroke do not double up where they overlap.
    void glyphs(const Scene& sc, const cmd::GlyphRun& g, std::uint32_t index) {
        const auto src = sc.glyphs(g.glyphs);
        if (src.empty() || g.face == nullptr || !(g.size > 0.0f) || !std::isfinite(g.size)) return;
        cairo_save(cr);
        cairo_matrix_t m;
        cairo_matrix_init(&m, g.transform.a, g.transform.b, g.transform.c, g.transform.d, g.transform.e, g.transform.f);
        cairo_transform(cr, &m);
        set_run_font(cr, g);
        glyph_buf.clear();
        for (const Glyph& gl : src) glyph_buf.push_back({gl.id, gl.x, gl.y});
        const Color& c = g.color;
        if (g.expansion > 0.0f) {
            if (index < prep.of_command.size() && prep.of_command[index].second > 0) {
                pieces(sc, g, prep.of_command[index]);
                cairo_restore(cr);
                return;
            }
            // The group covers the run's ink and its stroke (mitred at 4), on whole device
            // pixels with one to spare, rather than the whole surface: clearing a surface-sized
            // group for every run is what the frame's time went on, and no pixel outside the ink
            // changes.
            double dx0, dy0, dx1, dy1;
            if (!ink_box(cr, glyph_buf, 4.0 * g.expansion + 1.0, dx0, dy0, dx1, dy1)) {
                cairo_restore(cr);
                return;
            }
            cairo_save(cr);
            cairo_identity_matrix(cr);
            cairo_rectangle(cr, std::floor(dx0) - 1, std::floor(dy0) - 1, std::ceil(dx1) - std::floor(dx0) + 2,
                            std::ceil(dy1) - std::floor(dy0) + 2);
            cairo_restore(cr);
            cairo_clip(cr);
            cairo_push_group(cr);
            expanded_shape(cr, g, glyph_buf);
            cairo_pop_group_to_source(cr);
            cairo_paint_with_alpha(cr, c.a);
        } else {
            set_solid(cr, c);
            cairo_show_glyphs(cr, glyph_buf.data(), int(glyph_buf.size()));
        }
        cairo_restore(cr);
    }

    // The expanded run's opaque fill and stroke, in its colour, on `on` (set up as the replay's
    // context is for the run).
    static void expanded_shape(cairo_t* on, const cmd::GlyphRun& g, const std::vector<cairo_glyph_t>& glyphs) {
        cairo_set_source_rgba(on, g.color.r, g.color.g, g.color.b, 1.0);
        cairo_glyph_path(on, glyphs.data(), int(glyphs.size()));
        cairo_set_fill_rule(on, CAIRO_FILL_RULE_WINDING);
        cairo_fill_preserve(on);
        cairo_set_line_width(on, 2.0 * g.expansion);
        cairo_set_line_join(on, CAIRO_LINE_JOIN_MITER);
        cairo_set_miter_limit(on, 4.0);
        cairo_set_tolerance(on, 0.1);
        cairo_stroke(on);
    }

    // The pieces of an expanded run these rows reach, each laid down from the picture of its
    // group: kept from an earlier frame, or drawn once and kept. Stroking the outlines of every
    // label anew was most of what a frame of panels cost; a piece's group comes out the same
    // wherever it sits on the pixel grid, its glyphs at the same places relative to its box.
    void pieces(const Scene& sc, const cmd::GlyphRun& g, std::pair<std::uint32_t, std::uint32_t> range) {
        const auto src = sc.glyphs(g.glyphs);
        thread_local KeptKey key;
        const Affine gt = g.glyph_transform.value_or(Affine{});
        const double face = static_cast<double>(reinterpret_cast<std::uintptr_t>(g.face) & ((1ull << 52) - 1));
        const double font = static_cast<double>(g.font_id & ((1ull << 52) - 1));
        for (std::uint32_t p = range.first; p < range.first + range.second; ++p) {
            const RunPiece& piece = prep.pieces[p];
            if (piece.y + piece.h <= rows.top || piece.y >= rows.end()) continue;
            glyph_buf.clear();
            key.numbers.clear();
            key.numbers.insert(key.numbers.end(),
                               {face, font, g.size, g.glyph_transform ? 1.0 : 0.0, gt.a, gt.b, gt.c, gt.d,
                                g.hinting ? 1.0 : 0.0, g.expansion, g.color.r, g.color.g, g.color.b,
                                static_cast<double>(piece.w), static_cast<double>(piece.h)});
            for (std::uint32_t k = piece.first; k < piece.first + piece.count; ++k) {
                const Glyph& gl = src[prep.glyphs[k]];
                glyph_buf.push_back({gl.id, gl.x, gl.y});
                // Exact: whole pixels moved off a float.
                key.numbers.insert(key.numbers.end(),
                                   {static_cast<double>(gl.id), static_cast<double>(gl.x) + (piece.tx - piece.x),
                                    static_cast<double>(gl.y) + (piece.ty - piece.y)});
            }
            key.hash = hash_numbers(key.numbers);
            cairo_surface_t* pic = picture(key, [&] {
                cairo_surface_t* made = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, piece.w, piece.h);
                cairo_t* on = cairo_create(made);
                cairo_set_antialias(on, cairo_get_antialias(cr));
                cairo_translate(on, piece.tx - piece.x, piece.ty - piece.y);
                set_run_font(on, g);
                expanded_shape(on, g, glyph_buf);
                cairo_destroy(on);
                return made;
            });
            if (!pic) continue;
            const double x = piece.x, y = piece.y - rows.top;
            cairo_save(cr);
            cairo_identity_matrix(cr);
            cairo_rectangle(cr, x, y, piece.w, piece.h);
            cairo_clip(cr);
            cairo_set_source(cr, self.pattern_at(pic, x, y));
            cairo_paint_with_alpha(cr, g.color.a);
            cairo_restore(cr);
        }
    }

    // The coverage of a shape drawn at whole pixels, kept from an earlier frame or made once
    // (by `draw` on an alpha surface, given the shape's path moved onto it) and kept: Cairo
    // flattens, strokes and scan-converts a curved path anew on every replay. `pad` is how far
    // the coverage may reach past the path's points, `style` what else it depends on. Its top
    // left in device pixels goes to (kx, ky). None under other transforms, or for a shape
    // larger than the surface or than `kMaxKeptShape`.
    template <class Draw>
    cairo_surface_t* kept_coverage(std::span<const PathEl> els, std::uint32_t index, double pad,
                                   std::initializer_list<double> style, Draw&& draw, int& kx, int& ky,
                                   bool only_met_before = false) {
        if (index >= prep.reach.size() || !whole_pixels(prep.reach[index].ctm)) return nullptr;
        Span xs, ys;
        for (const PathEl& el : els)
            for (int k = 0; k < points_of(el.verb); ++k) xs.add(el.p[k].x), ys.add(el.p[k].y);
        if (!xs.finite || !ys.finite || !(xs.lo <= xs.hi) || !std::isfinite(pad) || std::fabs(xs.lo) > 1e7 ||
            std::fabs(xs.hi) > 1e7 || std::fabs(ys.lo) > 1e7 || std::fabs(ys.hi) > 1e7)
            return nullptr;
        const double bx = std::floor(xs.lo - pad), by = std::floor(ys.lo - pad);
        const double bw = std::ceil(xs.hi + pad) - bx, bh = std::ceil(ys.hi + pad) - by;
        if (!(bw * bh <= std::min(static_cast<double>(width) * height, kMaxKeptShape))) return nullptr;
        // To 1/1024 of a pixel, as the shadows.
        constexpr auto q = on_1024;
        thread_local KeptKey key;
        thread_local std::vector<PathEl> rel;
        rel.clear();
        key.numbers.clear();
        key.numbers.insert(key.numbers.end(), style);
        key.numbers.insert(key.numbers.end(), {bw, bh});
        for (const PathEl& el : els) {
            PathEl r{el.verb, {}};
            key.numbers.push_back(static_cast<double>(el.verb));
            for (int k = 0; k < points_of(el.verb); ++k) {
                r.p[k] = {q(el.p[k].x - bx), q(el.p[k].y - by)};
                key.numbers.insert(key.numbers.end(), {r.p[k].x, r.p[k].y});
            }
            rel.push_back(r);
        }
        key.hash = hash_numbers(key.numbers);
        cairo_surface_t* pic = picture(
            key,
            [&] {
                cairo_surface_t* made =
                    cairo_image_surface_create(CAIRO_FORMAT_A8, static_cast<int>(bw), static_cast<int>(bh));
                cairo_t* on = cairo_create(made);
                cairo_set_antialias(on, cairo_get_antialias(cr));
                draw(on, std::span<const PathEl>(rel));
                cairo_destroy(on);
                return made;
            },
            only_met_before);
        if (!pic) return nullptr;
        cairo_matrix_t m;
        cairo_get_matrix(cr, &m);
        kx = static_cast<int>(bx + m.x0), ky = static_cast<int>(by + m.y0);
        return pic;
    }

    // A blurred rectangle drawn at whole pixels, laid down through the picture of its blur
    // already cut by its confining path: kept from an earlier frame, or made once and kept.
    // Cairo would otherwise rasterise the confining path into a clip mask on every replay, for
    // every layer of every panel's shadow. False, with nothing drawn, when it is not drawn at
    // whole pixels or its extent is larger than the surface.
    bool confined_kept(const Scene& sc, const cmd::BlurredRect& b, std::uint32_t index, double x0, double y0, double x1,
                       double y1, double sigma, double pad) {
        if (index >= prep.reach.size() || !whole_pixels(prep.reach[index].ctm)) return false;
        const double ex0 = std::floor(x0 - pad), ey0 = std::floor(y0 - pad);
        const double ex1 = std::ceil(x1 + pad), ey1 = std::ceil(y1 + pad);
        const double w = ex1 - ex0, h = ey1 - ey0;
        if (!(w * h <= static_cast<double>(width) * height) || !(w >= 1 && h >= 1)) return false;
        // Relative to the extent's corner, to 1/1024 of a pixel: panels of one size share their
        // shadows though their places carry a float's noise. The picture is made from these.
        constexpr auto q = on_1024;
        const double rx0 = q(x0 - ex0), ry0 = q(y0 - ey0), rx1 = q(x1 - ex0), ry1 = q(y1 - ey0);
        const double radius = q(b.radius), blur = q(sigma);
        thread_local KeptKey key;
        thread_local std::vector<PathEl> confine;
        confine.clear();
        for (const PathEl& el : sc.path(b.confine)) {
            PathEl rel{el.verb, {}};
            for (int k = 0; k < points_of(el.verb); ++k) rel.p[k] = {q(el.p[k].x - ex0), q(el.p[k].y - ey0)};
            confine.push_back(rel);
        }
        key.numbers.clear();
        key.numbers.insert(key.numbers.end(), {-1.0, rx0, ry0, rx1, ry1, radius, blur, w, h});
        for (const PathEl& el : confine) {
            key.numbers.push_back(static_cast<double>(el.verb));
            for (int k = 0; k < points_of(el.verb); ++k) key.numbers.insert(key.numbers.end(), {el.p[k].x, el.p[k].y});
        }
        key.hash = hash_numbers(key.numbers);
        const int mw = static_cast<int>(w), mh = static_cast<int>(h);
        cairo_surface_t* pic = picture(key, [&]() -> cairo_surface_t* {
            cairo_surface_t* coverage = blur_coverage(rx0, ry0, rx1, ry1, radius, blur, mw, mh);
            if (!coverage) return nullptr;
            cairo_surface_t* made = cairo_image_surface_create(CAIRO_FORMAT_A8, mw, mh);
            cairo_t* on = cairo_create(made);
            cairo_set_antialias(on, cairo_get_antialias(cr));
            append_path(on, confine);
            cairo_set_fill_rule(on, CAIRO_FILL_RULE_WINDING);
            cairo_clip(on);
            cairo_set_source_surface(on, coverage, 0, 0);
            cairo_paint(on);
            cairo_destroy(on);
            return made;
        });
        if (!pic) return false;
        set_solid(cr, b.color);
        cairo_mask(cr, self.pattern_at(pic, ex0, ey0));
        return true;
    }

    // The blur's coverage over (0, 0, mw, mh), from numbers already on the grid of its key:
    // kept by the thread, as its shadows are the same for all panels of a size.
    static cairo_surface_t* blur_coverage(double x0, double y0, double x1, double y1, double radius, double sigma,
                                          int mw, int mh) {
        struct Blurs {
            std::unordered_map<KeptKey, cairo_surface_t*, KeptHash> map;
            std::vector<float> scratch;
            KeptKey key;
            ~Blurs() { clear(); }
            void clear() {
                for (auto& [k, s] : map) cairo_surface_destroy(s);
                map.clear();
            }
        };
        thread_local Blurs blurs;
        blurs.key.numbers.assign({x0, y0, x1, y1, radius, sigma, static_cast<double>(mw), static_cast<double>(mh)});
        blurs.key.hash = hash_numbers(blurs.key.numbers);
        if (const auto it = blurs.map.find(blurs.key); it != blurs.map.end()) return it->second;
        blurred_rect_coverage(x0, y0, x1, y1, radius, sigma, 0, 0, mw, mh, blurs.scratch);
        cairo_surface_t* coverage = coverage_surface(blurs.scratch, mw, mh);
        if (cairo_surface_status(coverage) != CAIRO_STATUS_SUCCESS) {
            cairo_surface_destroy(coverage);
            return nullptr;
        }
        // Only a picture's first making needs them.
        if (blurs.map.size() >= kMaxMasks / 4) blurs.clear();
        blurs.map.emplace(blurs.key, coverage);
        return coverage;
    }

    // The picture for `key`: kept, or made by `make` and kept. One key always gives the same
    // picture, whichever band made it. None when it cannot be made, or, `only_met_before`, when
    // the last frame did not meet the key.
    template <class Make>
    cairo_surface_t* picture(const KeptKey& key, Make&& make, bool only_met_before = false) {
        if (cairo_surface_t* pic = self.kept_->find(key)) {
            ++self.stats_.pieces_kept;
            return pic;
        }
        if (only_met_before && !self.kept_->met_before(key)) return nullptr;
        cairo_surface_t* pic = make();
        if (!pic) return nullptr;
        if (cairo_surface_status(pic) != CAIRO_STATUS_SUCCESS) {
            cairo_surface_destroy(pic);
            return nullptr;
        }
        cairo_surface_flush(pic);
        ++self.stats_.pieces_drawn;
        return self.kept_->add(key, pic);
    }

    const Prepared& prep;
    Rows rows;
    std::vector<float> alphas;
    std::vector<cairo_glyph_t> glyph_buf;
};

// ---------------------------------------------------------------------------------------------
// Reach and change

namespace {

// The device rows of the points of `els` under `t`, grown by `grow` user units and one pixel of
// antialiasing: Bezier curves stay within their control points.
void path_rows(std::span<const PathEl> els, const Affine& t, double grow, Reach& out) {
    Span r, c;
    for (const PathEl& el : els) {
        const int n = el.verb == Verb::Cubic ? 3 : el.verb == Verb::Quad ? 2 : el.verb == Verb::Close ? 0 : 1;
        for (int k = 0; k < n; ++k) {
            r.add(t.b * el.p[k].x + t.d * el.p[k].y + t.f);
            c.add(t.a * el.p[k].x + t.c * el.p[k].y + t.e);
        }
    }
    if (!r.finite || !c.finite || !std::isfinite(grow)) {
        out.top = out.left = -INFINITY, out.bottom = out.right = INFINITY;
        return;
    }
    if (!(r.lo <= r.hi)) {
        out.top = out.bottom = out.left = out.right = 0.0;  // draws nothing
        return;
    }
    const double g = grow * std::sqrt(t.a * t.a + t.b * t.b + t.c * t.c + t.d * t.d) + 1.0;
    out.top = r.lo - g;
    out.bottom = r.hi + g;
    out.left = c.lo - g;
    out.right = c.hi + g;
}

void unbounded(Reach& r) { r.top = r.left = -INFINITY, r.bottom = r.right = INFINITY; }

// The device box (left, top, right, bottom) a glyph run's ink covers, drawn as the replay draws
// it; none when unbounded.
std::optional<std::array<double, 4>> glyph_box(const Scene& scene, const cmd::GlyphRun& g, const Affine& ctm) {
    const auto src = scene.glyphs(g.glyphs);
    if (src.empty() || g.face == nullptr || !(g.size > 0.0f) || !std::isfinite(g.size))
        return std::array<double, 4>{0.0, 0.0, 0.0, 0.0};
    // A context to measure with: nothing is drawn on it.
    struct Measure {
        cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_A8, 1, 1);
        ~Measure() { cairo_surface_destroy(surface); }
    };
    thread_local Measure measure;
    thread_local std::vector<cairo_glyph_t> glyphs;
    cairo_t* cr = cairo_create(measure.surface);
    cairo_matrix_t m;
    cairo_matrix_init(&m, ctm.a, ctm.b, ctm.c, ctm.d, ctm.e, ctm.f);
    cairo_set_matrix(cr, &m);
    cairo_matrix_init(&m, g.transform.a, g.transform.b, g.transform.c, g.transform.d, g.transform.e, g.transform.f);
    cairo_transform(cr, &m);
    set_run_font(cr, g);
    glyphs.clear();
    for (const Glyph& gl : src) glyphs.push_back({gl.id, gl.x, gl.y});
    double x0, y0, x1, y1;
    // The stroke of an expanded run mitres out to four times its half width; two pixels spare
    // for hinting and antialiasing.
    const bool ok = ink_box(cr, glyphs, 4.0 * std::max(g.expansion, 0.0f), x0, y0, x1, y1);
    cairo_destroy(cr);
    if (!ok) return std::nullopt;
    return std::array<double, 4>{x0 - 2.0, y0 - 2.0, x1 + 2.0, y1 + 2.0};
}

}  // namespace

bool Reach::bounded() const {
    return std::isfinite(top) && std::isfinite(bottom) && std::isfinite(left) && std::isfinite(right);
}

namespace {

// The device rows a drawing command (a fill, a stroke, a blurred rectangle, a clip's path, a
// glyph run) can touch under `r.ctm`, into `r`; the others are left as they are.
void bound(const Scene& scene, const Command& c, Reach& r) {
    std::visit(
        [&](const auto& k) {
            using K = std::decay_t<decltype(k)>;
            if constexpr (std::is_same_v<K, cmd::Fill> || std::is_same_v<K, cmd::PushClip>) {
                path_rows(scene.path(k.path), r.ctm, 0.0, r);
            } else if constexpr (std::is_same_v<K, cmd::Stroke>) {
                const StrokeStyle& st = k.style;
                if (k.path.empty() || !(st.width > 0) || !std::isfinite(st.width)) {
                    r.top = r.bottom = r.left = r.right = 0.0;
                    return;
                }
                path_rows(scene.path(k.path), r.ctm, st.width / 2 * stroke_reach(st), r);
            } else if constexpr (std::is_same_v<K, cmd::BlurredRect>) {
                if (!finite_all({k.x0, k.y0, k.x1, k.y1, k.radius, k.sigma})) {
                    r.top = r.bottom = r.left = r.right = 0.0;
                    return;
                }
                // The mask's extent: 2.5 sigma round the rectangle, on whole units.
                const double pad = 2.5 * std::max(k.sigma, 1e-3) + 1.0;
                const PathEl corners[] = {{Verb::Move, {Vec2{std::min(k.x0, k.x1) - pad, std::min(k.y0, k.y1) - pad}}},
                                          {Verb::Line, {Vec2{std::max(k.x0, k.x1) + pad, std::min(k.y0, k.y1) - pad}}},
                                          {Verb::Line, {Vec2{std::max(k.x0, k.x1) + pad, std::max(k.y0, k.y1) + pad}}},
                                          {Verb::Line, {Vec2{std::min(k.x0, k.x1) - pad, std::max(k.y0, k.y1) + pad}}}};
                path_rows(corners, r.ctm, 0.0, r);
            } else if constexpr (std::is_same_v<K, cmd::GlyphRun>) {
                // Glyphs: their ink as the font measures it.
                if (const auto box = glyph_box(scene, k, r.ctm)) {
                    r.left = (*box)[0], r.top = (*box)[1];
                    r.right = std::max((*box)[0], (*box)[2]), r.bottom = std::max((*box)[1], (*box)[3]);
                } else {
                    unbounded(r);
                }
            }
        },
        c);
}

// The walk behind scene_reach; without `bounds` only the transforms and the clips' ends. With
// `last` (as many entries as commands), the bounds of every command but the `differing` ones
// (ascending) are taken from it: they draw what the commands it was worked out for drew, under
// the same transforms.
bool walk_reach(const Scene& scene, std::vector<Reach>& out, bool bounds, const std::vector<Reach>* last = nullptr,
                std::span<const std::uint32_t> differing = {}) {
    const auto commands = scene.commands();
    out.assign(commands.size(), Reach{});
    if (last && last->size() != commands.size()) last = nullptr;
    std::size_t next_differing = 0;
    const auto bound_at = [&](std::uint32_t i, Reach& r) {
        while (next_differing < differing.size() && differing[next_differing] < i) ++next_differing;
        if (last && !(next_differing < differing.size() && differing[next_differing] == i)) {
            const Reach& was = (*last)[i];
            r.top = was.top, r.bottom = was.bottom, r.left = was.left, r.right = was.right;
        } else {
            bound(scene, commands[i], r);
        }
    };
    // The replay's own stack of opened clips and transforms, which must nest.
    enum class Open : std::uint8_t { Clip, Transform };
    thread_local std::vector<std::pair<Open, std::uint32_t>> open;
    thread_local std::vector<Affine> ctms;
    open.clear();
    ctms.assign(1, Affine{});
    bool nested = true;
    for (std::uint32_t i = 0; i < commands.size(); ++i) {
        Reach& r = out[i];
        r.next = i + 1;
        r.ctm = ctms.back();
        std::visit(
            [&](const auto& k) {
                using K = std::decay_t<decltype(k)>;
                if constexpr (std::is_same_v<K, cmd::PushClip>) {
                    if (bounds) bound_at(i, r);
                    r.next = static_cast<std::uint32_t>(commands.size());  // until its pop is found
                    open.emplace_back(Open::Clip, i);
                } else if constexpr (std::is_same_v<K, cmd::PopClip>) {
                    unbounded(r);
                    // Pops with nothing open are ignored by the replay.
                    std::size_t clips = 0;
                    for (const auto& o : open) clips += o.first == Open::Clip ? 1 : 0;
                    if (clips == 0) return;
                    if (open.back().first != Open::Clip) {
                        nested = false;
                        return;
                    }
                    out[open.back().second].next = i + 1;
                    open.pop_back();
                } else if constexpr (std::is_same_v<K, cmd::PushTransform>) {
                    unbounded(r);
                    ctms.push_back(ctms.back() * k.transform);
                    open.emplace_back(Open::Transform, i);
                } else if constexpr (std::is_same_v<K, cmd::PopTransform>) {
                    unbounded(r);
                    if (ctms.size() == 1) return;
                    if (open.back().first != Open::Transform) {
                        nested = false;
                        return;
                    }
                    ctms.pop_back();
                    open.pop_back();
                } else if (bounds) {
                    bound_at(i, r);
                }
            },
            commands[i]);
        if (!nested) break;
    }
    if (!nested)
        for (std::uint32_t i = 0; i < out.size(); ++i) {
            unbounded(out[i]);
            out[i].next = i + 1;
        }
    return nested;
}

}  // namespace

bool scene_reach(const Scene& scene, std::vector<Reach>& out) { return walk_reach(scene, out, true); }

namespace {

// Cuts an expanded run drawn at whole pixels (device = run + (tx, ty)) into pieces: runs of
// glyphs along one baseline, then those whose boxes overlap joined into one. False when a box
// cannot be measured: the run is then drawn whole.
bool cut_run(const Scene& scene, const cmd::GlyphRun& g, int tx, int ty, Prepared& p) {
    const auto src = scene.glyphs(g.glyphs);
    struct Measure {
        cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_A8, 1, 1);
        ~Measure() { cairo_surface_destroy(surface); }
    };
    thread_local Measure measure;
    cairo_t* cr = cairo_create(measure.surface);
    cairo_translate(cr, tx, ty);
    set_run_font(cr, g);
    p.starts.clear();
    p.boxes.clear();
    // Glyphs more than two ems apart along a baseline are far enough apart to be pieces of
    // their own (labels of panels side by side); boxes that overlap join below.
    const float gap = 2.0f * g.size;
    for (std::uint32_t i = 0; i < src.size(); ++i) {
        const float dx = i == 0 ? 0.0f : src[i].x - src[i - 1].x;
        if (i == 0 || src[i].y != src[i - 1].y || !(dx >= 0.0f && dx <= gap)) p.starts.push_back(i);
    }
    p.starts.push_back(static_cast<std::uint32_t>(src.size()));
    bool ok = true;
    for (std::size_t k = 0; k + 1 < p.starts.size() && ok; ++k) {
        p.buf.clear();
        for (std::uint32_t i = p.starts[k]; i < p.starts[k + 1]; ++i) p.buf.push_back({src[i].id, src[i].x, src[i].y});
        double x0, y0, x1, y1;
        ok = ink_box(cr, p.buf, 4.0 * g.expansion + 1.0, x0, y0, x1, y1) && std::fabs(x0) < 1e7 &&
             std::fabs(y0) < 1e7 && std::fabs(x1) < 1e7 && std::fabs(y1) < 1e7;
        // As the whole run's group: its ink on whole pixels with one to spare.
        if (ok)
            p.boxes.push_back({static_cast<int>(std::floor(x0)) - 1, static_cast<int>(std::floor(y0)) - 1,
                               static_cast<int>(std::ceil(x1)) + 1, static_cast<int>(std::ceil(y1)) + 1});
    }
    cairo_destroy(cr);
    if (!ok) return false;
    // Boxes that overlap join: the pixels two pieces could both touch are drawn by one group.
    const std::size_t n = p.boxes.size();
    p.parent.resize(n);
    std::iota(p.parent.begin(), p.parent.end(), 0u);
    auto root = [&](std::uint32_t a) {
        while (p.parent[a] != a) a = p.parent[a] = p.parent[p.parent[a]];
        return a;
    };
    p.order.resize(n);
    std::iota(p.order.begin(), p.order.end(), 0u);
    std::sort(p.order.begin(), p.order.end(),
              [&](std::uint32_t a, std::uint32_t b) { return p.boxes[a].y0 < p.boxes[b].y0; });
    for (std::size_t a = 0; a < n; ++a) {
        const auto& A = p.boxes[p.order[a]];
        for (std::size_t b = a + 1; b < n && p.boxes[p.order[b]].y0 < A.y1; ++b) {
            const auto& B = p.boxes[p.order[b]];
            if (B.x0 < A.x1 && A.x0 < B.x1) p.parent[root(p.order[a])] = root(p.order[b]);
        }
    }
    // One piece a root, its glyphs in the run's order.
    const auto first_piece = static_cast<std::uint32_t>(p.pieces.size());
    for (std::uint32_t k = 0; k < n; ++k) {
        if (root(k) != k) continue;
        RunPiece piece;
        piece.first = static_cast<std::uint32_t>(p.glyphs.size());
        piece.tx = tx, piece.ty = ty;
        Prepared::Box box = p.boxes[k];
        for (std::uint32_t j = 0; j < n; ++j) {
            if (root(j) != k) continue;
            const auto& b = p.boxes[j];
            box = {std::min(box.x0, b.x0), std::min(box.y0, b.y0), std::max(box.x1, b.x1), std::max(box.y1, b.y1)};
            for (std::uint32_t i = p.starts[j]; i < p.starts[j + 1]; ++i) p.glyphs.push_back(i);
        }
        std::sort(p.glyphs.begin() + piece.first, p.glyphs.end());
        piece.count = static_cast<std::uint32_t>(p.glyphs.size()) - piece.first;
        piece.x = box.x0, piece.y = box.y0, piece.w = box.x1 - box.x0, piece.h = box.y1 - box.y0;
        p.pieces.push_back(piece);
    }
    return static_cast<std::uint32_t>(p.pieces.size()) > first_piece;
}

// The scene's reach, and its expanded runs drawn at whole pixels cut into pieces: with `areas`
// of an image `width` wide, only the runs that reach one of them as the replay tells it (the
// others are passed over there; an area of whole rows is told by its rows alone).
// With `differing`, `p` holds the reach of a scene that draws what `scene` does but for the
// commands it names, and only those are bounded anew.
void prepare(const Scene& scene, Prepared& p, std::span<const Area> areas = {}, int width = 0,
             const std::vector<std::uint32_t>* differing = nullptr) {
    if (differing) {
        thread_local std::vector<Reach> last;
        last.swap(p.reach);
        walk_reach(scene, p.reach, true, &last, *differing);
    } else {
        scene_reach(scene, p.reach);
    }
    const auto commands = scene.commands();
    p.pieces.clear();
    p.glyphs.clear();
    p.of_command.assign(commands.size(), {0, 0});
    for (std::uint32_t i = 0; i < commands.size(); ++i) {
        const auto* g = std::get_if<cmd::GlyphRun>(&commands[i]);
        if (!g || !(g->expansion > 0.0f) || g->face == nullptr || !(g->size > 0.0f) || !std::isfinite(g->size) ||
            g->glyphs.count == 0)
            continue;
        const Affine m = p.reach[i].ctm * g->transform;
        if (!whole_pixels(m)) continue;
        const Reach& r = p.reach[i];
        const auto reaches = [&](const Area& a) {
            const bool rows = !(r.bottom <= a.rows.top || r.top >= a.rows.end());
            return rows && ((a.left == 0 && a.right == width) || !(r.right <= a.left || r.left >= a.right));
        };
        if (!areas.empty() && r.bounded() && std::none_of(areas.begin(), areas.end(), reaches)) continue;
        const auto first = static_cast<std::uint32_t>(p.pieces.size());
        const auto glyphs = p.glyphs.size();
        if (cut_run(scene, *g, static_cast<int>(m.e), static_cast<int>(m.f), p)) {
            p.of_command[i] = {first, static_cast<std::uint32_t>(p.pieces.size()) - first};
        } else {
            p.pieces.resize(first);
            p.glyphs.resize(glyphs);
        }
    }
}

template <class T>
bool same_span(std::span<const T> a, std::span<const T> b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin());
}

// The two commands draw the same, their paths and glyphs compared by content.
bool same(const Scene& sa, const Command& a, const Scene& sb, const Command& b) {
    if (a.index() != b.index()) return false;
    return std::visit(
        [&](const auto& x) {
            using K = std::decay_t<decltype(x)>;
            const K& y = std::get<K>(b);
            if constexpr (std::is_same_v<K, cmd::Fill>) {
                return x.brush == y.brush && x.brush_transform == y.brush_transform &&
                       same_span(sa.path(x.path), sb.path(y.path));
            } else if constexpr (std::is_same_v<K, cmd::Stroke>) {
                return x.style == y.style && x.brush == y.brush && x.brush_transform == y.brush_transform &&
                       same_span(sa.path(x.path), sb.path(y.path));
            } else if constexpr (std::is_same_v<K, cmd::PushClip>) {
                return x.alpha == y.alpha && same_span(sa.path(x.path), sb.path(y.path));
            } else if constexpr (std::is_same_v<K, cmd::BlurredRect>) {
                K xs = x, ys = y;
                xs.confine = ys.confine = {};
                return xs == ys && same_span(sa.path(x.confine), sb.path(y.confine));
            } else if constexpr (std::is_same_v<K, cmd::GlyphRun>) {
                K xs = x, ys = y;
                xs.glyphs = ys.glyphs = {};
                return xs == ys && same_span(sa.glyphs(x.glyphs), sb.glyphs(y.glyphs));
            } else {
                return x == y;
            }
        },
        a);
}

}  // namespace

namespace {

// What a changed command reaches: its rows [top, bottom) and columns [left, right).
struct Box {
    double top, bottom, left, right;
};

// The boxes of the commands that differ between two scenes, unmerged; false when the change
// cannot be bounded (the whole picture is drawn).
bool changed_spans(const Scene& before, const Scene& after, std::vector<Box>& spans, std::size_t& unchanged,
                   std::vector<std::uint32_t>* differing, bool& in_place) {
    spans.clear();
    unchanged = 0;
    in_place = false;
    if (differing) differing->clear();
    // Only the transforms first: the bounds of the few commands that differ are worked out alone.
    thread_local std::vector<Reach> ra, rb;
    if (!walk_reach(before, ra, false) || !walk_reach(after, rb, false)) return false;
    const auto ca = before.commands(), cb = after.commands();
    // Adds what command i of one scene draws; false when that cannot be bounded.
    auto add = [&](const Scene& scene, std::vector<Reach>& reach, std::size_t i) {
        const Command& c = scene.commands()[i];
        if (std::holds_alternative<cmd::PushTransform>(c) || std::holds_alternative<cmd::PopTransform>(c) ||
            std::holds_alternative<cmd::PopClip>(c))
            return true;  // they draw nothing; what they move is compared under its transform
        bound(scene, c, reach[i]);
        if (!reach[i].bounded()) return false;
        if (!std::isfinite(reach[i].top) || !std::isfinite(reach[i].bottom)) return false;
        if (reach[i].top < reach[i].bottom && reach[i].left < reach[i].right)
            spans.push_back({reach[i].top, reach[i].bottom, reach[i].left, reach[i].right});
        return true;
    };
    auto differs = [&](std::size_t i, std::size_t j) {
        return !(ra[i].ctm == rb[j].ctm) || !same(before, ca[i], after, cb[j]);
    };
    // Past a quarter of the commands changed (a moved view moves them all) the picture is drawn
    // whole without bounding each of them.
    const std::size_t most = std::max<std::size_t>(64, std::max(ca.size(), cb.size()) / 4);
    if (ca.size() == cb.size()) {
        std::size_t changed = 0;
        std::size_t same_start = ca.size();
        for (std::size_t i = 0; i < ca.size(); ++i) {
            if (ca[i].index() != cb[i].index()) return false;  // the nesting may differ from here on
            if (!differs(i, i)) continue;
            if (changed == 0) same_start = i;
            if (++changed > most) return false;
            if (!add(before, ra, i) || !add(after, rb, i)) return false;
            if (differing) differing->push_back(static_cast<std::uint32_t>(i));
        }
        unchanged = same_start;
        in_place = true;
        return true;
    }
    std::size_t p = 0;
    const std::size_t shorter = std::min(ca.size(), cb.size());
    while (p < shorter && !differs(p, p)) ++p;
    std::size_t q = 0;
    while (q < shorter - p && !differs(ca.size() - 1 - q, cb.size() - 1 - q)) ++q;
    // What the change holds must open and close its own clips and transforms, so that the
    // commands after it keep theirs.
    auto balanced = [](std::span<const Command> cmds) {
        int depth = 0;
        for (const Command& c : cmds) {
            if (std::holds_alternative<cmd::PushClip>(c) || std::holds_alternative<cmd::PushTransform>(c)) ++depth;
            if (std::holds_alternative<cmd::PopClip>(c) || std::holds_alternative<cmd::PopTransform>(c))
                if (--depth < 0) return false;
        }
        return depth == 0;
    };
    if (ca.size() - q - p > most || cb.size() - q - p > most) return false;
    if (!balanced(ca.subspan(p, ca.size() - q - p)) || !balanced(cb.subspan(p, cb.size() - q - p))) return false;
    for (std::size_t i = p; i < ca.size() - q; ++i)
        if (!add(before, ra, i)) return false;
    for (std::size_t i = p; i < cb.size() - q; ++i)
        if (!add(after, rb, i)) return false;
    unchanged = p;
    return true;
}

}  // namespace

bool changed_areas(const Scene& before, const Scene& after, int width, int height, std::vector<Area>& areas,
                   std::size_t max_bands, std::size_t* unchanged, std::vector<std::uint32_t>* differing) {
    areas.clear();
    const Area all{{0, std::max(height, 0)}, 0, std::max(width, 0)};
    thread_local std::vector<Box> spans;
    std::size_t same_start = 0;
    bool in_place = false;
    const bool bounded = changed_spans(before, after, spans, same_start, differing, in_place);
    if (unchanged) *unchanged = bounded ? same_start : 0;
    if (!bounded) {
        if (differing) differing->clear();
        if (!all.empty()) areas.push_back(all);
        return false;
    }
    // Whole pixels inside the picture, top first; areas whose rows overlap or touch are joined,
    // their columns with them. A pixel more each side: a column's coverage is Cairo's sum over
    // the cells left of it.
    for (const Box& b : spans) {
        const double top = std::max(std::floor(b.top), 0.0);
        const double bottom = std::min(std::ceil(b.bottom), static_cast<double>(all.rows.count));
        const double left = std::max(std::floor(b.left) - 1.0, 0.0);
        const double right = std::min(std::ceil(b.right) + 1.0, static_cast<double>(all.right));
        if (top < bottom && left < right)
            areas.push_back({{static_cast<int>(top), static_cast<int>(bottom - top)},
                             static_cast<int>(left),
                             static_cast<int>(right)});
    }
    std::sort(areas.begin(), areas.end(), [](const Area& a, const Area& b) { return a.rows.top < b.rows.top; });
    const auto join = [](Area& into, const Area& b) {
        into.rows.count = std::max(into.rows.end(), b.rows.end()) - into.rows.top;
        into.left = std::min(into.left, b.left);
        into.right = std::max(into.right, b.right);
    };
    std::size_t n = 0;
    for (const Area& b : areas) {
        if (n > 0 && b.rows.top <= areas[n - 1].rows.end())
            join(areas[n - 1], b);
        else
            areas[n++] = b;
    }
    areas.resize(n);
    // Past the most bands a frame is worth drawing in, the two separated by the narrowest gap
    // become one.
    while (areas.size() > std::max<std::size_t>(max_bands, 1)) {
        std::size_t at = 0;
        for (std::size_t i = 1; i + 1 < areas.size(); ++i)
            if (areas[i + 1].rows.top - areas[i].rows.end() < areas[at + 1].rows.top - areas[at].rows.end()) at = i;
        join(areas[at], areas[at + 1]);
        areas.erase(areas.begin() + static_cast<std::ptrdiff_t>(at) + 1);
    }
    return differing && in_place;
}

void changed_bands(const Scene& before, const Scene& after, int height, std::vector<Rows>& bands,
                   std::size_t max_bands) {
    thread_local std::vector<Area> areas;
    changed_areas(before, after, std::numeric_limits<int>::max(), height, areas, max_bands);
    bands.clear();
    for (const Area& a : areas) bands.push_back(a.rows);
}

Rows changed_rows(const Scene& before, const Scene& after, int height) {
    thread_local std::vector<Rows> bands;
    changed_bands(before, after, height, bands, 1);
    return bands.empty() ? Rows{} : bands.front();
}

void Rasterizer::rasterize(const Scene& scene, Image& image) {
    rasterize(scene, image, {0, image.height()}, std::nullopt);
}

void Rasterizer::rasterize(const Scene& scene, Image& image, Rows rows, const std::optional<Color>& base) {
    rows = rows.cut({0, image.height()});
    if (rows.empty()) return;
    kept_->trim();
    prepare(scene, *prepared_);
    if (rows.count == image.height()) {
        replay(scene, image.surface(), rows, image.width(), image.height(), base, *prepared_, false);
        cairo_surface_flush(image.surface());
    } else {
        cairo_surface_flush(image.surface());
        replay_rows(scene, image, rows, base, *prepared_);
        cairo_surface_mark_dirty(image.surface());
    }
    stats_.kept_bytes = kept_->bytes();
}

void Rasterizer::replay_rows(const Scene& scene, const Image& image, Rows rows, const std::optional<Color>& base,
                             const Prepared& prepared) {
    // The rows' own surface over the image's memory: what is drawn there lands in the image.
    cairo_surface_t* whole = image.surface();
    const int stride = cairo_image_surface_get_stride(whole);
    unsigned char* data = cairo_image_surface_get_data(whole) + static_cast<std::ptrdiff_t>(rows.top) * stride;
    cairo_surface_t* target =
        cairo_image_surface_create_for_data(data, CAIRO_FORMAT_ARGB32, image.width(), rows.count, stride);
    replay(scene, target, rows, image.width(), image.height(), base, prepared, true);
    cairo_surface_finish(target);
    cairo_surface_destroy(target);
}

void Rasterizer::replay_area(const Scene& scene, const Image& image, const Area& area, Color base,
                             const Prepared& prepared, std::size_t unchanged, std::uint64_t generation) {
    const int w = image.width();
    const Rows rows = area.rows;
    aside_.resize(static_cast<std::size_t>(w) * static_cast<std::size_t>(rows.count));
    const int stride = w * 4;
    cairo_surface_t* target = cairo_image_surface_create_for_data(reinterpret_cast<unsigned char*>(aside_.data()),
                                                                  CAIRO_FORMAT_ARGB32, w, rows.count, stride);
    const auto fits = [&](const AreaStart& s) {
        return s.generation + 1 == generation && s.at <= unchanged && s.base == base && s.width == w &&
               s.height == image.height() && s.area.rows.top <= rows.top && s.area.rows.end() >= rows.end() &&
               s.area.left <= area.left && s.area.right >= area.right;
    };
    std::uint32_t from = 0;
    AreaStart* reused = nullptr;
    if (generation != 0 && unchanged > 0)
        for (AreaStart& s : starts_)
            if (fits(s) && s.at > from) {
                from = s.at;
                reused = &s;
            }
    if (reused) {
        // Each pixel of the kept start is where the commands before it leave that pixel,
        // whichever rows and columns were drawn with it.
        const int sw = reused->area.width();
        const auto bytes = static_cast<std::size_t>(area.width()) * 4;
        for (int y = 0; y < rows.count; ++y)
            std::memcpy(
                aside_.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(w) + area.left,
                reused->pixels.data() +
                    static_cast<std::size_t>(rows.top - reused->area.rows.top + y) * static_cast<std::size_t>(sw) +
                    static_cast<std::size_t>(area.left - reused->area.left),
                bytes);
        cairo_surface_mark_dirty(target);
        ++stats_.starts_kept;
    }
    // The start this replay keeps, for the next rasterisation: in the slot just restored, else in
    // one that neither the last rasterisation nor this one made (another area of this frame may
    // still want those), else a new one. Only small areas: a display or a readout moving alone.
    constexpr long long kMostPixels = 1LL << 16;
    Keep keep;
    if (generation != 0 && unchanged > 0 && unchanged < scene.commands().size() &&
        static_cast<long long>(rows.count) * area.width() <= kMostPixels) {
        if (reused && unchanged == from) {
            // The start restored is where this one would be, and may be the larger: it stands.
            reused->generation = generation;
        } else {
            AreaStart* slot = reused;
            if (!slot)
                for (AreaStart& s : starts_)
                    if (s.generation != generation && s.generation + 1 != generation) {
                        slot = &s;
                        break;
                    }
            // A frame's displays and readouts are a handful of areas.
            constexpr std::size_t kMostStarts = 8;
            if (!slot && starts_.size() < kMostStarts) slot = &starts_.emplace_back();
            if (slot) {
                slot->generation = 0;
                keep.into = slot;
                keep.start = {area, static_cast<std::uint32_t>(unchanged), generation, base, w, image.height(), {}};
            }
        }
    }
    replay(scene, target, rows, w, image.height(), reused ? std::nullopt : std::optional<Color>(base), prepared, true,
           std::pair{area.left, area.right}, from, keep.into ? &keep : nullptr);
    // Where a clip was open there, the start restored stands in its place.
    if (keep.into) keep.into->generation = keep.taken || keep.into == reused ? generation : 0;
    cairo_surface_finish(target);
    cairo_surface_destroy(target);
    cairo_surface_t* whole = image.surface();
    const int image_stride = cairo_image_surface_get_stride(whole);
    unsigned char* data = cairo_image_surface_get_data(whole);
    const auto bytes = static_cast<std::size_t>(area.width()) * 4;
    for (int y = 0; y < rows.count; ++y)
        std::memcpy(data + static_cast<std::ptrdiff_t>(rows.top + y) * image_stride + area.left * 4,
                    aside_.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(w) + area.left, bytes);
}

void Rasterizer::keep_start(Keep& keep, _cairo_surface* target) {
    cairo_surface_flush(target);
    AreaStart& s = *keep.into;
    std::swap(s.pixels, keep.start.pixels);
    s = std::move(keep.start);
    const int w = s.width, sw = s.area.width();
    s.pixels.resize(static_cast<std::size_t>(sw) * static_cast<std::size_t>(s.area.rows.count));
    const auto bytes = static_cast<std::size_t>(sw) * 4;
    for (int y = 0; y < s.area.rows.count; ++y)
        std::memcpy(s.pixels.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(sw),
                    aside_.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(w) + s.area.left, bytes);
    keep.taken = true;
}

void Rasterizer::replay(const Scene& scene, _cairo_surface* target, Rows rows, int width, int height,
                        const std::optional<Color>& base, const Prepared& prepared, bool cull_rows,
                        std::optional<std::pair<int, int>> columns, std::uint32_t from, Keep* keep) {
    if (patterns_generation_ != kept_->generation()) {
        forget_patterns();
        patterns_generation_ = kept_->generation();
    }
    cairo_t* cr = cairo_create(target);
    if (base) {
        cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
        cairo_set_source_rgba(cr, base->r, base->g, base->b, base->a);
        cairo_paint(cr);
        cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
    }
    // Whole rows only: every coordinate lands on the same pixel grid as on the whole image.
    cairo_translate(cr, 0, -rows.top);
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_GOOD);
    Replay r{*this, cr, width, height, prepared, rows, {}, {}};
    int transforms = 0;
    const auto commands = scene.commands();
    const std::span<const Reach> reach = prepared.reach;
    const bool cull = cull_rows && reach.size() == commands.size();
    // What the commands before `from` drew stands; the transforms they left open are set again.
    for (std::size_t i = 0; i < from && i < commands.size(); ++i) {
        if (const auto* t = std::get_if<cmd::PushTransform>(&commands[i])) {
            cairo_save(cr);
            cairo_matrix_t m;
            cairo_matrix_init(&m, t->transform.a, t->transform.b, t->transform.c, t->transform.d, t->transform.e,
                              t->transform.f);
            cairo_transform(cr, &m);
            ++transforms;
        } else if (std::holds_alternative<cmd::PopTransform>(commands[i]) && transforms > 0) {
            cairo_restore(cr);
            --transforms;
        }
    }
    for (std::size_t i = from; i < commands.size();) {
        // A start is kept only where no clip is open: the pixels are then the target's own.
        if (keep && !keep->taken && i >= keep->start.at) {
            if (i == keep->start.at && r.alphas.empty()) keep_start(*keep, target);
            keep = nullptr;
        }
        // What cannot reach these rows is passed over: the replay of the rows that it does reach
        // draws it.
        if (cull && reach[i].bounded() &&
            (reach[i].bottom <= rows.top || reach[i].top >= rows.end() ||
             (columns && (reach[i].right <= columns->first || reach[i].left >= columns->second)))) {
            i = std::max<std::size_t>(reach[i].next, i + 1);
            continue;
        }
        const auto at = static_cast<std::uint32_t>(i);
        const Command& c = commands[i++];
        std::visit(
            [&](const auto& k) {
                using K = std::decay_t<decltype(k)>;
                if constexpr (std::is_same_v<K, cmd::Fill>)
                    r.fill(scene, k, at);
                else if constexpr (std::is_same_v<K, cmd::Stroke>)
                    r.stroke(scene, k, at);
                else if constexpr (std::is_same_v<K, cmd::PushClip>)
                    r.push_clip(scene, k);
                else if constexpr (std::is_same_v<K, cmd::PopClip>)
                    r.pop_clip();
                else if constexpr (std::is_same_v<K, cmd::BlurredRect>)
                    r.blurred(scene, k, at);
                else if constexpr (std::is_same_v<K, cmd::GlyphRun>)
                    r.glyphs(scene, k, at);
                else if constexpr (std::is_same_v<K, cmd::PushTransform>) {
                    cairo_save(cr);
                    cairo_matrix_t m;
                    cairo_matrix_init(&m, k.transform.a, k.transform.b, k.transform.c, k.transform.d, k.transform.e,
                                      k.transform.f);
                    cairo_transform(cr, &m);
                    ++transforms;
                } else if constexpr (std::is_same_v<K, cmd::PopTransform>) {
                    if (transforms > 0) {
                        cairo_restore(cr);
                        --transforms;
                    }
                }
            },
            c);
    }
    while (!r.alphas.empty()) r.pop_clip();
    while (transforms-- > 0) cairo_restore(cr);
    cairo_destroy(cr);
}

void rasterize(const Scene& scene, Image& image) {
    thread_local Rasterizer r;
    r.rasterize(scene, image);
}

// ---------------------------------------------------------------------------------------------
// Bands on a pool

struct ParallelRasterizer::Pool {
    // Rows and pixels a band holds at the least: thinner or smaller bands cost more in replaying
    // the whole scene again, and in waking a thread, than they give back in balance.
    static constexpr int kMinRows = 32;
    static constexpr long long kMinPixels = 32LL * 2048;
    static constexpr int kBandsPerThread = 2;

    std::vector<std::unique_ptr<Rasterizer>> rasterizers;  // one per thread, the caller's first
    std::vector<std::thread> threads;
    // One wake-up a helper: a frame wakes only the helpers its bands can keep busy.
    std::vector<std::unique_ptr<std::binary_semaphore>> go;
    std::mutex mutex;
    std::condition_variable done;
    unsigned running = 0;
    unsigned last_threads = 0;
    std::atomic<bool> stop{false};

    // The job of the current generation.
    const Scene* scene = nullptr;
    const Image* image = nullptr;
    Color base{};
    // Counts every rasterisation, those that draw nothing too: a start kept by one serves only
    // the next. How many commands at the start of the scene draw as the last one's did.
    std::uint64_t generation = 0;
    // The generation `prepared` was worked out for.
    std::uint64_t prepared_for = 0;
    std::size_t unchanged = 0;
    Prepared prepared;
    KeptPictures kept;
    std::vector<Area> tiles;  // the bands the threads take one by one
    int bands = 0;
    std::atomic<int> next{0};
    // Where the calling thread hands each band on as soon as it is drawn: the bands drawn and
    // not yet handed on (under `mutex`, as a helper finishes each), and those handed on.
    const std::function<void(const Area&)>* ready = nullptr;
    std::vector<int> finished;
    std::vector<int> handing;
    int handed = 0;

    explicit Pool(unsigned n) {
        // A helper reads both lists as soon as it starts, while later helpers are still being
        // added: their storage must never move.
        rasterizers.reserve(n);
        go.reserve(n);
        rasterizers.push_back(std::make_unique<Rasterizer>());
        rasterizers.back()->kept_ = &kept;
        // A thread the system will not start leaves the bands to those that did start.
        try {
            for (unsigned i = 1; i < n; ++i) {
                go.push_back(std::make_unique<std::binary_semaphore>(0));
                rasterizers.push_back(std::make_unique<Rasterizer>());
                rasterizers.back()->kept_ = &kept;
                threads.push_back(vantel_core::spawn_named("Raster-" + std::to_string(i), [this, i] { serve(i); }));
            }
        } catch (const std::system_error&) {
            rasterizers.resize(threads.size() + 1);
            go.resize(threads.size());
        }
    }

    ~Pool() {
        stop.store(true);
        for (auto& g : go) g->release();
        for (auto& t : threads) t.join();
    }

    void draw(unsigned who, int k) {
        const Area& a = tiles[static_cast<std::size_t>(k)];
        if (a.left == 0 && a.right == image->width())
            rasterizers[who]->replay_rows(*scene, *image, a.rows, base, prepared);
        else
            rasterizers[who]->replay_area(*scene, *image, a, base, prepared, unchanged, generation);
    }

    void work(unsigned who) {
        for (int k = next.fetch_add(1); k < bands; k = next.fetch_add(1)) {
            draw(who, k);
            if (ready && who != 0) {
                {
                    std::lock_guard lock(mutex);
                    finished.push_back(k);
                }
                done.notify_one();
            }
        }
    }

    // The bands finished so far, each handed on outside the lock.
    void hand_on(std::unique_lock<std::mutex>& lock) {
        handing.swap(finished);
        finished.clear();
        lock.unlock();
        for (const int k : handing) (*ready)(tiles[static_cast<std::size_t>(k)]);
        handed += static_cast<int>(handing.size());
        handing.clear();
        lock.lock();
    }

    // The calling thread's share when bands are handed on: it draws bands while there are any
    // to take, handing on after each what the helpers have finished, then hands on the rest as
    // they come in.
    void work_and_hand_on() {
        handed = 0;
        for (int k = next.fetch_add(1); k < bands; k = next.fetch_add(1)) {
            draw(0, k);
            (*ready)(tiles[static_cast<std::size_t>(k)]);
            ++handed;
            std::unique_lock lock(mutex);
            if (!finished.empty()) hand_on(lock);
        }
        std::unique_lock lock(mutex);
        while (handed < bands) {
            done.wait(lock, [&] { return !finished.empty(); });
            hand_on(lock);
        }
    }

    void serve(unsigned who) {
        for (;;) {
            go[who - 1]->acquire();
            if (stop.load()) return;
            work(who);
            {
                std::lock_guard lock(mutex);
                --running;
            }
            done.notify_one();
        }
    }

    // The areas (apart from one another, inside the image) share one preparation of the scene.
    void run(const Scene& s, const Image& img, std::span<const Area> areas, Color b,
             const std::function<void(const Area&)>* hand, std::size_t same_start,
             const std::vector<std::uint32_t>* differing) {
        scene = &s;
        unchanged = same_start;
        image = &img;
        base = b;
        ready = hand;
        // Several bands a thread, so that a thread held up by a busy band is made up for.
        const int n = static_cast<int>(rasterizers.size());
        tiles.clear();
        long long all_pixels = 0;
        for (const Area& a : areas) {
            const Rows r = a.rows;
            const long long pixels = static_cast<long long>(r.count) * a.width();
            all_pixels += pixels;
            const int count = static_cast<int>(std::clamp<long long>(
                std::min<long long>(r.count / kMinRows, pixels / kMinPixels), 1, kBandsPerThread * n));
            for (int k = 0; k < count; ++k) {
                const int y0 = r.top + static_cast<int>(static_cast<long long>(r.count) * k / count);
                const int y1 = r.top + static_cast<int>(static_cast<long long>(r.count) * (k + 1) / count);
                tiles.push_back({{y0, y1 - y0}, a.left, a.right});
            }
        }
        bands = static_cast<int>(tiles.size());
        last_threads = 0;
        if (bands == 0) return;
        kept.trim();
        // The last preparation is of the last rasterisation's scene only if no other came between.
        prepare(s, prepared, tiles, img.width(), prepared_for + 1 == generation ? differing : nullptr);
        prepared_for = generation;
        next.store(0, std::memory_order_relaxed);
        // Each small area is a band of its own, yet a few of them (a display and a readout) are
        // still less work than waking a thread: a helper is woken only for a band's worth of pixels.
        const auto helpers = static_cast<unsigned>(
            std::min<long long>({static_cast<long long>(threads.size()), bands - 1, all_pixels / kMinPixels}));
        last_threads = helpers + 1;
        if (helpers == 0) {
            work(0);
            if (ready)
                for (const Area& a : tiles) (*ready)(a);
            return;
        }
        {
            std::lock_guard lock(mutex);
            running = helpers;
            finished.clear();
        }
        for (unsigned i = 0; i < helpers; ++i) go[i]->release();
        if (ready)
            work_and_hand_on();
        else
            work(0);
        std::unique_lock lock(mutex);
        done.wait(lock, [&] { return running == 0; });
    }
};

ParallelRasterizer::ParallelRasterizer(unsigned threads)
    : pool_(std::make_unique<Pool>(threads == 0 ? default_threads() : std::min(threads, 64u))) {}

ParallelRasterizer::~ParallelRasterizer() = default;

unsigned ParallelRasterizer::threads() const noexcept { return static_cast<unsigned>(pool_->rasterizers.size()); }

unsigned ParallelRasterizer::last_threads() const noexcept { return pool_->last_threads; }

unsigned ParallelRasterizer::default_threads() { return std::clamp(std::thread::hardware_concurrency() / 2, 1u, 8u); }

RasterStats ParallelRasterizer::stats() const {
    RasterStats all;
    for (const auto& r : pool_->rasterizers) {
        all.mask_hits += r->stats().mask_hits;
        all.mask_misses += r->stats().mask_misses;
        all.masks_uncached += r->stats().masks_uncached;
        all.pieces_kept += r->stats().pieces_kept;
        all.pieces_drawn += r->stats().pieces_drawn;
        all.starts_kept += r->stats().starts_kept;
    }
    all.kept_bytes = pool_->kept.bytes();
    return all;
}

void ParallelRasterizer::rasterize(const Scene& scene, Image& image, Rows rows, Color base) {
    const Area area{rows, 0, image.width()};
    rasterize(scene, image, std::span<const Area>(&area, 1), base);
}

void ParallelRasterizer::rasterize(const Scene& scene, Image& image, std::span<const Area> areas, Color base,
                                   const std::function<void(const Area&)>& ready, std::size_t unchanged,
                                   const std::vector<std::uint32_t>* differing) {
    ++pool_->generation;
    thread_local std::vector<Area> inside;
    inside.clear();
    for (const Area& a : areas) {
        const Area in = a.cut(image.width(), image.height());
        if (!in.empty()) inside.push_back(in);
    }
    if (inside.empty()) return;
    cairo_surface_flush(image.surface());
    pool_->run(scene, image, inside, base, ready ? &ready : nullptr, unchanged, differing);
    cairo_surface_mark_dirty(image.surface());
}

}  // namespace vantel::graphics
