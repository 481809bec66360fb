#pragma once
// How the shadow tuning stands in the record notation.
#include "vantel/elevation/tuning.hpp"
#include "vantel_core/notation/notation.hpp"

template <>
struct vantel_core::notation::EnumNames<vantel::elevation::tokens::Tier> {
    static constexpr std::string_view name = "Tier";
    static constexpr std::array<std::string_view, 3> variants{"Flat", "Layered", "Full"};
};

namespace vantel::elevation::tokens::detail {
struct StackFields : Stack {
    static constexpr const char* record_name = "Stack";
};
}  // namespace vantel::elevation::tokens::detail

// A stack without `ambient` has no ambient layer, whatever the stack it is read over.
template <>
struct vantel_core::notation::Codec<vantel::elevation::tokens::Stack> {
    static void write(Writer& w, const vantel::elevation::tokens::Stack& s) {
        write_value(w, static_cast<const vantel::elevation::tokens::detail::StackFields&>(s));
    }
    static void read(Reader& r, vantel::elevation::tokens::Stack& s) {
        vantel::elevation::tokens::detail::StackFields f;
        f.ambient.reset();
        read_value(r, f);
        s = f;
    }
};
