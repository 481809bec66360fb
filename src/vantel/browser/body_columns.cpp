// The body's columns laid out top to bottom: each section's gap, its height (its content, or the
// height the user pinned by dragging the divider under it, eased by its fold spring) and the
// separator and divider under it; and the zoom slider under the tiles.
#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "vantel/browser/body.hpp"
#include "vantel/icons/icon_art.hpp"
#include "vantel/surface/scaled.hpp"
#include "vantel/theme/theme.hpp"
#include "vantel_core/fatal.hpp"
#include "vantel_dsp/modules/module_discriminants.hpp"

namespace vantel::browser::body {

namespace {

namespace chrome = widgets::spawner_chrome;

constexpr float kHeader = 24.0f;
// A header and the line under it: all a folded section shows.
constexpr float kBase = 28.0f;
constexpr float kSeparator = 1.5f;
// Six rows of the listing under its bars.
constexpr float kListingRows = 168.0f;
constexpr float kScopeRow = 30.0f;
// The space over the scope rows: counted in `content_height` and drawn in `draw_rows`, so both
// must use the same value or the last row is cut short.
constexpr float kAboveRows = 7.0f;
constexpr float kScopeColumn = 125.0f;
constexpr float kChipInset = 16.0f;
constexpr float kFade = 4.0f;

bool is_listing(Section s) { return s == Section::Listing; }

// For Categories, Listing, Info this gives Listing, End, End: a separator is drawn neither above
// nor below the Listing. The order of the tests matters, as a section right before the Listing
// must be caught before the End test.
Below below_of(std::span<const Section> sections, std::size_t i) {
    if (i + 1 < sections.size() && is_listing(sections[i + 1])) return Below::Listing;
    if (i + 1 == sections.size() || is_listing(sections[i])) return Below::End;
    return Below::Section;
}

// As many columns of scope rows as the width holds at their least width, and always one.
std::size_t scope_columns(float width, float s) {
    // At scale 1 a width of 300 gives 2 columns and a width of 100 gives 1. The cap keeps the
    // conversion to an integer in range, and a quotient that is not a number fails the comparison
    // and gives 1 as well.
    const float q = std::floor(width / s / kScopeColumn);
    return q >= 1.0f ? static_cast<std::size_t>(std::min(q, 65535.0f)) : 1;
}

// The widths stand in the order of `all_tags`; `draw_tags` pairs tag, width and position by index.
std::vector<float> tag_widths(const offer::Offer& offer, fonts::Fonts& fonts, float s) {
    std::vector<float> out;
    for (const offer::Tag& t : offer.all_tags()) out.push_back(chrome::chip_width(fonts, offer::label(t), s));
    return out;
}

// The Listing has no header, and the Info section's title is the selected kind's name, which
// `draw_section` looks up itself.
std::string_view title(Section s) {
    switch (s) {
        case Section::Categories: return "Category";
        case Section::Collections: return "Collections";
        case Section::Tags: return "Tags";
        case Section::Listing:
        case Section::Info: break;
    }
    return {};
}

std::string_view icon_name(Section s) {
    switch (s) {
        case Section::Categories: return "squares-four";
        case Section::Collections: return "folders";
        case Section::Tags: return "tag";
        case Section::Info: return "selection";
        case Section::Listing: break;
    }
    return {};
}

// The overlap of two rectangles, or nothing when they merely touch, so a hit area of no width or
// height is never kept.
std::optional<Rect> cut_to(Rect r, Rect view) {
    const float x0 = std::max(r.x, view.x), y0 = std::max(r.y, view.y);
    const float x1 = std::min(r.right(), view.right()), y1 = std::min(r.bottom(), view.bottom());
    if (x1 - x0 > 0.0f && y1 - y0 > 0.0f) return Rect{x0, y0, x1 - x0, y1 - y0};
    return std::nullopt;
}

}  // namespace

Flowed flow(std::span<const float> widths, float available, float s) {
    Flowed out;
    float x = 0.0f, y = 0.0f;
    for (const float w : widths) {
        // The test for `x` above zero lets a chip that is too wide stay on the row it starts
        // instead of leaving an empty one. Three chips of 60 within 140 at scale 1 land at (0, 0),
        // (68, 0) and (0, 28), as 136 + 60 passes 140; the height is then 28 + 20 = 48.
        if (x > 0.0f && x + w > available) {
            y += 28.0f * s;
            x = 0.0f;
        }
        out.at.push_back({x, y});
        x += w + 8.0f * s;
    }
    out.height = widths.empty() ? 0.0f : y + 20.0f * s;
    return out;
}

// The floor that `draw` reserves for a section before its gap and separator are added. At scale 1
// the Listing needs 168 + 40 = 208 with its controls on one bar and 168 + 72 = 240 with two, so
// narrowing the column can raise it.
float Browser::least(Section section, fonts::Fonts& fonts, float width, float s) {
    if (!is_listing(section)) return kBase * s;
    return kListingRows * s + Bars::lay_out(fonts, 16.0f * s, width - 16.0f * s, 16.0f * s, s).bottom;
}

// This must agree with what the section drawers lay out, since it sets both the section's open
// height and how far its content scrolls. Asking it for the Listing is fatal, so callers have to
// test for that section first.
float Browser::content_height(Section section, bool new_collection_row, Below below, const offer::Offer& offer,
                              fonts::Fonts& fonts, float width, float s) {
    switch (section) {
        case Section::Categories:
        case Section::Collections: {
            const bool collections = section == Section::Collections;
            const std::size_t n = listing::scope_rows(collections, offer).size();
            const std::size_t columns = scope_columns(width, s);
            // Without a row of its own at the column's foot, "New Collection..." closes the list.
            const std::size_t rows = (n + columns - 1) / columns + (collections && !new_collection_row ? 1 : 0);
            const float under = below == Below::Listing ? 7.0f : 8.0f;
            return (kHeader + kAboveRows + kScopeRow * static_cast<float>(rows) + under) * s;
        }
        case Section::Tags: {
            const std::vector<float> widths = tag_widths(offer, fonts, s);
            // The 56 is the header's 24 plus the chip inset of 16 above and below the flow, the
            // same inset `draw_tags` applies; change them together.
            return flow(widths, width - 2.0f * kChipInset * s, s).height + 56.0f * s;
        }
        case Section::Info: return kHeader * s + info_height(offer, fonts, width, s);
        case Section::Listing: break;
    }
    vantel_core::fatal("the listing takes what its column has left");
}

// Each column takes two passes: the first works out the gap, least height and open height of each
// section, the second hands out the room from the top down. The second needs the sums of
// everything further down, so the passes cannot be merged.
void Browser::draw(DrawContext& c, std::span<const Column> columns, const offer::Offer& offer) {
    // The drawing functions append to these lists, so they are emptied once here, before the first
    // column; nothing of the previous frame's layout may remain to be hit.
    drawn = {};
    const float s = c.s;
    for (const Column& col : columns) {
        const std::span<const Section> sections = col.sections;
        const std::size_t n = sections.size();
        if (std::count_if(sections.begin(), sections.end(), is_listing) > 1)
            vantel_core::fatal("one listing to a column");
        std::vector<float> gap(n), separator(n), least_of(n);
        std::vector<Below> below(n);
        // An empty entry marks the Listing without a pinned height, which takes whatever room the
        // others leave.
        std::vector<std::optional<float>> open(n);
        for (std::size_t i = 0; i < n; ++i) {
            const Section section = sections[i];
            const float openness = folds.openness(section);
            below[i] = below_of(sections, i);
            // The fold gap runs from 4 units shut to 12 open, so it moves with the section's own
            // spring.
            gap[i] = is_listing(section) ? 0.0f : i == 0 && !col.joined ? col.top * s : (4.0f + 8.0f * openness) * s;
            separator[i] = below[i] == Below::Section ? kSeparator * s : 0.0f;
            const float base = least(section, c.fonts, col.rect.w, s);
            // From here on both the least and the open height include the gap and the separator;
            // they come off again where a height is recorded.
            least_of[i] = gap[i] + base + separator[i];
            std::optional<float> full;
            // A pinned height is stored unscaled and wins over the content's height, for the
            // Listing too. The Listing must not reach `content_height`, hence the test in the
            // other branch.
            if (const auto pinned = style.pinned.find(section); pinned != style.pinned.end())
                full = pinned->second * s;
            else if (!is_listing(section))
                full = content_height(section, col.new_collection_row, below[i], offer, c.fonts, col.rect.w, s);
            // The spring acts on the part above the base alone, so a shut section still shows its
            // header. Half open at scale 1, with a content height of 159, a gap of 8 and a
            // separator of 1.5, this is 8 + 28 + 65.5 + 1.5 = 103.
            if (full) open[i] = gap[i] + base + std::max(*full - base, 0.0f) * openness + separator[i];
            // The section being typed into keeps its whole height.
            if (open[i] && edited_part(section)) least_of[i] = std::max(least_of[i], *open[i]);
        }
        float y = col.rect.y;
        float bottom = col.rect.bottom();
        if (col.new_collection_row) {
            float least_sum = 0.0f;
            for (const float m : least_of) least_sum += m;
            // The row keeps 16 units free under it, but gives way downwards when the sections'
            // least heights need the room, even past the column's bottom. The sections then share
            // what lies above it.
            const Rect row{col.rect.x, std::max(bottom - 46.0f * s, y + least_sum), col.rect.w, kScopeRow * s};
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
            // The Listing without a pin takes what remains once the sections under it are fully
            // open, though not less than its least height.
            const float wanted = open[i] ? *open[i] : std::max(remaining - below_open, least_of[i]);
            // Upper sections are served first, but the least heights of those below are held back.
            // With 400 left and a Listing of least 208 next, a section wanting 171 gets it and one
            // wanting 250 gets 192. In a column too short for all, the height can fall to zero but
            // not below.
            const float h = std::max(std::min(wanted, remaining - below_least) - separator[i], 0.0f);
            drawn.heights.push_back({section, std::max(h - gap[i], 0.0f), least_of[i] - gap[i] - separator[i]});
            const Rect box{col.rect.x, y, col.rect.w, h};
            drawn.boxes.emplace_back(section, box);
            if (is_listing(section)) {
                draw_listing(c, box);
                if (style.mode == config::previews::Mode::Previews) draw_zoom(c, box);
            } else {
                draw_section(c, section, box, gap[i], col.new_collection_row, below[i], offer);
            }
            y += h;
            if (i + 1 < n) {
                // Drawn even where the separator is zero, since a boundary with the Listing can be
                // dragged too. The last section has no divider under it.
                draw_divider(c, section, col.rect, y, separator[i]);
                y += separator[i];
            }
        }
    }
}

// The answer must equal the part the drawers record for that row or field, because `draw_section`
// finds its rectangle by comparing the two. A rename points at the collection's own row, or at
// "New Collection..." if the old name does not make a valid label.
std::optional<Part> Browser::edited_part(Section section) const {
    if (section == Section::Collections && naming) {
        if (const auto* renamed = std::get_if<Purpose::Rename>(&naming->purpose.v))
            if (auto label = usage::UserLabel::try_from(renamed->from))
                return Part{part::Scope{listing::Collection{std::move(*label)}}};
        return Part{part::NewCollection{}};
    }
    if (section == Section::Info && adding) {
        if (std::holds_alternative<what::Tag>(adding->what)) return Part{part::TagEntry{}};
        return Part{part::HotkeyEntry{}};
    }
    return std::nullopt;
}

void Browser::draw_section(DrawContext& c, Section section, Rect box, float gap, bool new_collection_row, Below below,
                           const offer::Offer& offer) {
    const float s = c.s;
    const theme::Colors& col = c.theme.current;
    const Rect head{box.x, box.y + gap, box.w, kHeader * s};
    const std::string_view text =
        section == Section::Info ? (selected ? vantel_dsp::modules::name(*selected) : "") : title(section);
    const chrome::Block block = text.empty() ? nullptr : labels.set_in(chrome::Face::Label, c.fonts, text, s);
    const std::uint8_t emphasis = section == Section::Info ? 2 : hovered == Part{part::Header{section}} ? 1 : 0;
    chrome::draw_section_header(c.g, c.opacity, c.theme, vantel_icons::Icon::from_name(icon_name(section)), block.get(),
                                head.x, head.w, head.y, 16.0f, style.collapsed.contains(section) ? 1 : 0, emphasis, s);
    // Recorded ahead of the early return and outside the range cut to the viewport, so a folded
    // section's header can still be hit.
    drawn.parts.emplace_back(part::Header{section}, head);

    // A shut section's last few pixels show nothing: its viewport opens only past them.
    const float t = head.bottom();
    const float a = std::max(box.bottom() - t, 0.0f);
    // At scale 1, 4 pixels under the header, all that a folded section has, give a viewport of 0;
    // 6 give 4, and from 8 on the whole space shows.
    const float v = std::max(a - std::clamp(8.0f * s - a, 0.0f, 4.0f * s), 0.0f);
    const Rect view{box.x, t, box.w, v};
    auto& sc = scroller(section);
    const float offset =
        sc.clamped(content_height(section, new_collection_row, below, offer, c.fonts, box.w, s) - kHeader * s - v);
    drawn.viewports.emplace_back(section, view);
    if (v <= 0.0f) return;
    // Parts from this index on belong to this section's content; the search for the edited field
    // and the cut to the viewport both start here.
    const std::size_t first = drawn.parts.size();
    c.g.clipped_rounded(view.x, view.y, view.right(), view.bottom(), graphics::Corners{}, [&](auto&) {
        switch (section) {
            case Section::Categories:
            case Section::Collections: draw_rows(c, section, new_collection_row, box, t - offset, offer); break;
            case Section::Tags: draw_tags(c, box, t - offset, offer); break;
            case Section::Info: draw_info(c, box, t - offset, offer); break;
            case Section::Listing: break;
        }
    });
    // The fade is never taller than the viewport, so it cannot reach up over the header.
    const float fade = view.bottom() - std::min(kFade * s, v);
    c.g.draw_raw_vertical_gradient(view.x, fade, view.right(), view.bottom(), col.surface.times_alpha(0.0f),
                                   col.surface.times_alpha(c.opacity));
    // The field being typed into is scrolled clear of the section's edges and its fade.
    if (const auto edited = edited_part(section)) {
        for (std::size_t i = first; i < drawn.parts.size(); ++i) {
            const auto& [p, r] = drawn.parts[i];
            if (p != *edited) continue;
            if (r.y < t)
                sc.spring.target -= t - r.y;
            else if (r.bottom() > fade)
                sc.spring.target += r.bottom() - fade;
            break;
        }
    }
    // Rows scrolled out of the viewport cannot be hit, the rest only where they show.
    std::size_t kept = first;
    for (std::size_t i = first; i < drawn.parts.size(); ++i)
        if (const auto r = cut_to(drawn.parts[i].second, view)) drawn.parts[kept++] = {drawn.parts[i].first, *r};
    drawn.parts.resize(kept);
}

void Browser::draw_rows(DrawContext& c, Section section, bool new_collection_row, Rect box, float top,
                        const offer::Offer& offer) {
    const float s = c.s;
    const bool collections = section == Section::Collections;
    const std::vector<listing::ScopeRow> rows = listing::scope_rows(collections, offer);
    const std::size_t columns = scope_columns(box.w, s);
    const float w = box.w / static_cast<float>(columns);
    const float first = top + kAboveRows * s;
    if (collections && !new_collection_row) {
        // The row follows the last line of the grid across the full width; it is the extra row
        // that `content_height` counts.
        const float grid = static_cast<float>((rows.size() + columns - 1) / columns);
        draw_new_collection(c, Rect{box.x, first + grid * kScopeRow * s, box.w, kScopeRow * s});
    }
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const listing::ScopeRow& r = rows[i];
        // Rows fill from left to right, then down: with 3 columns, index 5 is in the third column
        // of the second line.
        const Rect row{box.x + static_cast<float>(i % columns) * w,
                       first + static_cast<float>(i / columns) * kScopeRow * s, w, kScopeRow * s};
        const bool chosen = r.scope == scope;
        const bool hot = hovered == Part{part::Scope{r.scope}};
        const auto count = labels.set_in(chrome::Face::Label, c.fonts, std::to_string(r.count), s);
        // The label gives way to the count and the icon.
        const float room = row.w - (32.0f + 23.0f) * s - count->width() * s - 8.0f * s;
        const auto label = labels.fitted(chrome::Face::Label, c.fonts, r.label, std::max(room, 0.0f), s);
        chrome::draw_list_row(c.g, c.opacity, c.theme, row, r.icon, *label, count.get(), 16.0f,
                              chosen ? chrome::RowState::Solid
                              : hot  ? chrome::RowState::Lifted
                                     : chrome::RowState::Bare,
                              s);
        drawn.parts.emplace_back(part::Scope{r.scope}, row);
    }
}

// Called from `draw` for a row at the column's foot, or from `draw_rows` for one inside the
// section. In the second case its hit area scrolls and is cut with the other rows.
void Browser::draw_new_collection(DrawContext& c, Rect row) {
    const float s = c.s;
    const auto label = labels.set_in(chrome::Face::Label, c.fonts, "New Collection...", s);
    chrome::draw_list_row(
        c.g, c.opacity, c.theme, row, vantel_icons::Icon::from_name("folder-plus"), *label, nullptr, 16.0f,
        hovered == Part{part::NewCollection{}} ? chrome::RowState::Lifted : chrome::RowState::Bare, s);
    drawn.parts.emplace_back(part::NewCollection{}, row);
}

void Browser::draw_tags(DrawContext& c, Rect box, float top, const offer::Offer& offer) {
    const float s = c.s;
    const std::vector<offer::Tag> tags = offer.all_tags();
    const std::vector<float> widths = tag_widths(offer, c.fonts, s);
    // The same widths and available room as in `content_height`, so the chips wrap where the
    // section's height assumed they would.
    const Flowed laid = flow(widths, box.w - 2.0f * kChipInset * s, s);
    for (std::size_t i = 0; i < tags.size() && i < laid.at.size(); ++i) {
        const offer::Tag& t = tags[i];
        const auto block = labels.set_in(chrome::Face::Label, c.fonts, offer::label(t), s);
        const chrome::ChipTone tone = chosen_tags.contains(t)         ? chrome::ChipTone::Solid
                                      : hovered == Part{part::Tag{t}} ? chrome::ChipTone::Lifted
                                                                      : chrome::ChipTone::Muted;
        const Rect r = chrome::draw_tag_chip(c.g, c.opacity, c.theme, *block, box.x + kChipInset * s + laid.at[i].x,
                                             top + kChipInset * s + laid.at[i].y, tone, s);
        drawn.parts.emplace_back(part::Tag{t}, r);
    }
}

void Browser::draw_divider(DrawContext& c, Section section, Rect column, float y, float separator) {
    const float s = c.s;
    const theme::Colors& col = c.theme.current;
    if (separator > 0.0f) {
        const graphics::Color well = theme::mix(col.background, col.surface, 0.5f);
        c.g.draw_raw_rect(column.x, y, column.right(), y + separator, well.times_alpha(c.opacity));
    }
    // The hit area reaches 4 units to either side of the line's middle, overlapping both
    // neighbours. With `y` at 200 and a separator of 1.5 at scale 1 it runs from 196.75 to 204.75.
    const float centre = y + separator / 2.0f;
    const auto* resizing = std::get_if<Resizing>(&gesture);
    const bool held = resizing && resizing->section == section;
    // Hovering lights the divider only while no other gesture is under way, so a tile carried
    // across it does not. A held one stays lit wherever the pointer goes.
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
    // A box 200 wide at scale 1 gives a track of 62; from 226 on it stays at 88, and at 162 or
    // less at 24.
    const float length = std::clamp(box.w / s - 138.0f, 24.0f, 88.0f) * s;
    const Rect minus{box.x + 14.0f * s, centre - 8.0f * s, 16.0f * s, 16.0f * s};
    const float start = box.x + 37.0f * s;
    const Rect plus{start + length + 7.0f * s, centre - 8.0f * s, 16.0f * s, 16.0f * s};
    const Rect track{start, centre - 6.0f * s, length, 12.0f * s};
    const bool hot = hovered == Part{part::ZoomTrack{}} || std::holds_alternative<Zooming>(gesture);
    const graphics::Corners corners = graphics::Corners::all(2.0f * s);
    c.g.draw_raw_rounded_rect(track.x, track.y, track.right(), track.bottom(), corners,
                              (hot ? col.surface_high : col.surface_mid).times_alpha(c.opacity));
    // The live zoom is drawn, so the thumb follows a drag before the zoom settles; a zoom outside
    // the limits rests at an end of the track.
    const float thumb = start + length * std::clamp((style.zoom - kLeastZoom) / (kMostZoom - kLeastZoom), 0.0f, 1.0f);
    if (thumb > start)
        c.g.draw_raw_rounded_rect(track.x, track.y, thumb, track.bottom(), corners,
                                  (hot ? col.muted : col.surface_high).times_alpha(c.opacity));
    // The mark is centred on the thumb but kept inside the track at both ends. The inner maximum
    // keeps the upper limit from falling below the lower, which `std::clamp` does not allow.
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
    // Twice as tall as the drawn bar, 12 units to each side of its middle, for an easier grip. Its
    // left and width are those of `track`, so a press anywhere in it reads as a position along the
    // bar.
    drawn.parts.emplace_back(part::ZoomTrack{}, Rect{start, box.bottom() - 40.0f * s, length, 24.0f * s});
    drawn.zoom_track = track;
}

}  // namespace vantel::browser::body
