#pragma once
// The text emitter behind to_text and to_compact. It knows the layout of the notation (line ends,
// indents, separators, float and string forms) and nothing of records: the mapping layer in
// notation.hpp drives it. Custom codecs (Codec<T>) receive it to write their value.
#include <cstdint>
#include <string>
#include <string_view>

namespace vantel_core::notation {

// Nesting limit when writing as when reading.
inline constexpr int max_depth = 128;

// Raised inside a write when a value cannot be expressed; caught by the entry points.
struct WriteFailure {
    std::string message;
};

class Writer {
public:
    enum class Layout { Pretty, Compact };
    explicit Writer(Layout layout) : pretty_(layout == Layout::Pretty) {}

    // A record of named fields: begin_record, then field(name) before each value, end_record.
    void begin_record();
    void field(std::string_view name);
    void end_record();

    // A list: begin_list, item() before each entry, end_list.
    void begin_list();
    void item();
    void end_list();

    // A map: begin_map, key() before each key, map_value() between key and value, end_map.
    void begin_map();
    void key();
    void map_value();
    void end_map();

    // A tuple (also a newtype, Some(..) and a tuple variant's values): always on one line.
    void begin_tuple();
    void tuple_item();
    void end_tuple();

    // A variant or Some/None name, written before its parenthesis (if any).
    void name(std::string_view name);

    void write_bool(bool v);
    void write_int(std::int64_t v);
    void write_uint(std::uint64_t v);
    void write_f32(float v);
    void write_f64(double v);
    // Fails with a plain sentence when the text is not valid UTF-8.
    void write_str(std::string_view utf8);
    void write_char(char32_t c);

    [[noreturn]] void fail(std::string message);

    std::string& text() { return out_; }

private:
    void open(char c);
    void close(char c);
    void separate();
    void newline_indent(int level);

    std::string out_;
    bool pretty_;
    int depth_ = 0;   // every bracket counts against the nesting limit
    int indent_ = 0;  // only records, lists and maps indent
    // One entry per open bracket: how many members it has so far. Bounded by max_depth + 1.
    struct Frame {
        char kind;
        std::uint32_t count;
    };
    Frame frames_[max_depth + 2] = {};
};

// Appends the shortest decimal form that reads back to the same value of its own width: no
// exponent, ".0" on whole values, "inf", "-inf" and "NaN".
void append_f32(std::string& out, float v);
void append_f64(std::string& out, double v);
// Appends a quoted string or char with the notation's escapes. Returns false on invalid UTF-8.
bool append_quoted_str(std::string& out, std::string_view utf8);
void append_quoted_char(std::string& out, char32_t c);

}  // namespace vantel_core::notation
