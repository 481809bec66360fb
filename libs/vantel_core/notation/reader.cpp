/*
 * Reads the record notation by moving one cursor, pos_, over text_, recognising tokens on demand
 * without building a token list or tree. read_prelude belongs first, since it may set pos_
 * outright and fills the extension flags; typed reads follow, and expect_end checks that nothing
 * but white space and comments remains. Containers are walked by open, a next_member loop and
 * close, which share depth_ to bound nesting. Failures leave by a thrown ReadFailure that carries
 * a byte offset, and locate turns such an offset into a line and column.
 */
#include "vantel_core/notation/reader.hpp"

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

#include <fmt/format.h>

#include "vantel_core/utf8.hpp"

namespace vantel_core::notation {

namespace {

// Compares ASCII ranges directly, so the result doesn't depend on the locale and a byte of a
// multi-byte character never counts as part of a name.
bool ident_start(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }
bool ident_char(char c) { return ident_start(c) || (c >= '0' && c <= '9'); }
// Base 16 needs its own test because its digits aren't contiguous in ASCII. For the smaller bases
// the upper bound is '0' + base, so base 8 accepts 0 to 7.
bool digit_of(char c, int base) {
    if (base == 16) return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    return c >= '0' && c < '0' + base;
}
// The caller must have checked the character with digit_of: anything that is not a digit or a to f
// is taken as an upper-case hexadecimal digit.
int digit_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return c - 'A' + 10;
}

using vantel_core::append_utf8;

}  // namespace

Location locate(std::string_view text, std::size_t offset) {
    // Clamping lets an offset at or past the end report the position just after the last
    // character.
    if (offset > text.size()) offset = text.size();
    Location loc{1, 1};
    std::size_t line_start = 0;
    for (std::size_t i = 0; i < offset; ++i) {
        if (text[i] == '\n') {
            ++loc.line;
            line_start = i + 1;
        }
    }
    // UTF-8 continuation bytes have the form 10xxxxxx; leaving them out counts each character
    // once, at its lead byte.
    for (std::size_t i = line_start; i < offset; ++i)
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) ++loc.column;
    return loc;
}

// Returns the offset of the lead byte of the first malformed sequence, not of the byte inside it
// that broke the rule, or npos when the whole text is valid. Empty input is valid.
std::size_t find_invalid_utf8(std::string_view s) {
    const auto* p = reinterpret_cast<const unsigned char*>(s.data());
    std::size_t n = s.size();
    std::size_t i = 0;
    while (i < n) {
        // Fast path: eight bytes with no high bit set are all ASCII and can be skipped together.
        // If one has it set, the code below advances by one character and the test is tried again
        // from there.
        if (i + 8 <= n) {
            std::uint64_t chunk;
            // memcpy reads the eight bytes without needing p + i to be aligned, which a pointer
            // cast would.
            std::memcpy(&chunk, p + i, 8);
            if ((chunk & 0x8080808080808080ull) == 0) {
                i += 8;
                continue;
            }
        }
        unsigned char b = p[i];
        if (b < 0x80) {
            ++i;
            continue;
        }
        std::size_t len;
        // c gathers the code point, and min is the smallest value that needs this sequence length.
        char32_t c, min;
        if ((b & 0xE0) == 0xC0)
            len = 2, c = b & 0x1F, min = 0x80;
        else if ((b & 0xF0) == 0xE0)
            len = 3, c = b & 0x0F, min = 0x800;
        else if ((b & 0xF8) == 0xF0)
            len = 4, c = b & 0x07, min = 0x10000;
        else
            return i;
        // A sequence cut off by the end of the text is invalid; this check also keeps the loop
        // below within the buffer.
        if (i + len > n) return i;
        for (std::size_t k = 1; k < len; ++k) {
            if ((p[i + k] & 0xC0) != 0x80) return i;
            c = (c << 6) | (p[i + k] & 0x3F);
        }
        // Rejects overlong forms, values past the Unicode range and surrogates. The bytes C0 80,
        // for example, decode to 0, which is below the two-byte minimum of 0x80.
        if (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return i;
        i += len;
    }
    return std::string_view::npos;
}

// Always throws, which is why value-returning methods here can end in a failure call with no
// return after it.
void Reader::fail_at(std::size_t offset, std::string message) const { throw ReadFailure{offset, std::move(message)}; }

std::string Reader::with_found(std::string prefix) const {
    prefix += found();
    return prefix;
}

// Describes what stands at pos_ for an error message without moving the cursor. A word or number
// is quoted up to 40 bytes, so a long run can't flood the message.
std::string Reader::found() const {
    if (pos_ >= text_.size()) return "the end of the text";
    char c = text_[pos_];
    std::size_t end = pos_ + 1;
    // Anything else is quoted as one whole character: its continuation bytes are taken too, so the
    // message doesn't hold half of a UTF-8 sequence.
    if (ident_char(c) || c == '-' || c == '+' || c == '.') {
        while (end < text_.size() && end - pos_ < 40 && (ident_char(text_[end]) || text_[end] == '.')) ++end;
    } else {
        while (end < text_.size() && (static_cast<unsigned char>(text_[end]) & 0xC0) == 0x80) ++end;
    }
    std::string out(1, '`');
    out.append(text_.substr(pos_, end - pos_));
    out += '`';
    return out;
}

void Reader::skip_comment() {
    // At "//" or "/*". Block comments nest, as in the languages whose comments these are.
    std::size_t start = pos_;
    // Reading pos_ + 1 relies on skip_space having seen both opening characters. A line comment
    // may also end with the text, without a newline.
    if (text_[pos_ + 1] == '/') {
        std::size_t nl = text_.find('\n', pos_);
        pos_ = nl == std::string_view::npos ? text_.size() : nl + 1;
        return;
    }
    pos_ += 2;
    std::size_t level = 1;
    while (level > 0) {
        // Fewer than two characters left can't hold a closer. The error points at the outermost
        // opener, since the end of the text would say little about which comment was left open.
        if (pos_ + 1 >= text_.size()) fail_at(start, "unterminated block comment");
        if (text_[pos_] == '*' && text_[pos_ + 1] == '/') {
            --level;
            pos_ += 2;
        } else if (text_[pos_] == '/' && text_[pos_ + 1] == '*') {
            ++level;
            pos_ += 2;
        } else {
            ++pos_;
        }
    }
}

// Leaves pos_ on the first character that belongs to a token, or at the end. A lone `/` is left in
// place for the caller to reject.
void Reader::skip_space() {
    while (pos_ < text_.size()) {
        char c = text_[pos_];
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
            ++pos_;
        } else if (c == '/' && pos_ + 1 < text_.size() && (text_[pos_ + 1] == '/' || text_[pos_ + 1] == '*')) {
            skip_comment();
        } else {
            return;
        }
    }
}

void Reader::read_prelude() {
    // A byte-order mark that an editor put in front is not part of the text.
    if (text_.substr(0, 3) == "\xEF\xBB\xBF") pos_ = 3;
    // Several attributes may follow one another, with blanks and comments between them, and their
    // flags add up. The loop ends at the first text that isn't `#![`, which must be written
    // without gaps; pos_ then stands at the value.
    for (;;) {
        skip_space();
        if (text_.substr(pos_, 3) != "#![") return;
        std::size_t at = pos_;
        pos_ += 3;
        skip_space();
        std::string_view attr = ident("an attribute name");
        if (attr != "enable") fail_at(at, "unknown attribute `" + std::string(attr) + "`, expected `enable`");
        expect('(', "after `enable`");
        // An empty list, `enable()`, is accepted, and so is a comma after the last name.
        for (bool first = true; next_member(')', first); first = false) {
            skip_space();
            std::size_t name_at = pos_;
            std::string_view name = ident("an extension name");
            if (name == "implicit_some")
                extensions.implicit_some = true;
            else if (name == "unwrap_newtypes")
                extensions.unwrap_newtypes = true;
            else if (name == "unwrap_variant_newtypes")
                extensions.unwrap_variant_newtypes = true;
            else
                fail_at(name_at, "unknown extension `" + std::string(name) +
                                     "`, expected `implicit_some`, `unwrap_newtypes` or "
                                     "`unwrap_variant_newtypes`");
        }
        expect(')', "to close the extension list");
        expect(']', "to close the attribute");
    }
}

void Reader::expect_end() {
    skip_space();
    if (pos_ < text_.size()) fail(with_found("expected only white space and comments after the value, found "));
}

// Classifies the next token from its first characters. It moves pos_ over blanks and comments but
// never into the token, so peeking again gives the same answer.
Peek Reader::peek() {
    skip_space();
    if (pos_ >= text_.size()) return Peek::End;
    char c = text_[pos_];
    switch (c) {
        case '(': return Peek::Paren;
        case '[': return Peek::Bracket;
        case '{': return Peek::Brace;
        case '"': return Peek::String;
        case '\'': return Peek::Char;
        default: break;
    }
    // An `r` starts a raw string only when a quote or `#` follows directly; otherwise it begins an
    // ordinary name such as `red`.
    if (c == 'r' && pos_ + 1 < text_.size() && (text_[pos_ + 1] == '"' || text_[pos_ + 1] == '#')) return Peek::String;
    if ((c >= '0' && c <= '9') || c == '-' || c == '+' || c == '.') return Peek::Number;
    // The character after the word decides: `inf` is a number, while `info` is a name. Signed
    // forms such as `-inf` were already caught by the sign.
    if (text_.substr(pos_, 3) == "inf" && (pos_ + 3 == text_.size() || !ident_char(text_[pos_ + 3])))
        return Peek::Number;
    if (text_.substr(pos_, 3) == "NaN" && (pos_ + 3 == text_.size() || !ident_char(text_[pos_ + 3])))
        return Peek::Number;
    if (ident_start(c)) return Peek::Ident;
    return Peek::Other;
}

// Returns an empty view when no name starts here. The result refers to text_ itself, and pos_
// stays at the name's start so that the caller decides whether to consume it.
std::string_view Reader::peek_ident() {
    skip_space();
    std::size_t end = pos_;
    if (end < text_.size() && ident_start(text_[end])) {
        while (end < text_.size() && ident_char(text_[end])) ++end;
    }
    return text_.substr(pos_, end - pos_);
}

std::string_view Reader::ident(const char* what) {
    std::string_view id = peek_ident();
    if (id.empty()) fail("expected " + std::string(what) + with_found(", found "));
    pos_ += id.size();
    return id;
}

// Blanks and comments before the character are consumed even when the answer is false; they carry
// no meaning, so a later read is unaffected.
bool Reader::eat(char c) {
    skip_space();
    if (pos_ < text_.size() && text_[pos_] == c) {
        ++pos_;
        return true;
    }
    return false;
}

void Reader::expect(char c, const char* context) {
    if (!eat(c)) fail(std::string("expected `") + c + "` " + context + with_found(", found "));
}

// Each successful open must be matched by a close, as depth_ is shared by the whole read. The
// limit is tested before the count rises and keeps recursive readers such as skip_value from
// exhausting the stack on deeply nested text.
void Reader::open(char c, const char* context) {
    skip_space();
    if (pos_ >= text_.size() || text_[pos_] != c)
        fail(std::string("expected `") + c + "` " + context + with_found(", found "));
    if (depth_ >= max_depth) fail("the text nests deeper than 128 levels");
    ++depth_;
    ++pos_;
}

void Reader::close(char c) {
    skip_space();
    if (pos_ >= text_.size() || text_[pos_] != c) fail(std::string("expected `") + c + with_found("`, found "));
    --depth_;
    ++pos_;
}

// Drives a member loop: true means that a member starts at pos_, false that the closing character
// does. The closer is not consumed, so the caller still has to call close or expect. For `[1, 2,]`
// it gives true before 1, true after the first comma, and false after the second, which is how a
// trailing comma is allowed.
bool Reader::next_member(char close, bool first) {
    skip_space();
    if (pos_ >= text_.size()) fail(std::string("the text ends before the closing `") + close + "`");
    // No comma is due before the first member, so an empty container ends here at once.
    if (first) return text_[pos_] != close;
    if (text_[pos_] == close) return false;
    if (text_[pos_] != ',') fail(std::string("expected `,` or `") + close + with_found("`, found "));
    ++pos_;
    skip_space();
    if (pos_ >= text_.size()) fail(std::string("the text ends before the closing `") + close + "`");
    return text_[pos_] != close;
}

// Tells `(x: 1)` from `(x, 1)`, which both start with a name: only a colon after the name settles
// it. Needs more lookahead than peek gives, so it scans ahead and then puts pos_ back.
bool Reader::named_fields_follow() {
    std::size_t save = pos_;
    skip_space();
    bool named = false;
    std::string_view id = peek_ident();
    if (!id.empty()) {
        pos_ += id.size();
        skip_space();
        named = pos_ < text_.size() && text_[pos_] == ':';
    }
    pos_ = save;
    return named;
}

bool Reader::read_bool() {
    // The blanks must be skipped before pos_ is copied, so that an error points at the word
    // itself.
    std::size_t at = (skip_space(), pos_);
    std::string_view id = peek_ident();
    // Compares the whole name, so a longer word such as `trueish` is refused rather than read as
    // `true` with a remainder.
    if (id == "true" || id == "false") {
        pos_ += id.size();
        return id == "true";
    }
    fail_at(at, with_found("expected `true` or `false`, found "));
}

// Finds the extent and kind of a number without computing its value; range checks are left to the
// typed readers. pos_ moves only in finish, so until then an error can still describe the token
// from its start.
Reader::NumberToken Reader::number_token() {
    skip_space();
    NumberToken t{pos_, pos_, false, false};
    std::size_t i = pos_;
    // Gives a zero character past the end, which matches no digit, sign or letter, so the scans
    // below need no bounds checks.
    auto at = [&](std::size_t k) { return k < text_.size() ? text_[k] : '\0'; };
    if (at(i) == '-' || at(i) == '+') {
        t.negative = at(i) == '-';
        ++i;
    }
    // A number must not run straight into a name character or a point. This refuses `12abc` and
    // `1.2.3`, and also `0b12`, where the binary scan stops at the 2.
    auto finish = [&](std::size_t end) {
        if (ident_char(at(end)) || at(end) == '.')
            fail_at(t.start, "invalid number " + std::string(text_.substr(t.start, end + 1 - t.start)));
        t.end = end;
        pos_ = end;
        return t;
    };
    if (text_.substr(i, 3) == "inf" || text_.substr(i, 3) == "NaN") {
        t.is_float = true;
        return finish(i + 3);
    }
    int base = 10;
    if (at(i) == '0' && (at(i + 1) == 'x' || at(i + 1) == 'o' || at(i + 1) == 'b')) {
        base = at(i + 1) == 'x' ? 16 : at(i + 1) == 'o' ? 8 : 2;
        i += 2;
        std::size_t digits = 0;
        // A separator counts only after a digit, so `0xFF_FF` is accepted and `0x_FF` is not.
        while (digit_of(at(i), base) || (at(i) == '_' && digits > 0)) {
            digits += at(i) != '_';
            ++i;
        }
        if (digits == 0) fail_at(t.start, "expected digits after the number's base prefix");
        return finish(i);
    }
    std::size_t digits = 0;
    while (digit_of(at(i), 10) || (at(i) == '_' && digits > 0)) {
        digits += at(i) != '_';
        ++i;
    }
    // Digits may be missing on one side of the point, as in `1.` or `.5`. The shared count below
    // refuses a point with none on either side.
    if (at(i) == '.') {
        t.is_float = true;
        ++i;
        std::size_t frac = 0;
        while (digit_of(at(i), 10) || (at(i) == '_' && frac > 0)) {
            frac += at(i) != '_';
            ++i;
        }
        digits += frac;
    }
    if (digits == 0) fail_at(t.start, with_found("expected a number, found "));
    if (at(i) == 'e' || at(i) == 'E') {
        // An exponent alone makes the token a float, so the integer readers refuse `1e3` although
        // its value is whole.
        t.is_float = true;
        ++i;
        if (at(i) == '-' || at(i) == '+') ++i;
        std::size_t exp = 0;
        while (digit_of(at(i), 10)) {
            ++exp;
            ++i;
        }
        if (exp == 0) fail_at(t.start, "expected digits in the number's exponent");
    }
    return finish(i);
}

namespace {

// The magnitude of an integer token; false when it does not fit 64 bits.
bool magnitude(std::string_view tok, std::uint64_t& out) {
    // Expects a token that number_token accepted, so it is not empty and the characters after sign
    // and prefix are digits of the base or separators.
    std::size_t i = 0;
    if (tok[i] == '-' || tok[i] == '+') ++i;
    int base = 10;
    if (tok.size() > i + 1 && tok[i] == '0' && (tok[i + 1] == 'x' || tok[i + 1] == 'o' || tok[i + 1] == 'b')) {
        base = tok[i + 1] == 'x' ? 16 : tok[i + 1] == 'o' ? 8 : 2;
        i += 2;
    }
    std::uint64_t v = 0;
    for (; i < tok.size(); ++i) {
        if (tok[i] == '_') continue;
        auto d = static_cast<std::uint64_t>(digit_value(tok[i]));
        // Tests before multiplying, since unsigned arithmetic would wrap silently: v * base + d
        // fits exactly when v <= (max - d) / base, with the division rounded down.
        if (v > (std::numeric_limits<std::uint64_t>::max() - d) / static_cast<std::uint64_t>(base)) return false;
        v = v * static_cast<std::uint64_t>(base) + d;
    }
    out = v;
    return true;
}

}  // namespace

// The value comes from the magnitude alone, with the sign checked afterwards; `-0` is therefore
// accepted as 0, while `-1` is too small.
std::uint64_t Reader::read_uint(std::uint64_t max) {
    skip_space();
    if (peek() != Peek::Number) fail(with_found("expected an integer, found "));
    NumberToken t = number_token();
    std::string_view tok = text_.substr(t.start, t.end - t.start);
    if (t.is_float) fail_at(t.start, "expected an integer, found the float " + std::string(tok));
    std::uint64_t v = 0;
    if (!magnitude(tok, v) || (!t.negative && v > max))
        fail_at(t.start, "the number " + std::string(tok) + " is too large for its field, which holds at most " +
                             std::to_string(max));
    if (t.negative && v != 0)
        fail_at(t.start, "the number " + std::string(tok) + " is too small for its field, which holds at least 0");
    return v;
}

// Works on the unsigned magnitude and applies the sign last, because the smallest value of a
// signed type has a magnitude one above its largest. With the range -128 to 127, `-128` passes and
// `128` fails.
std::int64_t Reader::read_int(std::int64_t min, std::int64_t max) {
    skip_space();
    if (peek() != Peek::Number) fail(with_found("expected an integer, found "));
    NumberToken t = number_token();
    std::string_view tok = text_.substr(t.start, t.end - t.start);
    if (t.is_float) fail_at(t.start, "expected an integer, found the float " + std::string(tok));
    std::uint64_t m = 0;
    bool fits = magnitude(tok, m);
    if (!t.negative) {
        if (!fits || m > static_cast<std::uint64_t>(max))
            fail_at(t.start, "the number " + std::string(tok) + " is too large for its field, which holds at most " +
                                 std::to_string(max));
        return static_cast<std::int64_t>(m);
    }
    // The magnitude of the smallest value, computed without overflowing.
    std::uint64_t limit = static_cast<std::uint64_t>(-(min + 1)) + 1;
    if (!fits || m > limit)
        fail_at(t.start, "the number " + std::string(tok) + " is too small for its field, which holds at least " +
                             std::to_string(min));
    // Negating m directly would overflow for the smallest 64-bit value, whose magnitude doesn't
    // fit int64_t. Going through m - 1 avoids this: 128 becomes -127 - 1 = -128.
    return m == 0 ? 0 : -static_cast<std::int64_t>(m - 1) - 1;
}

namespace {

// A finite decimal token (sign, digits, separators removed) and whether it overflows: when the
// parser reports a value out of range, the decimal exponent of its first significant digit
// tells an overflow (infinity) from an underflow (zero).
bool overflows(std::string_view digits) {
    std::size_t e = digits.find_first_of("eE");
    std::string_view mant = digits.substr(0, e);
    long exp = 0;
    if (e != std::string_view::npos) {
        std::string_view es = digits.substr(e + 1);
        bool neg = !es.empty() && es[0] == '-';
        if (!es.empty() && (es[0] == '-' || es[0] == '+')) es.remove_prefix(1);
        for (char c : es) {
            // Stops accumulating once the exponent is far beyond what a float or double can hold,
            // so that a long run of digits can't overflow exp.
            if (exp < 100000) exp = exp * 10 + (c - '0');
        }
        if (neg) exp = -exp;
    }
    // The value is about 10^(exp + k), with k the place of the first significant digit: the
    // count of integer digits from it, or minus the zeros that lead the fraction.
    std::size_t point = mant.find('.');
    std::string_view ip = mant.substr(0, point);
    std::size_t first = ip.find_first_not_of('0');
    // For `1e400` there is one significant integer digit, so 400 + 1 > 0 means overflow; for
    // `1e-400`, -400 + 1 is negative, which means underflow.
    if (first != std::string_view::npos) return exp + static_cast<long>(ip.size() - first) > 0;
    std::string_view frac = point == std::string_view::npos ? std::string_view{} : mant.substr(point + 1);
    std::size_t lead = frac.find_first_not_of('0');
    // Here the integer part is zero or missing: `0.001e400` has two leading zeros in its fraction,
    // and 400 - 2 > 0 means overflow.
    return lead != std::string_view::npos && exp - static_cast<long>(lead) > 0;
}

// Turns a scanned token into a value of type F. The sign is taken off first and applied at the
// end, which keeps the sign of `-0.0` and makes a large negative number minus infinity. NaN
// ignores its sign.
template <class F>
F parse_float(const Reader& r, std::string_view tok, std::size_t start, bool negative) {
    std::string_view body = tok;
    if (!body.empty() && (body[0] == '-' || body[0] == '+')) body.remove_prefix(1);
    if (body == "inf") return negative ? -std::numeric_limits<F>::infinity() : std::numeric_limits<F>::infinity();
    if (body == "NaN") return std::numeric_limits<F>::quiet_NaN();
    // Prefixed integers are also accepted in float fields, so `0x10` reads as 16. They go through
    // 64 bits first, and a larger one is an error rather than infinity.
    if (body.size() > 1 && body[0] == '0' && (body[1] == 'x' || body[1] == 'o' || body[1] == 'b')) {
        std::uint64_t m = 0;
        if (!magnitude(body, m)) r.fail_at(start, "the number " + std::string(tok) + " is too large to read");
        F v = static_cast<F>(m);
        return negative ? -v : v;
    }
    // from_chars knows no `_` separators and would stop at the first one, so it gets a copy
    // without them.
    std::string clean;
    clean.reserve(body.size());
    for (char c : body)
        if (c != '_') clean += c;
    F v{};
    // from_chars ignores the locale, so the decimal point is a point everywhere. On a range error
    // it leaves v unchanged, hence the separate decision between infinity and zero.
    auto res = std::from_chars(clean.data(), clean.data() + clean.size(), v, std::chars_format::general);
    if (res.ec == std::errc::result_out_of_range)
        v = overflows(clean) ? std::numeric_limits<F>::infinity() : F(0);
    else if (res.ec != std::errc{} || res.ptr != clean.data() + clean.size())
        r.fail_at(start, "invalid number " + std::string(tok));
    return negative ? -v : v;
}

}  // namespace

float Reader::read_f32() {
    if (peek() != Peek::Number) fail(with_found("expected a number, found "));
    NumberToken t = number_token();
    return parse_float<float>(*this, text_.substr(t.start, t.end - t.start), t.start, t.negative);
}

double Reader::read_f64() {
    if (peek() != Peek::Number) fail(with_found("expected a number, found "));
    NumberToken t = number_token();
    return parse_float<double>(*this, text_.substr(t.start, t.end - t.start), t.start, t.negative);
}

// Shared by strings and chars, which differ in the closing quote and in the wording of errors.
// Returns the decoded contents and leaves pos_ after the closing quote; raw line breaks inside are
// kept.
std::string Reader::read_quoted(char quote) {
    // At the opening quote.
    std::size_t start = pos_;
    ++pos_;
    std::string out;
    for (;;) {
        // Copies each stretch without escapes in one append instead of character by character.
        std::size_t run = pos_;
        while (pos_ < text_.size() && text_[pos_] != quote && text_[pos_] != '\\') ++pos_;
        out.append(text_.data() + run, pos_ - run);
        if (pos_ >= text_.size()) fail_at(start, quote == '"' ? "unterminated string" : "unterminated char");
        if (text_[pos_] == quote) {
            ++pos_;
            return out;
        }
        // Keeps the position of the backslash so that a bad escape is reported there, whereas an
        // unterminated literal is reported at its opening quote.
        std::size_t esc = pos_;
        ++pos_;
        if (pos_ >= text_.size()) fail_at(start, quote == '"' ? "unterminated string" : "unterminated char");
        char c = text_[pos_++];
        // Reads exactly count digits and advances pos_ past them; the end of the text fails like
        // any other character that isn't a digit.
        auto hex = [&](std::size_t count) {
            char32_t v = 0;
            for (std::size_t k = 0; k < count; ++k) {
                if (pos_ >= text_.size() || !digit_of(text_[pos_], 16))
                    fail_at(esc, "invalid escape: expected hexadecimal digits");
                v = v * 16 + static_cast<char32_t>(digit_value(text_[pos_++]));
            }
            return v;
        };
        switch (c) {
            case '"': out += '"'; break;
            case '\'': out += '\''; break;
            case '\\': out += '\\'; break;
            case '/': out += '/'; break;
            case 'n': out += '\n'; break;
            case 'r': out += '\r'; break;
            case 't': out += '\t'; break;
            case '0': out += '\0'; break;
            case 'b': out += '\b'; break;
            case 'f': out += '\f'; break;
            case 'x': {
                char32_t v = hex(2);
                // Larger values would add a lone byte above 7F to the output, which would no
                // longer be valid UTF-8.
                if (v > 0x7F) fail_at(esc, "invalid escape: `\\x` is followed by at most 7F");
                out += static_cast<char>(v);
                break;
            }
            case 'u': {
                char32_t v;
                if (pos_ < text_.size() && text_[pos_] == '{') {
                    ++pos_;
                    v = 0;
                    std::size_t n = 0;
                    // Six digits are enough for any code point and can't overflow v; a seventh is
                    // left in place and fails the test for the closing brace.
                    while (pos_ < text_.size() && digit_of(text_[pos_], 16) && n < 6) {
                        v = v * 16 + static_cast<char32_t>(digit_value(text_[pos_++]));
                        ++n;
                    }
                    if (n == 0 || pos_ >= text_.size() || text_[pos_] != '}')
                        fail_at(esc, "invalid escape: expected one to six hexadecimal digits in `\\u{..}`");
                    ++pos_;
                } else {
                    v = hex(4);
                    if (v >= 0xD800 && v <= 0xDBFF && text_.substr(pos_, 2) == "\\u") {
                        pos_ += 2;
                        char32_t lo = hex(4);
                        if (lo < 0xDC00 || lo > 0xDFFF) fail_at(esc, "invalid escape: a lone surrogate");
                        v = 0x10000 + ((v - 0xD800) << 10) + (lo - 0xDC00);
                    }
                }
                // Covers both forms of the escape, including a low surrogate with no high one
                // before it; append_utf8 then gets a valid code point.
                if (v > 0x10FFFF || (v >= 0xD800 && v <= 0xDFFF))
                    fail_at(esc, "invalid escape: not a Unicode character");
                append_utf8(out, v);
                break;
            }
            default: fail_at(esc, fmt::format("unknown escape `\\{}`", c));
        }
    }
}

// Accepts the quoted form, with escapes, and the raw form, whose contents are copied unchanged.
std::string Reader::read_string() {
    skip_space();
    if (pos_ < text_.size() && text_[pos_] == '"') return read_quoted('"');
    if (pos_ < text_.size() && text_[pos_] == 'r') {
        std::size_t start = pos_;
        std::size_t i = pos_ + 1;
        std::size_t hashes = 0;
        while (i < text_.size() && text_[i] == '#') ++hashes, ++i;
        // The limit of the languages this form comes from; it also bounds the search below.
        if (hashes > 255) fail_at(start, "a raw string is delimited by at most 255 `#`");
        if (i < text_.size() && text_[i] == '"') {
            // The closer is a quote followed by as many `#` as the opener had. In `r##"a"#b"##`
            // the closer is `"##`, so the inner `"#` is kept and the result is `a"#b`.
            std::string close(hashes + 1, '#');
            close[0] = '"';
            std::size_t end = text_.find(close, i + 1);
            if (end == std::string_view::npos) fail_at(start, "unterminated raw string");
            pos_ = end + close.size();
            return std::string(text_.substr(i + 1, end - i - 1));
        }
    }
    fail(with_found("expected a string, found "));
}

char32_t Reader::read_char() {
    skip_space();
    if (pos_ >= text_.size() || text_[pos_] != '\'') fail(with_found("expected a char in single quotes, found "));
    std::size_t start = pos_;
    std::string s = read_quoted('\'');
    // The text is valid UTF-8, so s holds whole characters.
    std::size_t n = 0;
    // Decodes while counting: a lead byte starts a new character with its payload bits, and a
    // continuation byte adds six more. For é, the bytes C3 A9 give (3 << 6) | 0x29 = 0xE9.
    char32_t c = 0;
    for (unsigned char b : s) {
        if ((b & 0xC0) != 0x80) {
            ++n;
            c = b < 0x80 ? b : (b & 0xE0) == 0xC0 ? (b & 0x1F) : (b & 0xF0) == 0xE0 ? (b & 0x0F) : (b & 0x07);
        } else {
            c = (c << 6) | (b & 0x3F);
        }
    }
    // Refuses an empty literal as well as one with several characters. An escape counts as the
    // single character it decodes to.
    if (n != 1) fail_at(start, "expected exactly one character between single quotes");
    return c;
}

// Passes over one value of unknown type, calling itself for members, so open's depth limit applies
// here too. The contents are still checked: a bad escape or malformed number inside a skipped
// value fails as usual.
void Reader::skip_value() {
    switch (peek()) {
        case Peek::Paren: {
            open('(', "");
            for (bool first = true; next_member(')', first); first = false) {
                // Names are optional per member, so tuples and records with named fields share
                // this loop.
                if (named_fields_follow()) {
                    ident("a field name");
                    expect(':', "after a field name");
                }
                skip_value();
            }
            close(')');
            return;
        }
        case Peek::Bracket:
            open('[', "");
            for (bool first = true; next_member(']', first); first = false) skip_value();
            close(']');
            return;
        case Peek::Brace:
            open('{', "");
            for (bool first = true; next_member('}', first); first = false) {
                skip_value();
                expect(':', "after a map key");
                skip_value();
            }
            close('}');
            return;
        case Peek::String: read_string(); return;
        case Peek::Char: read_char(); return;
        case Peek::Number: number_token(); return;
        case Peek::Ident:
            ident("a name");
            // A name may stand alone or carry a parenthesised payload, as in `Some(1)`; the
            // payload is skipped as a value of its own. `true` and `false` also take this path.
            if (peek() == Peek::Paren) skip_value();
            return;
        case Peek::End:
        case Peek::Other: break;
    }
    fail(with_found("expected a value, found "));
}

}  // namespace vantel_core::notation
