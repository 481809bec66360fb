/*
 * Lays out, draws and hit-reports the key binding rows, the context chips and the filter field,
 * then turns releases and key presses into calls on the editor. Measuring and drawing share the
 * same layout functions, lay_out for rows and context_chips for chips, so the heights an owner
 * reserves match what is drawn as long as width and scale are the same. Widths, offsets and
 * rectangles are in pixels, while the heights handed back are logical units still to be multiplied
 * by the scale. Drawing passes each pressable rectangle to the sink, cut to the clip, and the part
 * later released or edited carries the place and chord it concerns.
 */
#include "vantel/prefs/keymap_view.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

#include <fmt/format.h>
#include "vantel/fonts/fonts.hpp"
#include "vantel/icons/icon_art.hpp"
#include "vantel/surface/scaled.hpp"
#include "vantel/theme/theme.hpp"
#include "vantel/widgets/popover.hpp"
#include "vantel/widgets/text_field.hpp"
#include "vantel_core/fatal.hpp"

namespace vantel::prefs::keys {

namespace {

namespace chrome = widgets::spawner_chrome;
using chrome::Face;
using graphics::Color;
using keymap::action::Category;
using keymap::editor::Chords;
using keymap::editor::Row;
using keymap::editor::SpawnNew;

// The result points into the listing, so a caller must keep that listing alive while it uses the
// section. Null means the category has no entry.
const keymap::editor::Listed* section_of(const keymap::editor::Listing& listing, Category category) {
    for (const keymap::editor::Listed& l : listing.listed)
        if (l.category == category) return &l;
    return nullptr;
}

// An empty optional compares unequal to every part, so no separate check for "nothing hovered" is
// needed.
bool hot(const PointerState& p, const Part& part) { return p.hovered == part || p.pressed == part; }

// 2 pressed, 1 hovered, 0 idle.
std::uint8_t state_of(const PointerState& p, const Part& part) {
    if (p.pressed == part) return 2;
    if (p.hovered == part) return 1;
    return 0;
}

// Slots and chips: 1 pressed, 2 hovered, 3 idle.
std::uint8_t tone_of(const PointerState& p, const Part& part) {
    // Pressed is tested before hovered, so it wins if both name the part. Zero is never returned;
    // draw_contexts uses it for chips whose context is in the editor's set.
    if (p.pressed == part) return 1;
    if (p.hovered == part) return 2;
    return 3;
}

// Needs the clip test too, since a row scrolled partly out of view still has its full rectangle
// here.
bool pointer_in(const PointerState& p, const Rect& r, const Rect& clip) {
    return p.pointer && r.contains(p.pointer->x, p.pointer->y) && clip.contains(p.pointer->x, p.pointer->y);
}

// Block widths are logical, so every layout sum must go through this before it meets a pixel
// value.
float px(const Block& b, float s) { return b->width() * s; }

}  // namespace

Color pulse_fill(const theme::Theme& theme, float phase) {
    // A raised cosine: phase 0 gives 0, 0.25 gives 0.5, 0.5 gives 1, and phase 1 is back at 0. The
    // colour therefore does not jump when the phase wraps.
    const float p = 0.5f - 0.5f * std::cos(2.0f * std::numbers::pi_v<float> * phase);
    return theme::mix(theme.current.foreground.times_alpha(0.1f), theme.current.yellow.times_alpha(0.5f), p);
}

void draw_icon(surface::ScaledGraphics& g, std::string_view name, float x, float y, Color ink, float s) {
    const auto icon = vantel_icons::Icon::from_name(name);
    if (!icon) vantel_core::fatal(fmt::format("the icon catalogue holds \"{}\"", name));
    g.draw_raw_icon(icons::IconExt::art(*icon), x, y, 16.0f * s, 16.0f * s, ink);
}

std::optional<Rect> shown_part(const Rect& r, const Rect& clip) {
    const float left = std::max(r.x, clip.x), top = std::max(r.y, clip.y);
    const float right = std::min(r.right(), clip.right()), bottom = std::min(r.bottom(), clip.bottom());
    // Rectangles that merely touch show nothing. The test is a negated "greater than" so that a
    // NaN edge, which fails every comparison, also ends up as not shown.
    if (!(right > left && bottom > top)) return std::nullopt;
    return Rect{left, top, right - left, bottom - top};
}

void report(const Sink& sink, const Part& part, const Rect& r, const Rect& clip) {
    if (const auto visible = shown_part(r, clip)) sink(part, *visible);
}

// Only the left, top and right edge of the row are used; its height is ignored, and the line
// starts main_lines logical units below the top.
Rect draw_steal_notice(surface::ScaledGraphics& g, chrome::Labels& labels, fonts::Fonts& fonts,
                       const theme::Theme& theme, float opacity, Rect row, float main_lines, std::string_view label,
                       std::uint8_t state, float s) {
    const theme::Colors& c = theme.current;
    const float yn = row.y + main_lines * s;
    draw_icon(g, "warning", row.x + 14.0f * s, yn + 4.0f * s, c.foreground.times_alpha(opacity), s);
    const Block text = labels.set_in(Face::Label, fonts, fmt::format("Taken from {}", label), s);
    chrome::draw_on_baseline(g, opacity, *text, row.x + 39.0f * s, yn + 15.9f * s, 0, c.muted, s);
    const auto icon = vantel_icons::Icon::from_name("arrow-u-up-left");
    VANTEL_ASSERT(icon.has_value(), "the icon catalogue holds \"arrow-u-up-left\"");
    // Turns the state into the slot's tone, which counts the other way: 0, 1, 2 become 3, 2, 1.
    // The clamp keeps a larger state from underflowing.
    return chrome::draw_icon_slot(g, opacity, theme, *icon, row.right() - 34.0f * s, yn,
                                  static_cast<chrome::DiscTone>(3 - std::min<std::uint8_t>(state, 2)), s);
}

float advanced_phase(float phase, bool armed, float dt) {
    if (!armed) return 0.0f;
    const float next = phase + KeymapView::kPulseRate * dt;
    // Dropping the whole part keeps the phase small however long a capture lasts: 0.9 after 0.25
    // seconds becomes 1.2, stored as 0.2. A non-finite sum restarts at 0, because a NaN kept here
    // would feed into every later frame.
    return std::isfinite(next) ? next - std::floor(next) : 0.0f;
}

// The phase returns to 0 on the first frame with nothing armed, so a capture that starts after it
// begins its pulse from the same point.
void KeymapView::advance_pulse(float dt) {
    pulse_phase_ = advanced_phase(pulse_phase_, editor_.armed().has_value(), dt);
}

// Decides what stands at the row's right end and whether the row needs a second line. It places
// nothing itself; draw_rows and rows_height both read the result.
Laid KeymapView::lay_out(fonts::Fonts& fonts, const keymap::KeyMap& map, const Row& row, float width, float s) {
    Laid out;
    out.label = labels_.set_in(Face::Label, fonts, row.label, s);
    if (row.shown_context)
        out.context = std::pair(labels_.set_in(Face::Label, fonts, row.shown_context->label(), s), ContextAt::Beside);

    const auto& armed = editor_.armed();
    if (const auto* chords = std::get_if<Chords>(&row.line)) {
        // Armed state belongs to one place, and holds a chord only when a single cap is being
        // replaced. Arming the whole row leaves that chord empty.
        const bool on_row = armed && armed->place == chords->place;
        Caps caps;
        if (on_row || !chords->chords.empty()) caps.caps.reserve(chords->chords.size() + 1);
        for (const Chord& chord : chords->chords) {
            // With the whole row armed the empty chord matches none, so existing caps stay Bound
            // and the prompt below is added instead.
            const bool replacing = on_row && armed->chord == chord;
            caps.caps.push_back({replacing ? CapState::Replacing : CapState::Bound,
                                 labels_.set_in(Face::SmallStrong, fonts, chord.label(), s), chord});
        }
        if (on_row && !armed->chord)
            caps.caps.push_back({CapState::Prompt, labels_.set_in(Face::SmallStrong, fonts, "Press keys...", s), {}});
        // Caps is stored only when it has at least one entry. The gap count further down relies on
        // this, since size() - 1 would wrap around on an empty vector.
        if (caps.caps.empty())
            out.trail = Unset{labels_.set_in(Face::Label, fonts, "unset", s)};
        else
            out.trail = std::move(caps);
        const keymap::editor::Notice* notice = editor_.notice(map);
        out.noticed = notice && notice->place == chords->place;
    } else if (const auto* summary = std::get_if<keymap::editor::Summary>(&row.line)) {
        out.trail = Summary{labels_.set_in(Face::Small, fonts, summary->summary, s)};
    } else {
        out.trail = Nothing{};
    }

    // Sums the trail exactly as draw_rows will step through it: 10 of padding per cap, 6 between
    // caps, and 18 for the remove mark (2 of gap plus 16 of icon). At scale 1, texts of 20 and 30
    // pixels give 30 + 40 + 6 = 76, or 94 while one is being replaced. Change either side and the
    // caps no longer end at the right margin.
    if (const auto* caps = std::get_if<Caps>(&out.trail)) {
        bool replacing = false;
        for (const Cap& cap : caps->caps) {
            out.chips_width += px(cap.text, s) + 10.0f * s;
            replacing = replacing || cap.state == CapState::Replacing;
        }
        out.chips_width += 6.0f * s * static_cast<float>(caps->caps.size() - 1);
        if (replacing) out.chips_width += 18.0f * s;
    } else if (const auto* unset = std::get_if<Unset>(&out.trail)) {
        out.chips_width = px(unset->text, s);
    } else if (const auto* summary = std::get_if<Summary>(&out.trail)) {
        out.chips_width = px(summary->text, s);
    }

    // The text starts 16 units in and the trail ends 36 before the right edge, which leaves the
    // reset and give-back slots their room.
    float need = 16.0f * s + px(out.label, s);
    const float avail = width - 36.0f * s;
    // Captures need by reference, so it must be called after the context's width has been added.
    // At scale 1 and width 300, avail is 264: a 100 pixel label with 140 of chips makes 8 + 116 +
    // 140 = 264 and stays, while 141 wraps.
    const auto trail_wraps = [&] { return out.chips_width > 0.0f && 8.0f * s + need + out.chips_width > avail; };
    if (out.context) {
        need += 6.0f * s + px(out.context->first, s);
        if (avail < need) {
            // When label and context do not fit together, the context moves down and the row wraps
            // whatever the trail's width. A row has at most two main lines, so the trail then goes
            // to the second one as well.
            out.context->second = ContextAt::Below;
            out.wraps = true;
        } else {
            out.wraps = trail_wraps();
        }
    } else {
        out.wraps = trail_wraps();
    }
    return out;
}

bool KeymapView::lists(const keymap::KeyMap& map, Category category) {
    return section_of(*editor_.listing(map), category) != nullptr;
}

// Must add up to what draw_rows advances by: 24 for the main line, 24 more if the row wraps and 24
// more for a notice, so 72 with both. The width is in pixels although the result is not, and an
// unlisted category takes no height.
float KeymapView::rows_height(fonts::Fonts& fonts, const keymap::KeyMap& map, Category category, float width, float s) {
    const auto listing = editor_.listing(map);
    const keymap::editor::Listed* section = section_of(*listing, category);
    if (!section) return 0.0f;
    float height = 0.0f;
    for (const Row& row : section->rows) {
        const Laid laid = lay_out(fonts, map, row, width, s);
        height += 24.0f * (1.0f + static_cast<float>(laid.wraps) + static_cast<float>(laid.noticed));
    }
    return height;
}

// Flows the chips left to right within 16 unit margins. At scale 1 and width 200, chips of 80 and
// 70 take 16 to 96 and 104 to 174; a third of 60 would run from 182 past the limit of 184, so it
// opens the next row at 16.
ContextChips KeymapView::context_chips(fonts::Fonts& fonts, const keymap::KeyMap& map, float width, float s) {
    const auto listing = editor_.listing(map);
    ContextChips out;
    float x = 16.0f * s;
    std::size_t row = 0;
    for (const Context& context : listing->contexts) {
        const Block text = labels_.set_in(Face::Label, fonts, context.label(), s);
        const float w = px(text, s) + 16.0f * s;
        // A chip that starts its row stays on it however wide it is.
        if (x > 16.0f * s && x + w > width - 16.0f * s) {
            ++row;
            x = 16.0f * s;
        }
        // The row step of 28 is the 20 high chip plus the gap of 8 that contexts_height counts.
        out.chips.push_back({text, context, {x, static_cast<float>(row) * 28.0f * s}});
        x += w + 8.0f * s;
    }
    // Without contexts this still answers one row, so contexts_height is then 20 and not negative.
    out.rows = row + 1;
    return out;
}

float KeymapView::contexts_height(fonts::Fonts& fonts, const keymap::KeyMap& map, float width, float s) {
    const auto rows = static_cast<float>(context_chips(fonts, map, width, s).rows);
    return 20.0f * rows + 8.0f * (rows - 1.0f);
}

void KeymapView::draw_contexts(surface::ScaledGraphics& g, const DrawContext& ctx, Point origin, float width, Rect clip,
                               const Sink& sink) {
    const ContextChips chips = context_chips(ctx.fonts, ctx.map, width, ctx.s);
    for (const ContextChip& chip : chips.chips) {
        const Part part{Edit{Toggle{chip.context}}};
        // A context already in the editor's set keeps tone 0, so hover and press do not show on
        // it. It is still reported below and can be toggled again.
        const std::uint8_t tone = editor_.contexts().contains(chip.context) ? 0 : tone_of(ctx.pointer, part);
        const Rect r = chrome::draw_tag_chip(g, ctx.opacity, ctx.theme, *chip.text, origin.x + chip.offset.x,
                                             origin.y + chip.offset.y, static_cast<chrome::ChipTone>(tone), ctx.s);
        report(sink, part, r, clip);
    }
}

chrome::FieldDrawn KeymapView::draw_filter(surface::ScaledGraphics& g, const DrawContext& ctx,
                                           const widgets::text_field::TextField& field, bool quiet, Rect rect,
                                           Rect clip, const Sink& sink) {
    const auto listing = editor_.listing(ctx.map);
    const std::string counts = fmt::format("{} / {}", listing->shown, listing->total);
    const bool clear_hot = hot(ctx.pointer, Part{Clear{}});
    chrome::FieldDrawn drawn =
        chrome::draw_field(g, ctx.opacity, ctx.theme, ctx.fonts, field, "Filter by action or key...", counts, rect,
                           false, quiet, clear_hot, ctx.s);
    report(sink, Part{Filter{}}, rect, clip);
    // The clear rectangle is present only when the field drew one, and it is reported after the
    // field itself.
    if (drawn.clear) report(sink, Part{Clear{}}, *drawn.clear, clip);
    return drawn;
}

// Within a row the wide part is reported first and the caps, marks and slots lying on it
// afterwards. A hit test over these rectangles has to prefer the later one, or the row would cover
// them.
void KeymapView::draw_rows(surface::ScaledGraphics& g, const DrawContext& ctx, Category category, Rect rect, Rect clip,
                           const Sink& sink) {
    // Held for the whole function because section and the rows point into it.
    const auto listing = editor_.listing(ctx.map);
    const keymap::editor::Listed* section = section_of(*listing, category);
    if (!section) return;
    const float s = ctx.s, opacity = ctx.opacity;
    const theme::Colors& c = ctx.theme.current;
    const float x = rect.x, right = rect.x + rect.w;
    const keymap::editor::Notice* notice = editor_.notice(ctx.map);
    float y = rect.y;
    for (const Row& row : section->rows) {
        const Laid laid = lay_out(ctx.fonts, ctx.map, row, rect.w, s);
        const float main_lines = 24.0f * (1.0f + static_cast<float>(laid.wraps));
        const Rect main{x, y, rect.w, main_lines * s};
        const auto* chords = std::get_if<Chords>(&row.line);
        const bool spawn = std::holds_alternative<SpawnNew>(row.line);

        if (chords) {
            // Lit by position and not by the hovered part, so the row stays lit while the pointer
            // is on one of its caps.
            if (pointer_in(ctx.pointer, main, clip))
                g.draw_raw_rect(main.x, main.y, main.right(), main.bottom(), c.surface_mid.times_alpha(opacity));
            report(sink, Part{Edit{ArmRow{chords->place}}}, main, clip);
        } else if (spawn) {
            if (hot(ctx.pointer, Part{Spawn{}}))
                g.draw_raw_rect(main.x, main.y, main.right(), main.bottom(), c.surface_mid.times_alpha(opacity));
            report(sink, Part{Spawn{}}, main, clip);
            draw_icon(g, "plus", x + 14.0f * s, y + 4.0f * s, c.muted.times_alpha(opacity), s);
        }

        const float label_x = x + (spawn ? 39.0f : 16.0f) * s;
        const float baseline = y + 15.9f * s;
        const Rect label_at =
            chrome::draw_on_baseline(g, opacity, *laid.label, label_x, baseline, 0, chords ? c.foreground : c.muted, s);
        if (laid.context) {
            const auto& [text, at] = *laid.context;
            if (at == ContextAt::Beside)
                chrome::draw_on_baseline(g, opacity, *text, label_at.right() + 6.0f * s, baseline, 0, c.muted, s);
            else
                chrome::draw_on_baseline(g, opacity, *text, label_x, baseline + 24.0f * s, 0, c.muted, s);
        }

        // The trail moves to the second line of a wrapped row, while the label and the reset slot
        // stay on the first.
        const float yc = laid.wraps ? y + 24.0f * s : y;
        if (const auto* caps = std::get_if<Caps>(&laid.trail)) {
            VANTEL_ASSERT(chords != nullptr, "only a binding holds caps");
            // Starts far enough left for the last cap, or its remove mark, to end 36 units before
            // the right edge.
            float cx = right - 36.0f * s - laid.chips_width;
            for (const Cap& cap : caps->caps) {
                const float plate_y = yc + 4.0f * s;
                const float plate_w = px(cap.text, s) + 10.0f * s;
                if (cap.state == CapState::Bound) {
                    const Part part{Edit{ArmChord{chords->place, cap.chord}}};
                    const float fill = hot(ctx.pointer, part) ? 0.2f : 0.1f;
                    widgets::popover::draw_cap_plated(g, cx, plate_y, *cap.text,
                                                      c.foreground.times_alpha(fill * opacity),
                                                      c.foreground.times_alpha(0.7f * opacity), s);
                    report(sink, part, {cx, plate_y, plate_w, 16.0f * s}, clip);
                    cx += plate_w + 6.0f * s;
                    continue;
                }
                // Replacing and prompt caps share the pulse. Neither plate reports a part of its
                // own, so a press on it falls to the row beneath.
                widgets::popover::draw_cap_plated(g, cx, plate_y, *cap.text,
                                                  pulse_fill(ctx.theme, pulse_phase_).times_alpha(opacity),
                                                  c.foreground.times_alpha(opacity), s);
                if (cap.state == CapState::Replacing) {
                    const Part part{Edit{Remove{chords->place, cap.chord}}};
                    const Rect mark{cx + plate_w + 2.0f * s, plate_y, 16.0f * s, 16.0f * s};
                    draw_icon(g, "x", mark.x, mark.y,
                              (hot(ctx.pointer, part) ? c.foreground : c.muted).times_alpha(opacity), s);
                    report(sink, part, mark, clip);
                    // Steps over the gap of 2, the mark of 16 and the usual 6 between caps.
                    cx += plate_w + 24.0f * s;
                } else {
                    cx += plate_w + 6.0f * s;
                }
            }
        } else if (const auto* unset = std::get_if<Unset>(&laid.trail)) {
            chrome::draw_on_baseline(g, opacity, *unset->text, right - 36.0f * s, yc + 15.9f * s, 2,
                                     c.muted.times_alpha(0.7f), s);
        } else if (const auto* summary = std::get_if<Summary>(&laid.trail)) {
            chrome::draw_on_baseline(g, opacity, *summary->text, right - 36.0f * s, yc + 15.5f * s, 2, c.muted, s);
        }

        // A binding at its default offers no reset, so nothing is reported for it either.
        if (chords && !chords->at_default) {
            const Part part{Edit{Reset{chords->place}}};
            const auto icon = vantel_icons::Icon::from_name("arrow-counter-clockwise");
            VANTEL_ASSERT(icon.has_value(), "the icon catalogue holds \"arrow-counter-clockwise\"");
            const Rect slot = chrome::draw_icon_slot(g, opacity, ctx.theme, *icon, right - 34.0f * s, y,
                                                     static_cast<chrome::DiscTone>(tone_of(ctx.pointer, part)), s);
            report(sink, part, slot, clip);
        }

        if (laid.noticed) {
            // lay_out sets noticed from the same editor and map that notice was read from, so the
            // pointer cannot be null here.
            VANTEL_ASSERT(notice != nullptr, "a notice is laid out only while it stands");
            const Part part{Edit{GiveBack{}}};
            const Rect back =
                draw_steal_notice(g, labels_, ctx.fonts, ctx.theme, opacity, {x, y, rect.w, 0.0f}, main_lines,
                                  keymap::editor::label(notice->taken_from), state_of(ctx.pointer, part), s);
            report(sink, part, back, clip);
        }
        y += (main_lines + (laid.noticed ? 24.0f : 0.0f)) * s;
    }
}

void KeymapView::edit(const Edit& edit, keymap::editor::Editor::SavedMap& map) {
    std::visit(
        [&](const auto& e) {
            using T = std::decay_t<decltype(e)>;
            // T has const and the reference stripped, without which no comparison would match. The
            // last branch takes whatever is left, now GiveBack alone; a new kind of edit needs its
            // own branch above, or it would compile and act as a give-back.
            if constexpr (std::is_same_v<T, Toggle>) {
                editor_.toggle_context(e.context);
            } else if constexpr (std::is_same_v<T, ArmRow>) {
                editor_.arm(e.place);
            } else if constexpr (std::is_same_v<T, ArmChord>) {
                editor_.arm(e.place, e.chord);
            } else if constexpr (std::is_same_v<T, Remove>) {
                editor_.remove(e.place, e.chord, map);
            } else if constexpr (std::is_same_v<T, Reset>) {
                editor_.reset(e.place, map);
            } else {
                // A give-back pressed in one frame may be released after the map moved on.
                if (editor_.notice(map.value())) editor_.give_back(map);
            }
        },
        edit);
}

// Edits and clearing the query are finished here. The filter and spawn parts change nothing in the
// view and only tell the owner what to open. The final branch stands for Spawn, the one
// alternative left.
KeymapView::Released KeymapView::release(const Part& part, keymap::editor::Editor::SavedMap& map) {
    if (const auto* e = std::get_if<Edit>(&part)) {
        edit(*e, map);
    } else if (std::holds_alternative<Clear>(part)) {
        editor_.set_query({});
    } else if (std::holds_alternative<Filter>(part)) {
        return Released::TypeFilter;
    } else {
        return Released::OpenSpawnBinder;
    }
    return Released::Done;
}

KeymapView::Keyed KeymapView::key(input::KeyCode code, std::optional<char32_t> character, keymap::chord::Mods mods,
                                  bool repeat, bool modifier_alone, keymap::editor::Editor::SavedMap& map) {
    // Tested first, so that repeats and lone modifiers are also answered NotArmed when nothing is
    // being captured, and the owner can use them elsewhere.
    if (!editor_.armed()) return Keyed::NotArmed;
    // Returns before the editor sees the key, so a key still held down from before the capture is
    // not taken as the new chord.
    if (repeat || modifier_alone) return Keyed::Waiting;
    editor_.key(code, character, mods, map);
    // Escape is passed to the editor like any other key; the answer here is then chosen from the
    // key code alone.
    return code == input::KeyCode::Escape ? Keyed::Cancelled : Keyed::Bound;
}

}  // namespace vantel::prefs::keys
