/*
 * Runs the key binding screen: it routes keys and pointer presses to a filter field and a binding
 * editor, and draws the bindings in columns that scroll under a fixed filter and chip area. Each
 * completed draw records the rectangles of what it drew, and the press and release handlers
 * hit-test against those, so input acts on what was last on screen. A press is remembered and
 * takes effect on release, and only if the pointer is still over the same part. Closing merely
 * sets a flag; draw plays the fade and returns false when it has ended.
 */
#include "vantel/screens/hotkeys/hotkeys.hpp"

#include <algorithm>
#include <array>
#include <cmath>

#include "vantel/icons/icon_art.hpp"
#include "vantel/keymap/keymap.hpp"
#include "vantel/prefs/page.hpp"
#include "vantel/surface/scaled.hpp"
#include "vantel/theme/theme.hpp"
#include "vantel/widgets/spawner_chrome.hpp"

namespace vantel::screens::hotkeys {

namespace chrome = widgets::spawner_chrome;
using keymap::action::Category;
using keymap::action::Tag;

namespace {

// Quadratic ease in and out over 0 to 1: 0.25 gives 0.125, 0.5 gives 0.5 and 0.75 gives 0.875.
float ease(float p) { return p < 0.5f ? 2.0f * p * p : 1.0f - (2.0f - 2.0f * p) * (2.0f - 2.0f * p) / 2.0f; }

// Right and bottom edges are excluded, so a point on the border of two touching rectangles hits
// just one of them.
bool contains(const Rect& r, float x, float y) { return x >= r.x && y >= r.y && x < r.right() && y < r.bottom(); }

// The edits that wait for a key keep the capture they start; every other press gives it up.
bool arms(const keys::Part& part) {
    const auto* edit = std::get_if<keys::Edit>(&part);
    return edit && (std::holds_alternative<keys::ArmRow>(*edit) || std::holds_alternative<keys::ArmChord>(*edit) ||
                    std::holds_alternative<keys::Remove>(*edit));
}

// A character a filter takes as text: printable, and typed with neither Ctrl nor Alt.
bool types_text(std::optional<char32_t> character, keymap::chord::Mods mods) {
    // Super is not tested here; the caller deals with it, because there it also depends on whether
    // the key repeats.
    if (!character || mods.ctrl || mods.alt) return false;
    const char32_t c = *character;
    // Leaves out the control characters below 32 and the range from 127 to 159, which a key such
    // as Delete may report as its character.
    return c >= 32 && !(c >= 127 && c <= 159);
}

constexpr float kFieldTop = 44.0f, kChipsTop = 84.0f;
// Above the header, the header, below the rows, the closing line.
constexpr float kAbove = 12.0f, kHeader = 28.0f, kBelow = 11.0f, kLine = 2.0f;

}  // namespace

// Edits must match in full, so that releasing over another row's button does nothing. For the
// other parts the kind alone is enough.
bool same_part(const keys::Part& a, const keys::Part& b) {
    if (a.index() != b.index()) return false;
    if (std::holds_alternative<keys::Edit>(a)) return a == b;
    return true;
}

Hotkeys::Hotkeys() {
    scroll_.stiffness = kStiffness;
    scroll_.damping = kDamping;
}

// Searches backwards because later regions are drawn on top, so the last one recorded wins. The
// pointer refers into regions_ and is dangling once draw replaces that list.
const std::pair<keys::Part, Rect>* Hotkeys::region_at(float x, float y) const {
    for (auto it = regions_.rbegin(); it != regions_.rend(); ++it)
        if (contains(it->second, x, y)) return &*it;
    return nullptr;
}

// The field and the editor's query have to be emptied together, since the listing follows the
// query and not the field.
void Hotkeys::empty_filter() {
    filter_ = widgets::text_field::TextField{};
    view_.editor().set_query({});
}

void Hotkeys::filter_key(std::optional<input::KeyCode> code, std::optional<char32_t> character,
                         keymap::chord::Mods mods) {
    (void)filter_.key(code, character, mods);
    // Keys that only move the caret leave the text as it was, and then the query is not set again.
    if (filter_.text() != view_.editor().query()) view_.editor().set_query(filter_.text());
}

void Hotkeys::key(input::KeyCode code, std::optional<char32_t> character, keymap::chord::Mods mods, bool repeat,
                  SavedMap& map) {
    // While a chord is captured every first press is the chord, Escape included.
    if (view_.editor().armed()) {
        // Repeats are swallowed, so holding down the key that was just pressed cannot reach the
        // capture.
        if (!repeat) view_.editor().key(code, character, mods, map);
        return;
    }
    // Escape empties a filter that has text and closes the screen only when there is none.
    if (code == input::KeyCode::Escape) {
        if (!filter_.text().empty())
            empty_filter();
        else
            closing_ = true;
        return;
    }
    // Repeats go to the field whatever they are, so a held Backspace keeps deleting and a held
    // help key never reaches the closing test below. A first press with Super held skips this
    // branch even if it carries a character, which gives the help binding its chance.
    if ((types_text(character, mods) && !(mods.super_key && !repeat)) || repeat) {
        filter_key(code, character, mods);
        return;
    }
    // The help key closes the screen it opened; only a key that types nothing gets that far.
    static constexpr std::array<keymap::Context, 1> global{keymap::context::Global};
    const auto action = map.value().resolve(global, keymap::KeyPress::of(code, character, mods));
    if (action && action->tag() == Tag::ShowHelp) {
        closing_ = true;
        return;
    }
    filter_key(code, character, mods);
}

void Hotkeys::press(float x, float y, fonts::Fonts* fonts) {
    const auto* hit = region_at(x, y);
    if (!hit) {
        pressed_.reset();
        view_.editor().disarm();
        return;
    }
    // Kept as a copy, because draw may replace the regions between press and release.
    pressed_ = *hit;
    if (!arms(hit->first)) view_.editor().disarm();
    // The layout comes from the last draw, so before the first one a press leaves the caret alone.
    // Resetting the clock restarts the field's timing from the click.
    if (std::holds_alternative<keys::Filter>(hit->first) && filter_layout_ && fonts) {
        filter_.place_caret(filter_layout_->caret_at(*fonts, filter_.text(), x));
        filter_.clock = 0.0f;
    }
}

std::optional<Rect> Hotkeys::released(float x, float y, SavedMap& map) {
    // The press is taken out first, so every return below leaves nothing pressed.
    const std::optional<std::pair<keys::Part, Rect>> pressed = std::exchange(pressed_, std::nullopt);
    if (!pressed) return std::nullopt;
    const auto* hit = region_at(x, y);
    if (!hit || !same_part(hit->first, pressed->first)) return std::nullopt;
    const keys::Part& part = hit->first;
    // The rectangle goes back to the caller, which is the one to act on this part; nothing is
    // changed here.
    if (std::holds_alternative<keys::Spawn>(part)) return hit->second;
    if (std::holds_alternative<keys::Clear>(part)) {
        empty_filter();
        return std::nullopt;
    }
    if (const auto* edit = std::get_if<keys::Edit>(&part)) view_.edit(*edit, map);
    return std::nullopt;
}

void Hotkeys::scroll(bool pixels, float amount) {
    // Moving value and target by the same amount and stopping the spring shifts the content at
    // once without a glide. Neither branch checks the bounds; draw clamps them on the next frame.
    if (pixels) {
        scroll_.value += amount;
        scroll_.target += amount;
        scroll_.velocity = 0.0f;
    } else {
        scroll_.target += amount;
    }
}

bool Hotkeys::draw(surface::ScaledGraphics& g, fonts::Fonts& fonts, const theme::Theme& theme,
                   const keymap::KeyMap& map, float width, float height, graphics::Point pointer, float dt, float s) {
    // At 8 per second the fade takes an eighth of a second each way, and closing halfway through
    // opening turns back from the current point.
    opening_ = std::clamp(opening_ + (closing_ ? -8.0f : 8.0f) * dt, 0.0f, 1.0f);
    if (closing_ && opening_ <= 0.0f) return false;
    const float e = ease(opening_);
    view_.advance_pulse(dt);
    filter_.clock += dt;
    utils::butter_spring::in_steps(dt, [&](float h) { scroll_.update(h); });

    // What the pointer is over, by the last frame's regions.
    keys::PointerState state;
    state.pointer = pointer;
    // While a press is held nothing else shows as hovered, and the pressed look is dropped when
    // the pointer leaves the part.
    if (const auto* hit = region_at(pointer.x, pointer.y)) {
        if (!pressed_)
            state.hovered = hit->first;
        else if (same_part(hit->first, pressed_->first))
            state.pressed = pressed_->first;
    }
    const keys::DrawContext ctx{fonts, theme, map, std::move(state), e, s};
    std::vector<std::pair<keys::Part, Rect>> regions;
    // Regions are gathered in a local list, so regions_ stays whole until the frame is finished.
    const keys::Sink sink = [&regions](const keys::Part& p, const Rect& r) { regions.emplace_back(p, r); };
    const theme::Colors& c = theme.current;
    const Rect window{0.0f, 0.0f, width, height};

    g.draw_raw_rect(0.0f, 0.0f, width, height, c.surface.times_alpha(e));
    const bool armed = view_.editor().armed().has_value();
    filter_layout_ =
        view_
            .draw_filter(g, ctx, filter_, armed,
                         Rect{16.0f * s, kFieldTop * s, std::max(width - 32.0f * s, 0.0f), 24.0f * s}, window, sink)
            .layout;
    const auto chips = static_cast<float>(view_.context_chips(fonts, map, width, s).rows);
    // Rows are 20 units high with 8 between them: two rows take 48, which puts the separator at 84
    // + 48 + 16 = 148 before scaling.
    const float chips_height = chips * 20.0f + (chips - 1.0f) * 8.0f;
    view_.draw_contexts(g, ctx, {0.0f, kChipsTop * s}, width, window, sink);
    const float separator = (kChipsTop + chips_height + 16.0f) * s;
    const graphics::Color line = theme::mix(c.background, c.surface, 0.5f).times_alpha(e);
    g.draw_raw_rect(0.0f, separator, width, separator + 1.5f * s, line);

    const float top = separator + 2.0f * s;
    const float visible = std::max(0.0f, height - top);
    const prefs::columns::Columns columns = prefs::columns::for_width(width / s);
    const float column = columns.width * s;
    const auto listing = view_.editor().listing(map);
    std::vector<prefs::columns::Item> items;
    std::vector<float> rows;
    // Row heights stay in logical units, while the column width passed in is in pixels. Each block
    // adds 53 units to its rows, so 100 units of rows make a block of 153.
    for (const auto& listed : listing->listed) {
        rows.push_back(view_.rows_height(fonts, map, listed.category, column, s));
        const float h = rows.back() + kAbove + kHeader + kBelow + kLine;
        items.push_back({prefs::columns::Span::Column, {h, h}});
    }
    const prefs::columns::Flow flow = prefs::columns::flow(columns.count, items);

    // With a flow of 500 units, a scale of 1 and 400 pixels visible, the limit is 116. Content
    // that fits gives 0.
    const float largest = std::max(0.0f, (flow.height + 16.0f) * s - visible);
    scroll_.target = std::clamp(scroll_.target, 0.0f, largest);
    // The limit can shrink between frames, for instance when the filter shortens the list; the
    // value is then pulled back and its speed dropped so that it does not run past the end again.
    if (scroll_.value < 0.0f || scroll_.value > largest) {
        scroll_.value = std::clamp(scroll_.value, 0.0f, largest);
        scroll_.velocity = 0.0f;
    }
    const float y0 = top - scroll_.value;

    Placed placed{columns, {}, top, largest};
    const Rect clip{0.0f, top, width, visible};
    g.clipped_rounded(0.0f, top, width, top + visible, graphics::Corners{}, [&](surface::ScaledGraphics&) {
        for (std::size_t i = 0; i < listing->listed.size(); ++i) {
            const Category category = listing->listed[i].category;
            const prefs::columns::Placed& lane = flow.lanes[i];
            // A full lane starts at the left edge and spans all columns; any other takes its own
            // column's offset and width.
            const bool full = lane.lane.kind == prefs::columns::Lane::Kind::Full;
            const float x = full ? 0.0f : static_cast<float>(lane.lane.column) * column;
            const float w = full ? column * static_cast<float>(columns.count) : column;
            const float y = y0 + lane.top * s;
            placed.blocks.emplace_back(category, Rect{x, y, w, items[i].extent.drawn * s});
            const prefs::page::Section section = prefs::page::Section::keys(category);
            const chrome::Block title = view_.labels().set_in(chrome::Face::Label, fonts, section.label(), s);
            (void)chrome::draw_section_header(g, e, theme, vantel_icons::Icon::from_name(section.icon()), title.get(),
                                              x, w, y + kAbove * s, 16.0f, 2, 1, s);
            const float rows_top = y + (kAbove + kHeader) * s;
            view_.draw_rows(g, ctx, category, Rect{x, rows_top, w, rows[i] * s}, clip, sink);
            // Uses the same spacing constants as the block heights above, so the closing line
            // lands inside the last 2 units of the block. Change both places together.
            const float below = rows_top + (rows[i] + kBelow) * s;
            g.draw_raw_rect(x, below, x + w, below + 1.5f * s, line);
        }
        for (const prefs::columns::Band& band : flow.bands)
            for (std::size_t j = 1; j < band.columns; ++j) {
                // Centres the 1.5 unit line on the column boundary. Starting at 1 means a band
                // with a single column gets no line.
                const float lx = static_cast<float>(j) * column - 0.75f * s;
                g.draw_raw_rect(lx, y0 + band.top * s, lx + 1.5f * s, y0 + band.bottom * s, line);
            }
    });
    // Replaced only now, since the hover test at the top of this frame needed the previous
    // regions.
    regions_ = std::move(regions);
    placed_ = std::move(placed);
    return true;
}

}  // namespace vantel::screens::hotkeys
