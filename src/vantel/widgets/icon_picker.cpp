/*
 * Builds the sections of icons that the generic picker shows and turns its cells back into icons.
 * open() fills two lists in the same order: the candidates, grouped in sections, go to the picker,
 * while cells takes the icon for each. The picker then speaks in flat candidate numbers, which
 * chosen() and draw() use to index cells_ directly. Adding to one list without the other would
 * choose and paint the wrong icons from that point on.
 */
#include "vantel/widgets/icon_picker.hpp"

#include <algorithm>
#include <array>

#include "vantel/icons/icon_art.hpp"
#include "vantel/surface/scaled.hpp"
#include "vantel/theme/theme.hpp"

namespace vantel::widgets::icon_picker {

matcher::Candidate candidate(std::optional<Icon> icon) {
    if (!icon) return matcher::Candidate::answering_to("none", {"no icon", "clear", "remove", "number"});
    std::vector<std::string_view> answers = icon->tags();
    answers.push_back(vantel_icons::display_name(icon->category()));
    return matcher::Candidate::answering_to(std::string(icon->name()), answers);
}

IconPicker IconPicker::open(picker::Placement placement, IconTarget target, std::span<const Icon> icons,
                            std::optional<Icon> current) {
    std::vector<picker::Section> sections;
    std::vector<std::optional<Icon>> cells;
    cells.reserve(vantel_icons::kCount + icons.size() + 1);
    auto add = [&](picker::Section& section, std::optional<Icon> icon) {
        section.candidates.push_back(candidate(icon));
        cells.push_back(icon);
    };
    const bool slot = std::holds_alternative<PatternSlot>(target);
    if (slot) {
        add(sections.emplace_back(picker::Section{"No icon", {}}), std::nullopt);
    }
    if (!icons.empty()) {
        // This reference is used up before the next emplace_back, which may move the sections and
        // leave it dangling.
        picker::Section& offered =
            sections.emplace_back(picker::Section{slot ? "In this song" : "In your collections", {}});
        for (const Icon i : icons) add(offered, i);
    }
    // Grouping first makes a category's cells contiguous and keeps them in catalogue order. An
    // icon already offered above gets a second cell here.
    std::array<std::vector<Icon>, vantel_icons::kCategoryCount> by_category;
    for (std::size_t n = 0; n < vantel_icons::kCount; ++n) {
        const Icon icon(static_cast<std::uint16_t>(n));
        by_category[static_cast<std::size_t>(icon.category())].push_back(icon);
    }
    for (std::size_t c = 0; c < by_category.size(); ++c) {
        picker::Section& section = sections.emplace_back(
            picker::Section{std::string(vantel_icons::display_name(static_cast<vantel_icons::Category>(c))), {}});
        section.candidates.reserve(by_category[c].size());
        for (const Icon i : by_category[c]) add(section, i);
    }
    // The search takes the earliest of an icon's cells. A current of none finds the no-icon cell
    // of a pattern slot; for a collection, which has no such cell, nothing matches and the
    // highlight falls on cell 0.
    const auto first = std::find(cells.begin(), cells.end(), current);
    const std::size_t highlight = first == cells.end() ? 0 : std::size_t(first - cells.begin());
    picker::Picker p = picker::Picker::grid(placement, {"Filter icons", "No icon matches", kWidth}, kColumns,
                                            std::move(sections), highlight);
    return IconPicker(std::move(p), std::move(cells), std::move(target));
}

std::optional<std::optional<Icon>> IconPicker::chosen() const {
    if (const auto c = picker_.highlighted()) return cells_[*c];
    return std::nullopt;
}

void paint_cell(surface::ScaledGraphics& g, const picker::CellView& v, std::optional<Icon> icon) {
    const theme::Colors& c = v.theme->current;
    const float s = v.scale;
    const graphics::Rect& r = v.cell;
    graphics::Color ink = c.foreground;
    if (v.highlighted) {
        // Half the shorter side caps the radius so that corners cannot overlap: at scale 1 a cell
        // 4 high gets 2, not 2.5.
        const float radius = std::min(2.5f * s, std::min(r.w, r.h) / 2);
        g.draw_raw_rounded_rect(r.x, r.y, r.right(), r.bottom(), graphics::Corners::all(radius),
                                c.foreground.times_alpha(v.fade));
        // The highlight is filled with the foreground colour, so an icon in that same colour would
        // vanish on it.
        ink = c.background;
    }
    const float cx = r.x + r.w / 2, cy = r.y + r.h / 2;
    if (icon)
        g.draw_raw_icon(icons::IconExt::art(*icon), cx - 10 * s, cy - 10 * s, 20 * s, 20 * s, ink.times_alpha(v.fade));
    else
        g.draw_raw_circle(cx, cy, 1.5f * s, ink.times_alpha(v.fade));
}

bool IconPicker::draw(surface::ScaledGraphics& g, fonts::Fonts& fonts, const theme::Theme& theme, float dt, float s) {
    return picker_.draw(g, fonts, theme, dt, s, [&](surface::ScaledGraphics& in, const picker::CellView& v) {
        paint_cell(in, v, cells_[v.candidate]);
    });
}

}  // namespace vantel::widgets::icon_picker
