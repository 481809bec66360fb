#pragma once
// The soft shadows of raised surfaces, their tinted ring and their lit rim. Each frame the
// renderer measures what the shadows cost and, when the tuning allows it, steps the quality down
// while frames go over the budget and back up once there is room.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "vantel/elevation/tuning.hpp"
#include "vantel/graphics/outline.hpp"
#include "vantel/graphics/scene.hpp"

namespace vantel::theme {
struct Theme;
}

namespace vantel::elevation {

using tokens::Level;
using tokens::Tier;

struct FrameStats {
    std::array<double, 4> cost_by_level{};  // full-quality square pixels by level
    double drawn_area = 0.0;
    std::array<double, 5> cost_by_step{};  // what the frame would cost at each step; step 4 is 0
    std::uint32_t layers = 0;
    std::uint32_t surfaces = 0;

    // The levels that cost anything, dearest first (ties in level order): "panel 2.00 Mpx".
    std::vector<std::string> offenders() const;
};

// "full", "no contact", "no trim", "flat", "off".
std::string_view step_name(std::uint8_t step);

struct Budget {
    std::uint32_t frames_over = 0;
    std::uint32_t frames_with_room = 0;
    std::uint8_t step = 0;

    // Settles the step from the stats of the frame just finished; answers the overrun warning
    // when the step falls.
    std::optional<std::string> settle(const FrameStats& finished, float budget_share, float width, float height);
};

struct RimToken {
    bool rim = false;
    double trim = 0.0;
    std::array<float, 3> alphas{};  // top, side, bottom
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    graphics::outline::Outline outline;
};

// What one surface's layers share.
struct LayerContext {
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    const graphics::outline::Outline* outline = nullptr;
    graphics::Color color;
    float strength = 1.0f;
};

graphics::Color derive_tint(graphics::Color reference, theme::Cast cast, const tuning::ShadowTuning& tuning);

class ShadowRenderer {
public:
    ShadowRenderer() = default;

    void begin_frame(const tuning::ShadowTuning& tuning, const theme::Theme& theme, float ui_scale, float width,
                     float height);
    // The shadow of one surface (pixels), before the surface is filled.
    RimToken under(graphics::Scene& scene, double x0, double y0, double x1, double y1,
                   const graphics::outline::Outline& outline, float scale, float strength, Level level, Tier cap);
    // The lit rim, after the surface and its content.
    void over(graphics::Scene& scene, const RimToken& token);
    // One blurred layer, already in pixels.
    void layer(graphics::Scene& scene, const LayerContext& ctx, const tokens::ShadowLayer& layer);

    const FrameStats& stats() const { return current_; }
    // The frame's figures back to `stats`, for drawing that is no sample of a frame's cost.
    void keep_stats(const FrameStats& stats) { current_ = stats; }
    const FrameStats& last_stats() const { return last_; }
    const Budget& budget() const { return budget_; }
    const tuning::ShadowTuning& tuning() const { return tuning_; }
    graphics::Color tint() const { return tint_; }
    theme::Cast cast() const { return cast_; }
    float shadow_alpha() const { return shadow_alpha_; }
    float hairline_alpha() const { return hairline_alpha_; }
    float lit_alpha() const { return lit_alpha_; }
    float ui_scale() const { return ui_scale_; }
    // The warning of the last step down, kept for the debug overlays.
    const std::string& last_warning() const { return last_warning_; }

private:
    std::vector<graphics::PathEl> path_;
    float width_ = 0.0f, height_ = 0.0f;
    FrameStats current_, last_;
    tuning::ShadowTuning tuning_;
    Budget budget_;
    graphics::Color tint_{0, 0, 0, 1};
    float shadow_alpha_ = 1.0f;
    float hairline_alpha_ = 1.0f;
    float lit_alpha_ = 1.0f;
    float ui_scale_ = 1.0f;
    theme::Cast cast_ = theme::Cast::Dark;
    std::string last_warning_;
};

}  // namespace vantel::elevation
