#pragma once
// The Clipper's panel display: the transfer curve of its knee and softness, in decibels, shaded
// under the curve up to the levels the signal reaches. The view holds each edge of the reported
// spread with a slow fall; the display reads the settings and rebuilds the curve every draw.
#include <array>
#include <optional>
#include <vector>

#include "vantel/fonts/fonts.hpp"
#include "vantel/widgets/display_ctx.hpp"
#include "vantel/widgets/staging.hpp"
#include "vantel_core/param.hpp"
#include "vantel_dsp/view_buffer.hpp"

namespace vantel::widgets::clipper_display {

// The spread's low edge and high edge, held with a slow fall.
struct ClipperView {
    staging::Audible<std::array<float, 2>> spreads;
    std::array<float, 2> current{0.0f, 0.0f};
    std::array<std::optional<float>, 2> frame_peak{};
    std::array<float, 2> levels{-70.0f, -70.0f};  // dB, never below -70

    void push_spreads(const vantel_dsp::BlockRows<float>& rows);
    void service(const display::ViewServiceCtx& ctx);
};

struct ClipperDisplay {
    float width = 0.0f;
    float height = 0.0f;
    // The knee's and the softness's parameters.
    std::array<vantel_core::param::ParamId, 2> params{};
    fonts::TextCache label{};
    // Rebuilt on every draw; kept so that their storage is reused.
    std::vector<graphics::Point> curve{};
    std::vector<std::array<graphics::Point, 3>> triangles{};

    void draw(const display::DisplayDrawCtx& ctx);
};

}  // namespace vantel::widgets::clipper_display
