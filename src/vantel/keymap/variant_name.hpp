#pragma once
// Reading a variant name from a fixed table, for the hand-written codecs of the binding types.
#include <array>
#include <cstddef>
#include <string>
#include <string_view>

#include "vantel_core/notation/notation.hpp"

namespace vantel::keymap {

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

}  // namespace vantel::keymap
