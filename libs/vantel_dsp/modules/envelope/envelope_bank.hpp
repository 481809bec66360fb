#pragma once
// The envelopes of a tracker instrument, counted in envelope frames (ticks): breakpoint shapes,
// the shape each sample slot plays, and what the envelope drives. One breakpoint-envelope module
// holds one bank; the tracker import and the row edits build them, the UI keeps a copy.
#include <array>
#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

#include "vantel_core/fatal.hpp"

namespace vantel_core::notation {
class Writer;
class Reader;
template <class T>
struct Codec;
template <class E>
struct EnumNames;
}  // namespace vantel_core::notation

namespace vantel_dsp::modules::retro_mseg {

// One breakpoint: an envelope frame and the value there.
using Point = std::pair<std::uint16_t, float>;

// One breakpoint shape. The three indices address points; one at or beyond the point count
// makes that feature absent where it is used.
struct EnvelopeData {
    std::vector<Point> points;  // ascending ticks
    std::uint8_t sustain_point = 0;
    std::uint8_t loop_start = 0;
    std::uint8_t loop_end = 0;
    bool enabled = false;
    bool sustain_on = false;
    bool loop_on = false;
    float fadeout_per_tick = 0.0f;
    float disabled_value = 1.0f;

    // An enabled shape over the points, without sustain or loop.
    static EnvelopeData moving(std::vector<Point> points, float value);

    // Enabled with points; otherwise its value is disabled_value at every tick.
    bool moves() const { return enabled && !points.empty(); }
    // With zero_end the last segment heads for 0 instead of the last point's value.
    float value_at(std::uint16_t tick, bool zero_end) const;
    // Points in ascending tick order (stable), the indices following their points.
    void sort_points();

    template <class V>
    void fields(V& v) {
        v.required("points", points);
        v.required("sustain_point", sustain_point);
        v.required("loop_start", loop_start);
        v.required("loop_end", loop_end);
        v.required("enabled", enabled);
        v.required("sustain_on", sustain_on);
        v.required("loop_on", loop_on);
        v.required("fadeout_per_tick", fadeout_per_tick);
        v.required("disabled_value", disabled_value);
    }
    // Floats compare by value: a shape holding a NaN equals no shape.
    bool operator==(const EnvelopeData&) const = default;
};

using ShapeId = std::uint16_t;

// The distinct shapes of one module and the shape of each slot. Never without a shape.
struct EnvelopeBank {
    std::vector<EnvelopeData> shapes{EnvelopeData{}};
    std::vector<ShapeId> by_slot{0};

    static EnvelopeBank single(EnvelopeData shape);
    // Equal envelopes share one shape; the first slot always plays shape 0.
    static EnvelopeBank from_slots(std::vector<EnvelopeData> slots);
    // The shape at `id`, the first one when `id` is out of range. Inline: a breakpoint module's
    // block looks one up for every run of lanes that share a shape, mostly a lane or two.
    const EnvelopeData& shape(ShapeId id) const {
        VANTEL_ASSERT(!shapes.empty(), "a bank always holds a shape");
        return id < shapes.size() ? shapes[id] : shapes.front();
    }
    // The shape slot `slot` plays: shape 0 beyond the map.
    ShapeId slot_shape(std::uint64_t slot) const;

    bool operator==(const EnvelopeBank&) const = default;
};

enum class EnvelopeRole : std::uint8_t { Level = 0, Position = 1 };
enum class EnvelopeWalk : std::uint8_t { Wrapped = 0, Stepped = 1 };
enum class FadeStart : std::uint8_t { Released = 0, EnvelopeSpent = 1 };

// A module's bank with its role, as the UI keeps it per module.
struct CarriedEnvelope {
    EnvelopeBank bank;
    EnvelopeRole role = EnvelopeRole::Level;
    bool operator==(const CarriedEnvelope&) const = default;
};

}  // namespace vantel_dsp::modules::retro_mseg

// A bank of one shape is saved as that shape alone, a bank of more as (shapes, by_slot); both
// forms read back whatever the number of shapes.
template <>
struct vantel_core::notation::Codec<vantel_dsp::modules::retro_mseg::EnvelopeBank> {
    static void write(Writer& w, const vantel_dsp::modules::retro_mseg::EnvelopeBank& bank);
    static void read(Reader& r, vantel_dsp::modules::retro_mseg::EnvelopeBank& bank);
};

template <>
struct vantel_core::notation::EnumNames<vantel_dsp::modules::retro_mseg::EnvelopeRole> {
    static constexpr std::string_view name = "EnvelopeRole";
    static constexpr std::array<std::string_view, 2> variants{"Level", "Position"};
};

template <>
struct vantel_core::notation::EnumNames<vantel_dsp::modules::retro_mseg::EnvelopeWalk> {
    static constexpr std::string_view name = "EnvelopeWalk";
    static constexpr std::array<std::string_view, 2> variants{"Wrapped", "Stepped"};
};

template <>
struct vantel_core::notation::EnumNames<vantel_dsp::modules::retro_mseg::FadeStart> {
    static constexpr std::string_view name = "FadeStart";
    static constexpr std::array<std::string_view, 2> variants{"Released", "EnvelopeSpent"};
};
