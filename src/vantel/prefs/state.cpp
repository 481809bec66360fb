/*
 * Writes the dock's saved state as a record of four named fields and reads it back. The reader
 * takes the fields in any order and skips names it does not know. A field the record lacks leaves
 * that member of `s` as the caller passed it.
 */
#include "vantel/prefs/state.hpp"

#include <cmath>
#include <string>

#include "vantel_core/notation/notation.hpp"

namespace vantel_core::notation {

using vantel::prefs::PrefsState;

void Codec<PrefsState>::write(Writer& w, const PrefsState& s) {
    w.begin_record();
    // Field names here must match those `read` compares: it skips an unknown name without an
    // error, so a mismatch would lose the value.
    w.field("width");
    write_value(w, s.width);
    w.field("open");
    write_value(w, s.open);
    w.field("tab");
    write_value(w, s.tab);
    w.field("turned");
    write_value(w, s.turned);
    w.end_record();
}

void Codec<PrefsState>::read(Reader& r, PrefsState& s) {
    detail::check_record_name(r, "struct", "PrefsState");
    r.open('(', "to open a record");
    bool seen[4] = {};
    for (bool first = true; r.next_member(')', first); first = false) {
        // Taken after the spaces and before the name, so a duplicate error points at the name
        // itself.
        const std::size_t at = (r.skip_space(), r.offset());
        const std::string_view name = r.ident("a field identifier");
        r.expect(':', "after a field name");
        // The index also picks the `seen` slot, the `kNames` entry and the switch case, so all
        // four must keep one order.
        const int index = name == "width"                        ? 0
                          : name == "open"                       ? 1
                          : name == "tab"                        ? 2
                          : name == "turned" || name == "folded" ? 3
                                                                 : -1;
        if (index < 0) {
            r.skip_value();
            continue;
        }
        static constexpr std::string_view kNames[4] = {"width", "open", "tab", "turned"};
        if (seen[index]) r.fail_at(at, "duplicate field `" + std::string(kNames[index]) + "`");
        seen[index] = true;
        r.field = kNames[index];
        switch (index) {
            case 0:
                read_value(r, s.width);
                if (!std::isfinite(s.width)) s.width = PrefsState::kDefaultWidth;
                break;
            case 1: read_value(r, s.open); break;
            case 2: read_value(r, s.tab); break;
            default: read_value(r, s.turned); break;
        }
    }
    r.close(')');
}

}  // namespace vantel_core::notation
