#pragma once
// The parts every kind's settings record shares: parameter and toggle access by number built from
// one list of the record's parameters, choice and plain fields, and the empty record.
//
// A record lists its parameters and toggles once:
//     template <class V> void each_param(V&& v) { v(0, gain); v(1, choice<2>(combine)); }
//     template <class V> void each_toggle(V&& v) { v(0, looping); }
// and derives from Settings<Self>, which answers HasParamDispatch from those lists. A ranged
// field takes only its own variant, clamped; a choice takes a U8 below its count; a plain field
// takes its own variant unchanged; anything else is dropped without a word.
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "vantel_core/param.hpp"

namespace vantel_dsp::module::settings {

using vantel_core::param::ClampedF32;
using vantel_core::param::ClampedU16;
using vantel_core::param::ClampedU8;
using vantel_core::param::LayoutParamId;
using vantel_core::param::LayoutParamSpec;
using vantel_core::param::ParamId;
using vantel_core::param::ParamValue;
using vantel_core::param::ToggleId;

// One of N choices of an enumeration, in declaration order, written as its U8 code.
template <class E, std::uint8_t N>
struct Choice {
    E& field;
};
template <std::uint8_t N, class E>
Choice<E, N> choice(E& field) {
    return {field};
}

// A number stored as it comes, without a range.
template <class T>
struct Plain {
    T& field;
};
template <class T>
Plain<T> plain(T& field) {
    return {field};
}

// Taken by a write, never answered by a read.
template <class F>
struct WriteOnly {
    F inner;
};
template <class F>
WriteOnly<F> write_only(F inner) {
    return {std::move(inner)};
}

namespace detail {

template <class T>
struct plain_variant;
template <>
struct plain_variant<float> {
    using type = ParamValue::F32;
};
template <>
struct plain_variant<std::uint8_t> {
    using type = ParamValue::U8;
};
template <>
struct plain_variant<std::uint16_t> {
    using type = ParamValue::U16;
};
template <>
struct plain_variant<std::uint64_t> {
    using type = ParamValue::U64;
};

inline void write(ClampedF32& f, const ParamValue& v) { vantel_core::param::param_set(f, v); }
inline void write(ClampedU8& f, const ParamValue& v) { vantel_core::param::param_set(f, v); }
inline void write(ClampedU16& f, const ParamValue& v) { vantel_core::param::param_set(f, v); }
inline void write(std::optional<std::string>& f, const ParamValue& v) { vantel_core::param::param_set(f, v); }
template <class E, std::uint8_t N>
void write(Choice<E, N> c, const ParamValue& v) {
    if (const auto* u = v.get_if<ParamValue::U8>(); u && u->value < N) c.field = static_cast<E>(u->value);
}
template <class T>
void write(Plain<T> p, const ParamValue& v) {
    if (const auto* x = v.get_if<typename plain_variant<T>::type>()) p.field = x->value;
}
template <class F>
void write(WriteOnly<F> w, const ParamValue& v) {
    write(w.inner, v);
}

inline std::optional<ParamValue> read(ClampedF32& f) { return vantel_core::param::to_paramvalue(f); }
inline std::optional<ParamValue> read(ClampedU8& f) { return vantel_core::param::to_paramvalue(f); }
inline std::optional<ParamValue> read(ClampedU16& f) { return vantel_core::param::to_paramvalue(f); }
inline std::optional<ParamValue> read(std::optional<std::string>& f) { return vantel_core::param::to_paramvalue(f); }
template <class E, std::uint8_t N>
std::optional<ParamValue> read(Choice<E, N> c) {
    return ParamValue{ParamValue::U8{static_cast<std::uint8_t>(c.field)}};
}
template <class T>
std::optional<ParamValue> read(Plain<T> p) {
    return ParamValue{typename plain_variant<T>::type{p.field}};
}
template <class F>
std::optional<ParamValue> read(WriteOnly<F>) {
    return std::nullopt;
}

template <class S>
concept ListsParams = requires(S& s) {
    s.each_param([](std::uint64_t, auto&&) {});
};
template <class S>
concept ListsToggles = requires(S& s) {
    s.each_toggle([](std::uint64_t, bool&) {});
};

}  // namespace detail

// The generic writes and reads, usable on records that answer some ids by hand.
template <class S>
void set_listed_param(S& s, ParamId id, const ParamValue& value) {
    if constexpr (detail::ListsParams<S>)
        s.each_param([&](std::uint64_t n, auto&& field) {
            if (n == id.value) detail::write(field, value);
        });
}
template <class S>
std::optional<ParamValue> get_listed_param(const S& s, ParamId id) {
    std::optional<ParamValue> out;
    if constexpr (detail::ListsParams<S>)
        // Reading goes through the same list as writing; nothing is changed.
        const_cast<S&>(s).each_param([&](std::uint64_t n, auto&& field) {
            if (n == id.value) out = detail::read(field);
        });
    return out;
}
template <class S>
std::vector<std::pair<ParamId, ParamValue>> listed_params(const S& s) {
    std::vector<std::pair<ParamId, ParamValue>> out;
    if constexpr (detail::ListsParams<S>)
        const_cast<S&>(s).each_param([&](std::uint64_t n, auto&& field) {
            if (auto v = detail::read(field)) out.emplace_back(ParamId{n}, std::move(*v));
        });
    return out;
}
template <class S>
void set_listed_toggle(S& s, ToggleId id, bool on) {
    if constexpr (detail::ListsToggles<S>)
        s.each_toggle([&](std::uint64_t n, bool& field) {
            if (n == id.value) field = on;
        });
}
template <class S>
bool get_listed_toggle(const S& s, ToggleId id) {
    bool out = false;
    if constexpr (detail::ListsToggles<S>)
        const_cast<S&>(s).each_toggle([&](std::uint64_t n, bool& field) {
            if (n == id.value) out = field;
        });
    return out;
}

template <class S>
struct Settings;

// How a float write meets a float setting: written at once, or left for a ramp to glide there.
enum class FloatWrite : std::uint8_t { Now, Glide };

namespace detail {

// The variant a listed field is written and read as; void for a field no read answers.
template <class F>
struct written_as {
    using type = void;
};
template <>
struct written_as<ClampedF32> {
    using type = ParamValue::F32;
};
template <>
struct written_as<ClampedU8> {
    using type = ParamValue::U8;
};
template <>
struct written_as<ClampedU16> {
    using type = ParamValue::U16;
};
template <>
struct written_as<std::optional<std::string>> {
    using type = ParamValue::Str;
};
template <class E, std::uint8_t N>
struct written_as<Choice<E, N>> {
    using type = ParamValue::U8;
};
template <class T>
struct written_as<Plain<T>> {
    using type = typename plain_variant<T>::type;
};

// A float in the variant V: a whole-number variant takes it rounded to the nearest and clamped
// into what the variant holds, as a knob on such a setting writes it; text and a float that is
// not a number have no such value.
template <class V>
std::optional<ParamValue> float_as(float value) {
    if constexpr (std::is_same_v<V, ParamValue::F32>) {
        return ParamValue{ParamValue::F32{value}};
    } else if constexpr (std::is_same_v<V, ParamValue::Str>) {
        return std::nullopt;
    } else {
        if (std::isnan(value)) return std::nullopt;
        using T = decltype(V::value);
        const double whole = std::round(static_cast<double>(value));
        const double lo = static_cast<double>(std::numeric_limits<T>::min());
        const double hi = static_cast<double>(std::numeric_limits<T>::max());
        if (whole <= lo) return ParamValue{V{std::numeric_limits<T>::min()}};
        if (whole >= hi) return ParamValue{V{std::numeric_limits<T>::max()}};
        return ParamValue{V{static_cast<T>(whole)}};
    }
}

template <class S>
concept ListsAllParams = ListsParams<S> && std::is_same_v < decltype(&S::get_param),
        std::optional<ParamValue>(Settings<S>::*)
(ParamId) const > &&std::is_same_v<decltype(&S::set_param), void (Settings<S>::*)(ParamId, const ParamValue&)>;

}  // namespace detail

// A float written to a setting held as `setting`'s variant, in that variant (see detail::float_as).
inline std::optional<ParamValue> float_in_setting_type(float value, const ParamValue& setting) {
    return std::visit([&](const auto& held) { return detail::float_as<std::remove_cvref_t<decltype(held)>>(value); },
                      setting.v);
}

// A write into the record in the setting's own type: a float for a whole-number or choice setting
// is rounded and clamped, one for text dropped. With `Glide`, a float for a float setting is not
// written: the setting's present value is returned for a ramp to start from. A record answering
// every id from its list knows the type from the field it lists; one that answers some by hand
// is asked for the setting. A setting nothing reads back (a command) takes the value as it comes.
struct WriteResult {
    bool written = false;
    // The value written when it is not the one given: the float in the setting's type.
    std::optional<ParamValue> converted;
    std::optional<float> glide_from;
};
template <class S>
WriteResult write_setting(S& s, ParamId id, const ParamValue& value, FloatWrite mode) {
    const auto* f = value.get_if<ParamValue::F32>();
    if constexpr (detail::ListsAllParams<S>) {
        if (f) {
            WriteResult out;
            bool listed = false;
            s.each_param([&](std::uint64_t n, auto&& field) {
                using V = typename detail::written_as<std::remove_cvref_t<decltype(field)>>::type;
                if constexpr (!std::is_void_v<V>) {
                    if (n != id.value) return;
                    listed = true;
                    if constexpr (std::is_same_v<V, ParamValue::F32>) {
                        if (mode == FloatWrite::Glide) {
                            out.glide_from = detail::read(field)->template get_if<ParamValue::F32>()->value;
                            return;
                        }
                    }
                    if (auto converted = detail::float_as<V>(f->value)) {
                        detail::write(field, *converted);
                        out.written = true;
                        if constexpr (!std::is_same_v<V, ParamValue::F32>) out.converted = std::move(converted);
                    }
                }
            });
            if (listed) return out;
        }
        s.set_param(id, value);
        return {true, std::nullopt, std::nullopt};
    } else {
        if (f) {
            if (const std::optional<ParamValue> setting = s.get_param(id)) {
                if (const auto* held = setting->template get_if<ParamValue::F32>()) {
                    if (mode == FloatWrite::Glide) return {false, std::nullopt, held->value};
                } else {
                    std::optional<ParamValue> converted = float_in_setting_type(f->value, *setting);
                    if (!converted) return {};
                    s.set_param(id, *converted);
                    return {true, std::move(converted), std::nullopt};
                }
            }
        }
        s.set_param(id, value);
        return {true, std::nullopt, std::nullopt};
    }
}

// Answers HasParamDispatch from the record's own lists.
template <class S>
struct Settings : vantel_core::param::HasParamDispatch {
    std::vector<std::pair<ParamId, ParamValue>> params() const override { return listed_params(self()); }
    std::optional<ParamValue> get_param(ParamId id) const override { return get_listed_param(self(), id); }
    void set_param(ParamId id, const ParamValue& value) override { set_listed_param(self(), id, value); }
    bool get_toggle(ToggleId id) const override { return get_listed_toggle(self(), id); }
    void set_toggle(ToggleId id, bool on) override { set_listed_toggle(self(), id, on); }

    // The dispatch base carries no settings of its own.
    bool operator==(const Settings&) const { return true; }

private:
    const S& self() const { return static_cast<const S&>(*this); }
    S& self() { return static_cast<S&>(*this); }
};

// The record of kinds that keep no settings. Its saved text is "()".
struct EmptyState final : Settings<EmptyState> {
    template <class V>
    void fields(V&) {}
    bool operator==(const EmptyState&) const = default;
};

// A record's layout parameters, in id order; empty unless the record declares some.
template <class S>
std::span<const LayoutParamSpec<S>> layout_params_of() {
    if constexpr (requires { S::layout_params(); }) {
        return S::layout_params();
    } else {
        return {};
    }
}

// Layout writes shared by several kinds: a U16 count where 0 clears an optional count, and a
// choice by its U8 code. Other value kinds are dropped.
inline void apply_optional_count(std::optional<std::uint16_t>& field, const ParamValue& value) {
    if (const auto* u = value.get_if<ParamValue::U16>()) {
        if (u->value == 0) {
            field.reset();
        } else {
            field = u->value;
        }
    }
}
template <std::uint8_t N, class E>
void apply_choice(E& field, const ParamValue& value) {
    detail::write(Choice<E, N>{field}, value);
}

// Applies a layout value through the record's list: an id the kind does not declare is ignored.
template <class S>
void apply_layout_param(S& s, LayoutParamId id, const ParamValue& value) {
    auto specs = layout_params_of<S>();
    if (id.value < specs.size()) specs[id.value].apply(s, value);
}

}  // namespace vantel_dsp::module::settings
