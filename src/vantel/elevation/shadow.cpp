/*
 * Paints blurred shadow layers around a surface, a thin tinted ring just outside its edge and a
 * lit rim just inside it. A frame starts with begin_frame, which settles the quality step from the
 * counters of the frame before, clears them and derives the tint and alphas that the drawing uses.
 * For each surface, under adds up the cost and draws through layer, then hands back a token that
 * over turns into the rim once the content is drawn. The path buffer is shared scratch, so each
 * drawing clears it first.
 */
#include "vantel/elevation/shadow.hpp"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "vantel/theme/theme.hpp"
#include "vantel_core/log.hpp"

namespace vantel::elevation {

using graphics::Color;
using graphics::PathEl;
using graphics::Vec2;
using graphics::Verb;
using graphics::outline::Outline;
using graphics::outline::SmoothRect;

namespace {

// Clamped to 0..1; NaN reads as 0 so it never reaches the rasteriser.
float unit(float v) { return v > 0.0f ? std::min(v, 1.0f) : 0.0f; }

// Equal channels or a NaN spread give 0, as grey has no hue. For (0.2, 0.4, 0.6) blue is largest
// and d is 0.4, so h is (0.2 - 0.4) / 0.4 + 4 = 3.5, or 210 degrees.
double hue_of(Color c) {
    const double mx = std::max({c.r, c.g, c.b}), mn = std::min({c.r, c.g, c.b});
    const double d = mx - mn;
    if (!(d > 0)) return 0.0;
    double h;
    if (mx == c.r)
        h = std::fmod((c.g - c.b) / d, 6.0);
    else if (mx == c.g)
        h = (c.b - c.r) / d + 2.0;
    else
        h = (c.r - c.g) / d + 4.0;
    h *= 60.0;
    // fmod keeps the sign, so a red with more blue than green lands below 0: (1, 0, 0.5) gives
    // -30, which becomes 330.
    return h < 0 ? h + 360.0 : h;
}

// Hue in degrees, saturation and lightness in percent.
std::array<double, 3> hsl(double h, double s, double l) {
    s /= 100.0;
    l /= 100.0;
    // For hue 240, saturation 13.8 and lightness 13.6, c is 0.272 * 0.138 = 0.0375, x is 0 and m
    // is 0.1172, which gives about (0.117, 0.117, 0.155).
    const double c = (1.0 - std::fabs(2.0 * l - 1.0)) * s;
    const double hp = std::fmod(h, 360.0) / 60.0;
    const double x = c * (1.0 - std::fabs(std::fmod(hp, 2.0) - 1.0));
    double r = 0, g = 0, b = 0;
    if (hp < 1)
        r = c, g = x;
    else if (hp < 2)
        r = x, g = c;
    else if (hp < 3)
        g = c, b = x;
    else if (hp < 4)
        g = x, b = c;
    else if (hp < 5)
        r = x, b = c;
    else
        r = c, b = x;
    const double m = l - c / 2.0;
    return {r + m, g + m, b + m};
}

bool is_raised(Level l) { return l == Level::RaisedTile || l == Level::Panel; }

// The tier a surface draws at a quality step.
Tier tier_at_step(Tier draw, std::uint8_t step) {
    // Step 1 keeps the tier, because dropping the contact layer is left to the callers, which know
    // the level.
    if (step <= 1) return draw;
    if (step == 2) return std::min(draw, Tier::Layered);
    return Tier::Flat;
}

// Square pixels that the layer's blur covers outside the surface, with the same 2.5 sigma margin
// that layer paints. A 100 by 50 surface with a deviation of 4, no spread and scale 1 has a margin
// of 10 and costs 120 * 70 - 5000 = 3400.
double layer_cost(double w, double h, const tokens::ShadowLayer& l, double scale) {
    if (!l.finite()) return 0.0;
    double W = w + 2.0 * l.spread * scale, H = h + 2.0 * l.spread * scale;
    if (W <= 0 || H <= 0) W = H = 0;
    const double e = 2.5 * std::max(static_cast<double>(l.std_dev) * scale, 0.3);
    return std::max((W + 2 * e) * (H + 2 * e) - w * h, 0.0);
}

// Alpha is no length, so it is the one value left unscaled.
tokens::ShadowLayer scaled(const tokens::ShadowLayer& l, double scale) {
    return {static_cast<float>(l.dy * scale), static_cast<float>(l.std_dev * scale),
            static_cast<float>(l.spread * scale), l.alpha};
}

void rect_contour(std::vector<PathEl>& out, double x0, double y0, double x1, double y1) {
    out.push_back({Verb::Move, {Vec2{x0, y0}, {}, {}}});
    out.push_back({Verb::Line, {Vec2{x1, y0}, {}, {}}});
    out.push_back({Verb::Line, {Vec2{x1, y1}, {}, {}}});
    out.push_back({Verb::Line, {Vec2{x0, y1}, {}, {}}});
    out.push_back({Verb::Close, {}});
}

}  // namespace

std::vector<std::string> FrameStats::offenders() const {
    auto list = tuning::covering_levels(cost_by_level);
    // The list arrives in level order and the sort must be stable to keep that order among equal
    // costs.
    std::stable_sort(list.begin(), list.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
    std::vector<std::string> out;
    out.reserve(list.size());
    for (const auto& [level, area] : list) out.push_back(tuning::entry_text(level, area));
    return out;
}

std::string_view step_name(std::uint8_t step) {
    constexpr std::string_view names[] = {"full", "no contact", "no trim", "flat", "off"};
    return names[std::min<std::uint8_t>(step, 4)];
}

// Steps down after three frames in a row over budget, and up after 60 in a row with room, one step
// at a time. Room is judged against 60% of the budget, so a cost near the limit does not flip the
// step back and forth. At 1920 by 1080 with a share of 0.4 the budget is 0.83 Mpx and the easing
// limit is 0.50 Mpx.
std::optional<std::string> Budget::settle(const FrameStats& f, float budget_share, float width, float height) {
    const double share = budget_share > 0.0f ? budget_share : 0.0;
    const double area = std::max(static_cast<double>(width) * height, 1.0);
    const double budget = std::max(share * area / 1'000'000.0, 0.01);
    // The lowest step among 0 to 3 whose cost fits, or 4 when none does, so the step can't climb
    // past "off".
    auto first_within = [&](double b) -> std::uint8_t {
        for (std::uint8_t s = 0; s < 4; ++s)
            if (b >= f.cost_by_step[s] / 1'000'000.0) return s;
        return 4;
    };
    const std::uint8_t need = first_within(budget);
    const std::uint8_t ease = first_within(0.6 * budget);
    if (need > step) {
        frames_with_room = 0;
        if (++frames_over > 2) {
            frames_over = 0;
            ++step;
            std::string joined;
            for (const std::string& o : f.offenders()) joined += (joined.empty() ? "" : ", ") + o;
            return fmt::format("shadow budget overrun: {:.2f} Mpx asked of {:.2f} ({}); backing off to {}",
                               f.cost_by_step[0] / 1'000'000.0, budget, joined, step_name(step));
        }
        return std::nullopt;
    }
    frames_over = 0;
    if (ease < step) {
        if (++frames_with_room >= 60) {
            frames_with_room = 0;
            --step;
        }
    } else {
        frames_with_room = 0;
    }
    return std::nullopt;
}

// A lightness of 0 or NaN gives plain black. Otherwise the reference's own hue is mixed in RGB
// with blue at hue 240.
Color derive_tint(Color reference, theme::Cast cast, const tuning::ShadowTuning& t) {
    const float lightness = t.finish.tint_lightness.of(cast);
    if (!(lightness > 0.0f)) return {0, 0, 0, 1};
    const double H = hue_of(reference);
    const double c =
        std::max({reference.r, reference.g, reference.b}) - std::min({reference.r, reference.g, reference.b});
    const double S = unit(t.tint_saturation) * 100.0;
    const double L = std::min(lightness, 1.0f) * 100.0;
    // Below a channel spread of 0.04 the hue gets unreliable, so blue takes over. With a lean of
    // 0.155, a spread of 0.02 gives k = 0.5 and a blue share of 0.155 + 0.845 * 0.5 = 0.58; a pure
    // grey is all blue.
    const double k = std::clamp(c / 0.04, 0.0, 1.0);
    const double lean = unit(t.tint_lean);
    const double A = lean + (1.0 - lean) * (1.0 - k);
    const auto own = hsl(H, S, L), blue = hsl(240.0, S, L);
    return {static_cast<float>((1 - A) * own[0] + A * blue[0]), static_cast<float>((1 - A) * own[1] + A * blue[1]),
            static_cast<float>((1 - A) * own[2] + A * blue[2]), 1.0f};
}

void ShadowRenderer::begin_frame(const tuning::ShadowTuning& tuning, const theme::Theme& theme, float ui_scale,
                                 float width, float height) {
    tuning_ = tuning;
    ui_scale_ = ui_scale;
    width_ = width;
    height_ = height;
    // This must run before the counters are reset below, since current_ still holds the finished
    // frame here. With adapting turned off, the step returns to full at once.
    if (tuning_.adapt) {
        if (auto warning = budget_.settle(current_, tuning_.budget_share, width, height)) {
            VANTEL_WARN("vantel::elevation", "{}", *warning);
            last_warning_ = std::move(*warning);
        }
    } else {
        budget_ = Budget{};
    }
    last_ = current_;
    current_ = FrameStats{};
    cast_ = theme::cast_of(theme.current);
    tint_ = derive_tint(theme.current.background, cast_, tuning_);
    const float intensity = std::isfinite(tuning_.intensity) ? tuning_.intensity : 0.0f;
    shadow_alpha_ = intensity * (cast_ == theme::Cast::Dark ? tuning_.dark_scale : 1.0f);
    hairline_alpha_ = intensity * tuning_.finish.hairline.of(cast_);
    lit_alpha_ = intensity * tuning_.finish.lit_edge.of(cast_);
}

RimToken ShadowRenderer::under(graphics::Scene& scene, double x0, double y0, double x1, double y1,
                               const Outline& outline, float scale, float strength, Level level, Tier cap) {
    RimToken token;
    // Whole pixels keep the shadow's cut-out, the ring and the rim on the same edges.
    x0 = std::round(x0), y0 = std::round(y0), x1 = std::round(x1), y1 = std::round(y1);
    const double w = x1 - x0, h = y1 - y0;
    const float intensity = tuning_.intensity;
    if (!(w > 0) || !(h > 0) || !(strength > 0.0f) || !(intensity > 0.0f) || !std::isfinite(intensity) ||
        !std::isfinite(w) || !std::isfinite(h) || !(scale > 0.0f) || !std::isfinite(scale))
        return token;

    const Tier tier = std::min(tuning_.quality, cap);
    const Color color = tier == Tier::Flat ? Color{0, 0, 0, 1} : tint_;
    // A surface whose shorter side is under the limit gets the flat layer only, but keeps the
    // colour and the trim of its tier.
    const Tier draw_tier = tuning_.min_screen_px * ui_scale_ > std::min(w, h) ? Tier::Flat : tier;
    const tokens::Stack& stack = tuning_.levels.of(level);

    auto cost_at = [&](std::uint8_t s) {
        const Tier t = tier_at_step(draw_tier, s);
        if (t == Tier::Flat) return layer_cost(w, h, stack.flat, scale);
        double c = layer_cost(w, h, stack.mid, scale);
        // Tiles and panels lose the contact layer from step 1, while popovers and modals keep it
        // until the flat step. Ring and rim are not counted, so steps 1 and 2 cost the same.
        if (s == 0 || !is_raised(level)) c += layer_cost(w, h, stack.contact, scale);
        if (stack.ambient) c += layer_cost(w, h, *stack.ambient, scale);
        return c;
    };
    // Every step is costed whatever step is in force, even when shadows are off. Without these
    // figures settle could not tell when a better step fits again.
    for (std::uint8_t s = 0; s < 4; ++s) {
        const double c = cost_at(s);
        current_.cost_by_step[s] += c;
        if (s == 0) current_.cost_by_level[static_cast<int>(level)] += c;
    }

    const std::uint8_t step = budget_.step;
    if (step >= 4) return token;
    const Tier now = tier_at_step(draw_tier, step);
    ++current_.surfaces;

    // The context only points at the outline, so it must not outlive this call.
    const LayerContext ctx{x0, y0, x1, y1, &outline, color, strength};
    if (now == Tier::Flat) {
        layer(scene, ctx, scaled(stack.flat, scale));
    } else {
        if (step == 0 || !is_raised(level)) layer(scene, ctx, scaled(stack.contact, scale));
        layer(scene, ctx, scaled(stack.mid, scale));
        if (stack.ambient) layer(scene, ctx, scaled(*stack.ambient, scale));
    }

    if (tier != Tier::Full || step >= 2) return token;
    // The trim width is at least one pixel and grows more slowly than the scale: at scale 2 with
    // an exponent of 0.56 it is about 1.47.
    const double t = std::pow(std::max(static_cast<double>(scale), 1.0), unit(tuning_.trim_scaling));
    if (hairline_alpha_ * strength > 0.0f) {
        path_.clear();
        SmoothRect::of(x0 - t, y0 - t, x1 + t, y1 + t, outline.grown(static_cast<float>(t))).path_elements(path_);
        // The surface's outline runs backwards here, which leaves only the band between the two
        // shapes to fill.
        SmoothRect::of(x0, y0, x1, y1, outline).reversed_elements(path_);
        scene.fill(scene.add_path(path_), tint_.with_alpha(unit(hairline_alpha_ * strength)));
    }
    const float lit = lit_alpha_ * strength;
    const tokens::Rim& rim = tuning_.rim;
    if (lit > 0.0f && (rim.top > 0.0f || rim.side > 0.0f || rim.bottom > 0.0f)) {
        // With both top corners square, the top edge takes the side's alpha instead of its own.
        const bool top_round = outline.radii[0] > 0.0f || outline.radii[1] > 0.0f;
        token.rim = true;
        token.trim = t;
        token.alphas = {unit((top_round ? rim.top : rim.side) * lit), unit(rim.side * lit), unit(rim.bottom * lit)};
        token.x0 = x0, token.y0 = y0, token.x1 = x1, token.y1 = y1;
        token.outline = outline;
    }
    return token;
}

void ShadowRenderer::layer(graphics::Scene& scene, const LayerContext& ctx, const tokens::ShadowLayer& l) {
    if (!l.finite()) return;
    const float a = shadow_alpha_ * ctx.strength * l.alpha;
    if (!(a > 0.0f)) return;
    const double lx0 = ctx.x0 - l.spread, ly0 = ctx.y0 - l.spread + l.dy;
    const double lx1 = ctx.x1 + l.spread, ly1 = ctx.y1 + l.spread + l.dy;
    // A negative spread can use up a small surface: 8 pixels high with a spread of -4.76 leaves
    // less than nothing, so no layer is drawn.
    if (!(lx1 > lx0) || !(ly1 > ly0)) return;
    const double sigma = std::max(static_cast<double>(l.std_dev), 0.3);
    const double ex0 = lx0 - 2.5 * sigma, ey0 = ly0 - 2.5 * sigma, ex1 = lx1 + 2.5 * sigma, ey1 = ly1 + 2.5 * sigma;
    // The path limits the blur to its reach minus the surface itself, so no shadow shows through a
    // translucent surface.
    path_.clear();
    rect_contour(path_, ex0, ey0, ex1, ey1);
    SmoothRect::of(ctx.x0, ctx.y0, ctx.x1, ctx.y1, *ctx.outline).reversed_elements(path_);
    current_.drawn_area += std::max((ex1 - ex0) * (ey1 - ey0) - (ctx.x1 - ctx.x0) * (ctx.y1 - ctx.y0), 0.0);
    ++current_.layers;
    // The corners follow the spread: a radius of 8 with a spread of -4.76 becomes 3.24, and it
    // stops at 0.
    const double radius = std::max(static_cast<double>(ctx.outline->largest_radius()) + l.spread, 0.0);
    scene.blurred_rounded_rect(lx0, ly0, lx1, ly1, radius, sigma, ctx.color.times_alpha(unit(a)),
                               scene.add_path(path_));
}

// Expects the token that under returned for the same surface; a default token draws nothing.
void ShadowRenderer::over(graphics::Scene& scene, const RimToken& token) {
    if (!token.rim) return;
    const double t = token.trim;
    const double ix0 = token.x0 + t, iy0 = token.y0 + t;
    // On a surface thinner than two trims the inner box shrinks to nothing instead of turning
    // inside out.
    const double ix1 = std::max(token.x1 - t, ix0), iy1 = std::max(token.y1 - t, iy0);
    Outline inset = token.outline;
    for (float& r : inset.radii) r = std::max(r - static_cast<float>(t), 0.0f);
    path_.clear();
    SmoothRect::of(token.x0, token.y0, token.x1, token.y1, token.outline).path_elements(path_);
    SmoothRect::of(ix0, iy0, ix1, iy1, inset).reversed_elements(path_);
    const auto stops = tuning::rim_stops(token.alphas);
    graphics::GradientStop gs[3];
    for (int i = 0; i < 3; ++i) gs[i] = {stops[i].offset, {stops[i].r, stops[i].g, stops[i].b, stops[i].a}};
    scene.fill(scene.add_path(path_), graphics::LinearGradient({token.x0, token.y0}, {token.x0, token.y1}, gs));
}

}  // namespace vantel::elevation
