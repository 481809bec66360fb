/*
 * Turns drawing calls into paths, fills and strokes recorded in a Scene. Logical coordinates go
 * through map, which shifts by the camera and multiplies by the scale, while widths and radii are
 * scaled separately; the raw calls and push_rounded_clip take pixel positions as they are. A
 * typical shape takes a mark, pushes its path elements, then paints the range since that mark, so
 * nothing else may be pushed in between. Text goes straight to the scene or, inside a batch scope,
 * waits until end_batch closes the outermost scope.
 */
#include "vantel/surface/scaled.hpp"

#include "vantel/fonts/fonts.hpp"

#include <algorithm>
#include <cmath>

#include "vantel_core/fatal.hpp"

namespace vantel::surface {

using namespace graphics;
using outline::Outline;
using outline::Profile;
using outline::SmoothRect;

namespace {

bool finite4(double a, double b, double c, double d) {
    return std::isfinite(a) && std::isfinite(b) && std::isfinite(c) && std::isfinite(d);
}

Outline scaled_outline(const Outline& o, float k) {
    Outline s = o;
    for (float& r : s.radii) r *= k;
    return s;
}

}  // namespace

// Continues from the scene's current point, so the caller must already be at angle start on the
// circle. Angles are in radians, and a negative sweep runs the other way because step and k change
// sign together.
void append_arc(Scene& scene, Vec2 c, double r, double start, double sweep) {
    // Converting a NaN or infinite piece count to int would be undefined, so such an arc adds
    // nothing.
    if (!std::isfinite(sweep) || !std::isfinite(start)) return;
    // Pieces span at most a quarter turn, where one cubic stays close to the circle. The 1e-9
    // keeps rounding noise from adding a piece, so a full turn gives 4, not 5. A zero sweep still
    // gives 1, which keeps the division below valid.
    const int pieces = std::max(1, static_cast<int>(std::ceil(std::fabs(sweep) / (M_PI / 2) - 1e-9)));
    const double step = sweep / pieces;
    // Handle length per unit radius; a quarter turn gives 4/3 * tan(pi/8), about 0.5523.
    const double k = 4.0 / 3.0 * std::tan(step / 4);
    double a = start;
    for (int i = 0; i < pieces; ++i) {
        const double b = a + step;
        const Vec2 p0{c.x + r * std::cos(a), c.y + r * std::sin(a)};
        const Vec2 p3{c.x + r * std::cos(b), c.y + r * std::sin(b)};
        const Vec2 c1{p0.x - k * r * std::sin(a), p0.y + k * r * std::cos(a)};
        const Vec2 c2{p3.x + k * r * std::sin(b), p3.y - k * r * std::cos(b)};
        scene.curve_to(c1, c2, p3);
        a = b;
    }
}

// The scene and the shadow renderer are kept as pointers and must outlive this object.
ScaledGraphics::ScaledGraphics(Scene& scene, elevation::ShadowRenderer& shadows, float scale, float viewport_width,
                               float viewport_height, float waveform_detail)
    : transform_(Affine::scale(scale)),
      viewport_{viewport_width, viewport_height},
      scene_(&scene),
      shadows_(&shadows),
      scale_(scale),
      waveform_detail_(waveform_detail) {}

void ScaledGraphics::set_scale(float s) {
    scale_ = s;
    set_camera(camera_.x, camera_.y);
}

// Keeps transform_ in step with map: at scale 2 with the camera at x 10, logical x 15 lands on
// pixel 10. Brushes use transform_ and points use map, so a gradient would slide off its shape if
// the two differed.
void ScaledGraphics::set_camera(float x, float y) {
    camera_ = {x, y};
    transform_ = Affine::scale(scale_) * Affine::translate(-static_cast<double>(x), -static_cast<double>(y));
}

void ScaledGraphics::clear_camera() {
    camera_ = {0.0f, 0.0f};
    transform_ = Affine::scale(scale_);
}

Vec2 ScaledGraphics::map(float x, float y) const {
    return {static_cast<double>((x - camera_.x) * scale_), static_cast<double>((y - camera_.y) * scale_)};
}

// Places a point given relative to an origin; the camera is taken off the origin alone. With scale
// 2, camera 10, origin 15 and p.x 3 the result is 6 + 10 = 16.
Vec2 ScaledGraphics::map_origin(Point p, float ox, float oy) const {
    return {static_cast<double>(p.x * scale_ + (ox - camera_.x) * scale_),
            static_cast<double>(p.y * scale_ + (oy - camera_.y) * scale_)};
}

void ScaledGraphics::end_batch() {
    // Nested scopes flush once, when the outermost closes.
    if (--batch_depth_ == 0 && batch_) batch_->flush(*scene_);
}

const fonts::TextSettings& ScaledGraphics::text_settings() const {
    static const fonts::TextSettings defaults;
    return text_settings_ ? *text_settings_ : defaults;
}

// Takes a pixel position. Batched text enters the scene at the flush, so it lands after shapes
// recorded between this call and the end of the scope; a block that is not batchable is drawn at
// once.
void ScaledGraphics::place_text(Vec2 at, Color c, const fonts::ScaledTextBlock& block) {
    if (batch_depth_ > 0 && batch_ && block.batchable())
        block.add_to(*batch_, float(at.x), float(at.y), c, text_settings());
    else
        block.draw(*scene_, Affine::translate(at.x, at.y), c, text_settings());
}

void ScaledGraphics::draw_scaled_text(float x, float y, Color c, const fonts::ScaledTextBlock& block) {
    const float px = block.height() * scale_;
    // The negated test also drops a NaN height. Between 7 and 8 pixels the text fades in, so 7.25
    // pixels draws at a quarter of the colour's alpha.
    if (!(px >= 7.0f)) return;
    if (px < 8.0f) c = c.times_alpha(px - 7.0f);
    place_text(map(x, y), c, block);
}

// A depth of zero makes place_text draw directly, so this text keeps its order among the shapes
// around it. Restoring the depth leaves the open scope and its collected text as they were.
void ScaledGraphics::draw_scaled_text_now(float x, float y, Color c, const fonts::ScaledTextBlock& block) {
    const std::uint32_t depth = batch_depth_;
    batch_depth_ = 0;
    draw_scaled_text(x, y, c, block);
    batch_depth_ = depth;
}

void ScaledGraphics::draw_raw_text(float x, float y, Color c, const fonts::ScaledTextBlock& block) {
    place_text({x, y}, c, block);
}

// The point is in pixels, but the block's size is logical and is scaled here. Anchors 1, 2 and 3
// put the point at the middle of the left edge, the centre and the middle of the right edge; other
// values mean the top left corner. Anchor 3 at (100, 50) with a 30 by 20 pixel block starts at
// (70, 40).
std::array<float, 4> ScaledGraphics::draw_raw_text_anchored(float x, float y, int anchor, Color c,
                                                            const fonts::ScaledTextBlock& block) {
    const float w = block.width() * scale_, h = block.height() * scale_;
    float left = x, top = y;
    switch (anchor) {
        case 1: top = y - h / 2.0f; break;
        case 2:
            left = x - w / 2.0f;
            top = y - h / 2.0f;
            break;
        case 3:
            left = x - w;
            top = y - h / 2.0f;
            break;
        default: break;
    }
    draw_raw_text(left, top, c, block);
    return {left, top, w, h};
}

// Draws directly even inside a batch, because add_to is given a position but no rotation. Small
// sizes are not faded or dropped.
void ScaledGraphics::draw_scaled_text_rotated_90_cw(float x, float y, Color c, const fonts::ScaledTextBlock& block) {
    const Vec2 at = map(x, y);
    // A quarter turn that sends the text's x axis up the screen: (x, y) -> (y, -x).
    block.draw(*scene_, Affine{0.0, -1.0, 1.0, 0.0, at.x, at.y}, c, text_settings());
}

void ScaledGraphics::begin_mono_page(fonts::MonoPage& page, fonts::Fonts& fonts, float size) {
    fonts::MonoFace face = fonts.grid_face(size, scale_);
    const float px = face.line_height * scale_;
    const bool shown = px >= 7.0f;
    const float opacity = px < 8.0f ? px - 7.0f : 1.0f;
    // The face is moved away here, so its line height has to be read first. Below 7 pixels opacity
    // is negative and goes along with shown being false. The page gets the scale and camera now,
    // so both must be set before this call.
    page.begin(std::move(face), scale_, camera_.x, camera_.y, shown, opacity);
}

void ScaledGraphics::draw_mono_page(const fonts::MonoPage& page) { page.draw(*scene_, text_settings()); }

void ScaledGraphics::draw_text_simple(float x, float y, Color c, fonts::Fonts& fonts, std::string_view text,
                                      float size) {
    const fonts::ScaledTextBlock block = fonts.layout_regular_uncached(text, size, scale_);
    draw_scaled_text(x, y, c, block);
}

// Pushes the path without painting it, so callers take their mark first. Corners may come in
// either order; the radii refer to the corners after sorting and are limited to the box's size.
void ScaledGraphics::rounded(double x0, double y0, double x1, double y1, Corners radii) {
    const double l = std::min(x0, x1), r = std::max(x0, x1), t = std::min(y0, y1), b = std::max(y0, y1);
    const Corners lim = radii.limited(r - l, b - t);
    thread_local std::vector<PathEl> els;
    // The buffer is reused between calls and path_elements appends, so old elements must go first.
    els.clear();
    SmoothRect{l, t, r, b, lim.array(), Profile::circular()}.path_elements(els);
    for (const PathEl& e : els) scene_->push_element(e);
}

void ScaledGraphics::circle_path(Vec2 c, double r) {
    scene_->move_to({c.x + r, c.y});
    append_arc(*scene_, c, r, 0.0, 2 * M_PI);
    scene_->close();
}

void ScaledGraphics::stroke_now(std::uint32_t mark, double width, Join join, Cap start, Cap end, const Brush& b,
                                const Affine& brush_transform, std::array<double, 2> dashes) {
    StrokeStyle st;
    st.width = width;
    st.join = join;
    st.start_cap = start;
    st.end_cap = end;
    st.dashes = dashes;
    scene_->stroke(scene_->since(mark), st, b, brush_transform);
}

void ScaledGraphics::draw_raw_rect(float x0, float y0, float x1, float y1, Color c) {
    const auto m = scene_->mark();
    scene_->rect({x0, y0}, {x1, y1});
    scene_->fill(scene_->since(m), c);
}

void ScaledGraphics::draw_rect(float x0, float y0, float x1, float y1, Color c) {
    const auto m = scene_->mark();
    scene_->rect(map(x0, y0), map(x1, y1));
    scene_->fill(scene_->since(m), c);
}

void ScaledGraphics::draw_rounded_rect(float x0, float y0, float x1, float y1, Corners radii, Color c) {
    const Vec2 a = map(x0, y0), b = map(x1, y1);
    const auto m = scene_->mark();
    // map handles points only, so lengths need the scale by hand: a radius of 4 at scale 2 becomes
    // 8 pixels.
    rounded(a.x, a.y, b.x, b.y, {radii.tl * scale_, radii.tr * scale_, radii.br * scale_, radii.bl * scale_});
    scene_->fill(scene_->since(m), c);
}

void ScaledGraphics::stroke_box(float x0, float y0, float x1, float y1, float width, Color c) {
    const auto m = scene_->mark();
    scene_->rect(map(x0, y0), map(x1, y1));
    stroke_now(m, width * scale_, Join::Miter, Cap::Round, Cap::Round, c);
}

void ScaledGraphics::draw_raw_rounded_rect(float x0, float y0, float x1, float y1, Corners radii, Color c) {
    const auto m = scene_->mark();
    rounded(x0, y0, x1, y1, radii);
    scene_->fill(scene_->since(m), c);
}

void ScaledGraphics::draw_raw_rounded_outline(float x0, float y0, float x1, float y1, float radius, float width,
                                              Color c) {
    const auto m = scene_->mark();
    rounded(x0, y0, x1, y1, Corners::all(radius));
    stroke_now(m, width, Join::Round, Cap::Round, Cap::Round, c);
}

void ScaledGraphics::draw_rounded_rectangle_outline(float x0, float y0, float x1, float y1, float radius, float width,
                                                    Color c) {
    const Vec2 a = map(x0, y0), b = map(x1, y1);
    const auto m = scene_->mark();
    rounded(a.x, a.y, b.x, b.y, Corners::all(radius * scale_));
    stroke_now(m, width * scale_, Join::Round, Cap::Round, Cap::Round, c);
}

void ScaledGraphics::draw_raw_vertical_gradient(float x0, float y0, float x1, float y1, Color top, Color bottom) {
    const auto m = scene_->mark();
    scene_->rect({x0, y0}, {x1, y1});
    // Both gradient ends share x0, so the colour changes only with y. top belongs to y0 even when
    // y0 is the larger value.
    const GradientStop stops[2] = {{0.0f, top}, {1.0f, bottom}};
    scene_->fill(scene_->since(m), LinearGradient({x0, y0}, {x0, y1}, stops));
}

void ScaledGraphics::draw_circle(float cx, float cy, float r, Color c) {
    const auto m = scene_->mark();
    circle_path(map(cx, cy), r * scale_);
    scene_->fill(scene_->since(m), c);
}

void ScaledGraphics::draw_raw_circle(float cx, float cy, float r, Color c) {
    const auto m = scene_->mark();
    circle_path({cx, cy}, r);
    scene_->fill(scene_->since(m), c);
}

void ScaledGraphics::draw_circle_outline(float cx, float cy, float r, float width, Color c) {
    const auto m = scene_->mark();
    circle_path(map(cx, cy), r * scale_);
    stroke_now(m, width * scale_, Join::Round, Cap::Round, Cap::Round, c);
}

// The angles are radians and y grows downward, so a positive sweep turns clockwise on screen. The
// line from the centre ends exactly where append_arc begins.
void ScaledGraphics::draw_pie_slice(float cx, float cy, float r, float start, float sweep, Color c) {
    const Vec2 ctr = map(cx, cy);
    const double R = r * scale_;
    const auto m = scene_->mark();
    scene_->move_to(ctr);
    scene_->line_to({ctr.x + R * std::cos(start), ctr.y + R * std::sin(start)});
    append_arc(*scene_, ctr, R, start, sweep);
    scene_->close();
    scene_->fill(scene_->since(m), c);
}

void ScaledGraphics::draw_arc(float cx, float cy, float r, float start, float end, float thickness, Color c) {
    const Vec2 ctr = map(cx, cy);
    // With r 10, thickness 4 and scale 1 the radii are 12 and 8. A thickness above twice r stops
    // the inner radius at 0, and the band becomes a slice reaching the centre.
    const double outer = (r + thickness / 2) * scale_, inner = std::max((r - thickness / 2) * scale_, 0.0f);
    const double sweep = static_cast<double>(end) - start;
    const auto m = scene_->mark();
    scene_->move_to({ctr.x + outer * std::cos(start), ctr.y + outer * std::sin(start)});
    append_arc(*scene_, ctr, outer, start, sweep);
    scene_->line_to({ctr.x + inner * std::cos(end), ctr.y + inner * std::sin(end)});
    // The inner arc runs back from end to start, so the outline closes as one ring segment instead
    // of crossing itself.
    append_arc(*scene_, ctr, inner, end, -sweep);
    scene_->close();
    scene_->fill(scene_->since(m), c);
}

// Butt caps end the line at its points, while draw_raw_line has round caps that reach half a width
// past them.
void ScaledGraphics::draw_line(float x0, float y0, float x1, float y1, float width, Color c) {
    stroke_line(x0, y0, x1, y1, width, Cap::Butt, c);
}

void ScaledGraphics::stroke_line(float x0, float y0, float x1, float y1, float width, Cap cap, Color c) {
    const auto m = scene_->mark();
    scene_->move_to(map(x0, y0));
    scene_->line_to(map(x1, y1));
    stroke_now(m, width * scale_, Join::Round, cap, cap, c);
}

void ScaledGraphics::draw_raw_line(float x0, float y0, float x1, float y1, float width, Color c) {
    draw_raw_line_dashed(x0, y0, x1, y1, width, c, {0.0, 0.0});
}

void ScaledGraphics::draw_raw_line_dashed(float x0, float y0, float x1, float y1, float width, Color c,
                                          std::array<double, 2> dashes) {
    const auto m = scene_->mark();
    scene_->move_to({x0, y0});
    scene_->line_to({x1, y1});
    stroke_now(m, width, Join::Round, Cap::Round, Cap::Round, c, {}, dashes);
}

void ScaledGraphics::draw_polyline(std::span<const Point> points, float width, Color c) {
    draw_polyline_brush(points, width, c);
}

void ScaledGraphics::draw_polyline_brush(std::span<const Point> points, float width, const Brush& brush) {
    if (points.size() < 2) return;
    const auto m = scene_->mark();
    scene_->move_to(map(points[0].x, points[0].y));
    for (std::size_t i = 1; i < points.size(); ++i) scene_->line_to(map(points[i].x, points[i].y));
    // The points are already in pixels but the brush is in logical units, so transform_ goes to
    // the brush alone.
    stroke_now(m, width * scale_, Join::Round, Cap::Butt, Cap::Butt, brush, transform_);
}

void ScaledGraphics::draw_raw_polyline(std::span<const Point> points, float width, Color c) {
    if (points.size() < 2) return;
    const auto m = scene_->mark();
    scene_->move_to({points[0].x, points[0].y});
    for (std::size_t i = 1; i < points.size(); ++i) scene_->line_to({points[i].x, points[i].y});
    stroke_now(m, width, Join::Round, Cap::Round, Cap::Round, c);
}

void ScaledGraphics::draw_polygon(std::span<const Point> points, float origin_x, float origin_y, Color c) {
    draw_polygon_brush(points, origin_x, origin_y, c);
}

void ScaledGraphics::draw_polygon_brush(std::span<const Point> points, float origin_x, float origin_y,
                                        const Brush& brush) {
    if (points.size() < 3) return;
    const auto m = scene_->mark();
    scene_->move_to(map_origin(points[0], origin_x, origin_y));
    for (std::size_t i = 1; i < points.size(); ++i) scene_->line_to(map_origin(points[i], origin_x, origin_y));
    scene_->close();
    // The brush is in absolute logical units: the origin moves the shape, not the gradient.
    scene_->fill(scene_->since(m), brush, transform_);
}

void ScaledGraphics::draw_raw_polygon(std::span<const Point> points, Color c) {
    if (points.empty()) return;
    const auto m = scene_->mark();
    scene_->move_to({points[0].x, points[0].y});
    for (std::size_t i = 1; i < points.size(); ++i) scene_->line_to({points[i].x, points[i].y});
    scene_->close();
    scene_->fill(scene_->since(m), c);
}

void ScaledGraphics::draw_triangle(Point a, Point b, Point c, Color color) {
    const auto m = scene_->mark();
    scene_->move_to(map(a.x, a.y));
    scene_->line_to(map(b.x, b.y));
    scene_->line_to(map(c.x, c.y));
    scene_->close();
    scene_->fill(scene_->since(m), color);
}

void ScaledGraphics::draw_triangulated(std::span<const std::array<Point, 3>> triangles, float origin_x, float origin_y,
                                       Color c) {
    if (triangles.empty()) return;
    const auto m = scene_->mark();
    // The triangles become closed subpaths of one path, so the colour is applied in a single fill
    // rather than blended once per triangle.
    for (const auto& t : triangles) {
        scene_->move_to(map_origin(t[0], origin_x, origin_y));
        scene_->line_to(map_origin(t[1], origin_x, origin_y));
        scene_->line_to(map_origin(t[2], origin_x, origin_y));
        scene_->close();
    }
    scene_->fill(scene_->since(m), c);
}

void ScaledGraphics::draw_raw_path_outline(std::span<const PathEl> path, float width, Color c) {
    if (path.empty()) return;
    const PathRange r = scene_->add_path(path);
    StrokeStyle st;
    st.width = width;
    scene_->stroke(r, st, c);
}

void ScaledGraphics::stroke_outline(float x0, float y0, float x1, float y1, const Outline& o, float width, Color c) {
    const Vec2 a = map(x0, y0), b = map(x1, y1);
    thread_local std::vector<PathEl> els;
    els.clear();
    SmoothRect::of(a.x, a.y, b.x, b.y, scaled_outline(o, scale_)).path_elements(els);
    const auto m = scene_->mark();
    for (const PathEl& e : els) scene_->push_element(e);
    stroke_now(m, width * scale_, Join::Round, Cap::Round, Cap::Round, c);
}

void ScaledGraphics::fill_outline(float x0, float y0, float x1, float y1, const Outline& o, Color c) {
    const Vec2 a = map(x0, y0), b = map(x1, y1);
    thread_local std::vector<PathEl> els;
    els.clear();
    SmoothRect::of(a.x, a.y, b.x, b.y, scaled_outline(o, scale_)).path_elements(els);
    scene_->fill(scene_->add_path(els), c);
}

void ScaledGraphics::fill_band_outside(float x0, float y0, float x1, float y1, const Outline& o, float grow, Color c) {
    // Sorted first because grow must push each edge outward: with edges at 10 and 30 and grow 2
    // the outer box spans 8 to 32.
    const float l = std::min(x0, x1), r = std::max(x0, x1), t = std::min(y0, y1), b = std::max(y0, y1);
    const Vec2 oa = map(l - grow, t - grow), ob = map(r + grow, b + grow);
    const Vec2 ia = map(l, t), ib = map(r, b);
    thread_local std::vector<PathEl> els;
    els.clear();
    SmoothRect::of(oa.x, oa.y, ob.x, ob.y, scaled_outline(o.grown(grow), scale_)).path_elements(els);
    // The inner contour is appended in reverse, so its winding cancels the outer one and the
    // middle stays empty.
    SmoothRect::of(ia.x, ia.y, ib.x, ib.y, scaled_outline(o, scale_)).reversed_elements(els);
    scene_->fill(scene_->add_path(els), c);
}

// The seven points are two cubics sharing p[3], stroked as one path so that the middle is a join
// rather than two caps.
void ScaledGraphics::draw_bezier_pair(const std::array<Point, 7>& p, float width, Color c) {
    const auto m = scene_->mark();
    scene_->move_to(map(p[0].x, p[0].y));
    scene_->curve_to(map(p[1].x, p[1].y), map(p[2].x, p[2].y), map(p[3].x, p[3].y));
    scene_->curve_to(map(p[4].x, p[4].y), map(p[5].x, p[5].y), map(p[6].x, p[6].y));
    stroke_now(m, width * scale_, Join::Round, Cap::Round, Cap::Round, c, transform_);
}

// Each half is its own stroke because each has its own gradient. Butt caps at p[3] let the halves
// meet there, while round caps finish the outer ends.
void ScaledGraphics::draw_bezier_pair_split(const std::array<Point, 7>& p, float width, const LinearGradient& first,
                                            const LinearGradient& second) {
    auto m = scene_->mark();
    scene_->move_to(map(p[0].x, p[0].y));
    scene_->curve_to(map(p[1].x, p[1].y), map(p[2].x, p[2].y), map(p[3].x, p[3].y));
    stroke_now(m, width * scale_, Join::Round, Cap::Round, Cap::Butt, first, transform_);
    // A fresh mark keeps the first curve out of the second stroke.
    m = scene_->mark();
    scene_->move_to(map(p[3].x, p[3].y));
    scene_->curve_to(map(p[4].x, p[4].y), map(p[5].x, p[5].y), map(p[6].x, p[6].y));
    stroke_now(m, width * scale_, Join::Round, Cap::Butt, Cap::Round, second, transform_);
}

// Each fill is painted separately so its alpha can differ: a part that is not primary keeps 0.2 of
// c's alpha, so 0.5 becomes 0.1.
void ScaledGraphics::icon(std::span<const icons::ArtFill> art, const Affine& box, Color c) {
    for (const icons::ArtFill& f : art) {
        if (f.path.empty()) continue;
        const PathRange r = scene_->add_path(f.path.elements(), box);
        scene_->fill(r, f.primary ? c : c.times_alpha(0.2f));
    }
}

void ScaledGraphics::draw_icon(std::span<const icons::ArtFill> art, float x, float y, float w, float h, Color c) {
    const Vec2 at = map(x, y);
    // Art coordinate 256 lands on the far edge: w 32 at scale 2 gives 0.25 pixels per unit, 64
    // pixels in all.
    icon(art, Affine{w * scale_ / 256.0, 0, 0, h * scale_ / 256.0, at.x, at.y}, c);
}

void ScaledGraphics::draw_raw_icon(std::span<const icons::ArtFill> art, float x, float y, float w, float h, Color c) {
    icon(art, Affine{w / 256.0, 0, 0, h / 256.0, x, y}, c);
}

void ScaledGraphics::draw_raw_icon_mirrored(std::span<const icons::ArtFill> art, float x, float y, float w, float h,
                                            Color c) {
    // The x factor is negative and the offset is the right edge, so art x 0 lands on x + w and 256
    // on x.
    icon(art, Affine{-w / 256.0, 0, 0, h / 256.0, static_cast<double>(x) + w, y}, c);
}

// With raw set, the box and radii are pixels and the shadow takes the renderer's ui_scale;
// otherwise they are mapped with the current scale. The box is sorted, so its corners may come in
// either order.
elevation::RimToken ScaledGraphics::elevate(float x0, float y0, float x1, float y1, Corners shape, float strength,
                                            elevation::Level level, elevation::Tier cap, bool raw) {
    Vec2 a{x0, y0}, b{x1, y1};
    float k = 1.0f;
    if (!raw) {
        a = map(x0, y0);
        b = map(x1, y1);
        k = scale_;
    }
    Outline o{{shape.tl * k, shape.tr * k, shape.br * k, shape.bl * k}, Profile::circular()};
    return shadows_->under(*scene_, std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y), o,
                           raw ? shadows_->ui_scale() : scale_, strength, level, cap);
}

// Takes pixels and unscaled radii. The clip is pushed even when no path was, so pushes and pops
// stay paired for the caller.
void ScaledGraphics::push_rounded_clip(float x0, float y0, float x1, float y1, Corners corners) {
    const auto m = scene_->mark();
    // A shape that cannot be encoded clips everything away.
    if (finite4(x0, y0, x1, y1)) rounded(x0, y0, x1, y1, corners);
    scene_->push_clip(scene_->since(m), 1.0f);
}

// Batched text waits for the flush and would miss a transform applied to a whole scene. The
// denominator is the divisor in lay_over.
void ScaledGraphics::check_no_batch(std::uint32_t denominator) const {
    VANTEL_ASSERT(batch_depth_ == 0, "a transformed scene inside an open text batch");
    VANTEL_ASSERT(denominator != 0, "a scene scaled by a fraction with denominator 0");
}

// Scales the whole sub-scene by the fraction while (px, py) stays in place. For 3/2 and px 100 the
// offset is 100 - 150 = -50, so x 100 stays at 100 and 120 goes to 130.
void ScaledGraphics::lay_over(const Scene& sub, std::uint32_t numerator, std::uint32_t denominator, float px,
                              float py) {
    // The cast avoids integer division, which would turn 3/2 into 1.
    const double k = static_cast<double>(numerator) / denominator;
    scene_->append(sub, Affine{k, 0, 0, k, px - k * px, py - k * py});
}

}  // namespace vantel::surface
