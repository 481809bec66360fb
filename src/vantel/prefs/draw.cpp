// The dock's frame: its fade, the tab band, the page of sections and the rows in them. Every
// part drawn is recorded with its visible rectangle for the next frame's input.
#include <algorithm>
#include <cmath>
#include <string>

#include "vantel/config/config.hpp"
#include "vantel/elevation/shadow.hpp"
#include "vantel/icons/icon_art.hpp"
#include "vantel/keymap/keymap.hpp"
#include "vantel/mousemap/defaults.hpp"
#include "vantel/prefs/columns.hpp"
#include "vantel/prefs/preferences.hpp"
#include "vantel/prefs/rows.hpp"
#include "vantel/surface/scaled.hpp"
#include "vantel/theme/theme.hpp"
#include "vantel/usage/usage.hpp"
#include "vantel/widgets/field.hpp"
#include "vantel/widgets/text_field.hpp"
#include "vantel_core/fatal.hpp"
#include "vantel_core/overload.hpp"

namespace vantel::prefs {

namespace {

namespace chrome = widgets::spawner_chrome;
using chrome::Face;
using graphics::Color;
using graphics::Rect;
using config::setting::Control;
using K = Section::Kind;

// Quadratic ease in and out over 0 to 1: 0.25 gives 0.125 and 0.75 gives 1 - 0.25 / 2 = 0.875.
// Both halves reach 0.5 in the middle, so the fade does not jump where the formula changes.
float ease(float f) { return f < 0.5f ? 2.0f * f * f : 1.0f - (2.0f - 2.0f * f) * (2.0f - 2.0f * f) / 2.0f; }

// A spring pulled back into 0..max: its target, and its value (which then stops).
void clamp_spring(utils::butter_spring::Spring& sp, float max) {
    // Content shorter than its view gives a negative limit. Raising it to 0 pins such content to
    // its top, and std::clamp needs a lower bound no greater than the upper one.
    max = std::max(max, 0.0f);
    sp.target = std::clamp(sp.target, 0.0f, max);
    // A value still in range keeps its velocity and goes on towards the clamped target. One left
    // outside, as when a fold shortens the page, is put on the border and stopped, or its velocity
    // would carry it out again.
    if (sp.value < 0.0f || sp.value > max) {
        sp.value = std::clamp(sp.value, 0.0f, max);
        sp.velocity = 0.0f;
    }
}

// Logical units. header and bottom are added to the row heights to make the full box; offset
// places the first row below the body's top, which is 24 units under the box's top. In each case
// below, 24 + offset equals header (28, 40 and 31). Change the two together, or the rows leave the
// space reserved for them.
struct Allowance {
    float header, bottom, offset;
};
Allowance allowance(const Section& s) {
    if (s.kind == K::Keys) return {28.0f, 11.0f, 4.0f};
    if (s.kind == K::Contexts) return {40.0f, 16.0f, 16.0f};
    return {31.0f, 8.0f, 7.0f};
}

std::optional<vantel_icons::Icon> icon_named(std::string_view name) { return vantel_icons::Icon::from_name(name); }

void fill(surface::ScaledGraphics& g, Rect r, float radius, Color c) {
    const float rad = std::min(radius, std::min(r.w, r.h) / 2.0f);
    g.draw_raw_rounded_rect(r.x, r.y, r.right(), r.bottom(), graphics::Corners::all(rad), c);
}

struct Palette {
    Color foreground, background, muted, surface, tint10, tint20, divider;
};
// The fade is multiplied into each colour here, once. Text drawn with these colours is therefore
// passed 1.0, while helpers that take the theme are passed the fade itself.
Palette palette(const theme::Theme& theme, float fade) {
    const theme::Colors& c = theme.current;
    auto f = [fade](Color x) { return x.times_alpha(fade); };
    return {f(c.foreground),
            f(c.background),
            f(c.muted),
            f(c.surface),
            f(c.surface_mid),
            f(c.surface_high),
            f(theme::mix(c.surface, c.background, 0.5f))};
}

// Reset slots pass their state as the slot's tone: 3 idle, 2 hovered, 1 pressed.
chrome::DiscTone disc_tone(std::uint8_t tone) { return static_cast<chrome::DiscTone>(tone); }

// The rows of a section the page shows: the hidden-themes row waits for a hidden theme.
std::vector<Row> shown_rows(const Section& section, const RowContext& ctx) {
    // Rows are dropped before they are measured, so a hidden one takes no height. Missing settings
    // count as no hidden theme.
    std::vector<Row> rows = section.rows();
    const bool none_hidden = !ctx.models.settings || ctx.models.settings->look.hidden_themes.empty();
    std::erase_if(rows, [&](const Row& r) {
        const auto* s = std::get_if<Row::Setting>(&r.v);
        return none_hidden && s && s->setting == Setting{config::setting::SectionKind::Look, 1};
    });
    return rows;
}

// A text button at (x, y): filled by its tone (0 idle, 1 hovered, 2 pressed), or, with no tone,
// drawn at 40 % as a button with nothing to do. Answers its rectangle.
Rect text_button(surface::ScaledGraphics& g, const Palette& c, const fonts::ScaledTextBlock& label, float x, float y,
                 std::optional<std::uint8_t> tone, float s) {
    const Rect r{x, y, label.width() * s + 16.0f * s, 24.0f * s};
    const float baseline = y + 12.0f * s - label.height() * s / 2.0f + label.baseline() * s;
    if (!tone) {
        fill(g, r, 4.0f * s, c.tint10.times_alpha(0.4f));
        chrome::draw_on_baseline(g, 1.0f, label, r.x + r.w / 2.0f, baseline, 1, c.foreground.times_alpha(0.4f), s);
        return r;
    }
    fill(g, r, 4.0f * s, *tone == 2 ? c.foreground.times_alpha(0.3f) : *tone == 1 ? c.tint20 : c.tint10);
    chrome::draw_on_baseline(g, 1.0f, label, x + 8.0f * s, baseline, 0, c.foreground, s);
    return r;
}

template <class T>
struct Option {
    T value;
    std::string_view label;
};
constexpr std::array<Option<fonts::Family>, 2> kFamilies{
    {{fonts::Family::Display, "Inter Display"}, {fonts::Family::Mono, "Iosevka"}}};
constexpr std::array<Option<elevation::tokens::Level>, 4> kLevels{{{elevation::tokens::Level::RaisedTile, "Tile"},
                                                                   {elevation::tokens::Level::Panel, "Panel"},
                                                                   {elevation::tokens::Level::Popover, "Popover"},
                                                                   {elevation::tokens::Level::Modal, "Modal"}}};
// Indexed directly by the sub-class's number, so the names must keep the order of that
// enumeration. The same holds for kFeatureLabels and a bar's feature.
constexpr std::array<std::string_view, 8> kSubClassNames{"ed1_0_tilt",         "ed1_0_off",          "ed-1_0",
                                                         "ed0_1_face_to_face", "ed0_1_back_to_back", "ed0_-1_balanced",
                                                         "ed0_-1_tilted",      "ed0_-1_high_coax"};

// A slider's well: filled from the scale's origin (0 where the range spans it) to the value.
void draw_track(surface::ScaledGraphics& g, const Palette& c, const config::setting::Scale& scale, float v, Rect track,
                float s) {
    // A scale from -10 to 30 has its origin at 10 / 40 = 0.25: the value 20 fills 0.25 to 0.75,
    // the value -10 fills 0 to 0.25. A range that does not cross 0 fills from its left end. An
    // empty range gives fraction 0 instead of dividing by 0.
    const float span = scale.max - scale.min;
    const float origin = scale.min < 0.0f && scale.max > 0.0f ? std::clamp(-scale.min / span, 0.0f, 1.0f) : 0.0f;
    const float fraction = span > 0.0f ? std::clamp((v - scale.min) / span, 0.0f, 1.0f) : 0.0f;
    fill(g, track, 4.0f * s, c.tint10);
    const float a = std::min(origin, fraction), b = std::max(origin, fraction);
    // The fill has square ends, so it is drawn inside a clip with the well's own corner radius;
    // otherwise it would stick out at a rounded corner. A value at the origin fills nothing.
    if (b > a) {
        const float rad = std::min(4.0f * s, track.h / 2.0f);
        g.clipped_rounded(track.x, track.y, track.right(), track.bottom(), graphics::Corners::all(rad),
                          [&](surface::ScaledGraphics&) {
                              g.draw_raw_rect(track.x + a * track.w, track.y, track.x + b * track.w, track.bottom(),
                                              c.tint20);
                          });
    }
}

std::array<Option<cord::ParamSlot>, 7> slot_options() {
    std::array<Option<cord::ParamSlot>, 7> out{};
    for (std::size_t i = 0; i < out.size(); ++i) out[i] = {cord::kParamSlots[i], cord::slot_name(cord::kParamSlots[i])};
    return out;
}

constexpr std::array<std::string_view, 12> kFeatureLabels{
    "1", "cs", "ce", "lat", "coax", "cs*ce", "cs*coax", "cs*lat", "ce*lat", "coax*lat", "cs*ce*lat", "ce*coax*lat"};

// Indexed by the radio's chosen value and by ctx.backend alike, so both must number the backends
// in this order. Index 0 gets its own wording in the note beside the setting.
constexpr std::array<std::string_view, 4> kBackends{"Auto", "Vulkan", "DirectX 12", "OpenGL"};
constexpr std::array<std::string_view, 5> kRelief{"none", "no contact", "no trim", "flat", "off"};

}  // namespace

// Draws a chip for each option, wrapped to the width w, and answers the number of lines, by which
// callers place what stands below. part_of turns an option's value into the part a press on it
// means; chosen marks the current option. first is the number of 30-unit lines to leave free above
// the chips. Inert chips are drawn but not recorded, so they cannot be pressed.
template <class Options, class PartOf, class Chosen>
std::size_t Preferences::draw_choice_chips(surface::ScaledGraphics& g, fonts::Fonts& fonts, const theme::Theme& theme,
                                           float opacity, float x, float y, float w, std::size_t first,
                                           const Options& options, graphics::Rect clip, float s, Drawn& out,
                                           PartOf&& part_of, Chosen&& chosen, bool inert) {
    std::vector<float> widths;
    std::vector<chrome::Block> blocks;
    for (const auto& o : options) {
        blocks.push_back(labels.set_in(Face::Label, fonts, o.label, s));
        // row_height computes the same width, label plus 16 units. If the two differ, the chips
        // may wrap to more lines than the row has room for.
        widths.push_back(blocks.back()->width() * s + 16.0f * s);
    }
    const rows::Flowed placed = rows::flow(widths, w, s);
    for (std::size_t i = 0; i < options.size(); ++i) {
        const Part part = part_of(options[i].value);
        const Look l = look_of(part);
        const chrome::ChipTone tone = chosen(options[i].value) ? chrome::ChipTone::Solid
                                      : l == Look::Hovered     ? chrome::ChipTone::Lifted
                                      : l == Look::Pressed     ? chrome::ChipTone::Faint
                                                               : chrome::ChipTone::Muted;
        // A 24-unit chip sits 3 units into its 30-unit line: with first at 1, the second line of
        // chips begins (1 + 1) * 30 + 3 = 63 units below y.
        const float cy = y + (static_cast<float>(placed.items[i].line + first) * 30.0f + 3.0f) * s;
        const Rect r =
            chrome::draw_chip_of(g, opacity, theme, *blocks[i], x + placed.items[i].x, cy, 24.0f, tone, false, s);
        if (!inert) rows::push_shown(out.parts, part, r, clip);
    }
    return placed.lines;
}

// While a part is held nothing else lights up, and the held part looks pressed only with the
// pointer over it: dragging off shows it idle, coming back shows it pressed again.
Preferences::Look Preferences::look_of(const Part& part) const {
    const Part* under = under_pointer();
    if (!under || !(*under == part)) return Look::Idle;
    if (!held) return Look::Hovered;
    return *held == part ? Look::Pressed : Look::Idle;
}

keys::DrawContext Preferences::key_context(fonts::Fonts& fonts, const theme::Theme& theme, const keymap::KeyMap& map,
                                           float fade, float s) const {
    auto state = view_pointer<keys::PointerState, Part::Keys>([](const Part::Keys& k) { return k.part; });
    return keys::DrawContext{fonts, theme, map, std::move(state), fade, s};
}

// The sink refers to out, so it must not be kept beyond the frame being drawn. Rectangles are
// stored as they come, without push_shown; the key view is handed the clip instead.
keys::Sink Preferences::key_sink(Drawn& out) {
    return [&out](const keys::Part& p, const Rect& r) { out.parts.emplace_back(Part{Part::Keys{p}}, r); };
}

void Preferences::draw_cells(surface::ScaledGraphics& g, fonts::Fonts& fonts, const theme::Theme& theme, float opacity,
                             const RowContext& ctx, const editors::Matrix& matrix, graphics::Rect at, float top,
                             graphics::Rect clip, float s, Drawn& out) {
    editors::draw_matrix(
        g, fonts, labels, theme, opacity, ctx.models, matrix, at, top, clip,
        [&](const cells::Cell& cell, const Rect& r) { out.parts.emplace_back(Part{Part::Cell{cell}}, r); }, s);
}

// The slot is 24 units wide and begins 4 units before x and y. If the icon is not found nothing is
// drawn, but the same slot is still answered, and callers record it.
graphics::Rect Preferences::draw_reset(surface::ScaledGraphics& g, float fade, const theme::Theme& theme,
                                       const Part& part, float x, float y, float s) {
    const Look look = look_of(part);
    const std::uint8_t tone = look == Look::Pressed ? 1 : look == Look::Hovered ? 2 : 3;
    const auto icon = icon_named("arrow-counter-clockwise");
    if (!icon) return {x - 4.0f * s, y - 4.0f * s, 24.0f * s, 24.0f * s};
    return chrome::draw_icon_slot(g, fade, theme, *icon, x - 4.0f * s, y - 4.0f * s, disc_tone(tone), s);
}

// Draws one frame, or answers false once the closing fade has run out; then nothing is drawn and
// the last frame's record stays as it was. The animations advance first, because the layout and
// the scroll limits depend on them. s is physical pixels per logical unit.
bool Preferences::draw(surface::ScaledGraphics& g, fonts::Fonts& fonts, const theme::Theme& theme,
                       const RowContext& ctx, Frame frame, float dt, float s) {
    // The fraction moves 8 per unit of dt: a full fade takes 0.125, and a dt of 0.025 moves it by
    // 0.2. A change of direction goes on from where the fraction stands.
    open_fraction = std::clamp(open_fraction + (closing ? -8.0f : 8.0f) * dt, 0.0f, 1.0f);
    if (closing && open_fraction <= 0.0f) return false;
    const float fade = ease(open_fraction);
    folds.advance(dt);
    key_view.advance_pulse(dt);
    mouse_view.advance_pulse(dt);
    if (dt > 0.0f)
        utils::butter_spring::in_steps(dt, [&](float h) {
            page_scroll.update(h);
            tab_scroll.update(h);
        });
    const Palette c = palette(theme, fade);
    const Rect f = frame.rect;
    g.draw_raw_rect(f.x, f.y, f.right(), f.bottom(), c.surface);

    // Taken in logical units, so the choice between tabs at the side and tabs on top does not
    // depend on the scale. The separator ends at 73.5 (97.5 with the tabs on top) and the page
    // starts at 74 (98). A dock smaller than the strip gives a page of size 0, not a negative one.
    const float W = f.w / s;
    const bool wide = W >= Layout::kWide;
    const Rect strip = wide ? Rect{f.x, f.y, 72.0f * s, f.h} : Rect{f.x, f.y, f.w, 96.0f * s};
    const Rect separator = wide ? Rect{f.x + 72.0f * s, f.y, 1.5f * s, f.h} : Rect{f.x, f.y + 96.0f * s, f.w, 1.5f * s};
    const Rect page = wide ? Rect{f.x + 74.0f * s, f.y, std::max(f.w - 74.0f * s, 0.0f), f.h}
                           : Rect{f.x, f.y + 98.0f * s, f.w, std::max(f.h - 98.0f * s, 0.0f)};
    const Layout layout = Layout::of({strip.x, strip.y}, s, W);
    // The tabs may scroll as far as they reach below the strip; if they all fit the number is not
    // positive and clamp_spring takes it as 0. The layout holds unscrolled places, and the scroll
    // is taken off a copy of each when drawn.
    float lowest = strip.y;
    for (const Rect& r : layout.tabs) lowest = std::max(lowest, r.bottom());
    clamp_spring(tab_scroll, lowest - strip.bottom());

    // Collected aside and moved into drawn after the last part, so the previous frame's record
    // stays whole while this one is drawn.
    Drawn out;
    out.tabs = strip;
    out.page = page;
    g.clipped_rounded(f.x, f.y, f.right(), f.bottom(), graphics::Corners{}, [&](surface::ScaledGraphics&) {
        g.clipped_rounded(strip.x, strip.y, strip.right(), strip.bottom(), graphics::Corners{},
                          [&](surface::ScaledGraphics&) {
                              for (const Tab t : TabIter{}) {
                                  Rect r = layout.tabs[static_cast<std::size_t>(t)];
                                  r.y -= tab_scroll.value;
                                  draw_tab(g, fonts, theme, fade, t, r, strip, s, out);
                              }
                          });
        g.draw_raw_rect(separator.x, separator.y, separator.right(), separator.bottom(), c.divider);
        g.clipped_rounded(page.x, page.y, page.right(), page.bottom(), graphics::Corners{},
                          [&](surface::ScaledGraphics&) { draw_page(g, fonts, theme, fade, ctx, page, s, out); });
        // Drawn last so that it lies over the strip and the page. The colour is passed unfaded,
        // because draw_grip multiplies the fade in itself.
        dock.draw_grip(g.scene(), fade, theme.current.foreground, f, frame.side, s);
    });
    drawn = std::move(out);
    // From the first time these are set the grip can be hit: Dock::press and Dock::holds test this
    // rectangle and fail while there is no side.
    dock.rect = f;
    dock.side = frame.side;
    return true;
}

void Preferences::draw_tab(surface::ScaledGraphics& g, fonts::Fonts& fonts, const theme::Theme& theme, float fade,
                           Tab t, graphics::Rect r, graphics::Rect strip, float s, Drawn& out) {
    const Palette c = palette(theme, fade);
    const Part part{Part::Tab{t}};
    const Look look = look_of(part);
    Color ink = c.muted;
    if (t == tab) {
        fill(g, r, 0.0f, c.foreground);
        ink = c.background;
    } else if (look == Look::Hovered) {
        fill(g, r, 0.0f, c.tint20);
        ink = c.foreground;
    } else if (look == Look::Pressed) {
        fill(g, r, 0.0f, c.foreground.times_alpha(0.3f));
        ink = c.foreground;
    }
    rows::push_shown(out.parts, part, r, strip);
    if (const auto icon = icon_named(prefs::icon(t)))
        g.draw_raw_icon(icons::IconExt::art(*icon), r.x + r.w / 2.0f - 8.0f * s, r.y + 9.0f * s, 16.0f * s, 16.0f * s,
                        ink);
    const chrome::Block text = labels.set_in(Face::Small, fonts, label(t), s);
    chrome::draw_on_baseline(g, 1.0f, *text, r.x + r.w / 2.0f, r.y + 39.0f * s, 1, ink, s);
}

// Works in three passes: measure each section and its rows, let columns::flow place the boxes,
// then draw them from the stored heights. All measuring must be done before the scroll can be
// limited, and the scroll must be limited before anything gets its place on the screen. Measured
// heights and tops are logical; P and the drawing are physical.
void Preferences::draw_page(surface::ScaledGraphics& g, fonts::Fonts& fonts, const theme::Theme& theme, float fade,
                            const RowContext& ctx, graphics::Rect P, float s, Drawn& out) {
    const Palette c = palette(theme, fade);
    const columns::Columns cols = columns::for_width(P.w / s);
    // On the keymap tab the filter field takes 16 to 40 and the line under it 56 to 57.5, so the
    // sections begin at 58.
    const float top_band = tab == Tab::Keymap ? 58.0f : 0.0f;
    // The listing follows the filter at each keystroke.
    if (tab == Tab::Keymap && ctx.typed && is_filtering()) key_view.editor().set_query(ctx.typed->text());

    struct Stacked {
        Section section;
        std::vector<std::pair<Row, float>> rows;
        bool full = false;
        std::uint32_t column = 0;
        float top = 0.0f;   // the box's top below the sections' top, logical
        float box = 0.0f;   // the visible box height
        float open = 0.0f;  // the fold's openness
    };
    // stacked, items and later placed.lanes share one index. A skipped section must be left out of
    // the first two alike, or the sections after it get each other's places.
    std::vector<Stacked> stacked;
    std::vector<columns::Item> items;
    for (const Section& section : sections(tab)) {
        // A key section shows only while the key listing has rows of its category.
        if (section.kind == K::Keys && !(ctx.models.keymap && key_view.lists(*ctx.models.keymap, section.category)))
            continue;
        Stacked st{section, {}, section.kind == K::Coefficients, 0, 0.0f, 0.0f, 0.0f};
        // Rows are measured at the physical width they are drawn at; a full section gets all
        // columns together. A page of 1000 units has 3 columns of 333, so a full section is 999
        // wide.
        const float row_w = cols.width * s * (st.full ? static_cast<float>(cols.count) : 1.0f);
        const Allowance a = allowance(section);
        float total = a.header + a.bottom;
        for (Row& row : shown_rows(section, ctx)) {
            const float h = row_height(fonts, ctx, row, row_w, s);
            total += h;
            st.rows.emplace_back(std::move(row), h);
        }
        st.open = folds.openness(section);
        // The first 28 units of the box stay visible and the rest grows with the fold. A plain
        // section of two 30-unit rows has total 31 + 8 + 60 = 99 and body 71: its box is 28
        // folded, 63.5 half open and 99 open.
        const float body = std::max(total - 28.0f, 0.0f);
        st.box = 28.0f + st.open * body;
        // The first height is the present one: a gap of 4 to 12 units, the box, and 2 units that
        // hold the divider. The second is what the first becomes when open is 1, since 4 + 8 + 28
        // + 2 = 42. With a body of 71 both are 113 when open; folded, the drawn one is 34 and the
        // other stays 113, so the section keeps its column.
        items.push_back({st.full ? columns::Span::Full : columns::Span::Column,
                         {4.0f + 8.0f * st.open + st.box + 2.0f, body + 42.0f}});
        stacked.push_back(std::move(st));
    }
    const columns::Flow placed = columns::flow(cols.count, items);
    for (std::size_t i = 0; i < stacked.size(); ++i) {
        const columns::Placed& lane = placed.lanes[i];
        stacked[i].column = static_cast<std::uint32_t>(lane.lane.column);
        // Adds the same gap that the drawn height counted, so the box ends 2 units before the next
        // item.
        stacked[i].top = lane.top + 4.0f + 8.0f * stacked[i].open;
    }
    const float flow_h = placed.height;
    const float content = flow_h + top_band;
    // The 56 units belong to the reset button: 16 above it, 24 for itself and 16 below. The limit
    // is in pixels because the scroll is taken off physical positions.
    clamp_spring(page_scroll, (content + 56.0f) * s - P.h);
    const float y0 = P.y - page_scroll.value;
    const float sections_top = y0 + top_band * s;
    if (tab == Tab::Keymap && ctx.models.keymap) {
        // While the filter is being typed into, the live field is drawn and its layout goes to
        // out.field. Otherwise a field made from the stored query is drawn in its place and no
        // layout is recorded.
        const bool filtering = is_filtering() && ctx.typed;
        const widgets::text_field::TextField quiet_field(key_view.editor().query());
        const keys::DrawContext kctx = key_context(fonts, theme, *ctx.models.keymap, fade, s);
        const auto placed_field =
            key_view.draw_filter(g, kctx, filtering ? *ctx.typed : quiet_field, !filtering,
                                 Rect{P.x + 16.0f * s, y0 + 16.0f * s, P.w - 32.0f * s, 24.0f * s}, P, key_sink(out));
        if (filtering) out.field = placed_field.layout;
        g.draw_raw_rect(P.x, y0 + 56.0f * s, P.right(), y0 + 57.5f * s, c.divider);
    }

    for (const Stacked& st : stacked) {
        const float x = P.x + (st.full ? 0.0f : static_cast<float>(st.column) * cols.width * s);
        const float width = cols.width * s * (st.full ? static_cast<float>(cols.count) : 1.0f);
        // The section's column at the full height of the page. The header's parts are recorded
        // against it and the body's clip is cut from it, so neither reaches into a neighbouring
        // column.
        const Rect V{x, P.y, width, P.h};
        const float y = sections_top + st.top * s;
        const Part fold{Part::Fold{st.section}};
        const Look look = look_of(fold);
        const chrome::Block title = labels.set_in(Face::Label, fonts, st.section.label(), s);
        // The header follows the fold's target, not its present openness, so it changes as soon as
        // the fold is toggled, while the box is still moving.
        const Rect header =
            chrome::draw_section_header(g, fade, theme, icon_named(st.section.icon()), title.get(), x, width, y, 16.0f,
                                        folds.spring(st.section).target > 0.5f ? 0 : 1, look == Look::Idle ? 0 : 1, s);
        rows::push_shown(out.parts, fold, header, V);
        // How many contexts narrow the listing shows on the folded header too.
        if (st.section.kind == K::Contexts)
            if (const std::size_t n = key_view.editor().contexts().size(); n > 0) {
                const chrome::Block count = labels.set_in(Face::Label, fonts, std::to_string(n), s);
                chrome::draw_on_baseline(g, 1.0f, *count, x + width - 38.0f * s, y + 15.9f * s, 2, c.muted, s);
            }
        std::vector<Row> plain;
        for (const auto& [row, h] : st.rows) plain.push_back(row);
        // Mouse bindings are compared as a whole with the defaults; other sections are judged by
        // their rows. Without a mouse map no reset is offered.
        const bool changed =
            st.section.kind == K::Mouse
                ? ctx.models.mousemap && ctx.models.mousemap->bindings() != mousemap::defaults::default_bindings()
                : page::any_changed(plain, ctx.models);
        if (changed) {
            const Part reset{Part::ResetSection{st.section}};
            const Rect slot = draw_reset(g, fade, theme, reset, x + width - 54.0f * s, y + 4.0f * s, s);
            rows::push_shown(out.parts, reset, slot, V);
        }
        // The window through which the rows show, from 24 units down to 4 above the box's lower
        // end. A box of 99 gives 71 units; a folded box of 28 gives 0. The rows keep their places
        // while it grows, so a half-open section cuts them off instead of squeezing them.
        const Rect B{x, y + 24.0f * s, width, std::max(0.0f, (st.box - 28.0f) * s)};
        // Inside this block K is the visible rectangle, not the alias for section kinds. A section
        // whose body is out of view skips its rows, which then leave neither drawings nor parts.
        if (const auto K = rows::shown(B, V)) {
            g.clipped_rounded(K->x, K->y, K->right(), K->bottom(), graphics::Corners{}, [&](surface::ScaledGraphics&) {
                float ry = y + 24.0f * s + allowance(st.section).offset * s;
                for (const auto& [row, h] : st.rows) {
                    draw_row(g, fonts, theme, fade, ctx, row, Rect{x, ry, width, h * s}, *K, s, out);
                    ry += h * s;
                }
            });
        }
        g.draw_raw_rect(x, y + st.box * s, x + width, y + st.box * s + 1.5f * s, c.divider);
    }
    // band.columns counts the columns that received items, so a run that fills one column gets no
    // line. The line is 1.5 units thick and centred on the border: with columns of 300 the first
    // covers 299.25 to 300.75.
    for (const columns::Band& band : placed.bands)
        for (std::size_t k = 1; k < band.columns; ++k) {
            const float lx = P.x + (static_cast<float>(k) * cols.width - 0.75f) * s;
            g.draw_raw_rect(lx, sections_top + band.top * s, lx + 1.5f * s, sections_top + band.bottom * s, c.divider);
        }

    const std::string label_text =
        tab == Tab::Keymap ? std::string("Reset all bindings") : "Reset " + std::string(label(tab));
    // The button is drawn either way, so the page keeps its length. With nothing to reset it gets
    // no tone, looks faint and is not recorded.
    const bool enabled = tab == Tab::Keymap ? (ctx.models.keymap && !ctx.models.keymap->is_all_default())
                                            : page::any_changed(tab_rows(tab), ctx.models);
    const chrome::Block text = labels.set_in(Face::Label, fonts, label_text, s);
    const float bx = P.x + 16.0f * s, by = y0 + (content + 16.0f) * s;
    const Part part{Part::ResetTab{}};
    const Rect button =
        text_button(g, c, *text, bx, by, enabled ? std::optional(tone_of(look_of(part))) : std::nullopt, s);
    if (enabled) rows::push_shown(out.parts, part, button, P);
}

// Takes a physical width and answers logical units. The branches must mirror what draw_row and
// draw_setting do with the same row, with the same label widths, wrapping and early returns; where
// they differ, a row overlaps the next or leaves a gap.
float Preferences::row_height(fonts::Fonts& fonts, const RowContext& ctx, const Row& row, float width, float s) {
    return std::visit(
        vantel_core::Overload{
            [&](const Row::Setting& r) -> float {
                const Control control = r.setting.field().control();
                if (const auto* radio = std::get_if<config::setting::Radio>(&control)) {
                    // One line for the label, then the chips: two lines of chips make 90.
                    // draw_setting calls layout_chips with the same measure, which keeps the two
                    // in step.
                    const auto layout = config::setting::layout_chips(*radio, width, s, [&](std::string_view t) {
                        return labels.set_in(Face::Label, fonts, t, s)->width() * s;
                    });
                    return 30.0f * static_cast<float>(1 + layout.lines);
                }
                if (const auto* custom = std::get_if<config::setting::Custom>(&control)) {
                    if (custom->editor == config::setting::CustomEditor::HiddenThemes && ctx.models.settings) {
                        std::vector<float> widths;
                        for (const std::string& name : ctx.models.settings->look.hidden_themes)
                            widths.push_back(labels.set_in(Face::Label, fonts, name, s)->width() * s + 28.0f * s);
                        const float lines = static_cast<float>(rows::flow(widths, width, s).lines);
                        // Chips begin 33 units down, 20 tall and 8 apart, with 7 left below. One
                        // line gives 60; two give 88, where the second covers 61 to 81.
                        return 20.0f * lines + 33.0f + 8.0f * (lines - 1.0f) + 7.0f;
                    }
                    auto chip_lines = [&](const auto& options) {
                        std::vector<float> widths;
                        for (const auto& o : options)
                            widths.push_back(labels.set_in(Face::Label, fonts, o.label, s)->width() * s + 16.0f * s);
                        return static_cast<float>(rows::flow(widths, width, s).lines);
                    };
                    using config::setting::CustomEditor;
                    const cells::Models& m = ctx.models;
                    switch (custom->editor) {
                        case CustomEditor::StemDarkening:
                            return 30.0f * (1.0f + chip_lines(kFamilies)) +
                                   editors::Matrix::darkening(darkening_family).height();
                        case CustomEditor::ShadowLayers:
                            return 30.0f * chip_lines(kLevels) +
                                   (m.shadow_tuning ? editors::Matrix::layers(shadow_level, m).height() : 0.0f);
                        case CustomEditor::ShadowFinish: return editors::Matrix::finish().height();
                        case CustomEditor::ShadowRim: return editors::Matrix::rim().height();
                        case CustomEditor::CordCoefficients:
                            // Without this model draw_setting returns after the sub-class line, so
                            // one line is enough.
                            if (!m.cord_tuning) return 30.0f;
                            if (editors::coefficients_wide(width / s))
                                return editors::Matrix::coefficients(sub_class, m).height() + 30.0f;
                            // Too narrow for the matrix: the sub-class line, the slot chips, then
                            // a line for each bar of the chosen slot. Two lines of chips and five
                            // bars make 30 * (1 + 2 + 5) = 240.
                            return 30.0f *
                                   (1.0f + chip_lines(slot_options()) +
                                    static_cast<float>(editors::coefficient_bars(sub_class, parameter_slot, m).size()));
                        default: return 30.0f;
                    }
                }
                return 30.0f;
            },
            [](const Row::Record&) -> float { return 30.0f; },
            [&](const Row::Collections&) -> float {
                // A line for each collection and one more for the button that adds one, which is
                // there even without usage data.
                return 30.0f * static_cast<float>((ctx.usage ? ctx.usage->collections.entries().size() : 0) + 1);
            },
            [](const Row::ShadowReport&) -> float { return 68.0f; },
            [&](const Row::Contexts&) -> float {
                return ctx.models.keymap ? key_view.contexts_height(fonts, *ctx.models.keymap, width, s) : 0.0f;
            },
            [&](const Row::Keys& r) -> float {
                return ctx.models.keymap ? key_view.rows_height(fonts, *ctx.models.keymap, r.category, width, s) : 0.0f;
            },
            [&](const Row::Mouse&) -> float {
                return ctx.models.mousemap ? mouse_view.height(fonts, *ctx.models.mousemap, width, s) : 0.0f;
            },
        },
        row.v);
}

void Preferences::draw_row(surface::ScaledGraphics& g, fonts::Fonts& fonts, const theme::Theme& theme, float fade,
                           const RowContext& ctx, const Row& row, graphics::Rect R, graphics::Rect clip, float s,
                           Drawn& out) {
    rows::push_shown(out.rows, row, R, clip);
    const Palette c = palette(theme, fade);
    auto title = [&](std::string_view text) {
        const chrome::Block b = labels.set_in(Face::Label, fonts, text, s);
        return chrome::draw_on_baseline(g, 1.0f, *b, R.x + 16.0f * s, R.y + 18.9f * s, 0, c.foreground, s);
    };
    std::visit(
        vantel_core::Overload{
            [&](const Row::Setting& r) { draw_setting(g, fonts, theme, fade, ctx, r.setting, R, clip, s, out); },
            [&](const Row::Record& r) {
                const bool recent = r.record == Record::Recent;
                const Rect t = title(recent ? "Recent documents" : "Usage statistics");
                const std::size_t n = recent ? (ctx.recent ? ctx.recent->size() : 0)
                                             : (ctx.usage ? ctx.usage->spawns.counts().size() : 0);
                const std::string count =
                    std::to_string(n) + " " + (recent ? (n == 1 ? "file" : "files") : (n == 1 ? "module" : "modules"));
                const chrome::Block cb = labels.set_in(Face::Label, fonts, count, s);
                chrome::draw_on_baseline(g, 1.0f, *cb, t.right() + 8.0f * s, R.y + 18.9f * s, 0, c.muted, s);
                const chrome::Block lb = labels.set_in(Face::Label, fonts, recent ? "Clear" : "Reset", s);
                const Part part{Part::Forget{r.record}};
                // Puts the button's right end 36 units from the row's. The width must be worked
                // out here just as text_button does it, label plus 16 units.
                const float bx = R.x + R.w - 36.0f * s - (lb->width() * s + 16.0f * s);
                const Rect button = text_button(g, c, *lb, bx, R.y + 3.0f * s,
                                                n > 0 ? std::optional(tone_of(look_of(part))) : std::nullopt, s);
                // A record with nothing to clear offers nothing to press.
                if (n > 0) rows::push_shown(out.parts, part, button, clip);
            },
            [&](const Row::Collections&) {
                const std::size_t n = ctx.usage ? ctx.usage->collections.entries().size() : 0;
                // The bands above are the collections' own: with three of them this one starts 90
                // units down, in a row of 120.
                const Rect band{R.x, R.y + 30.0f * static_cast<float>(n) * s, R.w, 30.0f * s};
                const Part part{Part::NewCollection{}};
                const Look look = look_of(part);
                const chrome::Block b = labels.set_in(Face::Label, fonts, "New Collection...", s);
                chrome::draw_list_row(g, fade, theme, band, icon_named("folder-plus"), *b, nullptr, 16.0f,
                                      look == Look::Hovered   ? chrome::RowState::Lifted
                                      : look == Look::Pressed ? chrome::RowState::Faint
                                                              : chrome::RowState::Bare,
                                      s);
                rows::push_shown(out.parts, part, band, clip);
            },
            [&](const Row::ShadowReport&) {
                title("Frame cost");
                const elevation::FrameStats& stats = g.shadows().last_stats();
                // Four equal columns between margins of 16 and 36: a row of 300 units gives 248 /
                // 4 = 62, so they begin at 16, 78, 140 and 202.
                const float cw = std::round((R.w / s - 16.0f - 36.0f) / 4.0f);
                char mpx[32];
                std::snprintf(mpx, sizeof mpx, "%.2f", stats.drawn_area / 1'000'000.0);
                // Held to 4, the last index of kRelief.
                const std::uint8_t step = std::min<std::uint8_t>(g.shadows().budget().step, 4);
                const std::array<std::string, 4> values{mpx, std::to_string(stats.layers),
                                                        std::to_string(stats.surfaces), std::string(kRelief[step])};
                const std::array<std::string_view, 4> captions{"Mpx", "layers", "surfaces", "relief"};
                for (std::size_t i = 0; i < 4; ++i) {
                    const float cx = R.x + (16.0f + static_cast<float>(i) * cw) * s;
                    const fonts::ScaledTextBlock v = chrome::lay_out(Face::Value, fonts, values[i], s);
                    chrome::draw_on_baseline(g, 1.0f, v, cx, R.y + 45.9f * s, 0, c.foreground, s);
                    const chrome::Block cap = labels.set_in(Face::Label, fonts, captions[i], s);
                    chrome::draw_on_baseline(g, 1.0f, *cap, cx, R.y + 60.9f * s, 0, c.muted, s);
                }
            },
            [&](const Row::Contexts&) {
                // row_height gives such a row 0 units, so drawing nothing leaves no gap. The key
                // and mouse rows below do the same.
                if (!ctx.models.keymap) return;
                key_view.draw_contexts(g, key_context(fonts, theme, *ctx.models.keymap, fade, s), {R.x, R.y}, R.w, clip,
                                       key_sink(out));
            },
            [&](const Row::Keys& r) {
                if (!ctx.models.keymap) return;
                key_view.draw_rows(g, key_context(fonts, theme, *ctx.models.keymap, fade, s), r.category, R, clip,
                                   key_sink(out));
            },
            [&](const Row::Mouse&) {
                if (!ctx.models.mousemap) return;
                auto pointer_state =
                    view_pointer<mouse::PointerState, Part::Mouse>([](const Part::Mouse& m) { return m.edit; });
                const mouse::DrawContext mctx{fonts, theme, *ctx.models.mousemap, std::move(pointer_state), fade, s};
                mouse_view.draw(g, mctx, R, clip, [&](const mouse::Edit& e, const Rect& r) {
                    out.parts.emplace_back(Part{Part::Mouse{e}}, r);
                });
            },
        },
        row.v);
}

// Editors that lay themselves out (shadow layers, cord coefficients, finish, rim) come first and
// return. Of the rest, a scale carries its label on its track, and the others get a label line
// with an optional note and then their control. The reset of the whole setting comes last.
void Preferences::draw_setting(surface::ScaledGraphics& g, fonts::Fonts& fonts, const theme::Theme& theme, float fade,
                               const RowContext& ctx, Setting setting, graphics::Rect at, graphics::Rect clip, float s,
                               Drawn& out) {
    const config::setting::Field& field = setting.field();
    // An inert field is drawn at 40 % and parts passed to record are dropped. Parts given to
    // push_shown directly, such as the sub-class menu, can still be pressed.
    const bool inert = field.is_inert(ctx.models);
    const float opacity = inert ? fade * 0.4f : fade;
    const Palette c = palette(theme, opacity);
    const float x = at.x, y = at.y, w = at.w;
    // Content runs from 16 units in to 36 from the right. The reset slot lies between 34 and 10
    // from the right, so it does not meet a control that ends at R.
    const float L = x + 16.0f * s, R = x + w - 36.0f * s;
    auto record = [&](Part part, Rect r) {
        if (!inert) rows::push_shown(out.parts, std::move(part), r, clip);
    };
    auto lit = [&](const Part& part) { return look_of(part); };
    const chrome::Block label_block = labels.set_in(Face::Label, fonts, field.label(), s);
    const Control control = field.control();
    const auto* custom = std::get_if<config::setting::Custom>(&control);
    using config::setting::CustomEditor;
    if (custom && custom->editor == CustomEditor::ShadowLayers) {
        // Never inert: the level on show can be changed even when the field itself is inert.
        const std::size_t lines = draw_choice_chips(
            g, fonts, theme, opacity, x, y, w, 0, kLevels, clip, s, out,
            [&](elevation::tokens::Level l) { return Part{Part::Level{l}}; },
            [&](elevation::tokens::Level l) { return l == shadow_level; }, false);
        if (ctx.models.shadow_tuning)
            draw_cells(g, fonts, theme, opacity, ctx, editors::Matrix::layers(shadow_level, ctx.models), at,
                       y + static_cast<float>(lines) * 30.0f * s, clip, s, out);
        return;
    }
    if (custom && custom->editor == CustomEditor::CordCoefficients) {
        const chrome::Block sub = labels.set_in(Face::Label, fonts, "Sub-class", s);
        const Rect text_at = chrome::draw_on_baseline(g, 1.0f, *sub, L, y + 18.9f * s, 0, c.foreground, s);
        const Part menu{Part::SubClassMenu{}};
        // The dropdown takes what is left between the label and the eyedropper, ending 4 units
        // before the latter's slot. On a very narrow row it shrinks to 0 instead of a negative
        // width.
        const float left = text_at.right() + 16.0f * s;
        const Rect dropdown = chrome::draw_dropdown(
            g, opacity, theme, fonts, kSubClassNames[static_cast<std::size_t>(sub_class)], Face::Value, left,
            y + 3.0f * s, std::max(x + w - 64.0f * s - left, 0.0f), look_of(menu) == Look::Idle ? 0 : 1, false, s);
        rows::push_shown(out.parts, menu, dropdown, clip);
        const Part dropper{Part::Eyedropper{}};
        const Look dl = look_of(dropper);
        const chrome::DiscTone tone = ctx.eyedropper        ? chrome::DiscTone::Solid
                                      : dl == Look::Hovered ? chrome::DiscTone::Muted
                                      : dl == Look::Pressed ? chrome::DiscTone::Lifted
                                                            : chrome::DiscTone::Bare;
        // Without its icon the eyedropper is neither drawn nor recorded, unlike a reset slot.
        if (const auto icon = icon_named("eyedropper"))
            rows::push_shown(out.parts, dropper,
                             chrome::draw_icon_slot(g, opacity, theme, *icon, x + w - 60.0f * s, y + 3.0f * s, tone, s),
                             clip);
        if (!ctx.models.cord_tuning) return;
        if (!cells::sub_class_is_shipped(sub_class, ctx.models)) {
            const Part reset{Part::ResetSubClass{sub_class}};
            record(reset, draw_reset(g, opacity, theme, reset, x + w - 30.0f * s, y + 7.0f * s, s));
        }
        // Must be the same test as in row_height, or the matrix would be drawn into room measured
        // for bars, or the other way round.
        if (editors::coefficients_wide(w / s)) {
            draw_cells(g, fonts, theme, opacity, ctx, editors::Matrix::coefficients(sub_class, ctx.models), at,
                       y + 30.0f * s, clip, s, out);
            return;
        }
        const std::size_t lines = draw_choice_chips(
            g, fonts, theme, opacity, x, y, w, 1, slot_options(), clip, s, out,
            [&](cord::ParamSlot p) { return Part{Part::Slot{p}}; },
            [&](cord::ParamSlot p) { return p == parameter_slot; }, false);
        std::size_t i = 0;
        for (const editors::Bar& bar : editors::coefficient_bars(sub_class, parameter_slot, ctx.models)) {
            // The bars stand below the sub-class line and the chips: with two lines of chips the
            // first is at (2 + 1 + 0) * 30 + 3 = 93 units.
            const float t = y + (static_cast<float>(lines + 1 + i) * 30.0f + 3.0f) * s;
            const config::setting::Scale scale = bar.cell.scale();
            const float v = bar.cell.get(ctx.models).value_or(scale.min);
            const Rect track{L, t, w - 52.0f * s, 24.0f * s};
            draw_track(g, c, scale, v, track, s);
            const chrome::Block name =
                labels.set_in(Face::Label, fonts, kFeatureLabels[static_cast<std::size_t>(bar.feature)], s);
            chrome::draw_on_baseline(g, 1.0f, *name, L + 8.0f * s, t + 15.9f * s, 0, c.foreground, s);
            const chrome::Block value = labels.set_in(Face::Value, fonts, scale.shown(v), s);
            chrome::draw_on_baseline(g, 1.0f, *value, R - 8.0f * s, t + 15.9f * s, 2, c.foreground, s);
            record(Part{Part::Cell{bar.cell}}, track);
            const std::optional<float> now = bar.cell.get(ctx.models);
            // Compared exactly: the smallest difference from the shipped value brings up the
            // reset, and so does a cell with no value.
            if (!now || !(*now == bar.cell.shipped())) {
                const Part reset{Part::ResetCell{bar.cell}};
                record(reset, draw_reset(g, opacity, theme, reset, x + w - 30.0f * s, t + 4.0f * s, s));
            }
            ++i;
        }
        return;
    }
    if (custom && (custom->editor == CustomEditor::ShadowFinish || custom->editor == CustomEditor::ShadowRim)) {
        if (ctx.models.shadow_tuning)
            draw_cells(
                g, fonts, theme, opacity, ctx,
                custom->editor == CustomEditor::ShadowFinish ? editors::Matrix::finish() : editors::Matrix::rim(), at,
                y, clip, s, out);
        return;
    }

    if (const auto* scale = std::get_if<config::setting::Scale>(&control)) {
        const float v = scale->get(ctx.models);
        const Rect track{L, y + 3.0f * s, w - 52.0f * s, 24.0f * s};
        draw_track(g, c, *scale, v, track, s);
        chrome::draw_on_baseline(g, 1.0f, *label_block, L + 8.0f * s, y + 18.9f * s, 0, c.foreground, s);
        const chrome::Block value = labels.set_in(Face::Value, fonts, scale->shown(v), s);
        chrome::draw_on_baseline(g, 1.0f, *value, R - 8.0f * s, y + 18.9f * s, 2, c.foreground, s);
        record(Part{Part::Bar{setting}}, track);
    } else {
        const Rect label_at = chrome::draw_on_baseline(g, 1.0f, *label_block, L, y + 18.9f * s, 0, c.foreground, s);
        std::optional<std::string> note;
        // A choice that waits for the next launch takes the note; the backend is considered only
        // when this does not apply.
        if (ctx.launch && ctx.models.settings && field.awaits_launch(*ctx.models.settings, *ctx.launch)) {
            note = "next launch";
        } else if (ctx.launch && ctx.backend && setting == Setting{config::setting::SectionKind::General, 6}) {
            if (const auto* radio = std::get_if<config::setting::Radio>(&control)) {
                // Read from the launch settings, not the present ones. With 1 in use, a chosen 2
                // gives "DirectX 12 unavailable, using Vulkan" and a chosen 0 gives "using
                // Vulkan". Equal numbers give no note, nor do numbers beyond kBackends.
                const config::setting::Models started{ctx.launch};
                const std::size_t chosen = radio->chosen(started).value;
                const std::size_t in_use = *ctx.backend;
                if (chosen != in_use && chosen < kBackends.size() && in_use < kBackends.size())
                    note = chosen == 0 ? "using " + std::string(kBackends[in_use])
                                       : std::string(kBackends[chosen]) + " unavailable, using " +
                                             std::string(kBackends[in_use]);
            }
        }
        if (note) {
            const chrome::Block nb = labels.set_in(Face::Label, fonts, *note, s);
            chrome::draw_on_baseline(g, 1.0f, *nb, label_at.right() + 8.0f * s, y + 18.9f * s, 0, c.muted, s);
        }
        std::visit(
            vantel_core::Overload{
                [&](const config::setting::Toggle& t) {
                    const bool on = t.get(ctx.models);
                    const Part part{Part::Toggle{setting}};
                    const Rect sw{R - 28.0f * s, y + 7.0f * s, 28.0f * s, 16.0f * s};
                    const bool hot = lit(part) != Look::Idle;
                    fill(g, sw, 8.0f * s, on ? c.foreground : hot ? c.tint20 : c.tint10);
                    // The knob's centre stands 8 units from either end, half the switch's height,
                    // which leaves 2 units around its radius of 6.
                    const float kx = on ? sw.right() - 8.0f * s : sw.x + 8.0f * s;
                    g.draw_raw_circle(kx, y + 15.0f * s, 6.0f * s, on ? c.background : c.muted);
                    record(part, sw);
                },
                [&](const config::setting::Stepper& st) {
                    const float lo = labels.set_in(Face::Value, fonts, st.shown(st.min), s)->width();
                    const float hi = labels.set_in(Face::Value, fonts, st.shown(st.max), s)->width();
                    // Sized for the wider of the lowest and highest values, so the box keeps its
                    // width as the value changes. Of the 52 units, 44 go to the two buttons with
                    // their margins and 8 are room around the number: a widest label of 30.4 gives
                    // 31 + 52 = 83, with 39 for the middle.
                    const float bw = std::max({std::ceil(lo), std::ceil(hi), 0.0f}) + 52.0f;
                    const Rect box{R - bw * s, y + 3.0f * s, bw * s, 24.0f * s};
                    const Part down{Part::Step{setting, false}}, up{Part::Step{setting, true}};
                    auto end_tone = [&](const Part& p) {
                        const Look l = lit(p);
                        return l == Look::Hovered ? 1 : l == Look::Pressed ? 2 : 0;
                    };
                    fill(g, box, 4.0f * s, c.tint10);
                    const Rect minus{box.x + 2.0f * s, box.y + 2.0f * s, 20.0f * s, 20.0f * s};
                    const Rect plus{box.right() - 22.0f * s, box.y + 2.0f * s, 20.0f * s, 20.0f * s};
                    const Rect middle{box.x + 22.0f * s, box.y, box.w - 44.0f * s, box.h};
                    for (const auto& [end, r, icon] :
                         {std::tuple{down, minus, "minus"}, std::tuple{up, plus, "plus"}}) {
                        const int tone = end_tone(end);
                        if (tone == 1) fill(g, r, 4.0f * s, c.tint20);
                        if (tone == 2) fill(g, r, 4.0f * s, c.foreground.times_alpha(0.3f));
                        if (const auto i = icon_named(icon))
                            g.draw_raw_icon(icons::IconExt::art(*i), r.x + 2.0f * s, r.y + 2.0f * s, 16.0f * s,
                                            16.0f * s, tone == 0 ? c.muted : c.foreground);
                    }
                    const bool typing_here = typing && std::holds_alternative<Typing::Value>(typing->v) &&
                                             std::get<Typing::Value>(typing->v).setting == setting;
                    if (typing_here) {
                        // typing names this setting, so the context must carry the live text
                        // field, which is dereferenced just below.
                        if (!ctx.typed) vantel_core::fatal("the page types only while it has the caret");
                        Rect place = middle;
                        // While this field stands in the middle, the middle is not recorded as a
                        // Number part; the field's layout is kept in out.field instead. The two
                        // ends stay pressable.
                        out.field = widgets::field::draw(
                            g, fonts, *ctx.typed, ctx.typed->text(), place,
                            widgets::field::FieldStyle{.background = widgets::field::Background::None,
                                                       .size = 12.0f,
                                                       .scale = s,
                                                       .text_colour = c.foreground,
                                                       .selection_colour = c.foreground.times_alpha(0.3f),
                                                       .caret_colour = c.foreground,
                                                       .centred = true,
                                                       .font = widgets::field::FieldFont::Mono});
                        g.draw_raw_rounded_outline(box.x, box.y, box.right(), box.bottom(), 4.0f * s, 2.0f * s,
                                                   c.foreground.times_alpha(0.3f));
                    } else {
                        const chrome::Block v = labels.set_in(Face::Value, fonts, st.shown(st.get(ctx.models)), s);
                        chrome::draw_on_baseline(g, 1.0f, *v, middle.x + (middle.w - v->width() * s) / 2.0f,
                                                 y + 18.9f * s, 0, c.foreground, s);
                        record(Part{Part::Number{setting}}, middle);
                    }
                    record(down, minus);
                    record(up, plus);
                },
                [&](const config::setting::Radio& radio) {
                    const std::size_t chosen = radio.chosen(ctx.models).value;
                    const auto layout = config::setting::layout_chips(radio, w, s, [&](std::string_view t) {
                        return labels.set_in(Face::Label, fonts, t, s)->width() * s;
                    });
                    for (const config::setting::Chip& chip : layout.chips) {
                        const Part part{Part::Chip{setting, chip.pick.value}};
                        const Look l = lit(part);
                        const chrome::ChipTone tone = chip.pick.value == chosen ? chrome::ChipTone::Solid
                                                      : l == Look::Hovered      ? chrome::ChipTone::Lifted
                                                      : l == Look::Pressed      ? chrome::ChipTone::Faint
                                                                                : chrome::ChipTone::Muted;
                        const chrome::Block b = labels.set_in(Face::Label, fonts, chip.label, s);
                        const Rect r =
                            chrome::draw_chip_of(g, opacity, theme, *b, x + chip.x, y + chip.y, 24.0f, tone, false, s);
                        record(part, r);
                    }
                },
                [&](const config::setting::Custom& e) {
                    if (e.editor == CustomEditor::Theme) {
                        const Part part{Part::ThemePicker{}};
                        const std::string name = ctx.models.settings ? ctx.models.settings->look.theme : std::string();
                        const float left = label_at.right() + 16.0f * s;
                        const Rect r =
                            chrome::draw_dropdown(g, opacity, theme, fonts, name, Face::Label, left, y + 3.0f * s,
                                                  std::max(R - left, 0.0f), lit(part) == Look::Idle ? 0 : 1, false, s);
                        record(part, r);
                    } else if (e.editor == CustomEditor::HiddenThemes && ctx.models.settings) {
                        std::vector<float> widths;
                        std::vector<chrome::Block> blocks;
                        for (const std::string& name : ctx.models.settings->look.hidden_themes) {
                            blocks.push_back(labels.set_in(Face::Label, fonts, name, s));
                            widths.push_back(blocks.back()->width() * s + 28.0f * s);
                        }
                        const rows::Flowed placed = rows::flow(widths, w, s);
                        std::size_t i = 0;
                        for (const std::string& name : ctx.models.settings->look.hidden_themes) {
                            // The part holds its own copy of the name, because it is kept after
                            // this frame, when the list of hidden themes may have changed.
                            const Part part{Part::Unhide{std::make_shared<const std::string>(name)}};
                            // The label has the first 33 units; the lines are 28 apart, a 20-unit
                            // chip and an 8-unit gap, as row_height counts them.
                            const float cy = y + (28.0f * static_cast<float>(placed.items[i].line) + 33.0f) * s;
                            const auto [chip, mark] = chrome::draw_removable_chip(
                                g, opacity, theme, *blocks[i], x + placed.items[i].x, cy, lit(part) != Look::Idle, s);
                            (void)chip;
                            // The mark alone is recorded, so the rest of the chip takes no press.
                            record(part, mark);
                            ++i;
                        }
                    }
                    // The chips leave the first line to the label, and the matrix goes below both:
                    // with one line of chips it starts at 60. Unlike the level chips, these follow
                    // inert.
                    std::size_t family_lines = 0;
                    if (e.editor == CustomEditor::StemDarkening)
                        family_lines = draw_choice_chips(
                            g, fonts, theme, opacity, x, y, w, 1, kFamilies, clip, s, out,
                            [&](fonts::Family f) { return Part{Part::Family{f}}; },
                            [&](fonts::Family f) { return f == darkening_family; }, inert);
                    if (e.editor == CustomEditor::StemDarkening)
                        draw_cells(g, fonts, theme, opacity, ctx, editors::Matrix::darkening(darkening_family), at,
                                   y + static_cast<float>(family_lines + 1) * 30.0f * s, clip, s, out);
                },
                [](const config::setting::Scale&) {},
            },
            control);
    }
    if (custom && custom->editor == CustomEditor::StemDarkening) return;
    // Stands at the right end of the first line whatever the control. On an inert field it is
    // drawn faint and not recorded.
    if (!field.is_default(ctx.models)) {
        const Part part{Part::Reset{setting}};
        record(part, draw_reset(g, opacity, theme, part, x + w - 30.0f * s, y + 7.0f * s, s));
    }
}

}  // namespace vantel::prefs
