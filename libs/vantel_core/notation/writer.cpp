/*
 * Turns begin, member, value and end calls into notation text appended to one string. Opening a
 * bracket pushes a frame whose member count later decides on commas, line ends and the trailing
 * comma, so a caller must pair begin with end and announce a member before writing its value. A
 * value that cannot be written leaves as a WriteFailure exception, with the text produced so far
 * still in the buffer. The free functions for floats, strings and chars keep no state and do the
 * character-level work.
 */
#include "vantel_core/notation/writer.hpp"

#include <charconv>
#include <cmath>

#include "vantel_core/notation/escapes.hpp"

namespace vantel_core::notation {

namespace {

template <class F>
void append_float(std::string& out, F v) {
    // NaN is written without a sign, whatever its sign bit says.
    if (std::isnan(v)) {
        out += "NaN";
        return;
    }
    // Handled before the digits, because "inf" holds no point and would otherwise pick up the ".0"
    // added below.
    if (std::isinf(v)) {
        out += v < 0 ? "-inf" : "inf";
        return;
    }
    // The fixed form of the shortest round-trip digits: the smallest double subnormal needs
    // about 330 characters, the largest double 310.
    char buf[400];
    // The overload follows F, so a float gets the shortest digits for its own width: 0.1f gives
    // "0.1", not the longer digits of that value as a double.
    auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed);
    std::string_view s(buf, static_cast<std::size_t>(res.ptr - buf));
    out += s;
    // Keeps whole values recognisable as floats: 3 becomes "3.0" and negative zero "-0.0".
    if (s.find('.') == std::string_view::npos) out += ".0";
}

void append_escape(std::string& out, char32_t c) {
    switch (c) {
        case '"': out += "\\\""; return;
        case '\'': out += "\\'"; return;
        case '\\': out += "\\\\"; return;
        case '\t': out += "\\t"; return;
        case '\r': out += "\\r"; return;
        case '\n': out += "\\n"; return;
        default: break;
    }
    char buf[16];
    auto res = std::to_chars(buf, buf + sizeof buf, static_cast<std::uint32_t>(c), 16);
    out += "\\u{";
    out.append(buf, res.ptr);
    out += '}';
}

// Decodes one UTF-8 sequence at s[i]; returns its length, or 0 when it is invalid.
std::size_t decode_utf8(std::string_view s, std::size_t i, char32_t& c) {
    // Plain char may be signed; the range tests and masks below need values from 0 to 255.
    auto b = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    unsigned char b0 = b(i);
    std::size_t n;
    char32_t min;
    if (b0 < 0x80) {
        c = b0;
        return 1;
    } else if ((b0 & 0xE0) == 0xC0) {
        // min is the smallest code point that needs this length. It exposes overlong forms: C0 80
        // decodes to 0, below 0x80, and is refused at the end.
        n = 2, c = b0 & 0x1F, min = 0x80;
    } else if ((b0 & 0xF0) == 0xE0) {
        n = 3, c = b0 & 0x0F, min = 0x800;
    } else if ((b0 & 0xF8) == 0xF0) {
        n = 4, c = b0 & 0x07, min = 0x10000;
    } else {
        return 0;
    }
    // A sequence cut off by the end of the text is invalid; this check also keeps the loop within
    // the view.
    if (i + n > s.size()) return 0;
    for (std::size_t k = 1; k < n; ++k) {
        if ((b(i + k) & 0xC0) != 0x80) return 0;
        // Each continuation byte adds six bits: E2 82 AC goes 0x2, 0x82, 0x20AC.
        c = (c << 6) | (b(i + k) & 0x3F);
    }
    if (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return 0;
    return n;
}

}  // namespace

void append_f32(std::string& out, float v) { append_float(out, v); }
void append_f64(std::string& out, double v) { append_float(out, v); }

// On invalid UTF-8 the opening quote and the part before the bad byte stay in out, so a caller
// that gets false must discard the text.
bool append_quoted_str(std::string& out, std::string_view s) {
    out += '"';
    std::size_t i = 0;
    while (i < s.size()) {
        unsigned char b = static_cast<unsigned char>(s[i]);
        // Runs of printable ASCII without quotes or backslash are copied in one go. The inner loop
        // must stop on exactly the characters this test excludes, or one of them would go out
        // unescaped.
        if (b >= 0x20 && b < 0x7F && b != '"' && b != '\'' && b != '\\') {
            std::size_t j = i + 1;
            while (j < s.size()) {
                unsigned char d = static_cast<unsigned char>(s[j]);
                if (d < 0x20 || d >= 0x7F || d == '"' || d == '\'' || d == '\\') break;
                ++j;
            }
            out.append(s.data() + i, j - i);
            i = j;
            continue;
        }
        char32_t c;
        std::size_t n = decode_utf8(s, i, c);
        if (n == 0) return false;
        if (needs_escape(c) || c == '"' || c == '\'' || c == '\\')
            append_escape(out, c);
        else
            out.append(s.data() + i, n);
        i += n;
    }
    out += '"';
    return true;
}

void append_quoted_char(std::string& out, char32_t c) {
    out += '\'';
    if (needs_escape(c) || c == '"' || c == '\'' || c == '\\' || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
        append_escape(out, c);
    } else {
        char buf[4];
        std::size_t n;
        if (c < 0x80) {
            buf[0] = static_cast<char>(c), n = 1;
        } else if (c < 0x800) {
            buf[0] = static_cast<char>(0xC0 | (c >> 6));
            buf[1] = static_cast<char>(0x80 | (c & 0x3F)), n = 2;
        } else if (c < 0x10000) {
            buf[0] = static_cast<char>(0xE0 | (c >> 12));
            buf[1] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            buf[2] = static_cast<char>(0x80 | (c & 0x3F)), n = 3;
        } else {
            buf[0] = static_cast<char>(0xF0 | (c >> 18));
            buf[1] = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            buf[2] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            buf[3] = static_cast<char>(0x80 | (c & 0x3F)), n = 4;
        }
        out.append(buf, n);
    }
    out += '\'';
}

void Writer::fail(std::string message) { throw WriteFailure{std::move(message)}; }

void Writer::newline_indent(int level) {
    out_ += "\r\n";
    out_.append(static_cast<std::size_t>(level) * 4, ' ');
}

void Writer::open(char kind) {
    // Tested before the increment, so depth_ stays at 128 or below and the frame index stays
    // inside the array. Slot 0 stands for the top level, outside all brackets.
    if (depth_ >= max_depth) fail("the value nests deeper than 128 levels");
    ++depth_;
    // The slot is reused by sibling groups, so the count must start again from zero.
    frames_[depth_] = {kind, 0};
    if (kind == 't')
        out_ += '(';
    else
        out_ += kind == 'r' ? '(' : kind == 'l' ? '[' : '{';
    // Tuples count towards the nesting limit but stay on one line, so a record inside a tuple
    // indents only one step further than the line it began on.
    if (kind != 't') ++indent_;
}

void Writer::close(char c) {
    Frame& f = frames_[depth_];
    if (f.kind != 't') {
        --indent_;
        // The indent drops first, which lines the closing bracket up with the line that opened it.
        // An empty group gets neither comma nor line end and prints as "()", "[]" or "{}".
        if (pretty_ && f.count > 0) {
            out_ += ',';
            newline_indent(indent_);
        }
    }
    out_ += c;
    --depth_;
}

// Before a member of a record, list or map.
void Writer::separate() {
    Frame& f = frames_[depth_];
    if (pretty_) {
        if (f.count > 0) out_ += ',';
        newline_indent(indent_);
    } else if (f.count > 0) {
        out_ += ',';
    }
    // Counted in both layouts, since the next member and close both read it.
    ++f.count;
}

void Writer::begin_record() { open('r'); }
void Writer::field(std::string_view name) {
    separate();
    out_ += name;
    out_ += pretty_ ? ": " : ":";
}
void Writer::end_record() { close(')'); }

void Writer::begin_list() { open('l'); }
void Writer::item() { separate(); }
void Writer::end_list() { close(']'); }

void Writer::begin_map() { open('m'); }
void Writer::key() { separate(); }
// The count is left alone: a key and its value are one member.
void Writer::map_value() { out_ += pretty_ ? ": " : ":"; }
void Writer::end_map() { close('}'); }

void Writer::begin_tuple() { open('t'); }
void Writer::tuple_item() {
    // Tuples bypass separate() because their members never start a new line.
    Frame& f = frames_[depth_];
    if (f.count > 0) out_ += pretty_ ? ", " : ",";
    ++f.count;
}
void Writer::end_tuple() { close(')'); }

void Writer::name(std::string_view name) { out_ += name; }

void Writer::write_bool(bool v) { out_ += v ? "true" : "false"; }

void Writer::write_int(std::int64_t v) {
    // The longest values, the lowest int64 with its sign and the highest uint64, take 20
    // characters.
    char buf[24];
    auto res = std::to_chars(buf, buf + sizeof buf, v);
    out_.append(buf, res.ptr);
}

void Writer::write_uint(std::uint64_t v) {
    char buf[24];
    auto res = std::to_chars(buf, buf + sizeof buf, v);
    out_.append(buf, res.ptr);
}

void Writer::write_f32(float v) { append_f32(out_, v); }
void Writer::write_f64(double v) { append_f64(out_, v); }

void Writer::write_str(std::string_view utf8) {
    if (!append_quoted_str(out_, utf8)) fail("a text contains invalid UTF-8 characters");
}

void Writer::write_char(char32_t c) { append_quoted_char(out_, c); }

}  // namespace vantel_core::notation
