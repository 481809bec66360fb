// The body's columns laid out top to bottom: each section's gap, its height (its content, or the
// height the user pinned by dragging the divider under it, eased by its fold spring) and the
// separator and divider under it; and the zoom slider under the tiles.
#include <algorithm>
#include <optional>
#include <vector>

#include "vantel/browser/body.hpp"
#include "vantel/icons/icon_art.hpp"
#include "vantel/surface/scaled.hpp"
#include "vantel/theme/theme.hpp"
#include "vantel_core/fatal.hpp"

namespace vantel::browser::body {

namespace {

// A header and the line under it: all a folded section shows.
constexpr float kBase = 28.0f;
constexpr float kRow = 28.0f;
constexpr float kSeparator = 1.5f;
// Six rows of the listing under its bars.
constexpr float kListingRows = 168.0f;

bool is_listing(Section s) { return s == Section::Listing; }

}  // namespace

float Browser::least(Section section, float s) {
    return is_listing(section) ? kListingRows * s + listing_top(s) : kBase * s;
}

float Browser::full_height(Section section, const offer::Offer& offer, fonts::Fonts& fonts, float width, float s) {
    float content = 0.0f;
    switch (section) {
        case Section::Categories:
            content = static_cast<float>(listing::scope_rows(false, offer).size()) * kRow * s;
            break;
        case Section::Collections:
            content = static_cast<float>(listing::scope_rows(true, offer).size() + (foot_row_ ? 0 : 1)) * kRow * s;
            break;
        case Section::Tags: content = 120.0f * s; break;
        case Section::Info: content = info_height(offer, fonts, width, s); break;
        case Section::Listing: vantel_core::fatal("the listing takes what its column has left");
    }
    return kBase * s + content;
}

void Browser::draw(DrawContext& c, std::span<const Column> columns, const offer::Offer& offer) {
    drawn = {};
    const float s = c.s;
    for (const Column& col : columns) {
        const std::span<const Section> sections = col.sections;
        const std::size_t n = sections.size();
        if (std::count_if(sections.begin(), sections.end(), is_listing) > 1)
            vantel_core::fatal("one listing to a column");
        foot_row_ = col.new_collection_row;
        std::vector<float> gap(n), separator(n), least_of(n);
        std::vector<std::optional<float>> open(n);
        for (std::size_t i = 0; i < n; ++i) {
            const Section section = sections[i];
            const float openness = folds.openness(section);
            gap[i] = is_listing(section) ? 0.0f : i == 0 && !col.joined ? col.top * s : (4.0f + 8.0f * openness) * s;
            // Only a section followed by another section, not by the Listing, has a line under it.
            const bool above_section = i + 1 < n && !is_listing(section) && !is_listing(sections[i + 1]);
            separator[i] = above_section ? kSeparator * s : 0.0f;
            const float base = least(section, s);
            least_of[i] = gap[i] + base + separator[i];
            std::optional<float> full;
            if (const auto pinned = style.pinned.find(section); pinned != style.pinned.end())
                full = pinned->second * s;
            else if (!is_listing(section))
                full = full_height(section, offer, c.fonts, col.rect.w, s);
            if (full) open[i] = gap[i] + base + std::max(*full - base, 0.0f) * openness + separator[i];
            // The section being typed into keeps its whole height.
            const bool edited = (naming && section == Section::Collections) || (adding && section == Section::Info);
            if (edited && open[i]) least_of[i] = std::max(least_of[i], *open[i]);
        }
        float y = col.rect.y;
        float bottom = col.rect.bottom();
        if (foot_row_) {
            float least_sum = 0.0f;
            for (const float m : least_of) least_sum += m;
            const Rect row{col.rect.x, std::max(bottom - 46.0f * s, y + least_sum), col.rect.w, 30.0f * s};
            draw_new_collection(c, row);
            bottom = row.y;
        }
        for (std::size_t i = 0; i < n; ++i) {
            const Section section = sections[i];
            const float remaining = bottom - y;
            float below_least = 0.0f, below_open = 0.0f;
            for (std::size_t j = i + 1; j < n; ++j) {
                below_least += least_of[j];
                // Only the Listing goes without an open height, and it leaves the rest theirs.
                if (!open[i] && !open[j]) vantel_core::fatal("one listing to a column");
                below_open += open[j].value_or(0.0f);
            }
            const float wanted = open[i] ? *open[i] : std::max(remaining - below_open, least_of[i]);
            const float h = std::max(std::min(wanted, remaining - below_least) - separator[i], 0.0f);
            drawn.heights.push_back({section, std::max(h - gap[i], 0.0f), least_of[i] - gap[i] - separator[i]});
            drawn.boxes.emplace_back(section, Rect{col.rect.x, y, col.rect.w, h});
            draw_section(c, section, Rect{col.rect.x, y + gap[i], col.rect.w, std::max(h - gap[i], 0.0f)}, offer);
            y += h;
            if (i + 1 < n) {
                draw_divider(c, section, col.rect, y, separator[i]);
                y += separator[i];
            }
        }
    }
}

void Browser::draw_divider(DrawContext& c, Section section, Rect column, float y, float separator) {
    const float s = c.s;
    const theme::Colors& col = c.theme.current;
    if (separator > 0.0f) {
        const graphics::Color well = theme::mix(col.background, col.surface, 0.5f);
        c.g.draw_raw_rect(column.x, y, column.right(), y + separator, well.times_alpha(c.opacity));
    }
    const float centre = y + separator / 2.0f;
    const auto* resizing = std::get_if<Resizing>(&gesture);
    const bool held = resizing && resizing->section == section;
    const bool hot = std::holds_alternative<Idle>(gesture) && hovered == Part{part::Divider{section}};
    if (held || hot)
        c.g.draw_raw_rect(column.x, centre - 1.0f * s, column.right(), centre + 1.0f * s,
                          col.foreground.times_alpha((held ? 0.6f : 0.3f) * c.opacity));
    drawn.parts.emplace_back(part::Divider{section}, Rect{column.x, centre - 4.0f * s, column.w, 8.0f * s});
}

void Browser::draw_zoom(DrawContext& c, Rect box) {
    const float s = c.s;
    const theme::Colors& col = c.theme.current;
    const float centre = box.bottom() - 28.0f * s;
    const float length = std::clamp(box.w / s - 138.0f, 24.0f, 88.0f) * s;
    const Rect minus{box.x + 14.0f * s, centre - 8.0f * s, 16.0f * s, 16.0f * s};
    const float start = box.x + 37.0f * s;
    const Rect plus{start + length + 7.0f * s, centre - 8.0f * s, 16.0f * s, 16.0f * s};
    const Rect track{start, centre - 6.0f * s, length, 12.0f * s};
    const bool hot = hovered == Part{part::ZoomTrack{}} || std::holds_alternative<Zooming>(gesture);
    const graphics::Corners corners = graphics::Corners::all(2.0f * s);
    c.g.draw_raw_rounded_rect(track.x, track.y, track.right(), track.bottom(), corners,
                              (hot ? col.surface_high : col.surface_mid).times_alpha(c.opacity));
    const float thumb = start + length * std::clamp((style.zoom - kLeastZoom) / (kMostZoom - kLeastZoom), 0.0f, 1.0f);
    if (thumb > start)
        c.g.draw_raw_rounded_rect(track.x, track.y, thumb, track.bottom(), corners,
                                  (hot ? col.muted : col.surface_high).times_alpha(c.opacity));
    const float bar = std::clamp(thumb - 0.75f * s, start, std::max(track.right() - 1.5f * s, start));
    c.g.draw_raw_rect(bar, track.y, bar + 1.5f * s, track.bottom(), col.foreground.times_alpha(c.opacity));
    const auto icon = [&](std::string_view name, Rect at, bool lit) {
        if (const auto i = vantel_icons::Icon::from_name(name))
            c.g.draw_raw_icon(icons::IconExt::art(*i), at.x, at.y, at.w, at.h,
                              (lit ? col.foreground : col.muted).times_alpha(c.opacity));
    };
    icon("magnifying-glass-minus", minus, hovered == Part{part::ZoomOut{}});
    icon("magnifying-glass-plus", plus, hovered == Part{part::ZoomIn{}});
    drawn.parts.emplace_back(part::ZoomOut{}, minus);
    drawn.parts.emplace_back(part::ZoomIn{}, plus);
    drawn.parts.emplace_back(part::ZoomTrack{}, Rect{start, box.bottom() - 40.0f * s, length, 24.0f * s});
    drawn.zoom_track = track;
}

}  // namespace vantel::browser::body
