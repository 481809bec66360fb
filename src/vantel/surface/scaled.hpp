#pragma once
// The drawing surface of one frame. Scaled operations take logical units, mapped to pixels as
// (p - camera) x scale; raw operations (names with `raw`) take pixels as they are. Everything is
// recorded into the frame's scene with the identity transform: the mapping is done on the
// coordinates, in 32-bit floats, then widened.
#include <array>
#include <cstdint>
#include <span>
#include <string_view>

#include "vantel/elevation/shadow.hpp"
#include "vantel/fonts/mono.hpp"
#include "vantel/fonts/text.hpp"
#include "vantel/graphics/art.hpp"
#include "vantel/graphics/outline.hpp"
#include "vantel/graphics/path.hpp"
#include "vantel/graphics/scene.hpp"

namespace vantel::fonts {
class Fonts;
}

namespace vantel::surface {

using graphics::Affine;
using graphics::Brush;
using graphics::Cap;
using graphics::Color;
using graphics::Corners;
using graphics::Join;
using graphics::LinearGradient;
using graphics::PathEl;
using graphics::Point;
using graphics::Scene;
using graphics::Vec2;

class ScaledGraphics {
public:
    ScaledGraphics(Scene& scene, elevation::ShadowRenderer& shadows, float scale, float viewport_width,
                   float viewport_height, float waveform_detail = 2.0f);

    float scale() const { return scale_; }
    void set_scale(float s);
    Point camera() const { return camera_; }
    void set_camera(float x, float y);
    void clear_camera();
    const Affine& transform() const { return transform_; }
    std::array<float, 2> viewport() const { return viewport_; }
    std::uint32_t batch_depth() const { return batch_depth_; }
    float waveform_detail() const { return waveform_detail_; }
    Scene& scene() { return *scene_; }
    elevation::ShadowRenderer& shadows() { return *shadows_; }

    // Plain shapes.
    void draw_raw_rect(float x0, float y0, float x1, float y1, Color c);
    void draw_rect(float x0, float y0, float x1, float y1, Color c);
    // Each corner its own radius, limited to half the shorter side.
    void draw_rounded_rect(float x0, float y0, float x1, float y1, Corners radii, Color c);
    void stroke_box(float x0, float y0, float x1, float y1, float width, Color c);
    void draw_raw_rounded_rect(float x0, float y0, float x1, float y1, Corners radii, Color c);
    void draw_raw_rounded_outline(float x0, float y0, float x1, float y1, float radius, float width, Color c);
    void draw_rounded_rectangle_outline(float x0, float y0, float x1, float y1, float radius, float width, Color c);
    void draw_raw_vertical_gradient(float x0, float y0, float x1, float y1, Color top, Color bottom);
    void draw_circle(float cx, float cy, float r, Color c);
    void draw_raw_circle(float cx, float cy, float r, Color c);
    void draw_circle_outline(float cx, float cy, float r, float width, Color c);
    void draw_pie_slice(float cx, float cy, float r, float start, float sweep, Color c);
    void draw_arc(float cx, float cy, float r, float start, float end, float thickness, Color c);
    void draw_line(float x0, float y0, float x1, float y1, float width, Color c);
    void stroke_line(float x0, float y0, float x1, float y1, float width, Cap cap, Color c);
    void draw_raw_line(float x0, float y0, float x1, float y1, float width, Color c);
    void draw_raw_line_dashed(float x0, float y0, float x1, float y1, float width, Color c,
                              std::array<double, 2> dashes);
    void draw_polyline(std::span<const Point> points, float width, Color c);
    void draw_polyline_brush(std::span<const Point> points, float width, const Brush& brush);
    void draw_raw_polyline(std::span<const Point> points, float width, Color c);
    void draw_polygon(std::span<const Point> points, float origin_x, float origin_y, Color c);
    void draw_polygon_brush(std::span<const Point> points, float origin_x, float origin_y, const Brush& brush);
    void draw_raw_polygon(std::span<const Point> points, Color c);
    void draw_triangle(Point a, Point b, Point c, Color color);
    void draw_triangulated(std::span<const std::array<Point, 3>> triangles, float origin_x, float origin_y, Color c);
    void draw_raw_path_outline(std::span<const PathEl> path, float width, Color c);
    void stroke_outline(float x0, float y0, float x1, float y1, const graphics::outline::Outline& o, float width,
                        Color c);
    // The smooth-cornered rectangle filled.
    void fill_outline(float x0, float y0, float x1, float y1, const graphics::outline::Outline& o, Color c);
    void fill_band_outside(float x0, float y0, float x1, float y1, const graphics::outline::Outline& o, float grow,
                           Color c);
    // A cord: points 0..3 and 3..6 as two cubic curves of one path.
    void draw_bezier_pair(const std::array<Point, 7>& points, float width, Color c);
    // Each curve with its own gradient (logical units); round caps only at the two outer ends, so
    // a translucent cord has no dark joint.
    void draw_bezier_pair_split(const std::array<Point, 7>& points, float width, const LinearGradient& first,
                                const LinearGradient& second);

    // Icons: the art's 256-unit box mapped onto the given box; secondary fills at 20 % alpha.
    void draw_icon(std::span<const icons::ArtFill> art, float x, float y, float w, float h, Color c);
    void draw_raw_icon(std::span<const icons::ArtFill> art, float x, float y, float w, float h, Color c);
    void draw_raw_icon_mirrored(std::span<const icons::ArtFill> art, float x, float y, float w, float h, Color c);

    // Text. The frame's batch and text settings are lent by the window handler; without them
    // text is drawn at once with the default settings.
    void set_text(fonts::TextBatch& batch, const fonts::TextSettings& settings) {
        batch_ = &batch;
        text_settings_ = &settings;
    }
    const fonts::TextSettings& text_settings() const;
    // Top-left at the logical point; below 7 px of height on screen nothing, fading in to 8 px.
    void draw_scaled_text(float x, float y, Color c, const fonts::ScaledTextBlock& block);
    // The same, never batched: text under a clip layer has to be drawn before the clip pops.
    void draw_scaled_text_now(float x, float y, Color c, const fonts::ScaledTextBlock& block);
    void draw_raw_text(float x, float y, Color c, const fonts::ScaledTextBlock& block);
    // Anchor 0 top-left at the point, 1 left edge centred, 2 centred, 3 right edge centred;
    // answers (left, top, width, height) in pixels.
    std::array<float, 4> draw_raw_text_anchored(float x, float y, int anchor, Color c,
                                                const fonts::ScaledTextBlock& block);
    // Lines running up the screen, the glyphs' tops facing left; never batched.
    void draw_scaled_text_rotated_90_cw(float x, float y, Color c, const fonts::ScaledTextBlock& block);
    void draw_text_simple(float x, float y, Color c, fonts::Fonts& fonts, std::string_view text, float size);
    // A character grid: hidden below 7 px of line height on screen, faded in up to 8 px.
    void begin_mono_page(fonts::MonoPage& page, fonts::Fonts& fonts, float size);
    void draw_mono_page(const fonts::MonoPage& page);

    // Scopes. Each runs `draw` with this surface.
    template <class F>
    void batch_text(F&& draw) {
        ++batch_depth_;
        struct Close {
            ScaledGraphics& g;
            ~Close() { g.end_batch(); }
        } close{*this};
        draw(*this);
    }
    // A raised surface with its shadow; `shape` in logical units.
    template <class F>
    void with_elevation(float x0, float y0, float x1, float y1, Corners shape, float strength, elevation::Level level,
                        elevation::Tier cap, F&& draw) {
        elevated(false, x0, y0, x1, y1, shape, strength, level, cap, draw);
    }
    // The same in pixels; the shadow's lengths follow the UI scale.
    template <class F>
    void with_raw_elevation(float x0, float y0, float x1, float y1, Corners shape, float strength,
                            elevation::Level level, elevation::Tier cap, F&& draw) {
        elevated(true, x0, y0, x1, y1, shape, strength, level, cap, draw);
    }
    // Clipped to a rectangle in logical units; one clip layer pushed and popped.
    template <class F>
    void clipped(float x0, float y0, float x1, float y1, F&& draw) {
        const Vec2 a = map(x0, y0), b = map(x1, y1);
        clipped_rounded(float(a.x), float(a.y), float(b.x), float(b.y), Corners{}, draw);
    }
    // Clipped to a rounded rectangle in pixels; one clip layer pushed and popped.
    template <class F>
    void clipped_rounded(float x0, float y0, float x1, float y1, Corners corners, F&& draw) {
        push_rounded_clip(x0, y0, x1, y1, corners);
        struct Pop {
            Scene& s;
            ~Pop() { s.pop_clip(); }
        } pop{*scene_};
        draw(*this);
    }
    // Drawn into a scene of its own, laid over the frame scaled by numerator / denominator about
    // the pivot (pixels).
    template <class F>
    void with_scale_about(std::uint32_t numerator, std::uint32_t denominator, float pivot_x, float pivot_y, F&& draw) {
        if (numerator == denominator) {
            draw(*this);
            return;
        }
        check_no_batch(denominator);
        Scene sub;
        ScaledGraphics inner = *this;
        inner.scene_ = &sub;
        inner.batch_depth_ = 0;
        draw(inner);
        lay_over(sub, numerator, denominator, pivot_x, pivot_y);
    }

private:
    template <class F>
    void elevated(bool raw, float x0, float y0, float x1, float y1, Corners shape, float strength,
                  elevation::Level level, elevation::Tier cap, F& draw) {
        const elevation::RimToken t = elevate(x0, y0, x1, y1, shape, strength, level, cap, raw);
        draw(*this);
        shadows_->over(*scene_, t);
    }
    Vec2 map(float x, float y) const;
    Vec2 map_origin(Point p, float ox, float oy) const;
    void end_batch();
    elevation::RimToken elevate(float x0, float y0, float x1, float y1, Corners shape, float strength,
                                elevation::Level level, elevation::Tier cap, bool raw);
    void push_rounded_clip(float x0, float y0, float x1, float y1, Corners corners);
    void check_no_batch(std::uint32_t denominator) const;
    void lay_over(const Scene& sub, std::uint32_t numerator, std::uint32_t denominator, float px, float py);
    void rounded(double x0, double y0, double x1, double y1, Corners radii);
    void circle_path(Vec2 c, double r);
    void stroke_now(std::uint32_t mark, double width, Join join, Cap start, Cap end, const Brush& b,
                    const Affine& brush_transform = {}, std::array<double, 2> dashes = {0.0, 0.0});
    void icon(std::span<const icons::ArtFill> art, const Affine& box, Color c);
    void place_text(Vec2 at, Color c, const fonts::ScaledTextBlock& block);

    fonts::TextBatch* batch_ = nullptr;
    const fonts::TextSettings* text_settings_ = nullptr;
    Affine transform_;
    Point camera_{0.0f, 0.0f};
    std::array<float, 2> viewport_{0.0f, 0.0f};
    Scene* scene_;
    elevation::ShadowRenderer* shadows_;
    std::uint32_t batch_depth_ = 0;
    float scale_ = 1.0f;
    float waveform_detail_ = 2.0f;
};

// Appends `sweep` radians of the circle of radius r about c, from `start`, as cubic pieces of
// at most a quarter turn each; the caller has already moved or drawn to the arc's start.
void append_arc(Scene& scene, Vec2 c, double r, double start, double sweep);

}  // namespace vantel::surface
