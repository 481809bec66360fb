/*
 * Converts parameter values between a tagged variant and typed fields, prints them for
 * diagnostics, limits them to a range, and maps a knob's travel to a value and back. param_set and
 * to_paramvalue are the two directions of the field conversion, value_at and travel_of those of
 * the knob mapping. Bad bounds and reading a non-float as a float go to fatal, while setting a
 * field from a value of another kind leaves it unchanged.
 */
#include "vantel_core/param.hpp"

#include <cmath>

#include "vantel_core/fatal.hpp"

namespace vantel_core::param {

std::string debug_string(ParamId id) { return fmt::format("ParamId({})", id.value); }
std::string debug_string(ToggleId id) { return fmt::format("ToggleId({})", id.value); }
std::string debug_string(LedId id) { return fmt::format("LedId({})", id.value); }
std::string debug_string(ReadoutId id) { return fmt::format("ReadoutId({})", id.value); }
std::string debug_string(LayoutParamId id) { return fmt::format("LayoutParamId({})", id.value); }

const char* ParamValue::variant_name() const noexcept {
    // Indexed by the variant's active alternative, so the order here must match the order of the
    // alternatives in ParamValue.
    static constexpr const char* names[] = {"F32", "U8", "U16", "U64", "I32", "Str"};
    return names[v.index()];
}

float ParamValue::as_float() const {
    if (const auto* f = get_if<F32>()) return f->value;
    fatal(fmt::format("a float param holds {}", debug_string(*this)));
}

namespace {
// Escapes only the characters listed; other bytes, UTF-8 included, pass through as they are.
std::string quoted(const std::string& s) {
    std::string out = "\"";
    for (char c : s) {
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default: out += c;
        }
    }
    out += '"';
    return out;
}
}  // namespace

std::string debug_string(const ParamValue& value) {
    return std::visit(
        [&](const auto& x) -> std::string {
            using T = std::decay_t<decltype(x)>;
            // The choice is made at compile time because the last branch applies unary plus, which
            // does not compile for a string. The plus promotes narrow integers to int, so a U8 of
            // 5 prints as "U8(5)".
            if constexpr (std::is_same_v<T, ParamValue::F32>)
                return fmt::format("F32({})", debug_f32(x.value));
            else if constexpr (std::is_same_v<T, ParamValue::Str>)
                return fmt::format("Str({})", quoted(x.value));
            else
                return fmt::format("{}({})", value.variant_name(), +x.value);
        },
        value.v);
}

float clamp_val(float value, float min, float max) {
    // Written as a negation so that a NaN bound is caught too: every comparison with NaN is false,
    // and min > max would let it through.
    if (!(min <= max))
        fatal(fmt::format("min > max, or either was NaN. min = {}, max = {}", debug_f32(min), debug_f32(max)));
    if (value < min) return min;
    if (value > max) return max;
    // A NaN value fails both tests above and is returned unchanged.
    return value;
}

namespace {
// The shared body of the integer overloads below; integers have no NaN, so the plain comparison of
// the bounds is enough.
template <class T>
T clamp_int(T value, T min, T max) {
    if (min > max) fatal(fmt::format("min > max. min = {}, max = {}", +min, +max));
    if (value < min) return min;
    if (value > max) return max;
    return value;
}
}  // namespace

std::uint8_t clamp_val(std::uint8_t value, std::uint8_t min, std::uint8_t max) { return clamp_int(value, min, max); }
std::uint16_t clamp_val(std::uint16_t value, std::uint16_t min, std::uint16_t max) {
    return clamp_int(value, min, max);
}
std::int32_t clamp_val(std::int32_t value, std::int32_t min, std::int32_t max) { return clamp_int(value, min, max); }

// The kind must match exactly and nothing is converted: a U8 value does not reach a ClampedU16
// field. Numbers go in through the field's own set().
void param_set(ClampedF32& field, const ParamValue& value) {
    if (const auto* x = value.get_if<ParamValue::F32>()) field.set(x->value);
}
void param_set(ClampedU8& field, const ParamValue& value) {
    if (const auto* x = value.get_if<ParamValue::U8>()) field.set(x->value);
}
void param_set(ClampedU16& field, const ParamValue& value) {
    if (const auto* x = value.get_if<ParamValue::U16>()) field.set(x->value);
}
void param_set(std::string& field, const ParamValue& value) {
    if (const auto* x = value.get_if<ParamValue::Str>()) field = x->value;
}
// An empty string clears the field, the counterpart of to_paramvalue, which writes an absent value
// as an empty string. An optional holding "" therefore comes back as absent after a round trip.
void param_set(std::optional<std::string>& field, const ParamValue& value) {
    if (const auto* x = value.get_if<ParamValue::Str>()) {
        if (x->value.empty())
            field.reset();
        else
            field = x->value;
    }
}

ParamValue to_paramvalue(const ClampedF32& field) { return ParamValue::F32{field.value}; }
ParamValue to_paramvalue(const ClampedU8& field) { return ParamValue::U8{field.value}; }
ParamValue to_paramvalue(const ClampedU16& field) { return ParamValue::U16{field.value}; }
ParamValue to_paramvalue(const std::string& field) { return ParamValue::Str{field}; }
ParamValue to_paramvalue(const std::optional<std::string>& field) {
    return ParamValue::Str{field.value_or(std::string())};
}

const char* knob_mode_name(KnobMode mode) noexcept {
    switch (mode) {
        case KnobMode::Linear: return "Linear";
        case KnobMode::Log: return "Log";
        case KnobMode::DiscreteU8: return "DiscreteU8";
        case KnobMode::DiscreteU16: return "DiscreteU16";
    }
    return "?";
}

float value_at(KnobMode mode, float min, float max, float travel) {
    float value;
    if (mode == KnobMode::Log) {
        // The logarithm of 0 is not finite, so a range starting at 0 is shifted by 1 and shifted
        // back at the end. For 0 to 99 at travel 0.5, a is 0, b is log(100), and the result is 10
        // - 1 = 9.
        const float d = min == 0.0f ? 1.0f : 0.0f;
        const float a = std::log(min + d);
        const float b = std::log(max + d);
        value = std::exp((b - a) * travel + a) - d;
    } else {
        value = travel * (max - min) + min;
    }
    // Holds the result in range when travel lies outside 0 to 1 or rounding oversteps an end, and
    // sends min > max to fatal.
    return clamp_val(value, min, max);
}

float travel_of(KnobMode mode, float min, float max, float value) {
    float t;
    if (mode == KnobMode::Log) {
        // Must use the same shift as value_at, or the two stop being inverses: 9 in 0 to 99 gives
        // log(10) / log(100) = 0.5.
        const float d = min == 0.0f ? 1.0f : 0.0f;
        const float lo = std::log(min + d);
        t = (std::log(value + d) - lo) / (std::log(max + d) - lo);
    } else {
        t = (value - min) / (max - min);
    }
    // A value outside the range maps to the nearer end: 12 in a linear 0 to 10 gives 1.2, returned
    // as 1.
    if (t < 0.0f) return 0.0f;
    if (t > 1.0f) return 1.0f;
    return t;
}

}  // namespace vantel_core::param
