#pragma once
// The breakpoint envelope's panel display: the shape that plays, with its sustain point, loop,
// segments and points, and a playhead in step with what is heard. The shapes are copied when the
// panel is built and edited elsewhere; the view keeps the reading heard last.
#include <cstdint>
#include <vector>

#include "vantel/fonts/fonts.hpp"
#include "vantel/widgets/display_ctx.hpp"
#include "vantel/widgets/staging.hpp"
#include "vantel_dsp/modules/envelope/envelope_bank.hpp"
#include "vantel_dsp/view_readings.hpp"

namespace vantel::widgets::retro_mseg {

using vantel_dsp::modules::retro_mseg::MsegReading;

// The last heard reading moved `f` of the way toward the next one: only the value of one shape
// that keeps running glides.
MsegReading toward(const MsegReading& last, const MsegReading& next, float f);

struct RetroMsegView {
    staging::AudibleReadings<MsegReading> staged{};
    MsegReading shown{};

    void push_readings(const vantel_dsp::BlockRows<MsegReading>& rows) { staged.push(rows); }
    void service(const display::ViewServiceCtx& ctx);
};

struct RetroMsegDisplay {
    float width = 0.0f;
    float height = 0.0f;
    std::vector<vantel_dsp::modules::retro_mseg::EnvelopeData> shapes;
    // A position envelope runs from -1 to 1, a level envelope from 0 to 1.
    bool bipolar = false;
    fonts::TextCache caption{};
    std::vector<graphics::Point> points{};  // scratch, kept between draws

    static RetroMsegDisplay build(std::vector<vantel_dsp::modules::retro_mseg::EnvelopeData> shapes, std::uint8_t role,
                                  float width, float height);
    void draw(const display::DisplayDrawCtx& ctx);
};

}  // namespace vantel::widgets::retro_mseg
