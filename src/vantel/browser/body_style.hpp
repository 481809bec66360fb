#pragma once
// What a browser body remembers between openings: its look (`BrowserStyle`) and where the user
// was in it (`Spot`). Lengths are stored unscaled, so a file written at one UI scale opens at
// another with the same layout. Each host keeps one of each in the app-state file.
#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>

#include "vantel/browser/listing.hpp"
#include "vantel/browser/offer.hpp"
#include "vantel/config/preview_mode.hpp"
#include "vantel_core/notation/enum_names.hpp"
#include "vantel_dsp/modules/module_discriminants.hpp"

namespace vantel_core::notation {
template <class T>
struct Codec;
class Writer;
class Reader;
template <class T>
void read_value(Reader& r, T& v);
}  // namespace vantel_core::notation

namespace vantel::browser::body {

// The five folding sections, top to bottom in the docked column.
enum class Section : std::uint8_t { Categories, Collections, Listing, Tags, Info };
inline constexpr std::array<Section, 5> kSections{Section::Categories, Section::Collections, Section::Listing,
                                                  Section::Tags, Section::Info};

inline constexpr float kLeastZoom = 0.25f;
inline constexpr float kMostZoom = 1.0f;

struct BrowserStyle {
    static constexpr std::string_view notation_name = "BrowserStyle";
    // A stored zoom that is not a number reads as 1; others are held to the slider's range.
    float zoom = 1.0f;
    config::previews::Mode mode = config::previews::Mode::Previews;
    listing::Sort sort{};
    listing::TagMatch tag_match = listing::TagMatch::All;
    std::set<Section> collapsed;
    // Heights the user fixed by dragging a section's lower edge, unscaled.
    std::map<Section, float> pinned;

    template <class V>
    void fields(V& v) {
        v("zoom", zoom);
        v("mode", mode);
        v("sort", sort);
        v("tag_match", tag_match);
        v("collapsed", collapsed);
        v("pinned", pinned);
    }
    bool operator==(const BrowserStyle&) const = default;
};

struct Spot {
    static constexpr std::string_view notation_name = "Spot";
    listing::Scope scope = listing::All{};
    std::set<offer::Tag> tags;
    std::string query;
    std::optional<vantel_dsp::modules::ModuleDiscriminants> selected;
    // The scroll offset of each section scrolled from its top, unscaled; none at the top.
    std::map<Section, float> scrolled;

    template <class V>
    void fields(V& v) {
        v("scope", scope);
        v("tags", tags);
        v("query", query);
        v("selected", selected);
        v("scrolled", scrolled);
    }
    bool operator==(const Spot&) const = default;
};

// The scroll targets of the five sections, in pixels, as a spot keeps them: unscaled, and no
// entry for a section at its top.
std::map<Section, float> unscaled_scrolls(std::span<const float, kSections.size()> targets, float scale);
// A spot's scroll offsets in pixels at this scale, in section order.
std::array<float, kSections.size()> scaled_scrolls(const std::map<Section, float>& scrolled, float scale);

// Holds `v` to [lo, hi]; where the limits cross, the lower one stands.
float held(float v, float lo, float hi);
// A value that is not a number, or is infinite, reads as `fallback`; others are held.
float held_or(float v, float fallback, float lo, float hi);

// Reads a record field by field as stored, before its reader holds the values to their limits.
template <class T>
struct Stored : T {
    static constexpr std::string_view record_name = T::notation_name;
};
template <class T, class Reader>
T read_stored(Reader& r) {
    Stored<T> stored;
    vantel_core::notation::read_value(r, stored);
    return static_cast<T&&>(stored);
}

}  // namespace vantel::browser::body

template <>
struct vantel_core::notation::EnumNames<vantel::browser::body::Section> {
    static constexpr std::string_view name = "Section";
    static constexpr std::array<std::string_view, 5> variants{"Categories", "Collections", "Listing", "Tags", "Info"};
};
template <>
struct vantel_core::notation::Codec<vantel::browser::body::BrowserStyle> {
    static void write(Writer& w, const vantel::browser::body::BrowserStyle& s);
    static void read(Reader& r, vantel::browser::body::BrowserStyle& s);
};
