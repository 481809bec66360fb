#pragma once
// How the rest of the system reaches into a module kind's settings record without knowing the
// kind: numbered identities, one value type for any parameter, ranged numbers, the per-kind
// dispatch interface, layout-parameter specs and the mapping of knob travel to values.
#include <compare>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "vantel_core/shown.hpp"

namespace vantel_core::notation {
template <class T>
struct Codec;
class Writer;
class Reader;
template <class T>
void write_value(Writer& w, const T& v);
template <class T>
void read_value(Reader& r, T& v);
// Tells the reader that the field being read keeps `kept` in place of a NaN.
void note_nan_replaced(Reader& r, double kept);
}  // namespace vantel_core::notation

namespace vantel_core::param {

struct ParamId {
    std::uint64_t value = 0;
    auto operator<=>(const ParamId&) const = default;
};
struct ToggleId {
    std::uint64_t value = 0;
    auto operator<=>(const ToggleId&) const = default;
};
struct LedId {
    std::uint64_t value = 0;
    auto operator<=>(const LedId&) const = default;
};
struct ReadoutId {
    std::uint64_t value = 0;
    auto operator<=>(const ReadoutId&) const = default;
};
struct LayoutParamId {
    std::uint64_t value = 0;
    auto operator<=>(const LayoutParamId&) const = default;
};

// Debugging forms: ParamId(3), ToggleId(1), ...
std::string debug_string(ParamId id);
std::string debug_string(ToggleId id);
std::string debug_string(LedId id);
std::string debug_string(ReadoutId id);
std::string debug_string(LayoutParamId id);

// One parameter's value. Never saved.
struct ParamValue {
    struct F32 {
        float value = 0.0f;
        bool operator==(const F32&) const = default;
    };
    struct U8 {
        std::uint8_t value = 0;
        bool operator==(const U8&) const = default;
    };
    struct U16 {
        std::uint16_t value = 0;
        bool operator==(const U16&) const = default;
    };
    struct U64 {
        std::uint64_t value = 0;
        bool operator==(const U64&) const = default;
    };
    struct I32 {
        std::int32_t value = 0;
        bool operator==(const I32&) const = default;
    };
    struct Str {
        std::string value;
        bool operator==(const Str&) const = default;
    };
    using Variant = std::variant<F32, U8, U16, U64, I32, Str>;

    Variant v;

    ParamValue() = default;
    ParamValue(F32 x) : v(x) {}
    ParamValue(U8 x) : v(x) {}
    ParamValue(U16 x) : v(x) {}
    ParamValue(U64 x) : v(x) {}
    ParamValue(I32 x) : v(x) {}
    ParamValue(Str x) : v(std::move(x)) {}

    template <class T>
    const T* get_if() const noexcept {
        return std::get_if<T>(&v);
    }
    template <class T>
    bool is() const noexcept {
        return std::holds_alternative<T>(v);
    }
    // "F32", "U8", ...
    const char* variant_name() const noexcept;

    // The number of an F32; any other variant breaks the caller's contract.
    float as_float() const;

    bool operator==(const ParamValue&) const = default;
};

// Debugging form: U8(3), F32(0.5), Str("a").
std::string debug_string(const ParamValue& value);

// Clamps into [min, max]. A range with min > max (or, for floats, a bound that is not a number)
// is a broken invariant; a float value that is not a number passes through.
float clamp_val(float value, float min, float max);
std::uint8_t clamp_val(std::uint8_t value, std::uint8_t min, std::uint8_t max);
std::uint16_t clamp_val(std::uint16_t value, std::uint16_t min, std::uint16_t max);
std::int32_t clamp_val(std::int32_t value, std::int32_t min, std::int32_t max);

// A number held with its range; building and setting clamp into the range.
template <class T>
struct Clamped {
    T value{};
    T min{};
    T max{};

    static Clamped make(T value, T min, T max) { return Clamped{clamp_val(value, min, max), min, max}; }
    void set(T v) { value = clamp_val(v, min, max); }
    // The same range around a value read from a file, clamped into it.
    Clamped rebuilt(T read) const { return make(read, min, max); }

    bool operator==(const Clamped&) const = default;
};
using ClampedF32 = Clamped<float>;
using ClampedU8 = Clamped<std::uint8_t>;
using ClampedU16 = Clamped<std::uint16_t>;

// Writing a ParamValue into a settings field: the matching variant is stored (clamped for the
// ranged fields); a value of any other variant is dropped without a word.
void param_set(ClampedF32& field, const ParamValue& value);
void param_set(ClampedU8& field, const ParamValue& value);
void param_set(ClampedU16& field, const ParamValue& value);
void param_set(std::string& field, const ParamValue& value);
// An empty text clears the field.
void param_set(std::optional<std::string>& field, const ParamValue& value);

ParamValue to_paramvalue(const ClampedF32& field);
ParamValue to_paramvalue(const ClampedU8& field);
ParamValue to_paramvalue(const ClampedU16& field);
ParamValue to_paramvalue(const std::string& field);
// No text reads as the empty text.
ParamValue to_paramvalue(const std::optional<std::string>& field);

// The per-kind access to a settings record by id. What a kind does not support answers an empty
// value or does nothing, so a record overrides only what it has.
class HasParamDispatch {
public:
    virtual ~HasParamDispatch() = default;

    // Every parameter with its current value, in the order the kind lists them.
    virtual std::vector<std::pair<ParamId, ParamValue>> params() const { return {}; }
    virtual std::optional<ParamValue> get_param(ParamId) const { return std::nullopt; }
    virtual void set_param(ParamId, const ParamValue&) {}
    virtual bool get_toggle(ToggleId) const { return false; }
    virtual void set_toggle(ToggleId, bool) {}

protected:
    HasParamDispatch() = default;
    HasParamDispatch(const HasParamDispatch&) = default;
    HasParamDispatch& operator=(const HasParamDispatch&) = default;
};

// One entry of a kind's static list of layout parameters: writer, reader, id.
template <class State>
struct LayoutParamSpec {
    void (*apply)(State& state, const ParamValue& value);
    ParamValue (*read)(const State& state);
    LayoutParamId id;
};

// The (id, current value) pairs of a record's layout parameters, in list order.
template <class State>
std::vector<std::pair<LayoutParamId, ParamValue>> collect_layout_values(const State& state,
                                                                        std::span<const LayoutParamSpec<State>> specs) {
    std::vector<std::pair<LayoutParamId, ParamValue>> out;
    out.reserve(specs.size());
    for (const auto& spec : specs) out.emplace_back(spec.id, spec.read(state));
    return out;
}

// How knob travel 0..1 maps to a value. DiscreteU8 and DiscreteU16 map like Linear; the knob
// handling rounds and clamps to the whole-number range.
enum class KnobMode : std::uint8_t { Linear, Log, DiscreteU8, DiscreteU16 };

const char* knob_mode_name(KnobMode mode) noexcept;

// Travel to value, in 32-bit floats, clamped into [min, max]. A Log range whose minimum is 0 is
// the curve of (min + 1, max + 1) shifted back by 1, so it can start at exactly 0.
float value_at(KnobMode mode, float min, float max, float travel);
// Value to travel, clamped into [0, 1]; a travel that is not a number stays so.
float travel_of(KnobMode mode, float min, float max, float value);

}  // namespace vantel_core::param

#define VANTEL_PARAM_ID_HASH(T)                                                           \
    template <>                                                                           \
    struct std::hash<vantel_core::param::T> {                                             \
        std::size_t operator()(vantel_core::param::T id) const noexcept {                 \
            return std::hash<std::uint64_t>{}(id.value);                                  \
        }                                                                                 \
    };                                                                                    \
    template <>                                                                           \
    struct fmt::formatter<vantel_core::param::T> : vantel_core::ShownSpec {               \
        template <class Ctx>                                                              \
        auto format(vantel_core::param::T id, Ctx& ctx) const {                           \
            return fmt::format_to(ctx.out(), "{}", vantel_core::param::debug_string(id)); \
        }                                                                                 \
    };
VANTEL_PARAM_ID_HASH(ParamId)
VANTEL_PARAM_ID_HASH(ToggleId)
VANTEL_PARAM_ID_HASH(LedId)
VANTEL_PARAM_ID_HASH(ReadoutId)
VANTEL_PARAM_ID_HASH(LayoutParamId)
#undef VANTEL_PARAM_ID_HASH

template <>
struct fmt::formatter<vantel_core::param::ParamValue> : vantel_core::ShownSpec {
    template <class Ctx>
    auto format(const vantel_core::param::ParamValue& v, Ctx& ctx) const {
        return fmt::format_to(ctx.out(), "{}", vantel_core::param::debug_string(v));
    }
};
template <>
struct fmt::formatter<vantel_core::param::KnobMode> : vantel_core::ShownSpec {
    template <class Ctx>
    auto format(vantel_core::param::KnobMode m, Ctx& ctx) const {
        return fmt::format_to(ctx.out(), "{}", vantel_core::param::knob_mode_name(m));
    }
};

// A ranged number is saved as its bare value; the range is not saved. Reading clamps the number
// into the range the field already holds, which is the kind's declared range when a settings
// record is read over its defaults, so a value saved under an older, wider range comes back in
// range and an infinity becomes the nearer bound. A NaN has no place in a range: the field keeps
// the value it had (its default) and the reader is told, for the load notice.
template <class T>
struct vantel_core::notation::Codec<vantel_core::param::Clamped<T>> {
    static void write(Writer& w, const vantel_core::param::Clamped<T>& c) { write_value(w, c.value); }
    static void read(Reader& r, vantel_core::param::Clamped<T>& c) {
        T read{};
        read_value(r, read);
        if constexpr (std::is_floating_point_v<T>) {
            if (read != read) {
                note_nan_replaced(r, static_cast<double>(c.value));
                return;
            }
        }
        c = c.rebuilt(read);
    }
};
