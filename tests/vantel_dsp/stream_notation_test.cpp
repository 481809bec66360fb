/*
 * Checks that stream axes and sub-block presets are written to notation text by variant name and
 * read back to the same values, using a small struct that carries one of each, and that near-miss
 * names are refused with an error message.
 */
#include <gtest/gtest.h>

#include "vantel_core/notation/notation.hpp"
#include "vantel_dsp/buffer.hpp"
#include "vantel_dsp/stream.hpp"

namespace {
namespace n = vantel_core::notation;
using vantel_dsp::buffer::SubBlockPreset;
using vantel_dsp::stream::StreamAxis;

struct Saved {
    StreamAxis axis = StreamAxis::Unison;
    SubBlockPreset preset = SubBlockPreset::Samples64;
    template <class V>
    void fields(V& v) {
        // The order of these calls is the order in the text, so swapping them would break the
        // expected strings, which put axis first.
        v("axis", axis);
        v("preset", preset);
    }
};

TEST(StreamNotation, AxesAndPresetsAreSavedByVariantName) {
    struct Case {
        StreamAxis axis;
        SubBlockPreset preset;
        const char* text;
    };
    const Case cases[] = {
        {StreamAxis::Unison, SubBlockPreset::Samples64, "(axis:Unison,preset:Samples64)"},
        {StreamAxis::Voices, SubBlockPreset::Samples128, "(axis:Voices,preset:Samples128)"},
        {StreamAxis::Spatial, SubBlockPreset::Samples256, "(axis:Spatial,preset:Samples256)"},
    };
    for (const auto& c : cases) {
        const Saved s{c.axis, c.preset};
        EXPECT_EQ(n::to_compact(s).value(), c.text);
        auto back = n::from_text<Saved>(c.text);
        // Stops the test on a failed parse, because the next lines read the parsed value.
        ASSERT_TRUE(back.ok()) << back.error().message;
        EXPECT_EQ(back->axis, c.axis);
        EXPECT_EQ(back->preset, c.preset);
    }
}

TEST(StreamNotation, NamesReadOnlyByExactMatch) {
    // Case counts, and "1" is not taken as a variant's index.
    for (const char* text :
         {"(axis: voices)", "(axis: VOICES)", "(axis: 1)", "(preset: Samples512)", "(preset: samples64)"}) {
        auto back = n::from_text<Saved>(text);
        ASSERT_FALSE(back.ok()) << text;
        EXPECT_FALSE(back.error().message.empty());
    }
}
}  // namespace
