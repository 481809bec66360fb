#pragma once
// What the preferences dock keeps between openings and runs: its width, whether it was open, its
// tab and the sections folded otherwise than by default. The app-state file holds it.
#include <set>

#include "vantel/prefs/page.hpp"
#include "vantel/prefs/tab.hpp"

namespace vantel::prefs {

struct PrefsState {
    static constexpr float kDefaultWidth = 282.0f;
    float width = kDefaultWidth;  // logical units
    bool open = false;
    Tab tab = Tab::General;
    std::set<page::Section> turned;

    bool operator==(const PrefsState&) const = default;
};

}  // namespace vantel::prefs

// Written as a record; the turned set was once called "folded", which still reads (the two names
// are one field, so giving both is a duplicate). A width that is not a finite number reads as the
// default: the canvas beside the dock would take its size from it.
template <>
struct vantel_core::notation::Codec<vantel::prefs::PrefsState> {
    static void write(Writer& w, const vantel::prefs::PrefsState& s);
    static void read(Reader& r, vantel::prefs::PrefsState& s);
};
