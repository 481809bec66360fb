#pragma once
// A record that may stand under its own name only: `Name(field: ...)` or `(field: ...)`, where
// any other name before the parenthesis is refused.
#include <array>
#include <cstddef>
#include <string>
#include <string_view>

#include "vantel_core/notation/notation.hpp"

namespace vantel::keymap {

template <class T>
void read_named_record(vantel_core::notation::Reader& r, T& v, std::string_view name) {
    if (r.peek() == vantel_core::notation::Peek::Ident) {
        const std::size_t at = (r.skip_space(), r.offset());
        const std::string found(r.ident("a record name"));
        if (found != name) r.fail_at(at, "expected the record `" + std::string(name) + "`, found the name `" + found + "`");
    }
    vantel_core::notation::detail::read_fields_body(r, v);
}

// The position of the variant name at the cursor in `names`; any other name fails the read with
// the notation's unknown-variant sentence, which lists them.
template <std::size_t N>
std::size_t read_variant_index(vantel_core::notation::Reader& r, const std::array<std::string_view, N>& names,
                               const char* what) {
    const std::size_t at = (r.skip_space(), r.offset());
    const std::string_view word = r.ident(what);
    for (std::size_t i = 0; i < N; ++i)
        if (names[i] == word) return i;
    vantel_core::notation::detail::fail_unknown_variant(r, at, word, names.data(), N);
}

template <class T>
void write_record(vantel_core::notation::Writer& w, const T& v) {
    vantel_core::notation::detail::write_fields(w, v);
}

}  // namespace vantel::keymap
