#pragma once
// The record notation: the text form of every saved file and of every module's settings.
//
// Mapping a type (list its fields once; reading, writing and defaults follow from the list):
//
//   struct Foo {                                   // a record: (amp: 0.5, xs: [1, 2])
//       float amp = 0.5f;                          // a missing field keeps the value it had
//       std::vector<int> xs;
//       std::uint32_t id = 0;
//       template <class V> void fields(V& v) {
//           v("amp", amp);
//           v("xs", xs);
//           v.required("id", id);                  // missing: "missing field `id`"
//           // v.deny_unknown_fields();            // optional: refuse names the record lacks
//       }
//   };
//   struct ModuleId {                              // a newtype: (12)
//       std::uint64_t value = 0;
//       template <class V> void items(V& v) { v(value); }
//   };
//   struct ModulePair {                            // a tuple struct: ((3), (5))
//       ModuleId first, second;
//       template <class V> void items(V& v) { v(first); v(second); }
//   };
//   struct InputKind { template <class V> void fields(V&) {} };   // a unit record: ()
//
//   enum class PortFlow { Forward, Reversed };     // a variant without data: Forward
//   template <> struct vantel_core::notation::EnumNames<PortFlow> {   // at global scope
//       static constexpr std::string_view name = "PortFlow";          // for error sentences
//       static constexpr std::array<std::string_view, 2> variants{"Forward", "Reversed"};
//   };                                             // names in the order of the enumerators 0..N-1
//
//   // A variant with data: a std::variant of structs that each name their variant.
//   struct Closed { static constexpr std::string_view variant_name = "Closed"; };   // Closed
//   struct Open {                                  // tuple variant: Open(Left) / Open(1, 2)
//       static constexpr std::string_view variant_name = "Open";
//       Edge edge{};
//       template <class V> void items(V& v) { v(edge); }
//   };
//   struct Keyed {                                 // record variant: Keyed(pads: [1, 2])
//       static constexpr std::string_view variant_name = "Keyed";
//       std::vector<std::uint8_t> pads;
//       template <class V> void fields(V& v) { v("pads", pads); }
//   };
//   using Section = std::variant<Closed, Open, Keyed>;
//
//   // Untagged: a class deriving from std::variant that names itself. Each alternative is
//   // written bare; reading tries them in order and fails with
//   // "data did not match any variant of untagged enum BankRepr".
//   struct BankRepr : std::variant<EnvelopeData, Banked> {
//       using variant::variant;
//       static constexpr std::string_view untagged_name = "BankRepr";
//   };
//
//   // Older record shapes: a record may list shapes tried in turn when the current one does not
//   // read. The converter takes the older value and gives the record (or a Result of it, whose
//   // error makes that shape fail). Writing always uses the current shape.
//   struct State {
//       // The record's own name: the error sentence names it, and it is the only name a text
//       // may put before the record's parenthesis.
//       static constexpr std::string_view notation_name = "State";
//       template <class V> void fields(V& v) { ... }
//       template <class S> static void older_shapes(S& s) {
//           s.template shape<OldState>([](OldState&& old) { return State::from_old(old); });
//       }
//   };
//
//   // Anything else: specialise Codec<T> with
//   //   static void write(Writer& w, const T& v);   (w.write_f32(..), write_value(w, ..), ...)
//   //   static void read(Reader& r, T& v);          (read_value(r, ..), r.fail("sentence"), ...)
//
// Built-in mappings: bool; all integer widths (range-checked on read: "the number 300 is too
// large for its field, which holds at most 255"); float (written in the shortest f32 form) and
// double; std::string; char (ASCII) and char32_t as 'c'; std::optional as Some(v)/None;
// std::vector and std::set as [..]; std::array, std::pair and std::tuple as (a, b); std::map as
// {k: v}; std::monostate as (). std::filesystem::path: include notation/path.hpp.
//
// Entry points:
//   to_text(v)         the file form: CRLF, four-space indents, a comma after every member,
//                      tuples on one line, no record names, no final line end
//   to_compact(v)      one line, no spaces: (amp:0.5,xs:[1,2])
//   from_text<T>(text) one value of T, then only white space and comments
//   read_into(text, v) the same into an existing value (missing fields keep what they had)
//   from_text_keeping_fields<T>(text, refused)
//                      from_text, but a field whose value does not read keeps its default and
//                      is named in `refused` (the settings file)
// Writing fails only for text that is not valid UTF-8 and for nesting deeper than 128 levels.
// A read error is "{line}:{column}: {sentence}".
#include <array>
#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "vantel_core/fatal.hpp"
#include "vantel_core/notation/enum_names.hpp"
#include "vantel_core/notation/reader.hpp"
#include "vantel_core/notation/writer.hpp"
#include "vantel_core/result.hpp"

namespace vantel_core::notation {

// Specialise with static `write` and `read` to map a type by hand.
template <class T>
struct Codec {};

template <class T>
void write_value(Writer& w, const T& v);
template <class T>
void read_value(Reader& r, T& v);

namespace detail {

struct AnyVisitor {
    template <class M>
    void operator()(std::string_view, M&) {}
    template <class M>
    void operator()(M&) {}
    template <class M>
    void required(std::string_view, M&) {}
    void deny_unknown_fields() {}
};
struct AnyShapes {
    template <class Old, class F>
    void shape(F&&) {}
};

template <class T>
concept has_codec = requires(Writer& w, Reader& r, const T& c, T& m) {
    Codec<T>::write(w, c);
    Codec<T>::read(r, m);
};
template <class T>
concept has_fields = requires(T& t, AnyVisitor& v) {
    t.fields(v);
};
template <class T>
concept has_items = requires(T& t, AnyVisitor& v) {
    t.items(v);
};
template <class T>
concept has_older_shapes = requires(AnyShapes& s) {
    T::older_shapes(s);
};
template <class T>
concept named_enum = std::is_enum_v<T> && requires {
    EnumNames<T>::name;
    EnumNames<T>::variants;
};
template <class T>
concept names_variant = requires {
    T::variant_name;
};

template <class T>
struct is_tagged_variant : std::false_type {};
template <class... A>
struct is_tagged_variant<std::variant<A...>> : std::bool_constant<(names_variant<A> && ...)> {};

template <class... A>
std::variant<A...>* variant_base(std::variant<A...>*);
template <class T>
concept untagged_variant = requires(T* t) {
    T::untagged_name;
    variant_base(t);
};

template <class T>
struct is_optional : std::false_type {};
template <class U>
struct is_optional<std::optional<U>> : std::true_type {};
template <class T>
struct is_vector : std::false_type {};
template <class U, class A>
struct is_vector<std::vector<U, A>> : std::true_type {};
template <class T>
struct is_set : std::false_type {};
template <class U, class C, class A>
struct is_set<std::set<U, C, A>> : std::true_type {};
template <class T>
struct is_map : std::false_type {};
template <class K, class U, class C, class A>
struct is_map<std::map<K, U, C, A>> : std::true_type {};
template <class T>
struct is_array : std::false_type {};
template <class U, std::size_t N>
struct is_array<std::array<U, N>> : std::true_type {};
template <class T>
struct is_tuple : std::false_type {};
template <class... U>
struct is_tuple<std::tuple<U...>> : std::true_type {};
template <class A, class B>
struct is_tuple<std::pair<A, B>> : std::true_type {};

template <class T>
constexpr bool is_integer =
    std::is_integral_v<T> && !std::is_same_v<T, bool> && !std::is_same_v<T, char> && !std::is_same_v<T, char32_t> &&
    !std::is_same_v<T, char16_t> && !std::is_same_v<T, char8_t> && !std::is_same_v<T, wchar_t>;

// The unqualified name of a type as the compiler spells it (`ModuleId` for
// `vantel_core::ids::ModuleId`, `PortAddr` for `PortAddr<InputKind>`), taken from the
// signature text GCC and Clang give a function template.
std::string_view leaf_type_name(std::string_view signature);
template <class T>
std::string_view type_signature() {
    return __PRETTY_FUNCTION__;
}

// The one name a record text may put before its parenthesis: the type's `record_name` when it
// declares one, else the `notation_name` of a record without older shapes (with older shapes
// that names the choice among them), else its own unqualified name. The writer never writes it.
template <class T>
std::string_view own_name() {
    if constexpr (requires { T::record_name; })
        return std::string_view(T::record_name);
    else if constexpr (requires { T::notation_name; } && !::vantel_core::notation::detail::has_older_shapes<T>)
        return std::string_view(T::notation_name);
    else {
        static const std::string_view name = leaf_type_name(type_signature<T>());
        return name;
    }
}

template <class T>
std::string_view record_name() {
    if constexpr (requires { T::notation_name; })
        return T::notation_name;
    else
        return "record";
}

// The unknown-variant sentence: "unknown variant `X`, expected one of `A`, `B`".
std::string unknown_variant(std::string_view found, const std::string_view* names, std::size_t count);
std::string unknown_field(std::string_view found, const std::string_view* names, std::size_t count);
[[noreturn]] void fail_unknown_variant(Reader& r, std::size_t at, std::string_view found, const std::string_view* names,
                                       std::size_t count);

// ---- writing ----

struct FieldWriter {
    Writer& w;
    template <class M>
    void operator()(std::string_view name, M& m) {
        w.field(name);
        write_value(w, m);
    }
    template <class M>
    void required(std::string_view name, M& m) {
        (*this)(name, m);
    }
    void deny_unknown_fields() {}
};

struct ItemWriter {
    Writer& w;
    template <class M>
    void operator()(M& m) {
        w.tuple_item();
        write_value(w, m);
    }
};

template <class T>
void write_fields(Writer& w, const T& v) {
    w.begin_record();
    FieldWriter fw{w};
    const_cast<T&>(v).fields(fw);
    w.end_record();
}

template <class T>
void write_items(Writer& w, const T& v) {
    w.begin_tuple();
    ItemWriter iw{w};
    const_cast<T&>(v).items(iw);
    w.end_tuple();
}

template <class... U, std::size_t... I>
void write_tuple(Writer& w, const std::tuple<U...>& t, std::index_sequence<I...>) {
    w.begin_tuple();
    ((w.tuple_item(), write_value(w, std::get<I>(t))), ...);
    w.end_tuple();
}

// ---- reading ----

// Which declared fields a record text has named so far.
struct SeenFields {
    std::uint64_t bits[4] = {};
    bool test(std::size_t i) const { return (bits[i / 64] >> (i % 64)) & 1u; }
    void set(std::size_t i) { bits[i / 64] |= std::uint64_t{1} << (i % 64); }
};
inline constexpr std::size_t max_fields = 256;

// A field's value when refused values are told (Reader::refused): a value that does not read
// but is well-formed notation is passed over and the field keeps what it had. A plain record's
// failures are its fields' or its own (a duplicate, a wrong name), so they are not caught here;
// the names of the fields that enclose a refused one are put before it on the way out. Inside
// any other value everything reads strictly, so that lists, options and the choice among
// alternatives stay whole.
void refuse_value(Reader& r, std::string_view field, std::size_t start, int depth, const ReadFailure& failure);
void name_refused(Reader& r, std::string_view field, std::size_t from);

template <class M>
void read_or_refuse(Reader& r, std::string_view field, M& m) {
    if constexpr ((has_fields<M> || has_items<M>)&&!has_codec<M> && !has_older_shapes<M>) {
        const std::size_t from = r.refused->size();
        read_value(r, m);
        name_refused(r, field, from);
    } else if constexpr (std::is_copy_constructible_v<M>) {
        r.skip_space();
        const std::size_t start = r.offset();
        const int depth = r.depth();
        std::vector<Refused>* const refused = r.refused;
        r.refused = nullptr;
        try {
            M value = m;
            read_value(r, value);
            m = std::move(value);
        } catch (const ReadFailure& failure) {
            r.refused = refused;
            refuse_value(r, field, start, depth, failure);
        }
        r.refused = refused;
    } else {
        read_value(r, m);
    }
}

struct FieldReader {
    Reader& r;
    std::string_view name;
    std::size_t name_offset;
    SeenFields& seen;
    std::size_t index = 0;
    bool found = false;
    bool closed = false;

    template <class M>
    void operator()(std::string_view field, M& m) {
        VANTEL_ASSERT(index < max_fields, "a record lists at most 256 fields");
        if (!found && field == name) {
            found = true;
            if (seen.test(index)) r.fail_at(name_offset, "duplicate field `" + std::string(name) + "`");
            seen.set(index);
            r.field = field;
            if (r.refused)
                read_or_refuse(r, field, m);
            else
                read_value(r, m);
        }
        ++index;
    }
    template <class M>
    void required(std::string_view field, M& m) {
        (*this)(field, m);
    }
    void deny_unknown_fields() { closed = true; }
};

// After the closing parenthesis: the first required field (in declared order) that is missing.
struct MissingFields {
    const SeenFields& seen;
    std::size_t index = 0;
    std::string_view missing;
    template <class M>
    void operator()(std::string_view, M&) {
        ++index;
    }
    template <class M>
    void required(std::string_view field, M&) {
        if (missing.empty() && !seen.test(index)) missing = field;
        ++index;
    }
    void deny_unknown_fields() {}
};

// The names of a record's fields, for the sentence of a closed record.
struct FieldNames {
    std::vector<std::string_view> names;
    template <class M>
    void operator()(std::string_view f, M&) {
        names.push_back(f);
    }
    template <class M>
    void required(std::string_view f, M&) {
        names.push_back(f);
    }
    void deny_unknown_fields() {}
};

// The body of a record after its name: `(name: value, ...)`.
template <class T>
void read_fields_body(Reader& r, T& v) {
    r.open('(', "to open a record");
    SeenFields seen;
    for (bool first = true; r.next_member(')', first); first = false) {
        std::size_t at = (r.skip_space(), r.offset());
        std::string_view name = r.ident("a field identifier");
        r.expect(':', "after a field name");
        FieldReader fr{r, name, at, seen, 0, false, false};
        v.fields(fr);
        if (!fr.found) {
            if (fr.closed) {
                FieldNames fn;
                v.fields(fn);
                r.fail_at(at, unknown_field(name, fn.names.data(), fn.names.size()));
            }
            r.skip_value();
        }
    }
    MissingFields mf{seen, 0, {}};
    v.fields(mf);
    if (!mf.missing.empty()) r.fail("missing field `" + std::string(mf.missing) + "`");
    r.close(')');
}

// The type's own name before the parenthesis is accepted and skipped; another name, a name
// alone, or no parenthesis at all is refused with the record's expecting text ("struct
// CordmanDto", "tuple struct ModuleId").
void check_record_name(Reader& r, std::string_view kind, std::string_view own);

struct ItemCounter {
    std::size_t count = 0;
    template <class M>
    void operator()(M&) {
        ++count;
    }
};

struct ItemReader {
    Reader& r;
    std::size_t expected;
    std::size_t index = 0;
    template <class M>
    void operator()(M& m) {
        if (!r.next_member(')', index == 0))
            r.fail("expected " + std::to_string(expected) + " values in this tuple, found " + std::to_string(index));
        read_value(r, m);
        ++index;
    }
};

void fail_too_many(Reader& r, std::size_t expected);

// The one item of a newtype read from its bare inner value (unwrap_newtypes).
struct BareItem {
    Reader& r;
    template <class M>
    void operator()(M& m) {
        read_value(r, m);
    }
};

// `(a, b, ...)` of a known length, the opening parenthesis not yet consumed.
template <class F>
void read_tuple_body(Reader& r, std::size_t expected, F&& each) {
    r.open('(', "to open a tuple");
    ItemReader ir{r, expected, 0};
    each(ir);
    if (r.next_member(')', ir.index == 0)) fail_too_many(r, expected);
    r.close(')');
}

template <class T>
void read_items(Reader& r, T& v) {
    ItemCounter c;
    v.items(c);
    if (c.count == 1 && r.extensions.unwrap_newtypes && r.peek() != Peek::Paren && r.peek() != Peek::Ident) {
        BareItem bare{r};
        v.items(bare);
        return;
    }
    check_record_name(r, "tuple struct", own_name<T>());
    read_tuple_body(r, c.count, [&](ItemReader& ir) { v.items(ir); });
}

template <class... U, std::size_t... I>
void read_tuple(Reader& r, std::tuple<U...>& t, std::index_sequence<I...>) {
    read_tuple_body(r, sizeof...(U), [&](ItemReader& ir) { (ir(std::get<I>(t)), ...); });
}

template <class T>
void read_record(Reader& r, T& v);

template <class T>
struct ShapeReader {
    Reader& r;
    T& out;
    std::size_t start;
    int depth;
    bool done = false;
    template <class Old, class F>
    void shape(F&& convert) {
        if (done) return;
        try {
            Old old{};
            read_value(r, old);
            auto converted = convert(std::move(old));
            if constexpr (requires {
                              converted.ok();
                              converted.error().message;
                          }) {
                if (!converted.ok()) r.fail_at(start, converted.error().message);
                out = std::move(converted).value();
            } else {
                out = std::move(converted);
            }
            done = true;
        } catch (const ReadFailure&) {
            r.rewind(start, depth);
        }
    }
};

template <class T>
void read_current_record(Reader& r, T& v) {
    if constexpr (has_fields<T>) {
        check_record_name(r, "struct", own_name<T>());
        read_fields_body(r, v);
    } else {
        read_items(r, v);
    }
}

template <class T>
void read_record(Reader& r, T& v) {
    if constexpr (has_older_shapes<T>) {
        r.skip_space();
        std::size_t start = r.offset();
        int depth = r.depth();
        try {
            T current = v;
            read_current_record(r, current);
            v = std::move(current);
            return;
        } catch (const ReadFailure&) {
            r.rewind(start, depth);
        }
        ShapeReader<T> s{r, v, start, depth, false};
        T::older_shapes(s);
        if (!s.done)
            r.fail_at(start, "data did not match any variant of untagged enum " + std::string(record_name<T>()));
    } else {
        read_current_record(r, v);
    }
}

template <class Alt>
void read_variant_payload(Reader& r, Alt& a, std::string_view name) {
    if constexpr (has_fields<Alt>) {
        read_fields_body(r, a);
    } else if constexpr (has_items<Alt>) {
        ItemCounter c;
        a.items(c);
        if (c.count == 1 && r.extensions.unwrap_variant_newtypes && r.peek() == Peek::Paren) {
            // Name(field: v): the fields belong to the record the one item holds.
            std::size_t start = r.offset();
            int depth = r.depth();
            r.open('(', "");
            bool named = r.named_fields_follow();
            r.rewind(start, depth);
            if (named) {
                BareItem bare{r};
                a.items(bare);
                return;
            }
        }
        read_tuple_body(r, c.count, [&](ItemReader& ir) { a.items(ir); });
    } else {
        if (r.peek() == Peek::Paren) r.fail("the variant `" + std::string(name) + "` carries no values");
    }
}

template <class V, std::size_t I = 0>
void read_tagged(Reader& r, V& v, std::string_view name, std::size_t at) {
    if constexpr (I < std::variant_size_v<V>) {
        using Alt = std::variant_alternative_t<I, V>;
        if (name == Alt::variant_name) {
            Alt a{};
            read_variant_payload(r, a, name);
            v.template emplace<I>(std::move(a));
            return;
        }
        read_tagged<V, I + 1>(r, v, name, at);
    } else {
        constexpr auto names = []<std::size_t... J>(std::index_sequence<J...>) {
            return std::array<std::string_view, sizeof...(J)>{std::variant_alternative_t<J, V>::variant_name...};
        }
        (std::make_index_sequence<std::variant_size_v<V>>{});
        fail_unknown_variant(r, at, name, names.data(), names.size());
    }
}

template <class V, class B, std::size_t I = 0>
bool read_untagged(Reader& r, V& v, std::size_t start, int depth) {
    if constexpr (I < std::variant_size_v<B>) {
        try {
            std::variant_alternative_t<I, B> a{};
            read_value(r, a);
            static_cast<B&>(v).template emplace<I>(std::move(a));
            return true;
        } catch (const ReadFailure&) {
            r.rewind(start, depth);
        }
        return read_untagged<V, B, I + 1>(r, v, start, depth);
    } else {
        return false;
    }
}

}  // namespace detail

template <class T>
void write_value(Writer& w, const T& v) {
    using namespace detail;
    if constexpr (has_codec<T>) {
        Codec<T>::write(w, v);
    } else if constexpr (std::is_same_v<T, bool>) {
        w.write_bool(v);
    } else if constexpr (std::is_same_v<T, char> || std::is_same_v<T, char32_t>) {
        w.write_char(static_cast<char32_t>(static_cast<std::make_unsigned_t<T>>(v)));
    } else if constexpr (is_integer<T>) {
        if constexpr (std::is_signed_v<T>)
            w.write_int(v);
        else
            w.write_uint(v);
    } else if constexpr (std::is_same_v<T, float>) {
        w.write_f32(v);
    } else if constexpr (std::is_same_v<T, double>) {
        w.write_f64(v);
    } else if constexpr (std::is_same_v<T, std::string> || std::is_same_v<T, std::string_view>) {
        w.write_str(v);
    } else if constexpr (is_optional<T>::value) {
        if (!v) {
            w.name("None");
        } else {
            w.name("Some");
            w.begin_tuple();
            w.tuple_item();
            write_value(w, *v);
            w.end_tuple();
        }
    } else if constexpr (is_vector<T>::value || is_set<T>::value) {
        w.begin_list();
        for (const auto& e : v) {
            w.item();
            write_value(w, e);
        }
        w.end_list();
    } else if constexpr (is_map<T>::value) {
        w.begin_map();
        for (const auto& [k, e] : v) {
            w.key();
            write_value(w, k);
            w.map_value();
            write_value(w, e);
        }
        w.end_map();
    } else if constexpr (is_array<T>::value) {
        w.begin_tuple();
        for (const auto& e : v) {
            w.tuple_item();
            write_value(w, e);
        }
        w.end_tuple();
    } else if constexpr (is_tuple<T>::value) {
        if constexpr (requires { v.first; })
            write_tuple(w, std::tie(v.first, v.second), std::make_index_sequence<2>{});
        else
            write_tuple(w, v, std::make_index_sequence<std::tuple_size_v<T>>{});
    } else if constexpr (named_enum<T>) {
        auto i = static_cast<std::size_t>(v);
        VANTEL_ASSERT(i < EnumNames<T>::variants.size(), "an enumeration value has a name");
        w.name(EnumNames<T>::variants[i]);
    } else if constexpr (is_tagged_variant<T>::value) {
        std::visit(
            [&](const auto& alt) {
                using Alt = std::decay_t<decltype(alt)>;
                w.name(Alt::variant_name);
                if constexpr (has_fields<Alt>)
                    write_fields(w, alt);
                else if constexpr (has_items<Alt>)
                    write_items(w, alt);
            },
            v);
    } else if constexpr (untagged_variant<T>) {
        using B = std::remove_pointer_t<decltype(variant_base(static_cast<T*>(nullptr)))>;
        std::visit([&](const auto& alt) { write_value(w, alt); }, static_cast<const B&>(v));
    } else if constexpr (has_fields<T>) {
        write_fields(w, v);
    } else if constexpr (has_items<T>) {
        write_items(w, v);
    } else if constexpr (std::is_same_v<T, std::monostate>) {
        w.begin_tuple();
        w.end_tuple();
    } else {
        static_assert(sizeof(T) == 0, "this type has no mapping to the record notation");
    }
}

template <class T>
void read_value(Reader& r, T& v) {
    using namespace detail;
    if constexpr (has_codec<T>) {
        Codec<T>::read(r, v);
    } else if constexpr (std::is_same_v<T, bool>) {
        v = r.read_bool();
    } else if constexpr (std::is_same_v<T, char>) {
        std::size_t at = (r.skip_space(), r.offset());
        char32_t c = r.read_char();
        if (c > 0x7F) r.fail_at(at, "a character too large for its field, which holds only ASCII");
        v = static_cast<char>(c);
    } else if constexpr (std::is_same_v<T, char32_t>) {
        v = r.read_char();
    } else if constexpr (is_integer<T>) {
        if constexpr (std::is_signed_v<T>)
            v = static_cast<T>(r.read_int(std::numeric_limits<T>::min(), std::numeric_limits<T>::max()));
        else
            v = static_cast<T>(r.read_uint(std::numeric_limits<T>::max()));
    } else if constexpr (std::is_same_v<T, float>) {
        v = r.read_f32();
    } else if constexpr (std::is_same_v<T, double>) {
        v = r.read_f64();
    } else if constexpr (std::is_same_v<T, std::string>) {
        v = r.read_string();
    } else if constexpr (is_optional<T>::value) {
        std::string_view id = r.peek_ident();
        if (id == "None") {
            r.ident("None");
            v.reset();
        } else if (id == "Some") {
            r.ident("Some");
            typename T::value_type inner{};
            r.open('(', "after `Some`");
            read_value(r, inner);
            r.eat(',');
            r.close(')');
            v = std::move(inner);
        } else if (r.extensions.implicit_some) {
            typename T::value_type inner{};
            read_value(r, inner);
            v = std::move(inner);
        } else {
            r.fail("expected `Some(..)` or `None`, found " + r.found());
        }
    } else if constexpr (is_vector<T>::value || is_set<T>::value) {
        v.clear();
        r.open('[', "to open a list");
        for (bool first = true; r.next_member(']', first); first = false) {
            typename T::value_type e{};
            read_value(r, e);
            if constexpr (is_vector<T>::value)
                v.push_back(std::move(e));
            else
                v.insert(std::move(e));
        }
        r.close(']');
    } else if constexpr (is_map<T>::value) {
        v.clear();
        r.open('{', "to open a map");
        for (bool first = true; r.next_member('}', first); first = false) {
            typename T::key_type k{};
            read_value(r, k);
            r.expect(':', "after a map key");
            typename T::mapped_type e{};
            read_value(r, e);
            v.insert_or_assign(std::move(k), std::move(e));
        }
        r.close('}');
    } else if constexpr (is_array<T>::value) {
        read_tuple_body(r, v.size(), [&](ItemReader& ir) {
            for (auto& e : v) ir(e);
        });
    } else if constexpr (is_tuple<T>::value) {
        if constexpr (requires { v.first; }) {
            auto t = std::tie(v.first, v.second);
            read_tuple_body(r, 2, [&](ItemReader& ir) {
                ir(std::get<0>(t));
                ir(std::get<1>(t));
            });
        } else {
            read_tuple(r, v, std::make_index_sequence<std::tuple_size_v<T>>{});
        }
    } else if constexpr (named_enum<T>) {
        std::size_t at = (r.skip_space(), r.offset());
        std::string_view name = r.ident("a variant name");
        const auto& names = EnumNames<T>::variants;
        for (std::size_t i = 0; i < names.size(); ++i) {
            if (names[i] == name) {
                v = static_cast<T>(i);
                return;
            }
        }
        fail_unknown_variant(r, at, name, names.data(), names.size());
    } else if constexpr (is_tagged_variant<T>::value) {
        std::size_t at = (r.skip_space(), r.offset());
        std::string_view name = r.ident("a variant name");
        read_tagged(r, v, name, at);
    } else if constexpr (untagged_variant<T>) {
        using B = std::remove_pointer_t<decltype(variant_base(static_cast<T*>(nullptr)))>;
        r.skip_space();
        std::size_t start = r.offset();
        int depth = r.depth();
        if (!read_untagged<T, B>(r, v, start, depth))
            r.fail_at(start, "data did not match any variant of untagged enum " + std::string(T::untagged_name));
    } else if constexpr (has_fields<T> || has_items<T>) {
        read_record(r, v);
    } else if constexpr (std::is_same_v<T, std::monostate>) {
        r.open('(', "to open a unit value");
        r.close(')');
    } else {
        static_assert(sizeof(T) == 0, "this type has no mapping to the record notation");
    }
}

namespace detail {
using WriteFn = void (*)(Writer&, const void*);
using ReadFn = void (*)(Reader&, void*);
Result<std::string> run_write(Writer::Layout layout, WriteFn fn, const void* value);
Status<> run_read(std::string_view text, ReadFn fn, void* value, std::vector<Replaced>* replaced = nullptr,
                  std::vector<Refused>* refused = nullptr);
}  // namespace detail

// The file form of a value.
template <class T>
Result<std::string> to_text(const T& v) {
    return detail::run_write(
        Writer::Layout::Pretty, [](Writer& w, const void* p) { write_value(w, *static_cast<const T*>(p)); }, &v);
}

// The one-line form of a value (module settings).
template <class T>
Result<std::string> to_compact(const T& v) {
    return detail::run_write(
        Writer::Layout::Compact, [](Writer& w, const void* p) { write_value(w, *static_cast<const T*>(p)); }, &v);
}

// Reads one value into `v`; fields the text does not name keep their values. On failure `v`
// may be partly changed: read into a copy when that matters.
// Values the text held that the reader replaced instead of refusing it go to `replaced`, when
// given (see `Replaced`).
template <class T>
Status<> read_into(std::string_view text, T& v, std::vector<Replaced>* replaced = nullptr) {
    return detail::run_read(
        text, [](Reader& r, void* p) { read_value(r, *static_cast<T*>(p)); }, &v, replaced);
}

// Reads one value of T, starting from its default.
template <class T>
Result<T> from_text(std::string_view text, std::vector<Replaced>* replaced = nullptr) {
    T v{};
    auto st = read_into(text, v, replaced);
    if (!st) return err(std::move(st).error());
    return v;
}

// Reads one value of T, starting from its default, where a field's value that does not read is
// not the whole text's failure: that field keeps its default and is told in `refused`. For files
// whose every field stands alone (the settings file).
template <class T>
Result<T> from_text_keeping_fields(std::string_view text, std::vector<Refused>& refused) {
    T v{};
    auto st = detail::run_read(
        text, [](Reader& r, void* p) { read_value(r, *static_cast<T*>(p)); }, &v, nullptr, &refused);
    if (!st) return err(std::move(st).error());
    return v;
}

}  // namespace vantel_core::notation
