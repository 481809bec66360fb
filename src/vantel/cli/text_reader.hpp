#pragma once
// A reader for the small part of the record notation that launch options are written in:
// variant names, tuple variants, numbers, characters in single quotes and strings in double
// quotes. Errors carry the line and column of the offending text, as the notation's reader does.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "vantel/keymap/action.hpp"
#include "vantel_core/result.hpp"

namespace vantel::cli {

class TextReader {
public:
    explicit TextReader(std::string_view text) : text_(text) {}

    // An identifier (a variant name); fails when none starts here.
    vantel_core::Result<std::string_view> identifier();
    // Consumes `c` after optional white space, or fails saying what was expected.
    vantel_core::Status<> expect(char c);
    // True (and consumed) when `c` follows after optional white space.
    bool accept(char c);
    vantel_core::Result<std::uint32_t> unsigned_number(std::uint32_t max, std::string_view type);
    vantel_core::Result<float> float32();
    vantel_core::Result<char32_t> character();
    vantel_core::Result<std::string> string();
    // Succeeds when only white space and comments remain.
    vantel_core::Status<> end();

    vantel_core::Unexpected<vantel_core::Error> error_here(std::string_view message) const;
    vantel_core::Unexpected<vantel_core::Error> error_at(std::size_t at, std::string_view message) const;

    void skip_blank();
    std::size_t position() const { return at_; }

private:
    bool at_end() const { return at_ >= text_.size(); }
    vantel_core::Result<char32_t> escape();
    vantel_core::Result<char32_t> utf8_scalar();

    std::string_view text_;
    std::size_t at_ = 0;
};

// One action as the key map file writes it: a name, and the payload in parentheses where the
// member carries one.
vantel_core::Result<keymap::action::Action> read_action(TextReader& reader);

}  // namespace vantel::cli
