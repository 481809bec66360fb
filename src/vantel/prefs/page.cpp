/*
 * Turns a section of the preferences page into its rows, its display texts and its saved form. Two
 * constant tables hold the texts and the accepted names, and one switch maps a kind to its rows;
 * the section methods look things up there and add the keymap category where a kind alone is not
 * enough. Resetting and change checks then walk such rows, act on those that hold a setting and
 * pass over the rest. Saving writes the current name, while reading goes through a separate,
 * longer table, so a new kind needs an entry in both tables and a case in the switch.
 */
#include "vantel/prefs/page.hpp"

#include <array>
#include <string>

#include "vantel/config/config.hpp"
#include "vantel/cord/tuning_file.hpp"
#include "vantel/elevation/tuning_notation.hpp"
#include "vantel/files/saved.hpp"
#include "vantel/keymap/persist.hpp"
#include "vantel/mousemap/persist.hpp"
#include "vantel/usage/usage.hpp"
#include "vantel_core/notation/notation.hpp"
#include "vantel_core/overload.hpp"

namespace vantel::prefs::page {

namespace {

using config::setting::SectionKind;
using Kind = Section::Kind;

// The name is the text a section is saved by, so changing one makes older saved text unreadable
// unless the old spelling stays in kReadNames. Label and icon are display data and can change
// freely.
struct Entry {
    std::string_view name;
    std::string_view label;
    std::string_view icon;
};

// By `Kind`; the keymap sections take their label and icon from their category.
constexpr std::array<Entry, Section::kKinds> kEntries{{
    {"Project", "Project", "floppy-disk"},
    {"Hints", "Hints", "chat-circle-dots"},
    {"PrefsDock", "Preferences dock", "sliders-horizontal"},
    {"Graphics", "Graphics", "graphics-card"},
    {"Theme", "Theme", "palette"},
    {"Text", "Text", "text-aa"},
    {"Screen", "Display", "monitor"},
    {"PanelCorners", "Panel corners", "frame-corners"},
    {"PanelBorder", "Panel outline", "bounding-box"},
    {"SelectorScale", "Selector scale", "ruler"},
    {"AttenBadge", "Attenuator badge", "faders"},
    {"Grid", "Grid", "dots-nine"},
    {"Placement", "Placement", "magnet"},
    {"CordDisplay", "Display", "eye"},
    {"Thresholds", "Routing thresholds", "git-fork"},
    {"Coefficients", "Coefficients", "function"},
    {"ShadowRendering", "Rendering", "sparkle"},
    {"ShadowGlobals", "Globals", "sliders-horizontal"},
    {"ShadowLayers", "Layers", "stack-simple"},
    {"ShadowFinish", "Finish", "paint-brush"},
    {"Spawned", "Spawned modules", "selection-plus"},
    {"FloatingBrowser", "Floating browser", "cards"},
    {"SidebarBrowser", "Browser sidebar", "sidebar"},
    {"Previews", "Previews", "image"},
    {"InPlace", "In-place spawner", "cursor-click"},
    {"Palette", "Module palette", "columns"},
    {"Collections", "Collections", "bookmarks-simple"},
    {"Usage", "Usage", "chart-bar"},
    {"Contexts", "Contexts", "funnel-simple"},
    {"Keys", "", ""},
    {"ClicksAndDrags", "Clicks and drags", "cursor"},
    {"Zoom", "Zoom", "magnifying-glass-plus"},
    {"Scrolling", "Scrolling", "mouse-scroll"},
    {"Controls", "Controls", "sliders"},
    {"Mouse", "Mouse", "mouse-left-click"},
    {"Cursor", "Cursor", "text-t"},
    {"Entry", "Note entry", "music-notes"},
    {"Workers", "Workers", "cpu"},
    {"Audio", "Audio", "speaker-high"},
    {"Import", "Import", "download-simple"},
    {"Overlays", "Overlays", "bug"},
    {"LevelOfDetail", "Level of detail", "waveform"},
}};

// The names a reading accepts, in the order an unknown name lists them: the older names stand
// before the sections they now name.
struct Name {
    std::string_view name;
    Kind kind;
};
// Holds the 42 current names plus two older ones, "Docks" and "Pointer". The size is written out,
// so a missing initialiser would compile and leave an empty name that maps to Project, the zero
// value of the enum. Names must stay unique, because the reader stops at the first match.
constexpr std::array<Name, 44> kReadNames{{
    {"Project", Kind::Project},
    {"Hints", Kind::Hints},
    {"PrefsDock", Kind::PrefsDock},
    {"Graphics", Kind::Graphics},
    {"Theme", Kind::Theme},
    {"Text", Kind::Text},
    {"Screen", Kind::Screen},
    {"PanelCorners", Kind::PanelCorners},
    {"PanelBorder", Kind::PanelBorder},
    {"SelectorScale", Kind::SelectorScale},
    {"AttenBadge", Kind::AttenBadge},
    {"Grid", Kind::Grid},
    {"Placement", Kind::Placement},
    {"CordDisplay", Kind::CordDisplay},
    {"Thresholds", Kind::Thresholds},
    {"Coefficients", Kind::Coefficients},
    {"ShadowRendering", Kind::ShadowRendering},
    {"ShadowGlobals", Kind::ShadowGlobals},
    {"ShadowLayers", Kind::ShadowLayers},
    {"ShadowFinish", Kind::ShadowFinish},
    {"Docks", Kind::Spawned},
    {"Spawned", Kind::Spawned},
    {"FloatingBrowser", Kind::FloatingBrowser},
    {"SidebarBrowser", Kind::SidebarBrowser},
    {"Previews", Kind::Previews},
    {"InPlace", Kind::InPlace},
    {"Palette", Kind::Palette},
    {"Collections", Kind::Collections},
    {"Usage", Kind::Usage},
    {"Contexts", Kind::Contexts},
    {"Keys", Kind::Keys},
    {"ClicksAndDrags", Kind::ClicksAndDrags},
    {"Pointer", Kind::ClicksAndDrags},
    {"Zoom", Kind::Zoom},
    {"Scrolling", Kind::Scrolling},
    {"Controls", Kind::Controls},
    {"Mouse", Kind::Mouse},
    {"Cursor", Kind::Cursor},
    {"Entry", Kind::Entry},
    {"Workers", Kind::Workers},
    {"Audio", Kind::Audio},
    {"Import", Kind::Import},
    {"Overlays", Kind::Overlays},
    {"LevelOfDetail", Kind::LevelOfDetail},
}};

// Shorthand for a setting row. The index is the field's number within its settings record, not its
// place on the page.
constexpr Row set(SectionKind kind, std::uint8_t index) { return Row{Row::Setting{{kind, index}}}; }

// The static rows of a section kind, in page order. The field bytes follow the key order of each
// settings record; a few sections show their rows in another order than the record keeps them.
std::vector<Row> static_rows(Kind kind) {
    using S = SectionKind;
    // There is no default case, so a compiler with switch warnings on can point out a kind added
    // to the enum but not handled here.
    switch (kind) {
        // The third row clears a record and holds no setting, so settings(), any_changed and reset
        // pass over it.
        case Kind::Project: return {set(S::General, 0), set(S::General, 1), Row{Row::Record{Record::Recent}}};
        case Kind::Hints: return {set(S::General, 2), set(S::General, 3)};
        case Kind::PrefsDock: return {set(S::General, 5)};
        case Kind::Graphics: return {set(S::General, 4), set(S::General, 6)};
        case Kind::Theme: return {set(S::Look, 0), set(S::Look, 1)};
        case Kind::Text: return {set(S::Look, 2), set(S::Look, 3)};
        case Kind::Screen: return {set(S::Look, 4)};
        case Kind::PanelCorners: return {set(S::PanelCorners, 0), set(S::PanelCorners, 1)};
        case Kind::PanelBorder: return {set(S::PanelBorder, 0), set(S::PanelBorder, 1), set(S::PanelBorder, 2)};
        case Kind::SelectorScale: return {set(S::SelectorScale, 0), set(S::SelectorScale, 1), set(S::SelectorScale, 2)};
        case Kind::AttenBadge: return {set(S::Look, 5)};
        case Kind::Grid: {
            std::vector<Row> rows;
            // Covers fields 0 to 10 of the canvas record. Field 11 belongs to Placement below, so
            // raising the bound to 12 would show that setting in both sections.
            for (std::uint8_t i = 0; i < 11; ++i) rows.push_back(set(S::Canvas, i));
            return rows;
        }
        case Kind::Placement: return {set(S::Canvas, 11)};
        case Kind::CordDisplay: return {set(S::Cords, 0), set(S::Cords, 1)};
        case Kind::Thresholds: {
            std::vector<Row> rows;
            for (std::uint8_t i = 0; i < 7; ++i) rows.push_back(set(S::Thresholds, i));
            return rows;
        }
        case Kind::Coefficients: return {set(S::RouteTuning, 0)};
        case Kind::ShadowRendering: return {set(S::ShadowTuning, 1), set(S::ShadowTuning, 2), Row{Row::ShadowReport{}}};
        case Kind::ShadowGlobals:
            // Fields 4 and 3 are swapped on purpose of display: the index still names the same
            // field wherever the row stands. Sorting these lists would change the page, whereas
            // renumbering them would make a row edit another setting.
            return {set(S::ShadowTuning, 0), set(S::ShadowTuning, 4), set(S::ShadowTuning, 3), set(S::ShadowTuning, 5)};
        case Kind::ShadowLayers: return {set(S::ShadowTuning, 11)};
        case Kind::ShadowFinish:
            return {set(S::ShadowTuning, 6), set(S::ShadowTuning, 8), set(S::ShadowTuning, 7), set(S::ShadowTuning, 9),
                    set(S::ShadowTuning, 10)};
        case Kind::Spawned: return {set(S::Spawning, 3)};
        case Kind::FloatingBrowser:
            return {set(S::Spawning, 1), set(S::FloatingSpawns, 0), set(S::FloatingSpawns, 1),
                    set(S::FloatingSpawns, 2)};
        case Kind::SidebarBrowser:
            // One record can be spread over several sections. Fields 0 and 2 of Spawning stand
            // here, field 1 in FloatingBrowser, 3 in Spawned and 4 in Palette, so a field added to
            // that record needs a place in one of them to appear on the page.
            return {set(S::Spawning, 0), set(S::Spawning, 2), set(S::SidebarSpawns, 0), set(S::SidebarSpawns, 1),
                    set(S::SidebarSpawns, 2)};
        case Kind::Previews: return {set(S::PreviewStyle, 0), set(S::PreviewStyle, 1), set(S::PreviewStyle, 2)};
        case Kind::InPlace:
            return {set(S::CardStyle, 0), set(S::CardStyle, 1), set(S::CardStyle, 2), set(S::CardStyle, 3)};
        case Kind::Palette: return {set(S::Spawning, 4)};
        case Kind::Collections: return {Row{Row::Collections{}}};
        case Kind::Usage: return {Row{Row::Record{Record::Usage}}};
        case Kind::Contexts: return {Row{Row::Contexts{}}};
        // Empty because the category is not known from the kind; Section::rows appends the row
        // that carries it.
        case Kind::Keys: return {};
        case Kind::ClicksAndDrags:
            return {set(S::Pointer, 0), set(S::Pointer, 1), set(S::Pointer, 2), set(S::Pointer, 3), set(S::Pointer, 4)};
        case Kind::Zoom: return {set(S::Pointer, 5), set(S::Pointer, 6)};
        case Kind::Scrolling: return {set(S::Pointer, 7)};
        case Kind::Controls: return {set(S::Pointer, 8), set(S::Pointer, 9)};
        case Kind::Mouse: return {Row{Row::Mouse{}}};
        case Kind::Cursor: return {set(S::Tracker, 0), set(S::Tracker, 1)};
        case Kind::Entry: return {set(S::Tracker, 2), set(S::Tracker, 3)};
        case Kind::Workers: return {set(S::Engine, 0), set(S::Engine, 1)};
        case Kind::Audio: return {set(S::Engine, 2), set(S::Engine, 3), set(S::Engine, 4)};
        // Shows field 6 ahead of field 5, then 7.
        case Kind::Import: return {set(S::Engine, 6), set(S::Engine, 5), set(S::Engine, 7)};
        case Kind::Overlays: return {set(S::Debug, 0), set(S::Debug, 1), set(S::Debug, 2), set(S::Debug, 3)};
        case Kind::LevelOfDetail: return {set(S::Debug, 4)};
    }
    // Reached only for a value outside the enumerators, which yields a section without rows.
    return {};
}

}  // namespace

// Keys has blank texts in kEntries, since one kind stands for all keymap categories; the category
// supplies the label instead. For other kinds the enum value is the index into the table,
// unchecked, so the table must keep the enum's order.
std::string_view Section::label() const {
    return kind == Kind::Keys ? keymap::action::label(category) : kEntries[static_cast<std::size_t>(kind)].label;
}

std::string_view Section::icon() const {
    return kind == Kind::Keys ? keymap::action::icon(category) : kEntries[static_cast<std::size_t>(kind)].icon;
}

// All keymap sections share the name "Keys", so the name alone does not identify one; the codec
// writes the category next to it.
std::string_view Section::name() const { return kEntries[static_cast<std::size_t>(kind)].name; }

// Builds a new vector on each call, so callers should keep the result rather than refer to rows of
// a temporary. A keymap section ends up with exactly one row, the one added here.
std::vector<Row> Section::rows() const {
    std::vector<Row> rows = static_rows(kind);
    if (kind == Kind::Keys) rows.push_back(Row{Row::Keys{category}});
    return rows;
}

// Keeps the page order and drops rows without a setting. Project has three rows but gives two
// settings, and a section such as Collections or Mouse gives an empty list.
std::vector<config::setting::Setting> Section::settings() const {
    std::vector<config::setting::Setting> out;
    for (const Row& row : rows())
        if (const auto* s = std::get_if<Row::Setting>(&row.v)) out.push_back(s->setting);
    return out;
}

std::optional<std::string_view> Row::help() const {
    return std::visit(
        [](const auto& r) -> std::optional<std::string_view> {
            using R = std::decay_t<decltype(r)>;
            // The test has to be `if constexpr`: the lambda is compiled once for each row type,
            // and `r.setting` exists on just one of them, so a plain `if` would not compile for
            // the others.
            if constexpr (std::is_same_v<R, Row::Setting>) {
                return r.setting.field().help();
            } else if constexpr (std::is_same_v<R, Row::Record>) {
                // Inside Row, plain `Record` means the nested row struct, so the enum needs its
                // `page::` prefix. The text after this line serves the other value, Usage.
                if (r.record == page::Record::Recent) return "Forget the recent list in the app menu.";
                return "Forget what you spawn and where: the browser's Recent and Used orders, and the in-place "
                       "spawner's Used set. Favourites, collections and tags stay.";
            } else if constexpr (std::is_same_v<R, Row::ShadowReport>) {
                return "What the last frame's shadows covered and drew, and how far the budget has stepped the "
                       "quality down.";
            } else {
                return std::nullopt;
            }
        },
        v);
}

// The first byte tells the row type and the second the item within it, so different rows get
// different pairs. That holds while the values of SectionKind stay below 19; a section kind
// numbered 19 with field 0 would give the same pair as the Recent record row. The visitor has one
// overload per row type, so a new type fails to compile until it gets its own byte.
std::array<std::uint8_t, 2> Row::bytes() const {
    return std::visit(
        vantel_core::Overload{
            [](const Row::Setting& r) {
                return std::array<std::uint8_t, 2>{static_cast<std::uint8_t>(r.setting.section), r.setting.index};
            },
            [](const Row::Record& r) {
                return std::array<std::uint8_t, 2>{19, static_cast<std::uint8_t>(r.record)};
            },
            [](const Row::Collections&) {
                return std::array<std::uint8_t, 2>{20, 0};
            },
            [](const Row::ShadowReport&) {
                return std::array<std::uint8_t, 2>{21, 0};
            },
            [](const Row::Contexts&) {
                return std::array<std::uint8_t, 2>{22, 0};
            },
            [](const Row::Keys& r) {
                return std::array<std::uint8_t, 2>{23, static_cast<std::uint8_t>(r.category)};
            },
            [](const Row::Mouse&) {
                return std::array<std::uint8_t, 2>{24, 0};
            },
        },
        v);
}

// Here `recent` is the document list, while `usage.recent` below is a separate order kept with the
// usage statistics.
void forget(Record record, std::vector<std::filesystem::path>& recent, usage::Usage& usage) {
    if (record == Record::Recent) {
        recent.clear();
        // Leaves the usage statistics untouched when the document list is cleared.
        return;
    }
    // Clears three members one by one instead of assigning a fresh Usage, which would also wipe
    // whatever else the struct keeps.
    usage.spawns = {};
    usage.recent = {};
    usage.habits = {};
}

// Stops at the first changed setting. An empty span, or one with no setting rows, gives false.
bool any_changed(std::span<const Row> rows, const config::setting::Models& models) {
    for (const Row& row : rows)
        if (const auto* s = std::get_if<Row::Setting>(&row.v); s && !s->setting.field().is_default(models)) return true;
    return false;
}

}  // namespace vantel::prefs::page

namespace vantel::prefs {

// The result points into the files' own values and copies none of them, so it shows later writes
// and must not outlive the files.
config::setting::Models read_only(const config::setting::ModelsMut& m) {
    // A generic lambda, because the files hold different value types. A null file stays a null
    // model.
    auto of = [](auto* file) { return file ? &file->value() : nullptr; };
    return {of(m.settings), of(m.cord_tuning), of(m.shadow_tuning), of(m.keymap), of(m.mousemap)};
}

void reset(std::span<const page::Row> rows, config::setting::ModelsMut& models) {
    for (const page::Row& row : rows) {
        const auto* s = std::get_if<page::Row::Setting>(&row.v);
        if (!s) continue;
        const config::setting::Field& field = s->setting.field();
        // Fields already at their default get no reset call. The read-only view is built from the
        // current models for each row, so the check sees what earlier resets in this loop changed.
        if (!field.is_default(read_only(models))) field.reset(models);
    }
}

}  // namespace vantel::prefs

namespace vantel_core::notation {

using vantel::prefs::page::Section;

// Writes a bare name for most sections and adds the category in parentheses for a keymap section.
// An older name is not kept: a section read from "Docks" is written back as "Spawned".
void Codec<Section>::write(Writer& w, const Section& s) {
    w.name(s.name());
    if (s.kind == Section::Kind::Keys) {
        w.begin_tuple();
        w.tuple_item();
        write_value(w, s.category);
        w.end_tuple();
    }
}

void Codec<Section>::read(Reader& r, Section& s) {
    // Whitespace is skipped before the offset is taken, so an unknown-name error points at the
    // name itself and not at the space ahead of it. The comma operator guarantees that order.
    const std::size_t at = (r.skip_space(), r.offset());
    const std::string_view name = r.ident("a section name");
    for (const auto& [known, kind] : vantel::prefs::page::kReadNames) {
        if (known != name) continue;
        // Replaces the whole section, so a category left in `s` from before goes back to App and
        // equal sections still compare equal.
        s = Section::of(kind);
        if (kind == Section::Kind::Keys) {
            // The category is required: "Keys" without an opening parenthesis does not match what
            // is read here. The section is set again afterwards, now with its category.
            r.open('(', "to open the category of a keymap section");
            vantel::keymap::action::Category category{};
            read_value(r, category);
            r.close(')');
            s = Section::keys(category);
        }
        return;
    }
    // Reached when no name matched, with `s` still unchanged. The list is built from the same
    // table the lookup uses, older names included, so the error offers just what a reading
    // accepts.
    std::array<std::string_view, vantel::prefs::page::kReadNames.size()> names{};
    for (std::size_t i = 0; i < names.size(); ++i) names[i] = vantel::prefs::page::kReadNames[i].name;
    detail::fail_unknown_variant(r, at, name, names.data(), names.size());
}

}  // namespace vantel_core::notation
