// The body drawn into the columns its host gives it: each section's header and content, the
// hit areas recorded as they are drawn for the next press.
#include <algorithm>
#include <cmath>
#include <string>

#include "vantel/browser/body.hpp"
#include "vantel/keymap/keymap.hpp"
#include "vantel/previews/previews.hpp"
#include "vantel/previews/shelving.hpp"
#include "vantel/surface/scaled.hpp"
#include "vantel/theme/theme.hpp"
#include "vantel_core/fatal.hpp"
#include "vantel_dsp/modules/module_discriminants.hpp"

namespace vantel::browser::body {

namespace {

namespace chrome = widgets::spawner_chrome;
using chrome::Block;

constexpr float kHeader = 28.0f;
constexpr float kRow = 28.0f;
constexpr float kListRow = 30.0f;
constexpr float kGap = 8.0f;
constexpr float kInset = 12.0f;

std::string_view title(Section s) {
    switch (s) {
        case Section::Categories: return "Categories";
        case Section::Collections: return "Collections";
        case Section::Listing: return "Modules";
        case Section::Tags: return "Tags";
        case Section::Info: return "Info";
    }
    return {};
}

}  // namespace

void Browser::draw(DrawContext& c, std::span<const Column> columns, const offer::Offer& offer) {
    drawn = {};
    const float s = c.s;
    for (const Column& col : columns) {
        // Every section but the Listing is as tall as its content, at most a third of the column;
        // the Listing takes what is left.
        float y = col.rect.y + 16.0f * s;
        const float bottom = col.rect.bottom();
        for (std::size_t k = 0; k < col.sections.size(); ++k) {
            const Section section = col.sections[k];
            const bool listing_here = section == Section::Listing;
            const bool folded = style.collapsed.contains(section) && !listing_here;
            float content = 0.0f;
            if (!folded) {
                switch (section) {
                    case Section::Categories:
                        content = static_cast<float>(listing::scope_rows(false, offer).size()) * kRow * s;
                        break;
                    case Section::Collections:
                        content = static_cast<float>(listing::scope_rows(true, offer).size()) * kRow * s;
                        break;
                    case Section::Tags: content = 120.0f * s; break;
                    case Section::Info: content = 200.0f * s; break;
                    case Section::Listing: content = 0.0f; break;
                }
            }
            const bool last = k + 1 == col.sections.size();
            float h = kHeader * s + content;
            if (listing_here || (last && section != Section::Tags)) h = std::max(bottom - y - kGap * s, kHeader * s);
            h = std::min(h, std::max(bottom - y, 0.0f));
            const Rect box{col.rect.x, y, col.rect.w, h};
            drawn.boxes.emplace_back(section, box);
            draw_section(c, section, box, offer);
            y += h + kGap * s;
        }
    }
}

void Browser::draw_section(DrawContext& c, Section section, Rect box, const offer::Offer& offer) {
    const float s = c.s;
    if (section != Section::Listing) {
        const auto block = labels.set_in(chrome::Face::SmallStrong, c.fonts, title(section), s);
        const bool folded = style.collapsed.contains(section);
        const Rect head = chrome::draw_section_header(c.g, c.opacity, c.theme, std::nullopt, block.get(), box.x, box.w,
                                                      box.y, kInset * s, folded ? 1 : 0, 0, s);
        drawn.parts.emplace_back(part::Header{section}, Rect{box.x, box.y, box.w, std::max(head.h, kHeader * s)});
        if (folded) return;
    }
    const Rect inner{box.x, box.y + (section == Section::Listing ? 0.0f : kHeader * s), box.w,
                     std::max(box.h - (section == Section::Listing ? 0.0f : kHeader * s), 0.0f)};
    drawn.viewports.emplace_back(section, inner);
    switch (section) {
        case Section::Categories: draw_scope_rows(c, false, inner, offer); break;
        case Section::Collections: draw_scope_rows(c, true, inner, offer); break;
        case Section::Listing: draw_listing(c, inner); break;
        case Section::Tags: draw_tags(c, inner, offer); break;
        case Section::Info: draw_info(c, inner, offer); break;
    }
}

void Browser::draw_scope_rows(DrawContext& c, bool collections, Rect inner, const offer::Offer& offer) {
    const float s = c.s;
    auto& sc = scroller(collections ? Section::Collections : Section::Categories);
    const std::vector<listing::ScopeRow> rows = listing::scope_rows(collections, offer);
    const float extent = static_cast<float>(rows.size()) * kRow * s - inner.h;
    const float offset = sc.clamped(extent);
    c.g.clipped_rounded(inner.x, inner.y, inner.right(), inner.bottom(), graphics::Corners{}, [&](auto& g) {
        float y = inner.y - offset;
        for (const listing::ScopeRow& r : rows) {
            const Rect row{inner.x + 4.0f * s, y, inner.w - 8.0f * s, kRow * s};
            y += kRow * s;
            if (row.bottom() < inner.y || row.y > inner.bottom()) continue;
            const bool chosen = r.scope == scope;
            const bool hot = hovered == Part{part::Scope{r.scope}};
            const auto label = labels.fitted(chrome::Face::Label, c.fonts, r.label, row.w - 56.0f * s, s);
            const auto count = labels.set_in(chrome::Face::Small, c.fonts, std::to_string(r.count), s);
            chrome::draw_list_row(g, c.opacity, c.theme, row, r.icon, *label, count.get(), 8.0f * s,
                                  chosen ? chrome::RowState::Solid
                                  : hot  ? chrome::RowState::Lifted
                                         : chrome::RowState::Bare,
                                  s);
            drawn.parts.emplace_back(part::Scope{r.scope}, row);
        }
    });
}

void Browser::draw_listing(DrawContext& c, Rect inner) {
    const float s = c.s;
    const theme::Colors& col = c.theme.current;
    // The filter field across the top.
    const Rect field{inner.x + kInset * s, inner.y + 16.0f * s, inner.w - 2.0f * kInset * s, 28.0f * s};
    const bool clear_hot = hovered == Part{part::ClearFilter{}};
    const chrome::FieldDrawn f = chrome::draw_field(c.g, c.opacity, c.theme, c.fonts, query, "Search modules", "",
                                                    field, false, blurred, clear_hot, s);
    drawn.parts.emplace_back(part::Filter{}, field);
    if (f.clear) drawn.parts.emplace_back(part::ClearFilter{}, *f.clear);
    // The view buttons at the right of the bar under the field.
    const float bar_y = field.bottom() + 8.0f * s;
    float bx = field.right();
    for (const auto mode : {config::previews::Mode::Text, config::previews::Mode::Previews}) {
        const std::string_view text = mode == config::previews::Mode::Text ? "Rows" : "Tiles";
        const float w = chrome::chip_width(c.fonts, text, s);
        bx -= w;
        const Rect r =
            chrome::draw_chip(c.g, c.opacity, c.theme, c.fonts, text, bx, bar_y, 22.0f * s,
                              style.mode == mode ? chrome::ChipTone::Solid : chrome::ChipTone::Faint, false, s);
        drawn.parts.emplace_back(part::Mode{mode}, r);
        bx -= 4.0f * s;
    }
    float sx = field.x;
    for (const listing::SortKey k : listing::kSortKeys) {
        const Rect r =
            chrome::draw_chip(c.g, c.opacity, c.theme, c.fonts, listing::label(k), sx, bar_y, 22.0f * s,
                              style.sort.key == k ? chrome::ChipTone::Solid : chrome::ChipTone::Faint, false, s);
        drawn.parts.emplace_back(part::SortKey{k}, r);
        sx = r.right() + 4.0f * s;
    }
    const Rect area{inner.x, bar_y + 30.0f * s, inner.w, std::max(inner.bottom() - bar_y - 30.0f * s, 0.0f)};
    drawn.listing_area = area;
    drawn.viewports.emplace_back(Section::Listing, area);
    auto& sc = scroller(Section::Listing);
    if (listing.empty()) {
        const auto block = labels.set_in(chrome::Face::Label, c.fonts, "No modules match", s);
        chrome::draw_on_baseline(c.g, c.opacity, *block, area.x + area.w / 2.0f, area.y + 40.0f * s, 1, col.muted, s);
        return;
    }
    if (style.mode == config::previews::Mode::Text) {
        const float extent = static_cast<float>(listing.size()) * kListRow * s - area.h;
        const float offset = sc.clamped(extent);
        c.g.clipped_rounded(area.x, area.y, area.right(), area.bottom(), graphics::Corners{}, [&](auto& g) {
            for (std::size_t i = 0; i < listing.size(); ++i) {
                const Rect row{area.x + 4.0f * s, area.y - offset + static_cast<float>(i) * kListRow * s,
                               area.w - 8.0f * s, kListRow * s};
                if (row.bottom() < area.y || row.y > area.bottom()) continue;
                const Kind k = listing[i].kind;
                const bool hot = hovered == Part{part::Row{i}};
                const auto label =
                    labels.fitted(chrome::Face::Label, c.fonts, vantel_dsp::modules::name(k), row.w - 24.0f * s, s);
                chrome::draw_list_row(g, c.opacity, c.theme, row, std::nullopt, *label, nullptr, 8.0f * s,
                                      selected == k ? chrome::RowState::Solid
                                      : hot         ? chrome::RowState::Lifted
                                                    : chrome::RowState::Bare,
                                      s);
                drawn.parts.emplace_back(part::Row{i}, row);
            }
        });
        return;
    }
    // Tiles: each kind's real panel shrunk by the zoom, cut to the room the area offers.
    const float zoom = style.zoom;
    const float pitch = 32.0f * zoom * s;
    const Rect tiles{area.x + kInset * s, area.y, std::max(area.w - 2.0f * kInset * s, 0.0f), area.h};
    const auto [room_w, room_h] = previews::cut::room(tiles.w, tiles.h, zoom, s);
    std::vector<previews::shelving::Shelving::Item> items;
    std::vector<previews::cut::Fitted> fitted;
    for (const listing::Listed& l : listing) {
        const auto [w, h] = c.previews.size_cells(l.kind, c.fonts);
        fitted.push_back(previews::cut::Fitted::of(w, h, room_w, room_h));
        items.push_back({fitted.back(), l.break_before});
    }
    const previews::shelving::Shelving shelving{.spacing = 0.5f, .label_rows = 1};
    const std::vector<std::pair<float, float>> at = shelving.place(items, room_w);
    float extent = 0.0f;
    for (std::size_t i = 0; i < at.size(); ++i)
        extent = std::max(extent, (at[i].second + static_cast<float>(fitted[i].height)) * pitch);
    const float offset = sc.clamped(extent - tiles.h + 8.0f * s);
    c.g.clipped_rounded(area.x, area.y, area.right(), area.bottom(), graphics::Corners{}, [&](auto& g) {
        for (std::size_t i = 0; i < at.size(); ++i) {
            const Kind k = listing[i].kind;
            const float x = tiles.x + at[i].first * pitch;
            const float y = tiles.y + at[i].second * pitch - offset;
            const Rect tile{x, y, static_cast<float>(fitted[i].width) * pitch,
                            static_cast<float>(fitted[i].height) * pitch};
            if (tile.bottom() < area.y || tile.y - pitch > area.bottom()) continue;
            chrome::draw_tile_label(g, c.opacity, c.theme, labels, c.fonts, vantel_dsp::modules::name(k), x, y, tile.w,
                                    s);
            const previews::cut::TileShape shape{.x = x,
                                                 .y = y,
                                                 .width = tile.w,
                                                 .height = tile.h,
                                                 .corner_scale = zoom * s,
                                                 .zoom = zoom,
                                                 .cut_right = fitted[i].cut_width,
                                                 .cut_bottom = fitted[i].cut_height};
            c.previews.draw(k, g, c.fonts, c.theme, shape, 1.0f, 1.0f, c.opacity, zoom * s);
            if (selected == k)
                shape.outline(g, c.previews.corner(), 2.0f * s, col.blue.times_alpha(c.opacity));
            else if (hovered == Part{part::Row{i}})
                shape.outline(g, c.previews.corner(), 1.0f * s, col.muted.times_alpha(c.opacity));
            drawn.parts.emplace_back(part::Row{i}, tile);
        }
    });
}

void Browser::draw_tags(DrawContext& c, Rect inner, const offer::Offer& offer) {
    const float s = c.s;
    float x = inner.x + kInset * s, y = inner.y + 4.0f * s;
    const float line = 26.0f * s;
    for (const offer::Tag& t : offer.all_tags()) {
        const auto block = labels.set_in(chrome::Face::Small, c.fonts, offer::label(t), s);
        const float w = chrome::chip_width(c.fonts, offer::label(t), s);
        if (x + w > inner.right() - kInset * s && x > inner.x + kInset * s) {
            x = inner.x + kInset * s;
            y += line;
        }
        if (y + line > inner.bottom()) break;
        const bool chosen = chosen_tags.contains(t);
        const Rect r = chrome::draw_tag_chip(c.g, c.opacity, c.theme, *block, x, y,
                                             chosen                          ? chrome::ChipTone::Solid
                                             : hovered == Part{part::Tag{t}} ? chrome::ChipTone::Lifted
                                                                             : chrome::ChipTone::Faint,
                                             s);
        drawn.parts.emplace_back(part::Tag{t}, r);
        x = r.right() + 4.0f * s;
    }
}

void Browser::draw_info(DrawContext& c, Rect inner, const offer::Offer& offer) {
    const float s = c.s;
    const theme::Colors& col = c.theme.current;
    if (!selected) {
        const auto block = labels.set_in(chrome::Face::Small, c.fonts, "Select a module to see what it does", s);
        chrome::draw_on_baseline(c.g, c.opacity, *block, inner.x + kInset * s, inner.y + 16.0f * s, 0, col.muted, s);
        return;
    }
    const Kind k = *selected;
    const float width = std::max(inner.w - 2.0f * kInset * s, 1.0f);
    const auto name = labels.fitted(chrome::Face::Label, c.fonts, vantel_dsp::modules::name(k), width, s);
    chrome::draw_on_baseline(c.g, c.opacity, *name, inner.x + kInset * s, inner.y + 16.0f * s, 0, col.foreground, s);
    // The description, wrapped by words to the column.
    const std::string text(vantel_dsp::modules::description(k));
    auto lines = labels.wrapped_at(text, width, s);
    if (!lines) {
        std::vector<Block> out;
        std::string current;
        std::size_t start = 0;
        while (start < text.size()) {
            std::size_t end = text.find(' ', start);
            if (end == std::string::npos) end = text.size();
            const std::string word = text.substr(start, end - start);
            const std::string tried = current.empty() ? word : current + " " + word;
            if (!current.empty() && chrome::lay_out(chrome::Face::Small, c.fonts, tried, s).width() * s > width) {
                out.push_back(std::make_shared<const fonts::ScaledTextBlock>(
                    chrome::lay_out(chrome::Face::Small, c.fonts, current, s)));
                current = word;
            } else {
                current = tried;
            }
            start = end + 1;
        }
        if (!current.empty())
            out.push_back(std::make_shared<const fonts::ScaledTextBlock>(
                chrome::lay_out(chrome::Face::Small, c.fonts, current, s)));
        lines = std::make_shared<const std::vector<Block>>(std::move(out));
        labels.set_wrapped(text, width, s, lines);
    }
    float baseline = inner.y + 36.0f * s;
    for (const Block& b : *lines) {
        if (baseline > inner.bottom()) break;
        chrome::draw_on_baseline(c.g, c.opacity, *b, inner.x + kInset * s, baseline, 0, col.muted, s);
        baseline += 15.0f * s;
    }
    // The chords that spawn it, each with its remove mark.
    float x = inner.x + kInset * s;
    const keymap::Place place{keymap::Action::spawn_module(k), keymap::context::Global};
    for (const keymap::Chord& chord : offer.keymap().chords_in(place)) {
        const auto block = labels.set_in(chrome::Face::Small, c.fonts, chord.label(), s);
        const bool hot = hovered == Part{part::Hotkey{chord}};
        const auto [chip, mark] = chrome::draw_removable_chip(c.g, c.opacity, c.theme, *block, x, baseline, hot, s);
        drawn.parts.emplace_back(part::Hotkey{chord}, chip);
        x = std::max(chip.right(), mark.right()) + 4.0f * s;
    }
}

}  // namespace vantel::browser::body
