/*
 * Stores icons by name, never by number, and differs by type in how an unknown name is met: a
 * plain Icon reports a failure, a ForgetUnknown becomes empty.
 */
#pragma once
// Icons in the record notation: an icon is written as its name in double quotes.
#include "vantel_core/notation/notation.hpp"
#include "vantel_icons/icon.hpp"

template <>
struct vantel_core::notation::Codec<vantel_icons::Icon> {
    static void write(Writer& w, const vantel_icons::Icon& icon) { w.write_str(icon.name()); }
    static void read(Reader& r, vantel_icons::Icon& icon) {
        const std::string name = r.read_string();
        auto found = vantel_icons::Icon::from_name(name);
        // On failure the caller's icon keeps its earlier value.
        if (!found)
            r.fail("unknown icon `" + name + "`");
        else
            icon = *found;
    }
};

template <>
struct vantel_core::notation::Codec<vantel_icons::ForgetUnknown> {
    static void write(Writer& w, const vantel_icons::ForgetUnknown& v) { write_value(w, v.icon); }
    static void read(Reader& r, vantel_icons::ForgetUnknown& v) {
        std::optional<std::string> name;
        read_value(r, name);
        // A missing name and an unknown one end up alike, so writing the value again does not
        // bring the unknown name back.
        v.icon = name ? vantel_icons::Icon::from_name(*name) : std::nullopt;
    }
};
