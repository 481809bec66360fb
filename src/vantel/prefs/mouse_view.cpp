/*
 * Lays out and draws the list of mouse gestures with their trigger caps, then the row of smart
 * zoom choices, and carries out the edits made there. `lay_out` measures one row, and both
 * `height` and `draw` go through it, so the space asked for matches what is painted. While
 * drawing, each part that can be pressed is handed to the sink together with the `Edit` it stands
 * for. `edit` later takes such a value and passes it to the editor, whose armed place and notice
 * feed back into the next layout.
 */
#include "vantel/prefs/mouse_view.hpp"

#include <algorithm>
#include <array>
#include <cmath>

#include <fmt/format.h>
#include "vantel/fonts/fonts.hpp"
#include "vantel/surface/scaled.hpp"
#include "vantel/theme/theme.hpp"
#include "vantel/widgets/popover.hpp"
#include "vantel_core/fatal.hpp"

namespace vantel::prefs::mouse {

namespace {

namespace chrome = widgets::spawner_chrome;
using chrome::Face;
using mousemap::ClickGesture;
using mousemap::DragGesture;
using mousemap::ScrollGesture;

// One smart zoom chip. An empty command means that smart zoom is off, which is a choice of its own
// and not a missing value.
struct Choice {
    std::optional<ViewCommand> command;
    std::string_view text;
};
constexpr std::array<Choice, 4> kSmartZoom{{{std::nullopt, "Off"},
                                            {ViewCommand::ResetZoom, "100%"},
                                            {ViewCommand::Fit, "Fit"},
                                            {ViewCommand::ToggleDouble, "2x"}}};

// A pressed part stays lit even when the pointer is no longer over it.
bool hot(const PointerState& p, const Edit& e) { return p.hovered == e || p.pressed == e; }

// Reports only the part inside the clip, and nothing at all for a part that is wholly outside it.
void report(const Sink& sink, const Edit& edit, const Rect& r, const Rect& clip) {
    if (const auto visible = keys::shown_part(r, clip)) sink(edit, *visible);
}

float px(const Block& b, float s) { return b->width() * s; }

// Must match what `draw` paints: 5 units of padding at either side of the text, and for a cap
// being replaced another 18, a gap of 2 and the 16-unit remove mark. A text of 20 units takes 30,
// or 48 while replacing.
float cap_width(const LaidCap& cap, float s) {
    return px(cap.text, s) + 10.0f * s + (cap.state == CapState::Replacing ? 18.0f * s : 0.0f);
}

}  // namespace

std::string_view label(const Place& place) {
    switch (place.kind) {
        case Place::Kind::Drag: {
            constexpr std::string_view names[] = {"Drag to pan", "Drag to select", "Drag to cut cords",
                                                  "Drag to teleport cords", "Drag to zoom"};
            // Indexed by the gesture's enum value, so the names must keep the order of
            // `DragGesture`; the scroll names at the end depend on `ScrollGesture` in the same
            // way.
            return names[static_cast<int>(place.drag)];
        }
        case Place::Kind::Click:
            switch (place.click.kind) {
                case ClickGesture::Kind::CanvasMenu: return "Click for the canvas menu";
                case ClickGesture::Kind::Browser: return "Click for the browser";
                // Leaves only the inner switch; a view click is then named by its command below.
                case ClickGesture::Kind::View: break;
            }
            switch (place.click.command) {
                case ViewCommand::ResetZoom: return "Click to zoom to 100%";
                case ViewCommand::Fit: return "Click to fit the patch";
                case ViewCommand::ToggleDouble: break;
            }
            return "Click to zoom 2x and back";
        case Place::Kind::Scroll: break;
    }
    constexpr std::string_view scrolls[] = {"Scroll to zoom", "Scroll to pan", "Scroll to pan sideways"};
    return scrolls[static_cast<int>(place.scroll)];
}

// Scroll places show no scope, and whatever their `scope` field holds is ignored.
std::optional<std::string_view> scope_text(const Place& place) {
    if (place.kind == Place::Kind::Scroll) return std::nullopt;
    return place.scope == mousemap::Scope::Anywhere ? "anywhere" : "on empty canvas";
}

void MouseView::advance_pulse(float dt) {
    pulse_phase_ = keys::advanced_phase(pulse_phase_, editor_.armed().has_value(), dt);
}

// Positions are pixels from the row's left edge and `line` counts from the row's top, so the
// result does not depend on where the row is drawn. `width` is in pixels too.
Laid MouseView::lay_out(fonts::Fonts& fonts, const mousemap::MouseMap& map, const mousemap::editor::Row& row,
                        float width, float s) {
    Laid out;
    out.label = labels_.set_in(Face::Label, fonts, label(row.place), s);
    if (const auto scope = scope_text(row.place)) out.scope = labels_.set_in(Face::Label, fonts, *scope, s);
    for (std::string_view shadow : row.shadowed_by)
        out.shadowed.push_back(labels_.set_in(Face::Label, fonts, fmt::format("Comes before {}", shadow), s));

    const auto& armed = editor_.armed();
    const bool on_row = armed && armed->place == row.place;
    out.caps.reserve(row.triggers.size() + 1);
    for (const Trigger& t : row.triggers) {
        // If the place is armed for a new trigger, `armed->trigger` is empty and equals no cap, so
        // none shows as being replaced.
        const bool replacing = on_row && armed->trigger == t;
        out.caps.push_back({labels_.set_in(Face::SmallStrong, fonts, t.label(), s), 0, 0.0f,
                            replacing ? CapState::Replacing : CapState::Bound, t});
    }
    // The row ends in exactly one extra cap: the prompt while the place waits for a new trigger,
    // otherwise the plus, which also stays while an existing cap is being replaced. The list is
    // therefore never empty, and `size() - 1` below cannot wrap.
    if (!on_row || armed->trigger) {
        out.caps.push_back({labels_.set_in(Face::SmallStrong, fonts, "+", s), 0, 0.0f, CapState::Add, {}});
    } else {
        const std::string_view prompt = row.place.kind == Place::Kind::Scroll ? "Scroll..." : "Press a button...";
        out.caps.push_back({labels_.set_in(Face::SmallStrong, fonts, prompt, s), 0, 0.0f, CapState::Prompt, {}});
    }

    float head = 16.0f * s + px(out.label, s) + 8.0f * s;
    if (out.scope) head += 6.0f * s + px(*out.scope, s);
    // The right 36 units stay free of caps, on the label's line as well as on lines of their own.
    const float avail = width - 36.0f * s;
    float all = 0.0f;
    for (const LaidCap& cap : out.caps) all += cap_width(cap, s);
    all += 6.0f * s * static_cast<float>(out.caps.size() - 1);

    // Lines of caps, each right-aligned to end 36 units before the row's right.
    struct Line {
        std::size_t first = 0, end = 0;
        float width = 0.0f;
    };
    std::vector<Line> lines;
    const bool beside = head + all <= avail;
    if (beside) {
        lines.push_back({0, out.caps.size(), all});
    } else {
        // The 36 units at the right and the 16-unit margin at the left.
        const float room = width - 52.0f * s;
        std::size_t i = 0;
        while (i < out.caps.size()) {
            // The first cap of a line is taken without a test, so one wider than the room gets a
            // line to itself and the loop still moves on. With a room of 100 and caps of 40, 40
            // and 30 at scale 1, the first two make 86; the third would make 122 and starts a new
            // line.
            Line line{i, 0, cap_width(out.caps[i], s)};
            ++i;
            while (i < out.caps.size() && line.width + 6.0f * s + cap_width(out.caps[i], s) <= room)
                line.width += 6.0f * s + cap_width(out.caps[i++], s);
            line.end = i;
            lines.push_back(line);
        }
    }
    for (std::size_t l = 0; l < lines.size(); ++l) {
        float x = width - 36.0f * s - lines[l].width;
        for (std::size_t i = lines[l].first; i < lines[l].end; ++i) {
            out.caps[i].line = beside ? 0 : l + 1;
            out.caps[i].x = x;
            x += cap_width(out.caps[i], s) + 6.0f * s;
        }
    }
    out.lines = beside ? 1 : lines.size() + 1;
    const mousemap::editor::Notice* notice = editor_.notice(map);
    out.noticed = notice && notice->place == row.place;
    return out;
}

// Two lines when the label, its margin and gap of 24 units, and the chips do not fit before the
// free 36 units at the right. `draw` adds up the chips by the same sum, and the two must be
// changed together.
float MouseView::smart_zoom_lines(fonts::Fonts& fonts, float width, float s) {
    float chips = 6.0f * s * static_cast<float>(kSmartZoom.size() - 1);
    for (const Choice& c : kSmartZoom) chips += px(labels_.set_in(Face::Label, fonts, c.text, s), s) + 16.0f * s;
    const float label_width = px(labels_.set_in(Face::Label, fonts, "Smart zoom", s), s);
    return 24.0f * s + label_width + chips > width - 36.0f * s ? 2.0f : 1.0f;
}

// Takes the width in pixels but answers in logical units, 24 a line. A row with two lines of caps,
// a notice and one shadowing entry counts four lines, or 96. `draw` must step down by the same
// amounts.
float MouseView::height(fonts::Fonts& fonts, const mousemap::MouseMap& map, float width, float s) {
    float height = 0.0f;
    for (const mousemap::editor::Row& row : mousemap::editor::Editor::rows(map)) {
        const Laid laid = lay_out(fonts, map, row, width, s);
        height += 24.0f * static_cast<float>(laid.lines + (laid.noticed ? 1 : 0) + laid.shadowed.size());
    }
    return height + 24.0f * smart_zoom_lines(fonts, width, s);
}

void MouseView::draw(surface::ScaledGraphics& g, const DrawContext& ctx, Rect rect, Rect clip, const Sink& sink) {
    const float s = ctx.s, opacity = ctx.opacity;
    const theme::Colors& c = ctx.theme.current;
    const float x = rect.x, right = rect.x + rect.w;
    const mousemap::editor::Notice* notice = editor_.notice(ctx.map);
    float y = rect.y;
    for (const mousemap::editor::Row& row : mousemap::editor::Editor::rows(ctx.map)) {
        const Laid laid = lay_out(ctx.fonts, ctx.map, row, rect.w, s);
        const float main_lines = 24.0f * static_cast<float>(laid.lines);
        const Rect main{x, y, rect.w, main_lines * s};
        const Edit arm{ArmPlace{row.place}};
        const Point* p = ctx.pointer.pointer ? &*ctx.pointer.pointer : nullptr;
        // Tested against the clip as well, so a row does not light up where it is scrolled out of
        // view.
        if (p && main.contains(p->x, p->y) && clip.contains(p->x, p->y))
            g.draw_raw_rect(main.x, main.y, main.right(), main.bottom(), c.surface_mid.times_alpha(opacity));
        // The whole row goes to the sink before the caps painted on it, so reports arrive from
        // back to front.
        report(sink, arm, main, clip);

        const float baseline = y + 15.9f * s;
        const Rect label_at =
            chrome::draw_on_baseline(g, opacity, *laid.label, x + 16.0f * s, baseline, 0, c.foreground, s);
        if (laid.scope)
            chrome::draw_on_baseline(g, opacity, **laid.scope, label_at.right() + 6.0f * s, baseline, 0, c.muted, s);

        for (const LaidCap& cap : laid.caps) {
            const float plate_x = x + cap.x;
            // The 4 units centre a 16-unit cap in its 24-unit line.
            const float plate_y = y + (24.0f * static_cast<float>(cap.line) + 4.0f) * s;
            const float plate_w = px(cap.text, s) + 10.0f * s;
            switch (cap.state) {
                case CapState::Bound: {
                    const Edit part{ArmCap{row.place, cap.trigger}};
                    widgets::popover::draw_cap_plated(
                        g, plate_x, plate_y, *cap.text,
                        c.foreground.times_alpha((hot(ctx.pointer, part) ? 0.2f : 0.1f) * opacity),
                        c.foreground.times_alpha(0.7f * opacity), s);
                    report(sink, part, {plate_x, plate_y, plate_w, 16.0f * s}, clip);
                    break;
                }
                case CapState::Replacing:
                case CapState::Prompt: {
                    widgets::popover::draw_cap_plated(g, plate_x, plate_y, *cap.text,
                                                      keys::pulse_fill(ctx.theme, pulse_phase_).times_alpha(opacity),
                                                      c.foreground.times_alpha(opacity), s);
                    // A prompt has no trigger yet, so it gets no remove mark.
                    if (cap.state == CapState::Prompt) break;
                    const Edit part{Remove{row.place, cap.trigger}};
                    // Sits in the extra width that `cap_width` keeps for a cap being replaced.
                    const Rect mark{plate_x + plate_w + 2.0f * s, plate_y, 16.0f * s, 16.0f * s};
                    keys::draw_icon(g, "x", mark.x, mark.y,
                                    (hot(ctx.pointer, part) ? c.foreground : c.muted).times_alpha(opacity), s);
                    report(sink, part, mark, clip);
                    break;
                }
                // The plus is not reported on its own: a press on it falls to the row's area,
                // which carries the same `arm` edit. That is also why it brightens when any bare
                // part of the row is hovered.
                case CapState::Add:
                    widgets::popover::draw_cap_plated(
                        g, plate_x, plate_y, *cap.text,
                        c.foreground.times_alpha((hot(ctx.pointer, arm) ? 0.2f : 0.05f) * opacity),
                        c.muted.times_alpha(opacity), s);
                    break;
            }
        }

        float below = y + main_lines * s;
        if (laid.noticed) {
            // Holds because `lay_out` set `noticed` from the same editor and map that gave
            // `notice` before the loop.
            VANTEL_ASSERT(notice != nullptr, "a notice is laid out only while it stands");
            const Edit part{GiveBack{}};
            // Pressed is tested before hovered, since both can be true at once.
            const std::uint8_t state = ctx.pointer.pressed == part ? 2 : ctx.pointer.hovered == part ? 1 : 0;
            const Rect back = keys::draw_steal_notice(g, labels_, ctx.fonts, ctx.theme, opacity, {x, y, rect.w, 0.0f},
                                                      main_lines, label(notice->taken_from), state, s);
            report(sink, part, back, clip);
            below += 24.0f * s;
        }
        for (const Block& shadow : laid.shadowed) {
            keys::draw_icon(g, "info", x + 14.0f * s, below + 4.0f * s, c.muted.times_alpha(opacity), s);
            chrome::draw_on_baseline(g, opacity, *shadow, x + 39.0f * s, below + 15.9f * s, 0, c.muted, s);
            below += 24.0f * s;
        }
        y = below;
    }

    chrome::draw_on_baseline(g, opacity, *labels_.set_in(Face::Label, ctx.fonts, "Smart zoom", s), x + 16.0f * s,
                             y + 15.9f * s, 0, c.foreground, s);
    const bool two_lines = smart_zoom_lines(ctx.fonts, rect.w, s) > 1.0f;
    float chips = 6.0f * s * static_cast<float>(kSmartZoom.size() - 1);
    for (const Choice& choice : kSmartZoom)
        chips += px(labels_.set_in(Face::Label, ctx.fonts, choice.text, s), s) + 16.0f * s;
    float cx = right - 36.0f * s - chips;
    // The chips start 2 units into their line, so on a second line they start at 24 + 2 = 26.
    const float top = y + (two_lines ? 26.0f : 2.0f) * s;
    for (const Choice& choice : kSmartZoom) {
        const Edit part{SetSmartZoom{choice.command}};
        // The chosen chip keeps its tone even when pressed or hovered. An unset smart zoom
        // compares equal to the empty command, which marks the Off chip.
        const std::uint8_t tone = ctx.map.smart_zoom() == choice.command ? 0
                                  : ctx.pointer.pressed == part          ? 1
                                  : ctx.pointer.hovered == part          ? 2
                                                                         : 3;
        const Block text = labels_.set_in(Face::Label, ctx.fonts, choice.text, s);
        const Rect r =
            chrome::draw_tag_chip(g, opacity, ctx.theme, *text, cx, top, static_cast<chrome::ChipTone>(tone), s);
        report(sink, part, r, clip);
        // Moves on by the width really drawn, while the start was worked out from text plus 16
        // units; the chips end at the right margin only while the two agree.
        cx += r.w + 6.0f * s;
    }
}

// Arming changes only the editor's state; removing, setting smart zoom and giving back are passed
// the saved map. The last branch takes whatever has no branch of its own, so a new kind of `Edit`
// needs one here or it would act as a give-back.
void MouseView::edit(const Edit& edit, mousemap::editor::Editor::SavedMap& map) {
    std::visit(
        [&](const auto& e) {
            using T = std::decay_t<decltype(e)>;
            if constexpr (std::is_same_v<T, ArmPlace>) {
                editor_.arm(e.place);
            } else if constexpr (std::is_same_v<T, ArmCap>) {
                editor_.arm(e.place, e.trigger);
            } else if constexpr (std::is_same_v<T, Remove>) {
                editor_.remove(e.place, e.trigger, map);
            } else if constexpr (std::is_same_v<T, SetSmartZoom>) {
                editor_.set_smart_zoom(e.command, map);
            } else {
                // A give-back pressed in one frame may be released after the map moved on.
                if (editor_.notice(map.value())) editor_.give_back(map);
            }
        },
        edit);
}

}  // namespace vantel::prefs::mouse
