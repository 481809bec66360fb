#pragma once
// The settings text of a module over the record notation.
#include <utility>

#include "vantel_core/fatal.hpp"
#include "vantel_core/notation/notation.hpp"
#include "vantel_dsp/module/notation_codecs.hpp"
#include "vantel_dsp/module/state_text.hpp"

namespace vantel_dsp::module::state_text {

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
vantel_core::Result<S> read(std::string_view text, std::vector<vantel_core::notation::Replaced>* replaced) {
    auto read = vantel_core::notation::from_text<S>(text, replaced);
    if (!read) return vantel_core::err(std::move(read).error());
    S state = std::move(read).value();
    // Numbers a file cannot be trusted with are brought back into the kind's ranges.
    if constexpr (requires(S & s) { s.settle(); }) state.settle();
    return state;
}

}  // namespace vantel_dsp::module::state_text
