#pragma once
// A kind's per-axis rule for its output shape, from the shape arriving at its inputs and its
// current settings. Rules are plain values; the UI keeps one per module.
#include <cstdint>
#include <span>
#include <variant>

#include "vantel_core/param.hpp"
#include "vantel_dsp/stream.hpp"

namespace vantel_dsp::shape_rule {

using vantel_core::param::ParamId;
using vantel_core::param::ParamValue;
using vantel_core::param::ToggleId;
using stream::StreamAxis;

// An axis from a U8 parameter index; any other value breaks the kind's contract.
StreamAxis axis_of(const ParamValue& value);
// A ParamValue as a 16-bit count: F32 clamped and truncated (NaN 0), U64 and I32 modulo 65536,
// Str 0.
std::uint16_t count_of(const ParamValue& value);

struct AxisRule {
    struct Keep {
        bool operator==(const Keep&) const = default;
    };
    struct Fixed {
        std::uint16_t count = 1;
        bool operator==(const Fixed&) const = default;
    };
    struct Param {
        std::uint16_t count = 1;
        ParamId param{};
        bool operator==(const Param&) const = default;
    };
    struct Multiply {
        std::uint16_t count = 1;
        ParamId param{};
        bool operator==(const Multiply&) const = default;
    };
    struct Collapse {
        bool collapsed = false;
        ToggleId toggle{};
        bool operator==(const Collapse&) const = default;
    };
    struct AtLeast {
        std::uint16_t count = 1;
        ParamId param{};
        bool operator==(const AtLeast&) const = default;
    };
    struct AtLeastListed {
        std::uint16_t index = 0;
        ParamId param{};
        std::span<const std::uint16_t> list{};
        bool operator==(const AtLeastListed& o) const {
            return index == o.index && param == o.param && list.data() == o.list.data() && list.size() == o.list.size();
        }
    };
    struct OnAxis {
        StreamAxis axis = StreamAxis::Unison;
        StreamAxis selected = StreamAxis::Unison;
        std::uint16_t count = 1;
        ParamId axis_param{};
        ParamId count_param{};
        bool operator==(const OnAxis&) const = default;
    };
    using Variant = std::variant<Keep, Fixed, Param, Multiply, Collapse, AtLeast, AtLeastListed, OnAxis>;
    Variant v = Keep{};

    AxisRule() = default;
    template <class T>
    AxisRule(T x) : v(std::move(x)) {}
    bool operator==(const AxisRule&) const = default;

    std::uint16_t evaluate(std::uint16_t x) const noexcept;
    bool update(ParamId id, const ParamValue& value);
    bool update_toggle(ToggleId id, bool on) noexcept;
};

struct ShapeRule {
    AxisRule spatial{};
    AxisRule voices{};
    AxisRule unison{};
    bool operator==(const ShapeRule&) const = default;

    stream::StreamShape evaluate(stream::StreamShape input) const noexcept;
    bool update(ParamId id, const ParamValue& value);
    bool update_toggle(ToggleId id, bool on) noexcept;

    // OnAxis on all three axes; `source(axis)` gives that axis's count and count parameter.
    template <class Source>
    static ShapeRule on_axis(ParamId axis_param, StreamAxis selected, Source&& source) {
        auto rule = [&](StreamAxis a) {
            const auto [count, count_param] = source(a);
            return AxisRule{AxisRule::OnAxis{a, selected, count, axis_param, count_param}};
        };
        return {rule(StreamAxis::Spatial), rule(StreamAxis::Voices), rule(StreamAxis::Unison)};
    }
};

}  // namespace vantel_dsp::shape_rule
