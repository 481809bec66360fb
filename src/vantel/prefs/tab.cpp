/*
 * Ties each tab to its label, icon and sections, and places the tabs in the band. The section
 * tables are fixed arrays that `sections` hands out as views. `settings` and `tab_rows` walk those
 * views and join what each section gives, so reordering a table reorders the page and everything
 * gathered from it.
 */
#include "vantel/prefs/tab.hpp"

#include <cmath>

namespace vantel::prefs {

namespace {

using page::Section;
using K = Section::Kind;
using keymap::action::Category;

// Across these tables a section appears once. The dock's `turned` set is keyed by section, so one
// listed under two tabs would share a single entry there.
constexpr std::array<Section, 4> kGeneral{Section::of(K::Project), Section::of(K::Hints), Section::of(K::PrefsDock),
                                          Section::of(K::Graphics)};
constexpr std::array<Section, 7> kLook{
    Section::of(K::Theme),       Section::of(K::Text),          Section::of(K::Screen),    Section::of(K::PanelCorners),
    Section::of(K::PanelBorder), Section::of(K::SelectorScale), Section::of(K::AttenBadge)};
constexpr std::array<Section, 2> kCanvas{Section::of(K::Grid), Section::of(K::Placement)};
constexpr std::array<Section, 3> kCords{Section::of(K::CordDisplay), Section::of(K::Thresholds),
                                        Section::of(K::Coefficients)};
constexpr std::array<Section, 4> kShadows{Section::of(K::ShadowRendering), Section::of(K::ShadowGlobals),
                                          Section::of(K::ShadowLayers), Section::of(K::ShadowFinish)};
constexpr std::array<Section, 8> kSpawning{
    Section::of(K::Spawned), Section::of(K::FloatingBrowser), Section::of(K::SidebarBrowser), Section::of(K::Previews),
    Section::of(K::InPlace), Section::of(K::Palette),         Section::of(K::Collections),    Section::of(K::Usage)};
// `Contexts` leads the page and is the one section `folded_under` folds by default; the rest hold
// one action category each.
constexpr std::array<Section, 12> kKeymap{Section::of(K::Contexts),
                                          Section::keys(Category::App),
                                          Section::keys(Category::Spawning),
                                          Section::keys(Category::Modules),
                                          Section::keys(Category::Patch),
                                          Section::keys(Category::Themes),
                                          Section::keys(Category::View),
                                          Section::keys(Category::Transport),
                                          Section::keys(Category::Arrangement),
                                          Section::keys(Category::TrackerNav),
                                          Section::keys(Category::TrackerEdit),
                                          Section::keys(Category::TrackerBlock)};
constexpr std::array<Section, 5> kPointer{Section::of(K::ClicksAndDrags), Section::of(K::Zoom),
                                          Section::of(K::Scrolling), Section::of(K::Controls), Section::of(K::Mouse)};
constexpr std::array<Section, 2> kTracker{Section::of(K::Cursor), Section::of(K::Entry)};
constexpr std::array<Section, 3> kEngine{Section::of(K::Workers), Section::of(K::Audio), Section::of(K::Import)};
constexpr std::array<Section, 2> kDebug{Section::of(K::Overlays), Section::of(K::LevelOfDetail)};

// Indexed by the tab's numeric value, so the order must follow the enum: `Shadows` is 4 and gets
// "stack". The size is fixed by `kTabs`, so a list left too short would still compile and give
// empty names at its end.
constexpr std::array<std::string_view, kTabs> kIcons{"gear-six", "palette",     "grid-four", "bezier-curve",
                                                     "stack",    "plus-square", "keyboard",  "mouse",
                                                     "rows",     "cpu",         "gauge"};

// Halves away from zero, as the grid's column ends are given.
float round_half_away(float v) { return std::round(v); }

}  // namespace

std::string_view label(Tab tab) {
    // The value is used directly as an index, so the tab must be one of the declared ones; the end
    // position of `TabIter` is not.
    return vantel_core::notation::EnumNames<Tab>::variants[static_cast<std::size_t>(tab)];
}

std::string_view icon(Tab tab) { return kIcons[static_cast<std::size_t>(tab)]; }

std::span<const page::Section> sections(Tab tab) {
    // The returned spans view arrays with static storage, so they stay valid after the call. There
    // is no default label, which lets a compiler that checks enum switches report a new tab
    // without a case.
    switch (tab) {
        case Tab::General: return kGeneral;
        case Tab::Look: return kLook;
        case Tab::Canvas: return kCanvas;
        case Tab::Cords: return kCords;
        case Tab::Shadows: return kShadows;
        case Tab::Spawning: return kSpawning;
        case Tab::Keymap: return kKeymap;
        case Tab::Pointer: return kPointer;
        case Tab::Tracker: return kTracker;
        case Tab::Engine: return kEngine;
        case Tab::Debug: return kDebug;
    }
    return {};
}

std::vector<config::setting::Setting> settings(Tab tab) {
    std::vector<config::setting::Setting> out;
    // Only this function leaves `Keymap` out; `tab_rows` still lists that tab's rows.
    if (tab == Tab::Keymap) return out;
    for (const page::Section& s : sections(tab))
        for (const config::setting::Setting& setting : s.settings()) out.push_back(setting);
    return out;
}

std::vector<page::Row> tab_rows(Tab tab) {
    std::vector<page::Row> out;
    for (const page::Section& s : sections(tab))
        for (page::Row& row : s.rows()) out.push_back(std::move(row));
    return out;
}

Layout Layout::of(graphics::Point origin, float s, float width) {
    Layout layout;
    // Compared in logical units, so the UI scale does not change the arrangement. Exactly 360
    // counts as wide, while the default dock width of 282 gets the grid.
    layout.wide = width >= kWide;
    for (std::size_t i = 0; i < kTabs; ++i) {
        if (layout.wide) {
            layout.tabs[i] = {origin.x, origin.y + 48.0f * static_cast<float>(i) * s, 72.0f * s, 48.0f * s};
            continue;
        }
        // Eleven tabs fill two rows of five and leave the last alone: index 10 lands in column 0
        // of row 2.
        const float column = static_cast<float>(i % 5);
        const float row = static_cast<float>(i / 5);
        // Both edges are rounded, not the width, so neighbours meet without gap or overlap. At
        // width 282, column 1 runs from 56.4 to 112.8, rounded to 56 and 113, and column 2 starts
        // at the same 113. Columns may therefore differ by a unit. Scaling comes after the
        // rounding.
        const float left = round_half_away(column * width / 5.0f);
        const float right = round_half_away((column + 1.0f) * width / 5.0f);
        layout.tabs[i] = {origin.x + left * s, origin.y + 48.0f * row * s, (right - left) * s, 48.0f * s};
    }
    return layout;
}

}  // namespace vantel::prefs
