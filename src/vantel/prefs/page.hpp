#pragma once
// The preferences page's catalogue: the foldable sections, each a short fixed list of rows, most
// rows one setting. A setting row names its `Setting`; label, help, control and default come from
// the settings catalogue, so nothing about a setting is written twice here.
#include <array>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string_view>
#include <variant>
#include <vector>

#include "vantel/config/setting.hpp"
#include "vantel/keymap/action.hpp"

namespace vantel_core::notation {
class Reader;
class Writer;
template <class T>
struct Codec;
}  // namespace vantel_core::notation
namespace vantel::usage {
struct Usage;
}

namespace vantel::prefs::page {

using keymap::action::Category;

struct Row;

struct Section {
    // In page order; the order sorts sets and maps of sections, so the keymap sections fall
    // between `Contexts` and `ClicksAndDrags`.
    enum class Kind : std::uint8_t {
        Project,
        Hints,
        PrefsDock,
        Graphics,
        Theme,
        Text,
        Screen,
        PanelCorners,
        PanelBorder,
        SelectorScale,
        AttenBadge,
        Grid,
        Placement,
        CordDisplay,
        Thresholds,
        Coefficients,
        ShadowRendering,
        ShadowGlobals,
        ShadowLayers,
        ShadowFinish,
        Spawned,
        FloatingBrowser,
        SidebarBrowser,
        Previews,
        InPlace,
        Palette,
        Collections,
        Usage,
        Contexts,
        Keys,
        ClicksAndDrags,
        Zoom,
        Scrolling,
        Controls,
        Mouse,
        Cursor,
        Entry,
        Workers,
        Audio,
        Import,
        Overlays,
        LevelOfDetail,
    };
    static constexpr std::size_t kKinds = 42;

    Kind kind = Kind::Project;
    // Only a `Keys` section carries its category; every other keeps the first, so that equal
    // sections compare equal.
    Category category = Category::App;

    static constexpr Section of(Kind k) { return Section{k, Category::App}; }
    static constexpr Section keys(Category c) { return Section{Kind::Keys, c}; }

    std::string_view label() const;
    std::string_view icon() const;
    // The variant name a section is saved by (`Keys` alone for a keymap section).
    std::string_view name() const;
    std::vector<Row> rows() const;
    std::vector<config::setting::Setting> settings() const;

    auto operator<=>(const Section&) const = default;
};

// A kept record the page can clear.
enum class Record : std::uint8_t { Recent, Usage };

struct Row {
    struct Setting {
        config::setting::Setting setting;
        bool operator==(const Setting&) const = default;
    };
    struct Record {
        page::Record record = page::Record::Recent;
        bool operator==(const Record&) const = default;
    };
    struct Collections {
        bool operator==(const Collections&) const = default;
    };
    struct ShadowReport {
        bool operator==(const ShadowReport&) const = default;
    };
    struct Contexts {
        bool operator==(const Contexts&) const = default;
    };
    struct Keys {
        Category category = Category::App;
        bool operator==(const Keys&) const = default;
    };
    struct Mouse {
        bool operator==(const Mouse&) const = default;
    };
    std::variant<Setting, Record, Collections, ShadowReport, Contexts, Keys, Mouse> v;

    // The row's hint text, or none.
    std::optional<std::string_view> help() const;
    // The row as two bytes: a setting's section kind and field; 19 and the record; 20 the
    // collections, 21 the shadow report, 22 the contexts, 23 and the category, 24 the mouse.
    std::array<std::uint8_t, 2> bytes() const;
    bool operator==(const Row&) const = default;
};

// Empties the recent documents list, or the usage statistics that follow what is spawned (the
// tally, the recent order, the habits); favourites, collections and tags stay.
void forget(Record record, std::vector<std::filesystem::path>& recent, usage::Usage& usage);

// Whether some setting among `rows` is away from its default.
bool any_changed(std::span<const Row> rows, const config::setting::Models& models);

}  // namespace vantel::prefs::page

namespace vantel::prefs {

// The records the saved files hold, to read what a write changed.
config::setting::Models read_only(const config::setting::ModelsMut& models);

// Resets every setting row of `rows` that is away from its default, in row order.
void reset(std::span<const page::Row> rows, config::setting::ModelsMut& models);

}  // namespace vantel::prefs

template <>
struct vantel_core::notation::Codec<vantel::prefs::page::Section> {
    static void write(Writer& w, const vantel::prefs::page::Section& s);
    static void read(Reader& r, vantel::prefs::page::Section& s);
};
