#pragma once
// The settings text of a module over the record notation.
#include <utility>

#include "vantel_core/fatal.hpp"
#include "vantel_dsp/module/state_text.hpp"

// The record notation arrives as its own library part; until it is in the tree a settings text
// can be neither read nor written, and says so.
#if __has_include("vantel_core/notation/notation.hpp")
#define VANTEL_HAS_NOTATION 1
#include "vantel_core/notation/notation.hpp"
#include "vantel_dsp/module/notation_codecs.hpp"
#else
#define VANTEL_HAS_NOTATION 0
#endif

namespace vantel_dsp::module::state_text {

#if VANTEL_HAS_NOTATION

template <class S>
std::optional<std::string> write(const S& state) {
    auto text = vantel_core::notation::to_compact(state);
    if (!text) return std::nullopt;
    return std::move(text).value();
}

template <class S>
std::string write_or_die(const S& state, const char* sentence) {
    auto text = write(state);
    if (!text) vantel_core::fatal(sentence);
    return std::move(*text);
}

template <class S>
vantel_core::Result<S> read(std::string_view text) {
    auto read = vantel_core::notation::from_text<S>(text);
    if (!read) return vantel_core::err(std::move(read).error());
    S state = std::move(read).value();
    // Numbers a file cannot be trusted with are brought back into the kind's ranges.
    if constexpr (requires(S& s) { s.settle(); }) state.settle();
    return state;
}

#else

template <class S>
std::optional<std::string> write(const S&) {
    return std::nullopt;
}

template <class S>
std::string write_or_die(const S&, const char* sentence) {
    vantel_core::fatal(sentence);
}

template <class S>
vantel_core::Result<S> read(std::string_view) {
    return vantel_core::err("settings text cannot be read without the record notation");
}

#endif

}  // namespace vantel_dsp::module::state_text
