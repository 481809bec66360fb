#pragma once
// A vertical level fader. Its parameter is a linear gain but its travel follows a decibel scale:
// straight in decibels between two levels, or the console law, which spends the upper half of the
// travel on the top 20 dB. Behind the handle it shows the level meter of each metered channel.
#include <cstdint>

#include "vantel/widgets/linear.hpp"
#include "vantel_core/param.hpp"

namespace vantel::surface {
class ScaledGraphics;
}
namespace vantel::theme {
class Theme;
}
namespace vantel::widgets::meter {
class LevelMeter;
}

namespace vantel::widgets::fader {

using vantel_core::param::ParamId;

enum class FaderScale : std::uint8_t {
    Decibel = 0,  // linear in dB from reference_db (bottom) to top_db (top)
    Console = 1,  // the console law, reference_db at the top
};

// The console law: a level in dB relative to the reference to a travel in 0..1, straight between
// (-70, 0), (-60, 0.025), (-50, 0.075), (-40, 0.15), (-30, 0.3), (-20, 0.5) and (0, 1); 0 at or
// below -70 dB, 1 from 0 dB.
float console_travel(float relative_db);
// Its inverse: a travel back to dB relative to the reference, -70 at 0 and 0 at 1 (a travel
// outside 0..1 is taken at the nearer end).
float console_db(float travel);

struct Fader {
    ParamId param{};
    FaderScale scale = FaderScale::Decibel;
    float reference_db = 0.0f;
    float top_db = 0.0f;  // Decibel only
    float width = 0.0f;
    float height = 0.0f;  // the travel length
    float min = 0.0f;
    float max = 1.0f;
    float default_value = 0.0f;

    // A fader over the gains min..max. With a minimum above 0 its travel is straight in dB between
    // the two ends' levels; from a minimum of 0 (or below) it takes the console law with the
    // maximum's level at the top.
    static Fader build(ParamId param, float width, float travel, float min, float max, float default_value);

    // The travel 0..1 of a level in dB under the fader's scale.
    float travel_of_db(float db) const;

    // Centred on the logical point (x, y). `value` is the linear gain; one that is not finite
    // draws at the minimum.
    void draw(surface::ScaledGraphics& g, float x, float y, const theme::Theme& theme, float value,
              const meter::LevelMeter& meter, bool hovered) const;
    // One drag step; `delta` is the vertical pointer travel (down positive) times the slider
    // sensitivity, `residual` the travel not yet turned into a change (kept by the caller from
    // press to release). A value that is not finite takes no step.
    linear::Step handle_mouse_delta(float value, float& residual, float delta) const;
    // What initialise, randomise and double-click reset write.
    float open(std::uint8_t mode, random::Random& rng) const;
};

}  // namespace vantel::widgets::fader
