/*
 * Reads any value of the notation into a tree without knowing its type, and writes such a tree
 * back. The reader picks the shape from what comes next in the text and calls itself for each
 * nested value; the writer follows the stored shape the same way down. Leaves hold their source
 * text and are never converted, so a number keeps its digits as they were written.
 */
#include "vantel/files/project_kept.hpp"

namespace vantel_core::notation {

using vantel::project::KeptValue;

void Codec<KeptValue>::write(Writer& w, const KeptValue& v) {
    switch (v.shape) {
        case KeptValue::Shape::Token:
            // Read as one whole token of the notation, so it stands as written.
            w.text() += v.text;
            return;
        case KeptValue::Shape::Record:
            if (!v.text.empty()) w.name(v.text);
            w.begin_record();
            // `names` and `members` run in parallel, so a record built by hand needs a name for
            // every member.
            for (std::size_t i = 0; i < v.members.size(); ++i) {
                w.field(v.names[i]);
                write(w, v.members[i]);
            }
            w.end_record();
            return;
        // A default-made value has this shape with no name and no members, and is written as an
        // empty tuple.
        case KeptValue::Shape::Tuple:
            if (!v.text.empty()) w.name(v.text);
            w.begin_tuple();
            for (const KeptValue& m : v.members) {
                w.tuple_item();
                write(w, m);
            }
            w.end_tuple();
            return;
        case KeptValue::Shape::List:
            w.begin_list();
            for (const KeptValue& m : v.members) {
                w.item();
                write(w, m);
            }
            w.end_list();
            return;
        case KeptValue::Shape::Map:
            w.begin_map();
            // Keys sit at even places, each followed by its value: four members give the pairs 0,
            // 1 and 2, 3. Testing `i + 1` rather than subtracting from the size also keeps an
            // empty map from wrapping below zero.
            for (std::size_t i = 0; i + 1 < v.members.size(); i += 2) {
                w.key();
                write(w, v.members[i]);
                w.map_value();
                write(w, v.members[i + 1]);
            }
            w.end_map();
            return;
    }
}

namespace {

void read_parenthesised(Reader& r, KeptValue& v) {
    r.open('(', "to open a record");
    // Asked once, just after the opening parenthesis; the answer holds for all members, so named
    // and unnamed ones cannot mix.
    const bool named = r.named_fields_follow();
    v.shape = named ? KeptValue::Shape::Record : KeptValue::Shape::Tuple;
    for (bool first = true; r.next_member(')', first); first = false) {
        if (named) {
            v.names.emplace_back(r.ident("a field name"));
            r.expect(':', "after a field name");
        }
        KeptValue m;
        Codec<KeptValue>::read(r, m);
        v.members.push_back(std::move(m));
    }
    r.close(')');
}

}  // namespace

void Codec<KeptValue>::read(Reader& r, KeptValue& v) {
    // Clears whatever the caller's value held, since members are appended below.
    v = KeptValue{};
    switch (r.peek()) {
        case Peek::Paren: read_parenthesised(r, v); return;
        case Peek::Bracket:
            v.shape = KeptValue::Shape::List;
            r.open('[', "to open a list");
            for (bool first = true; r.next_member(']', first); first = false) {
                KeptValue m;
                read(r, m);
                v.members.push_back(std::move(m));
            }
            r.close(']');
            return;
        case Peek::Brace:
            v.shape = KeptValue::Shape::Map;
            r.open('{', "to open a map");
            for (bool first = true; r.next_member('}', first); first = false) {
                KeptValue k, e;
                read(r, k);
                r.expect(':', "after a map key");
                read(r, e);
                // Key and value are added together, which keeps the count even as the writer
                // expects. A key may be any value, not just a name.
                v.members.push_back(std::move(k));
                v.members.push_back(std::move(e));
            }
            r.close('}');
            return;
        case Peek::Ident: {
            std::string name(r.ident("a name"));
            // A name alone is a token, while `Env(a: 1)` is a record with `Env` as its text.
            if (r.peek() == Peek::Paren) {
                read_parenthesised(r, v);
                v.text = std::move(name);
            } else {
                v.shape = KeptValue::Shape::Token;
                v.text = std::move(name);
            }
            return;
        }
        default: {
            r.skip_space();
            const std::size_t start = r.offset();
            r.skip_value();
            v.shape = KeptValue::Shape::Token;
            // The slice takes the source characters, so `0.50` does not turn into `0.5`. Blanks
            // that the skip ran over are cut below; those inside a quoted string stay, as the
            // closing quote ends the slice.
            v.text = std::string(r.text().substr(start, r.offset() - start));
            while (!v.text.empty() &&
                   (v.text.back() == ' ' || v.text.back() == '\t' || v.text.back() == '\r' || v.text.back() == '\n'))
                v.text.pop_back();
            return;
        }
    }
}

}  // namespace vantel_core::notation
