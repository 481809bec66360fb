#pragma once
// The text cursor behind from_text: white space and comments, identifiers, brackets with the
// nesting limit, numbers, strings and chars, and skipping whole values. The mapping layer in
// notation.hpp drives it; custom codecs (Codec<T>) receive it to read their value.
//
// A read error is raised as ReadFailure (offset and sentence) and turned into a Result with line
// and column by the entry points; it never escapes them.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "vantel_core/notation/writer.hpp"

namespace vantel_core::notation {

struct ReadFailure {
    std::size_t offset;
    std::string message;
};

// Switched on by `#![enable(...)]` attributes at the start of a text.
struct Extensions {
    bool implicit_some = false;            // a bare value reads as Some(value)
    bool unwrap_newtypes = false;          // a newtype reads from its bare inner value
    bool unwrap_variant_newtypes = false;  // Name(field: v) reads a one-item variant holding a record
};

// A value the reader took in place of what the text said, instead of refusing the text: a
// ranged number saved as NaN keeps the value its field had. `field` is the record field being
// read, `kept` the kept value in the notation.
struct Replaced {
    std::string field;
    std::string kept;
    bool operator==(const Replaced&) const = default;
};

// A field whose value the reader refused and left as it was, when the caller asks for that
// instead of refusing the whole text: a well-formed value of the wrong kind, out of its range or
// refused by its own check. Broken notation and a bad record (a duplicate field, the wrong record
// name, a missing required field) still fail the whole text. `field` is the path from the top
// record ("engine.threads"), `error` the refusal as "{line}:{column}: {sentence}".
struct Refused {
    std::string field;
    std::string error;
    bool operator==(const Refused&) const = default;
};

// What the next value looks like, without consuming it.
enum class Peek { End, Paren, Bracket, Brace, String, Char, Number, Ident, Other };

class Reader {
public:
    explicit Reader(std::string_view text) : text_(text) {}

    // Reads the extension attributes at the start of the text.
    void read_prelude();
    // Fails unless only white space and comments remain.
    void expect_end();

    void skip_space();
    Peek peek();
    // The identifier at the cursor (after white space), not consumed; empty when there is none.
    std::string_view peek_ident();
    // Consumes an identifier or fails with "expected {what}".
    std::string_view ident(const char* what);
    // Consumes `c` (after white space) when it is next.
    bool eat(char c);
    void expect(char c, const char* context);
    // Consumes an opening bracket and counts it against the nesting limit.
    void open(char c, const char* context);
    // The closing bracket of an open one, counted off the nesting limit.
    void close(char c);
    // After a member of a bracketed group: consumes `,` and answers true if another member
    // follows, or false once `close` is next (not consumed).
    bool next_member(char close, bool first);
    // True when the text after an opening parenthesis is `name:`, i.e. named fields follow.
    bool named_fields_follow();

    bool read_bool();
    std::int64_t read_int(std::int64_t min, std::int64_t max);
    std::uint64_t read_uint(std::uint64_t max);
    float read_f32();
    double read_f64();
    std::string read_string();
    char32_t read_char();

    // Skips one value of any shape, nesting limit included.
    void skip_value();

    [[noreturn]] void fail(std::string message) const { fail_at(pos_, std::move(message)); }
    [[noreturn]] void fail_at(std::size_t offset, std::string message) const;

    std::size_t offset() const { return pos_; }
    // Back to an earlier offset (an alternative shape is read again from its start).
    void rewind(std::size_t offset, int depth) {
        pos_ = offset;
        depth_ = depth;
    }
    int depth() const { return depth_; }
    std::string_view text() const { return text_; }
    Extensions extensions;

    // The name of the record field whose value is being read (set by the record reader).
    std::string_view field;
    // Where replaced values are told; none when the caller does not ask.
    std::vector<Replaced>* replaced = nullptr;
    void note_replaced(std::string kept) {
        if (replaced) replaced->push_back(Replaced{std::string(field), std::move(kept)});
    }
    // Where refused field values are told, each field keeping its value; none (the whole text
    // is refused) when the caller does not ask.
    std::vector<Refused>* refused = nullptr;

    // Describes the token at the cursor for an error sentence ("`[`", "the end of the text").
    std::string found() const;
    // `prefix` followed by found(); built by appending, which GCC 12 does not misjudge.
    std::string with_found(std::string prefix) const;

private:
    struct NumberToken {
        std::size_t start;
        std::size_t end;
        bool negative;
        bool is_float;  // a fraction, an exponent, inf or NaN
    };
    NumberToken number_token();
    std::string read_quoted(char quote);
    void skip_comment();

    std::string_view text_;
    std::size_t pos_ = 0;
    int depth_ = 0;
};

// Line and column (both from 1, the column in characters) of an offset into a text.
struct Location {
    std::size_t line;
    std::size_t column;
};
Location locate(std::string_view text, std::size_t offset);

// The first invalid UTF-8 byte of a text, or npos.
std::size_t find_invalid_utf8(std::string_view text);

}  // namespace vantel_core::notation
