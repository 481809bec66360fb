#pragma once
// A value of the record notation kept as the file gave it, for records of other parts that travel
// inside the project and app-state files before their own types exist here (sample entries, slot
// configurations, the browser and preferences layouts). Reading and writing it again gives the
// same value in the writer's layout, so nothing a file holds is lost on the way through.
#include <string>
#include <utility>
#include <vector>

#include "vantel_core/notation/notation.hpp"

namespace vantel::project {

struct KeptValue {
    enum class Shape {
        Token,   // a number, string, char or bare name, kept as its text
        Record,  // (name: value, ...), optionally after a name
        Tuple,   // (a, b, ...), optionally after a name; () is the unit value
        List,    // [a, b, ...]
        Map,     // {k: v, ...}
    };
    Shape shape = Shape::Tuple;
    // The token's text, or the name before a record or tuple (empty when it has none).
    std::string text;
    std::vector<std::string> names;  // the field names of a record
    std::vector<KeptValue> members;  // fields, tuple members, list entries, or keys and values in turn

    bool operator==(const KeptValue&) const = default;
};

}  // namespace vantel::project

template <>
struct vantel_core::notation::Codec<vantel::project::KeptValue> {
    static void write(Writer& w, const vantel::project::KeptValue& v);
    static void read(Reader& r, vantel::project::KeptValue& v);
};
