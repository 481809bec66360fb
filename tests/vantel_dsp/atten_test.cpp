/*
 * Checks the conversion between a control's travel, 0 to 1, and the magnitude it stands for, 0 to
 * a given maximum, and the text shown for a value. Tapers work on unsigned magnitudes, so a
 * bipolar caller has to carry the sign itself.
 */
#include "vantel_dsp/atten.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "support/expect_fatal.hpp"

using namespace vantel_dsp;

namespace {
const AttenTaper kLinear{AttenTaper::Linear{}};
// The first half of the travel covers magnitudes 0 to 1 and the second half the rest up to the
// maximum. With a maximum of 8, travel 0.75 is halfway through the upper part: 1 + 0.5 * 7 = 4.5.
const AttenTaper kPhaseKnee{AttenTaper::Knee{0.5f, 1.0f}};
}  // namespace

TEST(AttenTaper, MapsTravelAndMagnitudeBothWays) {
    struct Case {
        const AttenTaper* taper;
        float max, travel, magnitude;
    };
    const Case cases[] = {
        {&kLinear, 2.0f, 0.25f, 0.5f},    {&kLinear, 2.0f, 0.0f, 0.0f},    {&kLinear, 2.0f, 1.0f, 2.0f},
        {&kPhaseKnee, 8.0f, 0.25f, 0.5f}, {&kPhaseKnee, 8.0f, 0.5f, 1.0f}, {&kPhaseKnee, 8.0f, 0.75f, 4.5f},
        {&kPhaseKnee, 8.0f, 1.0f, 8.0f},  {&kPhaseKnee, 8.0f, 0.0f, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.max << " " << c.travel);
        EXPECT_FLOAT_EQ(c.taper->magnitude(c.travel, c.max), c.magnitude);
        EXPECT_FLOAT_EQ(c.taper->travel(c.magnitude, c.max), c.travel);
    }
}

TEST(AttenTaper, ClampsOutOfRangeInputsAndKeepsNaN) {
    EXPECT_EQ(kLinear.travel(3.0f, 2.0f), 1.0f);
    EXPECT_EQ(kLinear.travel(-1.0f, 2.0f), 0.0f);
    EXPECT_EQ(kPhaseKnee.travel(9.0f, 8.0f), 1.0f);
    EXPECT_EQ(kPhaseKnee.magnitude(1.5f, 8.0f), kPhaseKnee.magnitude(1.0f, 8.0f));
    EXPECT_EQ(kLinear.magnitude(-0.5f, 2.0f), 0.0f);
    EXPECT_TRUE(std::isnan(kLinear.travel(std::numeric_limits<float>::quiet_NaN(), 2.0f)));
    EXPECT_THROW((void)kLinear.travel(0.5f, -1.0f), vantel_core::FatalError);
}

TEST(AttenTaper, BipolarTravelPassesThroughZero) {
    // A bipolar caller moves a signed travel and converts its magnitude back.
    float coef = 0.05f, max = 1.0f;
    // The sign is taken off first because travel() clamps negative input to 0. Here 0.05 - 0.1
    // leaves a travel of -0.05, whose sign is put back after the conversion.
    float signed_travel = std::copysign(kLinear.travel(std::fabs(coef), max), coef) - 0.1f;
    float moved = std::copysign(kLinear.magnitude(std::fabs(signed_travel), max), signed_travel);
    EXPECT_FLOAT_EQ(moved, -0.05f);
}

TEST(AttenReadout, FormatsEveryBadgeWithItsExactSpaces) {
    struct Case {
        AttenReadout readout;
        float value, reference;
        const char* text;
    };
    // Degrees treat 1.0 as a full turn, so 0.5 prints 180.0 even with a reference of 8. Negative
    // zero prints with a plus, but a small negative value that rounds to zero keeps its minus.
    // Padding goes before the sign and sets a minimum width only.
    const Case cases[] = {
        {AttenReadout::Percent, 0.25f, 1.0f, " +25.0%"},      {AttenReadout::Percent, 1.0f, 1.0f, "+100.0%"},
        {AttenReadout::Percent, -0.5f, 1.0f, " -50.0%"},      {AttenReadout::Degrees, 0.5f, 8.0f, " +180.0\u00B0"},
        {AttenReadout::Semitones, 12.0f, 96.0f, "+12.00 st"}, {AttenReadout::Semitones, 1.0f, 96.0f, " +1.00 st"},
        {AttenReadout::Octaves, 0.5f, 8.0f, "+0.50 oct"},     {AttenReadout::Plain, -1.0f, 2.0f, "-1.00"},
        {AttenReadout::Plain, -0.0f, 2.0f, "+0.00"},          {AttenReadout::Percent, -0.0004f, 1.0f, "  -0.0%"},
        {AttenReadout::Percent, -0.0f, 1.0f, "  +0.0%"},      {AttenReadout::Degrees, 0.0f, 8.0f, "   +0.0\u00B0"},
        {AttenReadout::Plain, 12.5f, 2.0f, "+12.50"},  // a longer text is not cut
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(format(c.readout, c.value, c.reference), c.text);
    }
}
