/*
 * Builds the notation's error sentences and drives typed reads and writes through function
 * pointers. run_read and run_write turn the ReadFailure and WriteFailure exceptions that reach
 * them into error results; below them a failure travels by throwing. For a tolerant read, run_read
 * hands the reader a refused list, refuse_value adds entries to it, and name_refused extends their
 * field paths as enclosing records finish.
 */
#include "vantel_core/notation/notation.hpp"

#include <fmt/format.h>

namespace vantel_core::notation::detail {

namespace {

std::string one_of(const std::string_view* names, std::size_t count) {
    if (count == 0) return "there are none";
    std::string out = count == 1 ? "expected " : count == 2 ? "expected " : "expected one of ";
    for (std::size_t i = 0; i < count; ++i) {
        if (i > 0) out += count == 2 ? " or " : ", ";
        out += '`';
        out += names[i];
        out += '`';
    }
    return out;
}

}  // namespace

std::string unknown_variant(std::string_view found, const std::string_view* names, std::size_t count) {
    return fmt::format("unknown variant `{}`, {}", found, one_of(names, count));
}

std::string unknown_field(std::string_view found, const std::string_view* names, std::size_t count) {
    return fmt::format("unknown field `{}`, {}", found, one_of(names, count));
}

void fail_unknown_variant(Reader& r, std::size_t at, std::string_view found, const std::string_view* names,
                          std::size_t count) {
    r.fail_at(at, unknown_variant(found, names, count));
}

// For "T = a::b::Name<X>;" leaf moves past each "::" outside brackets until it stands at
// "Name<X>", the ";" ends the scan, and the cut at "<" leaves "Name". The result is a view into
// signature and lives only as long as that text.
std::string_view leaf_type_name(std::string_view signature) {
    // GCC: "... type_signature() [with T = a::b::Name<X>; std::string_view = ...]",
    // Clang: "... type_signature() [T = a::b::Name<X>]".
    std::size_t start = signature.find("T = ");
    if (start == std::string_view::npos) return {};
    start += 4;
    std::size_t leaf = start;
    int depth = 0;
    std::size_t i = start;
    for (; i < signature.size(); ++i) {
        char c = signature[i];
        // A "]" at depth 0 closes the compiler's own list and ends the scan; deeper down it closes
        // a "[" of the type, and the test itself lowers the depth.
        if (c == '<' || c == '(' || c == '[' || c == '{')
            ++depth;
        else if (c == '>' || c == ')' || c == '}')
            --depth;
        else if (c == ']' && depth-- == 0)
            break;
        else if (c == ';' && depth == 0)
            break;
        else if (c == ':' && depth == 0 && i + 1 < signature.size() && signature[i + 1] == ':')
            leaf = i + 2;
    }
    std::string_view name = signature.substr(leaf, i - leaf);
    return name.substr(0, name.find('<'));
}

// On success the opening parenthesis is still unread, for the record or tuple body to consume.
// Even the right name fails when no parenthesis follows it.
void check_record_name(Reader& r, std::string_view kind, std::string_view own) {
    Peek next = r.peek();
    if (next == Peek::Paren) return;
    if (next != Peek::Ident) r.fail(r.with_found(fmt::format("expected `(` to open {} {}, found ", kind, own)));
    std::size_t at = r.offset();
    std::string_view name = r.ident("a name");
    if (r.peek() != Peek::Paren)
        r.fail_at(at, fmt::format("expected {} {} in parentheses, found the bare name `{}`", kind, own, name));
    if (name != own) r.fail_at(at, fmt::format("expected {} {}, found the record name `{}`", kind, own, name));
}

void fail_too_many(Reader& r, std::size_t expected) {
    r.fail(fmt::format("expected {} value{} in this tuple, found more", expected, expected == 1 ? "" : "s"));
}

Result<std::string> run_write(Writer::Layout layout, WriteFn fn, const void* value) {
    Writer w(layout);
    try {
        fn(w, value);
    } catch (const WriteFailure& f) {
        return err(f.message);
    }
    return std::move(w.text());
}

// Goes back to the start of the value and skips it, so that reading resumes after it. The reported
// location is that of the original failure. The caller must have put r.refused back first, since
// the entry is pushed there.
void refuse_value(Reader& r, std::string_view field, std::size_t start, int depth, const ReadFailure& failure) {
    r.rewind(start, depth);
    try {
        r.skip_value();
    } catch (const ReadFailure&) {
        // Not a value at all: nothing after it can be trusted, so the whole text fails.
        throw failure;
    }
    const Location loc = locate(r.text(), failure.offset);
    r.refused->push_back(Refused{std::string(field), fmt::format("{}:{}: {}", loc.line, loc.column, failure.message)});
}

// Entries before `from` belong to earlier fields and keep their names. An inner "rate" becomes
// "audio.rate", and each enclosing record puts its own field name in front in turn.
void name_refused(Reader& r, std::string_view field, std::size_t from) {
    for (std::size_t i = from; i < r.refused->size(); ++i)
        (*r.refused)[i].field = fmt::format("{}.{}", field, (*r.refused)[i].field);
}

// A null `refused` makes the read strict. Byte offsets become line and column only once something
// has failed, and text left over after the value is a failure too.
Status<> run_read(std::string_view text, ReadFn fn, void* value, std::vector<Replaced>* replaced,
                  std::vector<Refused>* refused) {
    std::size_t bad = find_invalid_utf8(text);
    if (bad != std::string_view::npos) {
        Location loc = locate(text, bad);
        return err(fmt::format("{}:{}: the text is not valid UTF-8", loc.line, loc.column));
    }
    Reader r(text);
    r.replaced = replaced;
    r.refused = refused;
    try {
        r.read_prelude();
        fn(r, value);
        r.expect_end();
    } catch (const ReadFailure& f) {
        Location loc = locate(text, f.offset);
        return err(fmt::format("{}:{}: {}", loc.line, loc.column, f.message));
    }
    return ok();
}

}  // namespace vantel_core::notation::detail

namespace vantel_core::notation {

void note_nan_replaced(Reader& r, double kept) {
    // Written as the field would be saved: the shortest form of the single-precision number.
    auto text = to_compact(static_cast<float>(kept));
    // A kept 0.1f arrives as the double 0.10000000149..., which narrowing brings back to 0.1. The
    // plain fmt form serves only if writing fails.
    r.note_replaced(text ? std::move(text).value() : fmt::format("{}", kept));
}

}  // namespace vantel_core::notation
