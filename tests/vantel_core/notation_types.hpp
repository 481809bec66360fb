/*
 * Defines sample records whose members are handed to a visitor, so that one walk over a record can
 * serve both reading and filling it. A type's `items` passes its members by position, while
 * `fields` passes each with its name. The visitor receives the members themselves as non-const
 * lvalues, in the order the function lists them. Nested records, variants and containers are
 * passed whole, which leaves it to the visitor to go down into them.
 */
#pragma once
// Records of every value kind, shared by the notation tests.
#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <variant>
#include <vector>

#include "vantel_core/notation/notation.hpp"

namespace notation_test {

enum class Shade { Full, Half, Off };

struct Id {
    std::uint64_t value = 0;
    bool operator==(const Id&) const = default;
    auto operator<=>(const Id&) const = default;
    template <class V>
    void items(V& v) {
        v(value);
    }
};

struct Pair {
    Id first, second;
    bool operator==(const Pair&) const = default;
    template <class V>
    void items(V& v) {
        v(first);
        v(second);
    }
};

// Has no members, so `fields` calls nothing on the visitor. It covers the record that has a field
// list with nothing in it.
struct Marker {
    bool operator==(const Marker&) const = default;
    template <class V>
    void fields(V&) {}
};

// Alternative with no payload: it has neither `items` nor `fields`, only the name that tells it
// from the others. Open carries positional values and Keyed named ones, so Section covers all
// three shapes.
struct Closed {
    static constexpr std::string_view variant_name = "Closed";
    bool operator==(const Closed&) const = default;
};
struct Open {
    static constexpr std::string_view variant_name = "Open";
    std::int8_t edge = 0;
    float width = 0.0f;
    bool operator==(const Open&) const = default;
    template <class V>
    void items(V& v) {
        v(edge);
        v(width);
    }
};
struct Keyed {
    static constexpr std::string_view variant_name = "Keyed";
    std::vector<std::uint8_t> pads;
    bool operator==(const Keyed&) const = default;
    template <class V>
    void fields(V& v) {
        v("pads", pads);
    }
};
using Section = std::variant<Closed, Open, Keyed>;

struct Inner {
    bool on = false;
    char32_t glyph = U'x';
    bool operator==(const Inner&) const = default;
    template <class V>
    void fields(V& v) {
        v("on", on);
        v("glyph", glyph);
    }
};

// Equality is memberwise, so f32 and f64 compare as plain floats: a record holding NaN there is
// unequal even to its own copy.
struct Every {
    bool flag = false;
    std::int8_t i8 = 0;
    std::int16_t i16 = 0;
    std::int32_t i32 = 0;
    std::int64_t i64 = 0;
    std::uint8_t u8 = 0;
    std::uint16_t u16 = 0;
    std::uint32_t u32 = 0;
    std::uint64_t u64 = 0;
    float f32 = 0.0f;
    double f64 = 0.0;
    std::string text;
    char letter = 'a';
    std::optional<float> absent;
    std::optional<Inner> present;
    std::vector<std::int32_t> empty_list;
    std::vector<Section> sections;
    std::map<std::string, Id> names;
    std::map<std::uint8_t, bool> empty_map;
    std::array<float, 3> triple{};
    // Value-initialised to 0, an empty string and Shade::Full, the enumerator with value zero.
    std::tuple<std::int32_t, std::string, Shade> mixed{};
    Pair pair;
    Marker marker;
    Id id;
    Shade shade = Shade::Full;
    std::set<std::int32_t> set;
    bool operator==(const Every&) const = default;

    // This list is kept in step with the members by hand. A member missing here would still count
    // in operator==, so two records could differ in something the visitor never saw.
    template <class V>
    void fields(V& v) {
        v("flag", flag);
        v("i8", i8);
        v("i16", i16);
        v("i32", i32);
        v("i64", i64);
        v("u8", u8);
        v("u16", u16);
        v("u32", u32);
        v("u64", u64);
        v("f32", f32);
        v("f64", f64);
        v("text", text);
        v("letter", letter);
        v("absent", absent);
        v("present", present);
        v("empty_list", empty_list);
        v("sections", sections);
        v("names", names);
        v("empty_map", empty_map);
        v("triple", triple);
        v("mixed", mixed);
        v("pair", pair);
        v("marker", marker);
        v("id", id);
        v("shade", shade);
        v("set", set);
    }
};

// A record with required fields and a closed field list.
struct Strict {
    float cutoff = 1000.0f;
    std::uint8_t voices = 1;
    std::string label = "x";
    bool operator==(const Strict&) const = default;
    // Besides being callable with a name and a member, the visitor needs a `required` function
    // here; label goes through the ordinary call.
    template <class V>
    void fields(V& v) {
        v.required("cutoff", cutoff);
        v.required("voices", voices);
        v("label", label);
    }
};
// Has no operator==, so compare steps directly.
struct Closed2 {
    std::vector<float> steps;
    template <class V>
    void fields(V& v) {
        v.deny_unknown_fields();
        v.required("steps", steps);
    }
};

}  // namespace notation_test

// Stands outside notation_test because a specialisation must be declared in a namespace that
// encloses the template. The variants follow the order of the enumerators: Half has the value 1
// and its name is at index 1. Reordering Shade means reordering this array too.
template <>
struct vantel_core::notation::EnumNames<notation_test::Shade> {
    static constexpr std::string_view name = "Shade";
    static constexpr std::array<std::string_view, 3> variants{"Full", "Half", "Off"};
};
