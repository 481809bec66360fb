#include "vantel/graphics/raster.hpp"

#include <cairo.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>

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

Rasterizer::Rasterizer() = default;

Rasterizer::~Rasterizer() {
    for (auto& [k, s] : masks_) cairo_surface_destroy(s);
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

// Sets the brush as the source; false when it cannot be drawn.
bool set_brush(cairo_t* cr, const Brush& brush, const Affine& t) {
    if (const Color* c = std::get_if<Color>(&brush)) {
        cairo_set_source_rgba(cr, c->r, c->g, c->b, c->a);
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

struct Rasterizer::Replay {
    Rasterizer& self;
    cairo_t* cr;
    int width, height;

    void fill(const Scene& sc, const cmd::Fill& f) {
        if (f.path.empty()) return;
        append_path(cr, sc.path(f.path));
        cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
        if (set_brush(cr, f.brush, f.brush_transform)) cairo_fill(cr);
        cairo_new_path(cr);
    }

    // A stroke in a linear gradient outside any clip group, composited here: its coverage is
    // drawn by Cairo into an alpha mask over its device box, and the gradient is worked out and
    // laid over the target only where the mask covers, row by covered row. Cairo would composite
    // the gradient row by row in floating point, clearing three scanline buffers each time,
    // which is where most of a frame of cords went. False (nothing drawn) when the gradient or
    // the box does not lend itself; the caller then strokes through Cairo.
    template <class F>
    bool gradient_stroke(std::span<const PathEl> els, const LinearGradient& g, const Affine& brush, double grow,
                         F&& shape) {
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
        const int x0 = static_cast<int>(std::max(std::floor(xs.lo - pad), 0.0));
        const int y0 = static_cast<int>(std::max(std::floor(ys.lo - pad), 0.0));
        const int x1 = static_cast<int>(std::min(std::ceil(xs.hi + pad), static_cast<double>(tw)));
        const int y1 = static_cast<int>(std::min(std::ceil(ys.hi + pad), static_cast<double>(th)));
        if (x1 <= x0 || y1 <= y0) return true;  // wholly off this surface
        const int bw = x1 - x0, bh = y1 - y0;

        // The coverage, exactly as Cairo would have used it.
        cairo_surface_t* mask = cairo_image_surface_create(CAIRO_FORMAT_A8, bw, bh);
        if (cairo_surface_status(mask) != CAIRO_STATUS_SUCCESS) {
            cairo_surface_destroy(mask);
            return false;
        }
        cairo_surface_set_device_offset(mask, -x0, -y0);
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
        const unsigned char* cov = cairo_image_surface_get_data(mask);
        const int mstride = cairo_image_surface_get_stride(mask);
        for (int j = 0; j < bh; ++j) {
            const unsigned char* mrow = cov + static_cast<std::ptrdiff_t>(j) * mstride;
            std::uint32_t* drow =
                reinterpret_cast<std::uint32_t*>(dst + static_cast<std::ptrdiff_t>(y0 + j) * dstride) + x0;
            const double py = y0 + j + 0.5;
            for (int i = 0; i < bw; ++i) {
                // Most of a diagonal cord's box is uncovered: pass over it eight bytes at a time.
                if ((i & 7) == 0 && i + 8 <= bw) {
                    std::uint64_t word;
                    std::memcpy(&word, mrow + i, 8);
                    if (word == 0) {
                        i += 7;
                        continue;
                    }
                }
                const unsigned c = mrow[i];
                if (c == 0) continue;
                const double t = tx * (x0 + i + 0.5) + ty * py + t0;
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
        cairo_surface_destroy(mask);
        cairo_surface_mark_dirty_rectangle(target, x0, y0, bw, bh);
        return true;
    }

    void stroke(const Scene& sc, const cmd::Stroke& s) {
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
        auto shape = [&](cairo_t* on) {
            append_path(on, els);
            cairo_stroke(on);
            if (own_caps) {
                append_caps(on, els, st.start_cap, st.end_cap, st.width / 2);
                cairo_set_fill_rule(on, CAIRO_FILL_RULE_WINDING);
                cairo_fill(on);
            }
            cairo_new_path(on);
        };
        if (const auto* g = std::get_if<LinearGradient>(&s.brush);
            g && alphas.empty() && gradient_stroke(els, *g, s.brush_transform, st.width / 2 * stroke_reach(st), shape))
            return;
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

    void blurred(const Scene& sc, const cmd::BlurredRect& b) {
        if (!finite_all({b.x0, b.y0, b.x1, b.y1, b.radius, b.sigma}) || !(b.color.a > 0)) return;
        const double x0 = std::min(b.x0, b.x1), x1 = std::max(b.x0, b.x1);
        const double y0 = std::min(b.y0, b.y1), y1 = std::max(b.y0, b.y1);
        if (!(x1 > x0) || !(y1 > y0)) return;
        const double sigma = std::max(b.sigma, 1e-3);
        // The extent the renderer confines a layer to: 2.5 sigma round the rectangle.
        const double pad = 2.5 * sigma;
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
            mask = cairo_image_surface_create(CAIRO_FORMAT_A8, mw, mh);
            unsigned char* data = cairo_image_surface_get_data(mask);
            const int stride = cairo_image_surface_get_stride(mask);
            for (int j = 0; j < mh; ++j)
                for (int i = 0; i < mw; ++i)
                    data[j * stride + i] = to_byte(self.scratch_[static_cast<std::size_t>(j) * mw + i]);
            cairo_surface_mark_dirty(mask);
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
        cairo_set_source_rgba(cr, b.color.r, b.color.g, b.color.b, b.color.a);
        cairo_mask_surface(cr, mask, wx0, wy0);
        if (owned) cairo_surface_destroy(mask);
        cairo_restore(cr);
    }

    // Glyphs by Cairo's FreeType backend on the embedded faces: hinting only through the font
    // options, metrics never hinted (positions are the layout's). Expanded text fills and
    // strokes the glyph outlines opaquely in a group that is then laid down at the alpha, so
    // the fill and stroke do not double up where they overlap.
    void glyphs(const Scene& sc, const cmd::GlyphRun& g) {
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
            cairo_set_source_rgba(cr, c.r, c.g, c.b, 1.0);
            cairo_glyph_path(cr, glyph_buf.data(), int(glyph_buf.size()));
            cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
            cairo_fill_preserve(cr);
            cairo_set_line_width(cr, 2.0 * g.expansion);
            cairo_set_line_join(cr, CAIRO_LINE_JOIN_MITER);
            cairo_set_miter_limit(cr, 4.0);
            cairo_set_tolerance(cr, 0.1);
            cairo_stroke(cr);
            cairo_pop_group_to_source(cr);
            cairo_paint_with_alpha(cr, c.a);
        } else {
            cairo_set_source_rgba(cr, c.r, c.g, c.b, c.a);
            cairo_show_glyphs(cr, glyph_buf.data(), int(glyph_buf.size()));
        }
        cairo_restore(cr);
    }

    std::vector<float> alphas;
    std::vector<cairo_glyph_t> glyph_buf;
};

// ---------------------------------------------------------------------------------------------
// Reach and change

namespace {

// The device rows of the points of `els` under `t`, grown by `grow` user units and one pixel of
// antialiasing: Bezier curves stay within their control points.
void path_rows(std::span<const PathEl> els, const Affine& t, double grow, Reach& out) {
    Span r;
    for (const PathEl& el : els) {
        const int n = el.verb == Verb::Cubic ? 3 : el.verb == Verb::Quad ? 2 : el.verb == Verb::Close ? 0 : 1;
        for (int k = 0; k < n; ++k) r.add(t.b * el.p[k].x + t.d * el.p[k].y + t.f);
    }
    if (!r.finite || !std::isfinite(grow)) {
        out.top = -INFINITY, out.bottom = INFINITY;
        return;
    }
    if (!(r.lo <= r.hi)) {
        out.top = out.bottom = 0.0;  // draws nothing
        return;
    }
    const double g = grow * std::sqrt(t.a * t.a + t.b * t.b + t.c * t.c + t.d * t.d) + 1.0;
    out.top = r.lo - g;
    out.bottom = r.hi + g;
}

void unbounded(Reach& r) { r.top = -INFINITY, r.bottom = INFINITY; }

// The device rows a glyph run's ink covers, drawn as the replay draws it; none when unbounded.
std::optional<std::pair<double, double>> glyph_rows(const Scene& scene, const cmd::GlyphRun& g, const Affine& ctm) {
    const auto src = scene.glyphs(g.glyphs);
    if (src.empty() || g.face == nullptr || !(g.size > 0.0f) || !std::isfinite(g.size)) return std::pair{0.0, 0.0};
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
    return std::pair{y0 - 2.0, y1 + 2.0};
}

}  // namespace

bool Reach::bounded() const { return std::isfinite(top) && std::isfinite(bottom); }

bool scene_reach(const Scene& scene, std::vector<Reach>& out) {
    const auto commands = scene.commands();
    out.assign(commands.size(), Reach{});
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
                if constexpr (std::is_same_v<K, cmd::Fill>) {
                    path_rows(scene.path(k.path), r.ctm, 0.0, r);
                } else if constexpr (std::is_same_v<K, cmd::Stroke>) {
                    const StrokeStyle& st = k.style;
                    if (k.path.empty() || !(st.width > 0) || !std::isfinite(st.width)) {
                        r.top = r.bottom = 0.0;
                        return;
                    }
                    path_rows(scene.path(k.path), r.ctm, st.width / 2 * stroke_reach(st), r);
                } else if constexpr (std::is_same_v<K, cmd::BlurredRect>) {
                    if (!finite_all({k.x0, k.y0, k.x1, k.y1, k.radius, k.sigma})) {
                        r.top = r.bottom = 0.0;
                        return;
                    }
                    // The mask's extent: 2.5 sigma round the rectangle, on whole units.
                    const double pad = 2.5 * std::max(k.sigma, 1e-3) + 1.0;
                    const PathEl corners[] = {
                        {Verb::Move, {Vec2{std::min(k.x0, k.x1) - pad, std::min(k.y0, k.y1) - pad}}},
                        {Verb::Line, {Vec2{std::max(k.x0, k.x1) + pad, std::min(k.y0, k.y1) - pad}}},
                        {Verb::Line, {Vec2{std::max(k.x0, k.x1) + pad, std::max(k.y0, k.y1) + pad}}},
                        {Verb::Line, {Vec2{std::min(k.x0, k.x1) - pad, std::max(k.y0, k.y1) + pad}}}};
                    path_rows(corners, r.ctm, 0.0, r);
                } else if constexpr (std::is_same_v<K, cmd::PushClip>) {
                    path_rows(scene.path(k.path), r.ctm, 0.0, r);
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
                } else {
                    // Glyphs: their ink as the font measures it.
                    if (const auto span = glyph_rows(scene, k, r.ctm))
                        r.top = span->first, r.bottom = std::max(span->first, span->second);
                    else
                        unbounded(r);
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

namespace {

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

Rows changed_rows(const Scene& before, const Scene& after, int height) {
    const Rows all{0, std::max(height, 0)};
    thread_local std::vector<Reach> ra, rb;
    if (!scene_reach(before, ra) || !scene_reach(after, rb)) return all;
    const auto ca = before.commands(), cb = after.commands();
    Span rows;
    // Adds what command i of one scene draws; false when that cannot be bounded.
    auto add = [&](std::span<const Command> cmds, const std::vector<Reach>& reach, std::size_t i) {
        const Command& c = cmds[i];
        if (std::holds_alternative<cmd::PushTransform>(c) || std::holds_alternative<cmd::PopTransform>(c) ||
            std::holds_alternative<cmd::PopClip>(c))
            return true;  // they draw nothing; what they move is compared under its transform
        if (!reach[i].bounded()) return false;
        if (reach[i].top < reach[i].bottom) rows.add(reach[i].top), rows.add(reach[i].bottom);
        return true;
    };
    auto differs = [&](std::size_t i, std::size_t j) {
        return !(ra[i].ctm == rb[j].ctm) || !same(before, ca[i], after, cb[j]);
    };
    if (ca.size() == cb.size()) {
        for (std::size_t i = 0; i < ca.size(); ++i) {
            if (ca[i].index() != cb[i].index()) return all;  // the nesting may differ from here on
            if (!differs(i, i)) continue;
            if (!add(ca, ra, i) || !add(cb, rb, i)) return all;
        }
    } else {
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
        if (!balanced(ca.subspan(p, ca.size() - q - p)) || !balanced(cb.subspan(p, cb.size() - q - p))) return all;
        for (std::size_t i = p; i < ca.size() - q; ++i)
            if (!add(ca, ra, i)) return all;
        for (std::size_t i = p; i < cb.size() - q; ++i)
            if (!add(cb, rb, i)) return all;
    }
    if (!rows.finite) return all;
    const double top = std::max(std::floor(rows.lo), 0.0);
    const double bottom = std::min(std::ceil(rows.hi), static_cast<double>(all.count));
    if (!(top < bottom)) return {};
    return {static_cast<int>(top), static_cast<int>(bottom - top)};
}

void Rasterizer::rasterize(const Scene& scene, Image& image) {
    rasterize(scene, image, {0, image.height()}, std::nullopt);
}

void Rasterizer::rasterize(const Scene& scene, Image& image, Rows rows, const std::optional<Color>& base) {
    rows = rows.cut({0, image.height()});
    if (rows.empty()) return;
    if (rows.count == image.height()) {
        replay(scene, image.surface(), rows, image.width(), image.height(), base, {});
        cairo_surface_flush(image.surface());
        return;
    }
    cairo_surface_flush(image.surface());
    scene_reach(scene, reach_);
    replay_rows(scene, image, rows, base, reach_);
    cairo_surface_mark_dirty(image.surface());
}

void Rasterizer::replay_rows(const Scene& scene, const Image& image, Rows rows, const std::optional<Color>& base,
                             std::span<const Reach> reach) {
    // The rows' own surface over the image's memory: what is drawn there lands in the image.
    cairo_surface_t* whole = image.surface();
    const int stride = cairo_image_surface_get_stride(whole);
    unsigned char* data = cairo_image_surface_get_data(whole) + static_cast<std::ptrdiff_t>(rows.top) * stride;
    cairo_surface_t* target =
        cairo_image_surface_create_for_data(data, CAIRO_FORMAT_ARGB32, image.width(), rows.count, stride);
    replay(scene, target, rows, image.width(), image.height(), base, reach);
    cairo_surface_finish(target);
    cairo_surface_destroy(target);
}

void Rasterizer::replay(const Scene& scene, _cairo_surface* target, Rows rows, int width, int height,
                        const std::optional<Color>& base, std::span<const Reach> reach) {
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
    Replay r{*this, cr, width, height, {}, {}};
    int transforms = 0;
    const auto commands = scene.commands();
    const bool cull = reach.size() == commands.size();
    for (std::size_t i = 0; i < commands.size();) {
        // What cannot reach these rows is passed over: the replay of the rows that it does reach
        // draws it.
        if (cull && reach[i].bounded() && (reach[i].bottom <= rows.top || reach[i].top >= rows.end())) {
            i = std::max<std::size_t>(reach[i].next, i + 1);
            continue;
        }
        const Command& c = commands[i++];
        std::visit(
            [&](const auto& k) {
                using K = std::decay_t<decltype(k)>;
                if constexpr (std::is_same_v<K, cmd::Fill>)
                    r.fill(scene, k);
                else if constexpr (std::is_same_v<K, cmd::Stroke>)
                    r.stroke(scene, k);
                else if constexpr (std::is_same_v<K, cmd::PushClip>)
                    r.push_clip(scene, k);
                else if constexpr (std::is_same_v<K, cmd::PopClip>)
                    r.pop_clip();
                else if constexpr (std::is_same_v<K, cmd::BlurredRect>)
                    r.blurred(scene, k);
                else if constexpr (std::is_same_v<K, cmd::GlyphRun>)
                    r.glyphs(scene, k);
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
    // Rows a band holds at the least: thinner bands cost more in replaying the whole scene
    // again than they give back in balance.
    static constexpr int kMinRows = 32;
    static constexpr int kBandsPerThread = 2;

    std::vector<std::unique_ptr<Rasterizer>> rasterizers;  // one per thread, the caller's first
    std::vector<std::thread> threads;
    std::mutex mutex;
    std::condition_variable wake, done;
    std::uint64_t generation = 0;
    unsigned running = 0;
    bool stop = false;

    // The job of the current generation.
    const Scene* scene = nullptr;
    const Image* image = nullptr;
    Rows area{};
    Color base{};
    std::vector<Reach> reach;
    int bands = 0;
    std::atomic<int> next{0};

    explicit Pool(unsigned n) {
        rasterizers.push_back(std::make_unique<Rasterizer>());
        // A thread the system will not start leaves the bands to those that did start.
        try {
            for (unsigned i = 1; i < n; ++i) {
                rasterizers.push_back(std::make_unique<Rasterizer>());
                threads.push_back(vantel_core::spawn_named("Raster-" + std::to_string(i), [this, i] { serve(i); }));
            }
        } catch (const std::system_error&) {
            rasterizers.resize(threads.size() + 1);
        }
    }

    ~Pool() {
        {
            std::lock_guard lock(mutex);
            stop = true;
        }
        wake.notify_all();
        for (auto& t : threads) t.join();
    }

    Rows band(int k) const {
        const int y0 = area.top + static_cast<int>(static_cast<long long>(area.count) * k / bands);
        const int y1 = area.top + static_cast<int>(static_cast<long long>(area.count) * (k + 1) / bands);
        return {y0, y1 - y0};
    }

    void work(unsigned who) {
        for (int k = next.fetch_add(1); k < bands; k = next.fetch_add(1))
            rasterizers[who]->replay_rows(*scene, *image, band(k), base, reach);
    }

    void serve(unsigned who) {
        std::uint64_t seen = 0;
        for (;;) {
            {
                std::unique_lock lock(mutex);
                wake.wait(lock, [&] { return stop || generation != seen; });
                if (stop) return;
                seen = generation;
            }
            work(who);
            {
                std::lock_guard lock(mutex);
                --running;
            }
            done.notify_one();
        }
    }

    void run(const Scene& s, const Image& img, Rows a, Color b) {
        scene = &s;
        image = &img;
        area = a;
        base = b;
        // Several bands a thread, so that a thread held up by a busy band is made up for.
        const int n = static_cast<int>(rasterizers.size());
        bands = std::clamp(a.count / kMinRows, 1, kBandsPerThread * n);
        scene_reach(s, reach);
        next.store(0, std::memory_order_relaxed);
        if (bands == 1 || threads.empty()) {
            work(0);
            return;
        }
        {
            std::lock_guard lock(mutex);
            running = static_cast<unsigned>(threads.size());
            ++generation;
        }
        wake.notify_all();
        work(0);
        std::unique_lock lock(mutex);
        done.wait(lock, [&] { return running == 0; });
    }
};

ParallelRasterizer::ParallelRasterizer(unsigned threads)
    : pool_(std::make_unique<Pool>(threads == 0 ? default_threads() : std::min(threads, 64u))) {}

ParallelRasterizer::~ParallelRasterizer() = default;

unsigned ParallelRasterizer::threads() const noexcept { return static_cast<unsigned>(pool_->rasterizers.size()); }

unsigned ParallelRasterizer::default_threads() { return std::clamp(std::thread::hardware_concurrency() / 2, 1u, 8u); }

RasterStats ParallelRasterizer::stats() const {
    RasterStats all;
    for (const auto& r : pool_->rasterizers) {
        all.mask_hits += r->stats().mask_hits;
        all.mask_misses += r->stats().mask_misses;
        all.masks_uncached += r->stats().masks_uncached;
    }
    return all;
}

void ParallelRasterizer::rasterize(const Scene& scene, Image& image, Rows area, Color base) {
    area = area.cut({0, image.height()});
    if (area.empty()) return;
    cairo_surface_flush(image.surface());
    pool_->run(scene, image, area, base);
    cairo_surface_mark_dirty(image.surface());
}

}  // namespace vantel::graphics
