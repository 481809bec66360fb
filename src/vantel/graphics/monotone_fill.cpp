#include "vantel/graphics/monotone_fill.hpp"

#include <algorithm>
#include <array>
#include <cmath>

namespace vantel::graphics {

bool crosses_verticals_twice(std::span<const Vec2> points) {
    const std::size_t n = points.size();
    if (n < 3) return false;
    int turns = 0, last = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const double a = points[i].x, b = points[(i + 1) % n].x;
        if (!std::isfinite(a) || !std::isfinite(points[i].y)) return false;
        const int dir = b > a ? 1 : b < a ? -1 : 0;
        if (dir == 0) continue;
        if (last != 0 && dir != last) ++turns;
        last = dir;
    }
    // Going round, the last run of one sign meets the first: its turn was counted only if the
    // start sits inside a run.
    int first = 0;
    for (std::size_t i = 0; i < n && first == 0; ++i) {
        const double a = points[i].x, b = points[(i + 1) % n].x;
        first = b > a ? 1 : b < a ? -1 : 0;
    }
    if (first != 0 && last != first) ++turns;
    return turns <= 2;
}

namespace {

// The integral over (-inf, t] of the share of a row's height the edge lies left of t, for an
// edge running from lo to hi across the row (lo < hi).
double left_of(double t, double lo, double hi) {
    if (t <= lo) return 0.0;
    if (t >= hi) return 0.5 * (hi - lo) + (t - hi);
    return 0.5 * (t - lo) * (t - lo) / (hi - lo);
}

}  // namespace

void monotone_coverage(std::span<const Vec2> points, int left, int top, int width, int height, std::vector<float>& out,
                       std::vector<ColumnRows>* columns) {
    out.assign(static_cast<std::size_t>(std::max(width, 0)) * static_cast<std::size_t>(std::max(height, 0)), 0.0f);
    if (columns) columns->assign(static_cast<std::size_t>(std::max(width, 0)), ColumnRows{height, 0});
    if (width <= 0 || height <= 0 || points.size() < 3) return;
    // A column's covered rows lie between where the shape's top and bottom cross it: each edge,
    // level ones too, marks the rows and columns of its box, what lies beyond the rows asked for
    // the nearest of them.
    const auto mark = [&](const Vec2& a, const Vec2& b) {
        if (!columns) return;
        const double x0 = std::min(a.x, b.x), x1 = std::max(a.x, b.x);
        const double y0 = std::floor(std::min(a.y, b.y)), y1 = std::floor(std::max(a.y, b.y));
        const auto row = [&](double y) { return static_cast<int>(std::clamp(y, 0.0, height - 1.0)); };
        const int first = row(y0), end = row(y1) + 1;
        const int c0 = static_cast<int>(std::clamp(std::floor(x0), 0.0, width - 1.0)),
                  c1 = static_cast<int>(std::clamp(std::floor(x1), 0.0, width - 1.0));
        for (int c = c0; c <= c1; ++c) {
            ColumnRows& r = (*columns)[static_cast<std::size_t>(c)];
            r.first = std::min(r.first, first), r.end = std::max(r.end, end);
        }
    };
    // Cells past the right column take what an edge in the last column hands on.
    const std::size_t stride = static_cast<std::size_t>(width) + 2;
    thread_local std::vector<double> acc;
    acc.assign(stride * static_cast<std::size_t>(height), 0.0);
    const std::size_t n = points.size();
    for (std::size_t k = 0; k < n; ++k) {
        Vec2 a{points[k].x - left, points[k].y - top};
        Vec2 b{points[(k + 1) % n].x - left, points[(k + 1) % n].y - top};
        mark(a, b);
        if (a.y == b.y) continue;
        // Downward edges add, upward ones take away; which is which does not matter, as the
        // polygon's winding is one sign everywhere it covers.
        double dir = 1.0;
        if (a.y > b.y) std::swap(a, b), dir = -1.0;
        const double dxdy = (b.x - a.x) / (b.y - a.y);
        const int first = std::max(0, static_cast<int>(std::floor(a.y)));
        const int end = std::min(height, static_cast<int>(std::ceil(b.y)));
        for (int row = first; row < end; ++row) {
            // Worked out from the edge's own ends for every row, not stepped from the row
            // above, so that a row comes out the same whichever rows are drawn.
            const double y0 = std::max(static_cast<double>(row), a.y), y1 = std::min(row + 1.0, b.y);
            const double dy = y1 - y0;
            if (!(dy > 0.0)) continue;
            const double x0 = a.x + dxdy * (y0 - a.y), x1 = a.x + dxdy * (y1 - a.y);
            const double lo = std::clamp(std::min(x0, x1), 0.0, static_cast<double>(width));
            const double hi = std::clamp(std::max(x0, x1), 0.0, static_cast<double>(width));
            const double d = dy * dir;
            double* cells = acc.data() + static_cast<std::size_t>(row) * stride;
            const int c0 = static_cast<int>(std::floor(lo));
            if (hi - lo < 1e-9 || hi <= c0 + 1.0) {
                // Within one column: the part of it right of the edge's mean x is covered.
                const double inside = c0 + 1.0 - 0.5 * (lo + hi);
                cells[c0] += d * inside;
                cells[c0 + 1] += d * (1.0 - inside);
                continue;
            }
            const int c1 = static_cast<int>(std::ceil(hi)) - 1;
            double before = 0.0;
            for (int c = c0; c <= c1; ++c) {
                const double share = left_of(c + 1.0, lo, hi) - left_of(static_cast<double>(c), lo, hi);
                cells[c] += d * (share - before);
                before = share;
            }
            cells[c1 + 1] += d * (1.0 - before);
        }
    }
    // Each row's running sum waits on its last addition; four rows summed side by side keep the
    // processor busy meanwhile, each row's additions in their own order.
    constexpr int kSideBySide = 4;
    const auto w = static_cast<std::size_t>(width);
    int row = 0;
    for (; row + kSideBySide <= height; row += kSideBySide) {
        const double* cells = acc.data() + static_cast<std::size_t>(row) * stride;
        float* dst = out.data() + static_cast<std::size_t>(row) * w;
        std::array<double, kSideBySide> sum{};
        for (std::size_t c = 0; c < w; ++c)
            for (std::size_t r = 0; r < kSideBySide; ++r) {
                sum[r] += cells[r * stride + c];
                dst[r * w + c] = static_cast<float>(std::min(1.0, std::fabs(sum[r])));
            }
    }
    for (; row < height; ++row) {
        const double* cells = acc.data() + static_cast<std::size_t>(row) * stride;
        float* dst = out.data() + static_cast<std::size_t>(row) * w;
        double sum = 0.0;
        for (std::size_t c = 0; c < w; ++c) {
            sum += cells[c];
            dst[c] = static_cast<float>(std::min(1.0, std::fabs(sum)));
        }
    }
}

bool rises_in_x(std::span<const Vec2> points) {
    for (std::size_t i = 0; i < points.size(); ++i) {
        if (!std::isfinite(points[i].x) || !std::isfinite(points[i].y)) return false;
        if (i > 0 && !(points[i].x > points[i - 1].x)) return false;
    }
    return true;
}

namespace {

// Where a vertical line meets a piece of the stroke, as the rows [top, bottom] it spans there.
struct Slice {
    double top = INFINITY, bottom = -INFINITY;
    void add(double y) {
        top = std::min(top, y);
        bottom = std::max(bottom, y);
    }
};

// The stroke of one segment from `a` (x rising along it): the points within the half width of
// its line (a slab of a fixed height over each column) whose foot falls on the segment (a slab
// across it).
struct Band {
    Vec2 a;
    double slope = 0, height = 0;  // the line's slope, the half height of the slab along it
    double dx = 0, dy = 0, len2 = 0;
    double lo = 0, hi = 0;  // the columns it spans
    Band(Vec2 from, Vec2 to, double half) : a(from), dx(to.x - from.x), dy(to.y - from.y) {
        len2 = dx * dx + dy * dy;
        slope = dy / dx;
        height = half * std::sqrt(len2) / dx;
        const double nx = std::fabs(dy) / std::sqrt(len2) * half;
        lo = from.x - nx, hi = to.x + nx;
    }
    void cut(double x, Slice& s) const {
        if (x < lo || x > hi) return;
        double top = a.y + slope * (x - a.x) - height, bottom = top + 2 * height;
        // Cut by the slab across the segment, it only shrinks: within what the vertical already
        // meets it adds nothing, and the divisions are spared.
        if (top >= s.top && bottom <= s.bottom) return;
        const double along = (x - a.x) * dx;
        if (dy == 0.0) {
            if (along < 0.0 || along > len2) return;
        } else {
            double t0 = a.y - along / dy, t1 = a.y + (len2 - along) / dy;
            if (t0 > t1) std::swap(t0, t1);
            top = std::max(top, t0), bottom = std::min(bottom, t1);
        }
        if (top <= bottom) s.add(top), s.add(bottom);
    }
};

}  // namespace

void graph_stroke_coverage(std::span<const Vec2> points, double half, bool round_ends, int left, int top, int width,
                           int height, std::vector<float>& out, std::vector<ColumnRows>* columns) {
    out.assign(static_cast<std::size_t>(std::max(width, 0)) * static_cast<std::size_t>(std::max(height, 0)), 0.0f);
    if (columns) columns->assign(static_cast<std::size_t>(std::max(width, 0)), ColumnRows{height, 0});
    const std::size_t n = points.size();
    if (width <= 0 || height <= 0 || n < 2 || !(half > 0.0)) return;
    thread_local std::vector<Band> bands;
    bands.clear();
    for (std::size_t i = 0; i + 1 < n; ++i)
        bands.emplace_back(Vec2{points[i].x - left, points[i].y - top},
                           Vec2{points[i + 1].x - left, points[i + 1].y - top}, half);
    // The round joins, and the round ends when asked for.
    const auto disc = [&](std::size_t i, double x, Slice& s) {
        const double dx = x - (points[i].x - left);
        if (std::fabs(dx) > half) return;
        if (const double y = points[i].y - top; y - half >= s.top && y + half <= s.bottom) return;
        const double dy = std::sqrt(half * half - dx * dx), y = points[i].y - top;
        s.add(y - dy), s.add(y + dy);
    };
    const double step = 1.0 / kStrokeSteps;
    thread_local std::vector<int> whole;
    thread_local std::vector<double> part;
    whole.assign(static_cast<std::size_t>(height) + 1, 0);
    part.assign(static_cast<std::size_t>(height), 0.0);
    std::size_t first = 0;
    for (int c = 0; c < width; ++c) {
        // The rows this column's verticals touch: a line crosses a few of a display's rows a
        // column, and the rest of the column stays clear.
        std::size_t lo = static_cast<std::size_t>(height), hi = 0;
        for (int k = 0; k < kStrokeSteps; ++k) {
            const double x = c + (k + 0.5) * step;
            // The segments' columns rise with their points, give or take the half width.
            while (first < bands.size() && bands[first].hi + half < x) ++first;
            Slice s;
            for (std::size_t j = first; j < bands.size() && points[j].x - left - half <= x; ++j) {
                bands[j].cut(x, s);
                if (j > 0 || round_ends) disc(j, x, s);
                if (j + 1 == bands.size() && round_ends) disc(j + 1, x, s);
            }
            if (!(s.top < s.bottom) || s.bottom <= 0.0 || s.top >= height) continue;
            // The vertical's share of each row it crosses: a step for the rows it crosses whole,
            // counted once a column, and its share of the rows its ends lie in. Which rows are
            // which follows from where it lies, not from the rows asked for.
            const double ft = std::floor(s.top), fb = std::floor(s.bottom);
            if (ft == fb) {
                const auto row = static_cast<std::size_t>(ft);
                part[row] += (s.bottom - s.top) * step;
                lo = std::min(lo, row), hi = std::max(hi, row);
                continue;
            }
            if (ft >= 0.0) part[static_cast<std::size_t>(ft)] += (ft + 1.0 - s.top) * step;
            if (fb < height) part[static_cast<std::size_t>(fb)] += (s.bottom - fb) * step;
            const auto whole_from = static_cast<std::size_t>(std::max(ft + 1.0, 0.0));
            const auto whole_end = static_cast<std::size_t>(std::min(fb, static_cast<double>(height)));
            if (whole_from < whole_end) ++whole[whole_from], --whole[whole_end];
            lo = std::min(lo, static_cast<std::size_t>(std::max(ft, 0.0)));
            hi = std::max(hi, static_cast<std::size_t>(std::min(fb, height - 1.0)));
        }
        if (columns && lo <= hi)
            (*columns)[static_cast<std::size_t>(c)] = {static_cast<int>(lo), static_cast<int>(hi) + 1};
        int crossing = 0;
        for (std::size_t row = lo; row <= hi; ++row) {
            crossing += whole[row];
            const double v = crossing * step + part[row];
            out[row * static_cast<std::size_t>(width) + c] = static_cast<float>(std::min(v, 1.0));
            whole[row] = 0;
            part[row] = 0.0;
        }
        whole[static_cast<std::size_t>(height)] = 0;
    }
}

}  // namespace vantel::graphics
