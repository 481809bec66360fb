/*
 * Parses launch-option text through one string view and a single offset, `at_`, that the methods
 * share and that only moves forward. The public token methods skip blanks first and then take what
 * they recognise; `character` and `string` hand escapes to a private helper that starts mid-token
 * and so skips nothing. Failures come back as results carrying line and column, and the offset is
 * not put back, so a failed read cannot be retried as another form. `read_action` sits on top: it
 * reads a name, looks up the payload that name takes, and reads the payload in parentheses.
 */
#include "vantel/cli/text_reader.hpp"

#include <charconv>
#include <cmath>
#include <limits>

#include <fmt/format.h>

#include "vantel/keymap/kind_names.hpp"

namespace vantel::cli {

using vantel_core::err;
using vantel_core::Result;
using vantel_core::Status;

namespace {
// Plain range tests keep identifiers to ASCII whatever the locale, and a `char` that is negative
// because it belongs to a UTF-8 sequence simply fails them.
bool ident_start(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; }
bool ident_char(char c) { return ident_start(c) || (c >= '0' && c <= '9'); }
bool digit(char c) { return c >= '0' && c <= '9'; }
}  // namespace

// Counts from the start of the text on each call, so positions cost nothing until something fails.
// Line and column start at 1, and an `at` beyond the text stops at its end.
vantel_core::Unexpected<vantel_core::Error> TextReader::error_at(std::size_t at, std::string_view message) const {
    std::size_t line = 1, column = 1;
    for (std::size_t i = 0; i < at && i < text_.size(); ++i) {
        if (text_[i] == '\n') {
            ++line;
            column = 1;
        } else if ((static_cast<unsigned char>(text_[i]) & 0xC0) != 0x80) {
            // Continuation bytes (binary 10xxxxxx) are passed over, so the column counts
            // characters: in `é(` the parenthesis is the third byte but stands in column 2.
            ++column;
        }
    }
    return err(fmt::format("{}:{}: {}", line, column, message));
}

vantel_core::Unexpected<vantel_core::Error> TextReader::error_here(std::string_view message) const {
    return error_at(at_, message);
}

// Leaves `at_` on the first byte that belongs to neither white space nor a comment, or at the end.
// A `//` comment stops before its line break, which the next round takes as white space.
void TextReader::skip_blank() {
    while (!at_end()) {
        char c = text_[at_];
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
            ++at_;
        } else if (text_.substr(at_, 2) == "//") {
            while (!at_end() && text_[at_] != '\n') ++at_;
        } else if (text_.substr(at_, 2) == "/*") {
            auto close = text_.find("*/", at_ + 2);
            at_ = close == std::string_view::npos ? text_.size() : close + 2;
        } else {
            break;
        }
    }
}

// The view returned points into the reader's own text and lasts only as long as that text does.
// From `Some('a')` it takes `Some`.
Result<std::string_view> TextReader::identifier() {
    skip_blank();
    if (at_end() || !ident_start(text_[at_])) return error_here("expected an identifier");
    std::size_t start = at_;
    while (!at_end() && ident_char(text_[at_])) ++at_;
    return text_.substr(start, at_ - start);
}

Status<> TextReader::expect(char c) {
    skip_blank();
    if (at_end() || text_[at_] != c)
        return error_here(at_end() ? fmt::format("expected `{}`, found the end of the text", c)
                                   : fmt::format("expected `{}`", c));
    ++at_;
    return vantel_core::ok();
}

// A false answer may still have moved past blanks, which makes no difference to the next token
// method, as it would skip them too.
bool TextReader::accept(char c) {
    skip_blank();
    if (at_end() || text_[at_] != c) return false;
    ++at_;
    return true;
}

// A leading `+` is allowed and a `-` is not; underscores may follow the first digit, so `1_000`
// gives 1000. `type` is used only in the messages.
Result<std::uint32_t> TextReader::unsigned_number(std::uint32_t max, std::string_view type) {
    skip_blank();
    std::size_t start = at_;
    if (!at_end() && text_[at_] == '+') ++at_;
    if (at_end() || !digit(text_[at_]))
        return error_at(start, fmt::format("expected an unsigned integer ({})", type));
    std::uint64_t value = 0;
    bool too_large = false;
    while (!at_end() && (digit(text_[at_]) || text_[at_] == '_')) {
        if (text_[at_] != '_') {
            value = value * 10 + static_cast<std::uint64_t>(text_[at_] - '0');
            // The flag stays set from the first excess on. `max` has at most 32 bits, so that
            // excess shows before 64 bits could wrap, and whatever further digits do to `value` no
            // longer matters.
            if (value > max) too_large = true;
        }
        ++at_;
    }
    if (too_large) return error_at(start, fmt::format("integer does not fit into {}", type));
    return static_cast<std::uint32_t>(value);
}

// Gathers the digits without underscores in `token`, keeps the sign apart, converts to double and
// then narrows to float. `.5` and `5.` are both accepted, a lone `.` is not.
Result<float> TextReader::float32() {
    skip_blank();
    std::size_t start = at_;
    bool negative = false;
    if (!at_end() && (text_[at_] == '-' || text_[at_] == '+')) {
        negative = text_[at_] == '-';
        ++at_;
    }
    // The word counts only when no identifier character follows, so `info` is not read as `inf`.
    // At the very end `substr` gives an empty view, so no end test is needed.
    if (text_.substr(at_, 3) == "inf" && !(at_ + 3 < text_.size() && ident_char(text_[at_ + 3]))) {
        at_ += 3;
        return negative ? -std::numeric_limits<float>::infinity() : std::numeric_limits<float>::infinity();
    }
    if (text_.substr(at_, 3) == "NaN" && !(at_ + 3 < text_.size() && ident_char(text_[at_ + 3]))) {
        at_ += 3;
        // A sign before `NaN` is accepted and has no effect.
        return std::numeric_limits<float>::quiet_NaN();
    }
    std::string token;
    auto digits = [&] {
        bool any = false;
        while (!at_end() && (digit(text_[at_]) || text_[at_] == '_')) {
            if (text_[at_] != '_') token += text_[at_];
            any = true;
            ++at_;
        }
        return any;
    };
    bool whole = digits();
    bool fraction = false;
    if (!at_end() && text_[at_] == '.') {
        token += '.';
        ++at_;
        fraction = digits();
    }
    if (!whole && !fraction) return error_at(start, "expected a floating-point number");
    if (!at_end() && (text_[at_] == 'e' || text_[at_] == 'E')) {
        token += 'e';
        ++at_;
        if (!at_end() && (text_[at_] == '-' || text_[at_] == '+')) token += text_[at_++];
        if (!digits()) return error_at(start, "expected the digits of an exponent");
    }
    double value = 0.0;
    // `from_chars` ignores the locale, so the decimal mark is a point on every system.
    auto [end, ec] = std::from_chars(token.data(), token.data() + token.size(), value);
    if (ec == std::errc::result_out_of_range) {
        // Too large or too small for a double: the sign of the exponent tells which.
        value = token.find("e-") != std::string::npos ? 0.0 : std::numeric_limits<double>::infinity();
    } else if (ec != std::errc() || end != token.data() + token.size()) {
        // Reached by a lone `_`, which counts as taken above but leaves `token` empty.
        return error_at(start, "expected a floating-point number");
    }
    if (negative) value = -value;
    // The language does not define the cast for a value beyond float's range, so infinity is
    // chosen by hand: `1e39` gives infinity and `-1e39` negative infinity.
    if (std::fabs(value) > static_cast<double>(std::numeric_limits<float>::max()))
        return value < 0 ? -std::numeric_limits<float>::infinity() : std::numeric_limits<float>::infinity();
    return static_cast<float>(value);
}

// The caller must have checked that a byte is left, since the first one is read without a test.
// The lead byte gives the length, and `at_` moves only when the whole sequence was read.
Result<char32_t> TextReader::utf8_scalar() {
    auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text_[i]); };
    unsigned char b0 = byte(at_);
    std::size_t length = b0 < 0x80 ? 1 : (b0 >> 5) == 0x6 ? 2 : (b0 >> 4) == 0xE ? 3 : (b0 >> 3) == 0x1E ? 4 : 0;
    if (length == 0 || at_ + length > text_.size()) return error_here("invalid UTF-8");
    std::uint32_t c = length == 1 ? b0 : length == 2 ? (b0 & 0x1F) : length == 3 ? (b0 & 0x0F) : (b0 & 0x07);
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(at_ + i) & 0xC0) != 0x80) return error_here("invalid UTF-8");
        // Each continuation byte adds six bits. For E2 82 AC the lead leaves 2, the next byte
        // makes it 0x82, and the last gives 0x20AC, the euro sign.
        c = (c << 6) | (byte(at_ + i) & 0x3F);
    }
    at_ += length;
    return static_cast<char32_t>(c);
}

// Called with the backslash already consumed, which is why `start` lies one byte back: errors then
// point at the backslash.
Result<char32_t> TextReader::escape() {
    std::size_t start = at_ - 1;
    if (at_end()) return error_at(start, "unterminated escape");
    char c = text_[at_++];
    switch (c) {
        case '\'': return U'\'';
        case '"': return U'"';
        case '\\': return U'\\';
        case 'n': return U'\n';
        case 'r': return U'\r';
        case 't': return U'\t';
        case '0': return U'\0';
        case 'u': {
            if (at_end() || text_[at_] != '{') return error_at(start, "invalid escape");
            ++at_;
            std::uint32_t value = 0;
            std::size_t count = 0;
            while (!at_end() && text_[at_] != '}') {
                char h = text_[at_];
                int v = digit(h) ? h - '0' : (h >= 'a' && h <= 'f') ? h - 'a' + 10 : (h >= 'A' && h <= 'F') ? h - 'A' + 10 : -1;
                if (v < 0 || ++count > 6) return error_at(start, "invalid escape");
                value = value * 16 + static_cast<std::uint32_t>(v);
                ++at_;
            }
            if (at_end() || count == 0) return error_at(start, "invalid escape");
            ++at_;
            if (value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))
                return error_at(start, "invalid Unicode escape: not a scalar value");
            return static_cast<char32_t>(value);
        }
        default: return error_at(start, "invalid escape");
    }
}

Result<char32_t> TextReader::character() {
    skip_blank();
    std::size_t start = at_;
    if (at_end() || text_[at_] != '\'') return error_here("expected a character in single quotes");
    ++at_;
    if (at_end()) return error_at(start, "unterminated character");
    char32_t value;
    if (text_[at_] == '\\') {
        ++at_;
        auto e = escape();
        if (!e) return vantel_core::err(e.error());
        value = *e;
    } else {
        auto s = utf8_scalar();
        if (!s) return vantel_core::err(s.error());
        value = *s;
    }
    // `'ab'` fails here, and so does `''`, whose second quote was taken as the character itself.
    if (at_end() || text_[at_] != '\'') return error_at(start, "expected a single character in single quotes");
    ++at_;
    return value;
}

// Bytes outside escapes are copied as they stand, line breaks included, while an escape is turned
// into a scalar value and written back as UTF-8.
Result<std::string> TextReader::string() {
    skip_blank();
    std::size_t start = at_;
    if (at_end() || text_[at_] != '"') return error_here("expected a string in double quotes");
    ++at_;
    std::string out;
    while (true) {
        if (at_end()) return error_at(start, "unterminated string");
        char c = text_[at_];
        if (c == '"') {
            ++at_;
            return out;
        }
        if (c == '\\') {
            ++at_;
            auto e = escape();
            if (!e) return vantel_core::err(e.error());
            std::uint32_t u = *e;
            if (u < 0x80) {
                out += static_cast<char>(u);
            } else if (u < 0x800) {
                out += static_cast<char>(0xC0 | (u >> 6));
                out += static_cast<char>(0x80 | (u & 0x3F));
            } else if (u < 0x10000) {
                // Three bytes carry 4, 6 and 6 bits: 0x20AC becomes E2 82 AC.
                out += static_cast<char>(0xE0 | (u >> 12));
                out += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
                out += static_cast<char>(0x80 | (u & 0x3F));
            } else {
                out += static_cast<char>(0xF0 | (u >> 18));
                out += static_cast<char>(0x80 | ((u >> 12) & 0x3F));
                out += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
                out += static_cast<char>(0x80 | (u & 0x3F));
            }
        } else {
            out += c;
            ++at_;
        }
    }
}

Status<> TextReader::end() {
    skip_blank();
    if (!at_end()) return error_here("trailing characters");
    return vantel_core::ok();
}

Result<keymap::action::Action> read_action(TextReader& reader) {
    using namespace keymap::action;
    // Blanks are skipped before the position is taken, so that errors about the name point at the
    // name and not at the space before it.
    reader.skip_blank();
    std::size_t start = reader.position();
    auto name = reader.identifier();
    if (!name) return err(name.error());
    auto tag = tag_from_name(*name);
    if (!tag) return reader.error_at(start, fmt::format("unknown variant `{}` of enum `Action`", *name));
    Payload payload = payload_of(*tag);
    if (payload == Payload::None) {
        if (reader.accept('(')) return reader.error_at(start, fmt::format("`{}` takes no value", *name));
        return Action(*tag);
    }
    if (auto open = reader.expect('('); !open) return err(open.error());
    std::optional<Action> action;
    switch (payload) {
        case Payload::ModuleKind: {
            reader.skip_blank();
            std::size_t kind_at = reader.position();
            auto kind_name = reader.identifier();
            if (!kind_name) return err(kind_name.error());
            auto kind = kind_from_name(*kind_name);
            if (!kind)
                return reader.error_at(kind_at, fmt::format("unknown variant `{}` of enum `ModuleDiscriminants`", *kind_name));
            // Built from the kind alone, without the tag: a name whose payload is a module kind
            // ends up as `spawn_module`, whichever name it was. The character case works the same
            // way with `fx_command`.
            action = Action::spawn_module(*kind);
            break;
        }
        case Payload::Number: {
            auto n = reader.unsigned_number(0xFF, "u8");
            if (!n) return err(n.error());
            action = Action::with_payload(*tag, *n);
            break;
        }
        case Payload::Character: {
            auto c = reader.character();
            if (!c) return err(c.error());
            action = Action::fx_command(*c);
            break;
        }
        // Already answered above, before the parenthesis was read. The other cases either set
        // `action` or return, so it holds a value when it is dereferenced below.
        case Payload::None: break;
    }
    if (auto close = reader.expect(')'); !close) return err(close.error());
    return *action;
}

}  // namespace vantel::cli
