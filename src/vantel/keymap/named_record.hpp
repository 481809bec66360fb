#pragma once
// A record that may stand under its own name only: `Name(field: ...)` or `(field: ...)`, where
// any other name before the parenthesis is refused.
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

template <class T>
void write_record(vantel_core::notation::Writer& w, const T& v) {
    vantel_core::notation::detail::write_fields(w, v);
}

}  // namespace vantel::keymap
