/*
 * Turns the saved record into a live dock and back, and looks up parts in the last drawn frame.
 * `open` expands the saved `turned` set into the folded set the folds start from. It keeps
 * `turned` too, because `state` saves that set and not the folds.
 */
#include "vantel/prefs/preferences.hpp"

namespace vantel::prefs {

namespace {

utils::butter_spring::Spring scroll_spring() {
    return utils::butter_spring::Spring{
        0.0f, 0.0f, 0.0f, Preferences::kScrollStiffness, Preferences::kScrollDamping, std::nullopt};
}

}  // namespace

const Part* Drawn::part_at(float x, float y) const {
    for (auto it = parts.rbegin(); it != parts.rend(); ++it)
        if (it->second.contains(x, y)) return &it->first;
    // A hit points into `parts`, so it lasts only until that vector changes.
    return nullptr;
}

std::optional<graphics::Rect> Drawn::rect_of(const Part& part) const {
    for (const auto& [p, r] : parts)
        if (p == part) return r;
    return std::nullopt;
}

std::vector<Section> all_sections() {
    std::vector<Section> all;
    for (const Tab t : TabIter{})
        for (const Section& s : sections(t)) all.push_back(s);
    return all;
}

std::set<Section> folded_under(const std::set<Section>& turned) {
    std::set<Section> folded;
    // A section folds when exactly one test holds: unturned, `Contexts` gives false != true and
    // folds; turned, it gives true != true and opens.
    for (const Section& s : all_sections())
        if (turned.contains(s) != (s == Section::of(Section::Kind::Contexts))) folded.insert(s);
    return folded;
}

Preferences Preferences::open(const PrefsState& saved) {
    const std::vector<Section> every = all_sections();
    Preferences p{widgets::fold::Folds<Section>(every, folded_under(saved.turned))};
    p.turned = saved.turned;
    p.dock.width = saved.width;
    p.page_scroll = scroll_spring();
    p.tab_scroll = scroll_spring();
    p.tab = saved.tab;
    return p;
}

PrefsState Preferences::state() const { return PrefsState{dock.width, true, tab, turned}; }

}  // namespace vantel::prefs
