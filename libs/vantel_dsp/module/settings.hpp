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
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <type_traits>
#include <utility>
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
concept ListsParams = requires(S& s) { s.each_param([](std::uint64_t, auto&&) {}); };
template <class S>
concept ListsToggles = requires(S& s) { s.each_toggle([](std::uint64_t, bool&) {}); };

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

// Answers HasParamDispatch from the record's own lists.
template <class S>
struct Settings : vantel_core::param::HasParamDispatch {
    std::vector<std::pair<ParamId, ParamValue>> params() const override {
        return listed_params(self());
    }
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
