#pragma once
// A settings record as the saved text of its module: the record notation in its compact form,
// read with a nesting limit of 128 and nothing but white space or comments after the record.
// The definitions are in state_text_impl.hpp, included where a kind's adaptor is instantiated.
#include <optional>
#include <string>
#include <string_view>

#include "vantel_core/notation/reader.hpp"
#include "vantel_core/result.hpp"

namespace vantel_dsp::module::state_text {

template <class S>
std::optional<std::string> write(const S& state);

// Writing a record the system built never fails; a failure breaks that invariant.
template <class S>
std::string write_or_die(const S& state, const char* sentence);

// The read record, or the reader's error with its position.
// Ranged numbers saved as NaN keep their defaults and are named in `replaced`, when given.
template <class S>
vantel_core::Result<S> read(std::string_view text, std::vector<vantel_core::notation::Replaced>* replaced = nullptr);

}  // namespace vantel_dsp::module::state_text
