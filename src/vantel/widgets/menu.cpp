/*
 * Keeps a menu's open levels, steers them by key, pointer and filter text, and draws them. Level 0
 * is the root list; each further level names the parent row that opened it, so items_at finds a
 * level's rows by following that chain from the root. key and press only report a choice as a
 * level and row; execute_app and execute look that pair up again, so levels and filter must not
 * change in between. draw records the rectangles that row_at and contains test, so hit tests
 * answer for the last drawn frame.
 */
#include "vantel/widgets/menu.hpp"

#include <algorithm>

#include <fmt/format.h>
#include "vantel/fonts/embolden.hpp"
#include "vantel/fonts/fonts.hpp"
#include "vantel/icons/icon_art.hpp"
#include "vantel/surface/scaled.hpp"
#include "vantel/theme/theme.hpp"
#include "vantel_core/fatal.hpp"

namespace vantel::widgets::menu {

namespace {

using fonts::kDisplayFamily;
using graphics::Rect;

// Stops the program on an unknown name, so callers can use the result without a check.
vantel_icons::Icon named(std::string_view name) {
    const auto icon = vantel_icons::Icon::from_name(name);
    if (!icon) vantel_core::fatal(fmt::format("the icon catalogue holds \"{}\"", name));
    return *icon;
}

bool enabled_entry(const MenuItem& item) {
    const auto* e = item.entry();
    return e && !e->disabled;
}

}  // namespace

// The number is the alternative's position in the variant, so reordering the alternatives
// renumbers the actions. A Run has no number.
std::optional<std::uint8_t> MenuAction::number() const {
    if (is_run()) return std::nullopt;
    return static_cast<std::uint8_t>(v.index());
}

// A mark that is off still yields an icon (an empty circle or square), so toggling it never
// changes whether lay_out reserves the icon column.
std::optional<vantel_icons::Icon> RowIcon::shown() const {
    if (const auto* g = std::get_if<Glyph>(&v)) return g->icon;
    if (const auto* m = std::get_if<Mark>(&v)) {
        if (m->radio) return named(m->on ? "radio-button" : "circle");
        return named(m->on ? "check-square" : "square");
    }
    return std::nullopt;
}

MenuItem MenuItem::submenu(std::string label, std::optional<vantel_icons::Icon> icon, std::vector<MenuItem> children) {
    return MenuItem{Submenu{std::move(label), std::move(children), icon}};
}

MenuItem MenuItem::heading(std::string label) { return MenuItem{Heading{std::move(label)}}; }

MenuItem MenuItem::separator() { return MenuItem{Separator{}}; }

// Headings, separators and disabled entries are skipped by the arrow keys and by row_at. A submenu
// row always counts, whatever its children are.
bool MenuItem::selectable() const { return sub() || enabled_entry(*this); }

// NewProject only fills the action slot until app_action or action sets a real one; has_action_
// tells the two states apart, and build refuses the filler.
MenuItemBuilder::MenuItemBuilder(std::string label) : entry_{std::move(label), {}, {}, MenuAction{app::NewProject{}}} {}

MenuItemBuilder& MenuItemBuilder::subtitle(std::optional<std::string> text) {
    entry_.subtitle = std::move(text);
    return *this;
}

MenuItemBuilder& MenuItemBuilder::with_hint(std::string text) {
    entry_.hint = std::move(text);
    return *this;
}

MenuItemBuilder& MenuItemBuilder::icon(RowIcon icon) {
    entry_.icon = icon;
    return *this;
}

MenuItemBuilder& MenuItemBuilder::disabled(bool on) {
    entry_.disabled = on;
    return *this;
}

// Shares one slot with action(), so whichever of the two is called last wins.
MenuItemBuilder& MenuItemBuilder::app_action(MenuAction action) {
    entry_.action = std::move(action);
    has_action_ = true;
    return *this;
}

MenuItemBuilder& MenuItemBuilder::action(Run run) {
    entry_.action = MenuAction{std::move(run)};
    has_action_ = true;
    return *this;
}

// Moves the entry out, so a builder is good for one build; has_action_ stays set and would not
// stop a second one.
MenuItem MenuItemBuilder::build() {
    if (!has_action_) vantel_core::fatal("MenuItemBuilder requires an action");
    return MenuItem{std::move(entry_)};
}

// Starts with the root level already there. close_below never removes it, which is what lets key
// take levels.size() - 1 without a check.
Menu::Menu(std::vector<MenuItem> rows, MenuContext ctx) : context(ctx), items(std::move(rows)), levels(1) {}

// The reference points into `items` or into the filter's result, so it must not be held across a
// change of the filter. A level that does not exist is fatal here; item() is the form that answers
// null instead.
const std::vector<MenuItem>& Menu::items_at(std::size_t level) const {
    if (level >= levels.size())
        vantel_core::fatal(fmt::format("menu level {} asked of a menu with {} levels", level, levels.size()));
    // A search result replaces the root rows even when it is empty; without one the full list
    // shows. Row numbers at level 0 therefore mean different items before and after a filter
    // change.
    const std::vector<MenuItem>* rows = filter && filter->found ? &filter->found->rows : &items;
    // With levels[1].opened_by = 2 and levels[2].opened_by = 0, level 2 is the children of row 0
    // among the children of root row 2. Every step must land on a submenu row, so flyouts have to
    // be closed before the rows beneath them are swapped.
    for (std::size_t k = 1; k <= level; ++k) {
        const auto by = levels[k].opened_by;
        if (!by) vantel_core::fatal("a flyout was opened by a row");
        const MenuItem::Submenu* sub = *by < rows->size() ? (*rows)[*by].sub() : nullptr;
        if (!sub)
            vantel_core::fatal("internal error: entered unreachable code: a flyout is opened only off a submenu row");
        rows = &sub->children;
    }
    return *rows;
}

const MenuItem* Menu::item(std::size_t level, std::size_t row) const {
    if (level >= levels.size()) return nullptr;
    const auto& rows = items_at(level);
    return row < rows.size() ? &rows[row] : nullptr;
}

// Keeps `level` itself and drops everything deeper; does nothing when no deeper level is open.
void Menu::close_below(std::size_t level) {
    if (levels.size() > level + 1) levels.resize(level + 1);
}

// `level` must exist. The old flyouts go first, so that the new level lands at index level + 1,
// directly under its parent.
void Menu::open(std::size_t level, std::size_t row) {
    close_below(level);
    levels[level].highlight = row;
    Level flyout;
    flyout.opened_by = row;
    levels.push_back(std::move(flyout));
}

// Moves the highlight among selectable rows only, wrapping at both ends. Without a highlight, or
// with one on a row that cannot be selected, down starts at the first selectable row and up at the
// last.
void Menu::walk(std::size_t level, int direction) {
    if (level >= levels.size()) return;
    const auto& rows = items_at(level);
    std::vector<std::size_t> selectable;
    for (std::size_t i = 0; i < rows.size(); ++i)
        if (rows[i].selectable()) selectable.push_back(i);
    if (selectable.empty()) return;
    const std::size_t n = selectable.size();
    std::size_t at = direction > 0 ? 0 : n - 1;
    const auto h = levels[level].highlight;
    if (const auto found = h ? std::find(selectable.begin(), selectable.end(), *h) : selectable.end();
        found != selectable.end()) {
        const std::size_t i = static_cast<std::size_t>(found - selectable.begin());
        // With selectable rows {0, 2, 3}, down from row 3 gives (2 + 1) % 3 = 0, row 0; up from
        // row 0 gives (0 + 3 - 1) % 3 = 2, row 3. Adding n before subtracting keeps the unsigned
        // value from wrapping below zero.
        at = direction > 0 ? (i + 1) % n : (i + n - 1) % n;
    }
    levels[level].highlight = selectable[at];
}

// Keys act on the deepest open level. The order of the tests matters: navigation keys are taken
// before the filter field sees them, and Escape undoes one stage per press: a flyout, then the
// filter text, then the menu.
KeyResult Menu::key(std::optional<input::KeyCode> key, std::optional<char32_t> character, keymap::chord::Mods mods) {
    using input::KeyCode;
    const KeyResult handled{};
    const std::size_t deepest = levels.size() - 1;
    // ArrowRight opens submenus but never chooses an entry. All three keys are consumed even when
    // nothing happens, so ArrowRight does not reach the filter field.
    if (key == KeyCode::Enter || key == KeyCode::NumpadEnter || key == KeyCode::ArrowRight) {
        const auto h = levels[deepest].highlight;
        const MenuItem* row = h ? item(deepest, *h) : nullptr;
        if (row && row->sub()) {
            open(deepest, *h);
            walk(deepest + 1, +1);
        } else if (row && enabled_entry(*row) && key != KeyCode::ArrowRight) {
            return {KeyResult::Kind::Chosen, deepest, *h};
        }
        return handled;
    }
    if (key == KeyCode::ArrowDown || key == KeyCode::ArrowUp) {
        walk(deepest, key == KeyCode::ArrowDown ? +1 : -1);
        return handled;
    }
    // At the root this does not apply: ArrowLeft goes on to the filter field, if there is one, and
    // Escape to the stages below.
    if ((key == KeyCode::ArrowLeft || key == KeyCode::Escape) && deepest > 0) {
        close_below(deepest - 1);
        return handled;
    }
    if (key == KeyCode::Escape) {
        if (filter && !filter->field.text().empty()) {
            filter->field = text_field::TextField{};
            filter->found.reset();
            // The highlight was a row of the search result and would point at another item in the
            // full list.
            levels[0].highlight.reset();
            return handled;
        }
        set_closing();
        return {KeyResult::Kind::Close};
    }
    if (!filter) return {KeyResult::Kind::Ignored};
    const std::string before = filter->field.text();
    filter->field.key(key, character, mods);
    // Keys that leave the text alone, such as a caret move, keep the result, the highlight and any
    // open flyout.
    if (filter->field.text() != before) {
        const std::string& now = filter->field.text();
        // Dropped before the test, so text deleted down to nothing brings the full list back.
        filter->found.reset();
        if (!now.empty() && filter->search) filter->found = filter->search(now);
        // The open flyouts and the highlight refer to rows of the previous list, so both go before
        // the first selectable row of the new one is highlighted.
        close_below(0);
        levels[0].highlight.reset();
        walk(0, +1);
    }
    return handled;
}

// Opens a submenu at once, without the hover delay. A chosen entry is only reported, not run; a
// heading, separator, disabled entry or missing row gives a default result.
PressResult Menu::press(std::size_t level, std::size_t row) {
    const MenuItem* it = item(level, row);
    if (!it) return {};
    if (it->sub()) {
        open(level, row);
        return {PressResult::Kind::Opened, level, row};
    }
    if (enabled_entry(*it)) return {PressResult::Kind::Chosen, level, row};
    return {};
}

// Searches from the deepest level up, since later levels are drawn over earlier ones. A hit on a
// row that cannot be selected ends the search rather than falling through to a row beneath.
std::optional<RowRef> Menu::row_at(float x, float y) const {
    for (std::size_t k = levels.size(); k-- > 0;) {
        const Level& lv = levels[k];
        for (std::size_t r = 0; r < lv.rows.size(); ++r)
            if (lv.rows[r].contains(x, y)) {
                // The rectangles may predate a filter change, so the row can be past the end of
                // the present list; item() then gives null.
                const MenuItem* it = item(k, r);
                if (it && it->selectable()) return RowRef{k, r};
                return std::nullopt;
            }
        // A deeper level's surface covers whatever lies under it.
        if (lv.surface && lv.surface->contains(x, y)) return std::nullopt;
    }
    return std::nullopt;
}

// True over headings, separators and padding too, where row_at finds nothing.
bool Menu::contains(float x, float y) const {
    return std::any_of(levels.begin(), levels.end(),
                       [&](const Level& lv) { return lv.surface && lv.surface->contains(x, y); });
}

// For menus whose entries carry app actions; an entry holding a Run is fatal. The disabled flag is
// not consulted here, as key and press report only enabled entries as chosen.
std::optional<MenuAction> Menu::execute_app(std::size_t level, std::size_t row) const {
    const MenuItem* it = item(level, row);
    const MenuItem::Entry* e = it ? it->entry() : nullptr;
    if (!e) return std::nullopt;
    if (e->action.is_run())
        vantel_core::fatal("internal error: entered unreachable code: panel menu item executed with a canvas context");
    return e->action;
}

// The counterpart for entries holding a Run: it calls the Run with `ctx` and passes its request
// on. Any other action is fatal, while an empty Run yields nothing.
std::optional<WidgetRequest> Menu::execute(std::size_t level, std::size_t row, MenuActionContext& ctx) const {
    const MenuItem* it = item(level, row);
    const MenuItem::Entry* e = it ? it->entry() : nullptr;
    if (!e) return std::nullopt;
    const Run* run = std::get_if<Run>(&e->action.v);
    if (!run)
        vantel_core::fatal("internal error: entered unreachable code: canvas menu item executed with a panel context");
    if (!*run) return std::nullopt;
    return (*run)(ctx);
}

// Only marks the levels. They stay in place until the root's animation ends, which draw reports by
// returning false.
void Menu::set_closing() {
    for (Level& lv : levels) lv.popover.closing = true;
}

// Lets a menu that replaces another carry on from the same point of the opening animation. Only
// the root's progress is taken, and only when both menus are attached or both are not.
void Menu::take_progress_of(const Menu& old) {
    if (old.attached() != attached() || old.levels.empty() || levels.empty()) return;
    levels.front().popover.progress = old.levels.front().popover.progress;
}

// Reads like "3 / 12", matches out of the total; empty while no search result is in force.
std::string Menu::count_text() const {
    if (!filter || !filter->found) return {};
    return fmt::format("{} / {}", filter->found->matches, filter->found->total);
}

// Measures one level without drawing it. Items and heights get one element per row, separators
// included, so their indices equal those of items_at.
LevelLayout Menu::lay_out(std::size_t level, fonts::Fonts& fonts, float s) const {
    LevelLayout out;
    out.filter_height = level == 0 && filter ? 33.0f * s : 0.0f;
    float label = 0.0f, right = 0.0f, rows = 0.0f;
    bool icons = false;
    // Also widens the label column as a side effect, so every label has to pass through here.
    // Block widths are unscaled, hence the factor s.
    auto text = [&](std::string_view t, int weight) {
        fonts::ScaledTextBlock b = fonts.layout_scaled_text_uncached(kDisplayFamily, weight, t, 12.0f, s);
        label = std::max(label, b.width() * s);
        return b;
    };
    for (const MenuItem& it : items_at(level)) {
        float h = 24.0f * s;
        if (const auto* e = it.entry()) {
            const auto icon = e->icon.shown();
            icons = icons || icon.has_value();
            fonts::ScaledTextBlock b = text(e->label, 500);
            if (e->subtitle) {
                right = std::max(right, popover::cap_width(fonts, *e->subtitle, s));
                out.items.push_back({DrawItem::Chorded{std::move(b), *e->subtitle, icon, e->disabled}});
            } else {
                out.items.push_back({DrawItem::Plain{std::move(b), icon, e->disabled}});
            }
        } else if (const auto* sub = it.sub()) {
            icons = icons || sub->icon.has_value();
            // Room for the chevron that draw puts at the right edge.
            right = std::max(right, 14.0f * s);
            out.items.push_back({DrawItem::Submenu{text(sub->label, 500), sub->icon}});
        } else if (const auto* heading = std::get_if<MenuItem::Heading>(&it.v)) {
            out.items.push_back({DrawItem::Heading{text(heading->label, 400)}});
        } else {
            h = 9.0f * s;
            out.items.push_back({DrawItem::Separator{}});
        }
        out.heights.push_back(h);
        rows += h;
    }
    // One icon anywhere indents all labels of the level, so that they line up.
    out.icon_column = icons ? 21.0f * s : 0.0f;
    // At s = 1 with icons, an 80 wide label and a 30 wide cap: 13 + 21 + 80 + 24 + 30 + 13 = 181,
    // which a filter then raises to 200. The 24 gap is left out when no row has anything on the
    // right.
    out.width = 13.0f * s + out.icon_column + label + (right > 0.0f ? 24.0f * s + right : 0.0f) + 13.0f * s;
    if (out.filter_height > 0.0f) out.width = std::max(out.width, 200.0f * s);
    if (level == 0) out.width = std::max(out.width, least_width);
    // At s = 1, two entries and a separator give 4 + 24 + 24 + 9 + 4 = 65, or 98 with the filter's
    // 33.
    out.height = 4.0f * s + out.filter_height + rows + 4.0f * s;
    return out;
}

// Advances hover, filter clocks and animations by `dt`, then draws root first. False means the
// root's animation is over and the menu can go.
bool Menu::draw(surface::ScaledGraphics& g, fonts::Fonts& fonts, const theme::Theme& theme,
                std::optional<RowRef> hovered, float dt, float ww, float wh, float s) {
    if (levels.empty()) return true;
    // Hover: a row rested on long enough opens its flyout, or closes a deeper one.
    if (hovered && hovered->first < levels.size()) {
        const auto [l, r] = *hovered;
        // The highlight is set only when the pointer reaches a new row, so arrow keys can move it
        // away while the pointer rests.
        if (hover == hovered) {
            hover_time += dt;
        } else {
            levels[l].highlight = r;
            hover_time = 0.0f;
            hover = hovered;
        }
        // True only in the frame that crosses the delay. Were the delay 0.25 and dt 0.1, the times
        // 0.1, 0.2, 0.3 would fire on the third alone. A flyout closed by key therefore does not
        // reopen under a resting pointer.
        if (hover_time >= kHoverDelay && hover_time - dt < kHoverDelay) {
            const bool already = levels.size() > l + 1 && levels[l + 1].opened_by == r;
            const MenuItem* it = item(l, r);
            if (!already) {
                if (it && it->sub())
                    open(l, r);
                else
                    close_below(l);
            }
        }
    } else if (hover) {
        // The pointer has left the rows. A row whose flyout is open keeps its highlight; otherwise
        // it is cleared, provided the level still exists.
        const auto [l, r] = *hover;
        const bool flyout_open = levels.size() > l + 1 && levels[l + 1].opened_by == r;
        if (!flyout_open && l < levels.size()) levels[l].highlight.reset();
        hover.reset();
    }
    if (filter) {
        filter->blink += dt;
        filter->field.clock += dt;
    }

    const theme::Colors& c = theme.current;
    for (std::size_t k = 0; k < levels.size(); ++k) {
        Level& lv = levels[k];
        const auto eased = lv.popover.advance(dt);
        if (!eased) {
            if (k == 0) return false;
            continue;
        }
        const float p = *eased;
        const LevelLayout lay = lay_out(k, fonts, s);
        const float w = lay.width, h = lay.height;
        float x = 0.0f, y = 0.0f;
        if (k > 0) {
            // The parent was placed earlier in this same loop, so its surface and rows are already
            // those of this frame.
            const Level& parent = levels[k - 1];
            const Rect ps = parent.surface.value_or(Rect{});
            const Rect row = lv.opened_by && *lv.opened_by < parent.rows.size() ? parent.rows[*lv.opened_by] : ps;
            // The 4 * s matches the flyout's top padding: at s = 1 a parent row at 100 puts the
            // flyout at 96 and its first row back at 100. The outer max wins when the flyout is
            // taller than the window, keeping its top in view.
            y = std::max(0.0f, std::min(row.y - 4.0f * s, wh - h));
            x = ps.right() + w > ww ? ps.x - w : ps.right();
            lv.popover.attached = false;
        } else if (placement.kind == Placement::Kind::AtPoint) {
            // Flips to the other side of the point on overflow: x = 700 with w = 200 in a window
            // 800 wide gives 500.
            x = std::max(0.0f, placement.x + w > ww ? placement.x - w : placement.x);
            y = std::max(0.0f, placement.y + h > wh ? placement.y - h : placement.y);
            lv.popover.attached = false;
        } else {
            x = std::max(0.0f, std::min(placement.x, ww - w));
            y = placement.y;
            lv.popover.attached = true;
        }
        lv.popover.position = {x, y};
        // Washes out the window behind the menu, fading in with p. For an attached menu it starts
        // at the menu's top and leaves what is above untouched, so `attached` must be set by now.
        if (k == 0) g.draw_raw_rect(0.0f, lv.popover.attached ? y : 0.0f, ww, wh, c.background.times_alpha(0.8f * p));
        lv.popover.draw_surface(g, p, w, h, theme, s, elevation::tokens::Level::Popover);

        if (k == 0 && filter) {
            popover::draw_filter(g, fonts, p, theme, filter->field, filter->placeholder, count_text(), x, y, w, s);
            popover::draw_rule(g, p, x, y + 32.0f * s, w, theme, s);
        }

        lv.rows.clear();
        float top = y + lay.filter_height + 4.0f * s;
        const float label_x = x + 13.0f * s + lay.icon_column;
        for (std::size_t i = 0; i < lay.items.size(); ++i) {
            const float rh = lay.heights[i];
            const DrawItem& d = lay.items[i];
            const bool disabled = std::visit(
                [](const auto& v) {
                    // Kinds of row without a `disabled` member count as enabled.
                    if constexpr (requires { v.disabled; }) return v.disabled;
                    return false;
                },
                d.v);
            // A lit row swaps colours: filled with the foreground, its ink in the background
            // colour.
            const bool lit =
                lv.highlight == i && !disabled &&
                (std::holds_alternative<DrawItem::Chorded>(d.v) || std::holds_alternative<DrawItem::Plain>(d.v) ||
                 std::holds_alternative<DrawItem::Submenu>(d.v));
            if (lit) g.draw_raw_rect(x, top, x + w, top + rh, c.foreground.times_alpha(p));
            const graphics::Color ink = lit ? c.background : disabled ? c.muted : c.foreground;
            auto icon_at = [&](std::optional<vantel_icons::Icon> icon, float ix) {
                if (icon)
                    g.draw_raw_icon(icons::IconExt::art(*icon), ix, top + 5.0f * s, 14.0f * s, 14.0f * s,
                                    ink.times_alpha(p));
            };
            auto label_of = [&](const fonts::ScaledTextBlock& b, graphics::Color colour) {
                g.draw_raw_text(label_x, top + (24.0f * s - b.height() * s) / 2.0f, colour.times_alpha(p), b);
            };
            if (const auto* e = std::get_if<DrawItem::Chorded>(&d.v)) {
                icon_at(e->icon, x + 13.0f * s);
                label_of(e->label, ink);
                const fonts::ScaledTextBlock cap = popover::cap_text(fonts, e->subtitle, s);
                const float cw = cap.width() * s + 10.0f * s;
                popover::draw_cap_block(g, p, x + w - 13.0f * s - cw, top + 4.0f * s, cap, ink, s);
            } else if (const auto* e = std::get_if<DrawItem::Plain>(&d.v)) {
                icon_at(e->icon, x + 13.0f * s);
                label_of(e->label, ink);
            } else if (const auto* e = std::get_if<DrawItem::Submenu>(&d.v)) {
                icon_at(e->icon, x + 13.0f * s);
                label_of(e->label, ink);
                // 27 is the 13 margin plus the icon's own 14.
                icon_at(named("chevron-right"), x + w - 27.0f * s);
            } else if (const auto* e = std::get_if<DrawItem::Heading>(&d.v)) {
                label_of(e->label, c.muted);
            } else {
                popover::draw_rule(g, p, x, top + 4.0f * s, w, theme, s);
            }
            // Pushed for every kind of row, even separators, so that an index here is also an item
            // index for row_at and for placing flyouts.
            lv.rows.push_back(Rect{x, top, w, rh});
            top += rh;
        }
        lv.surface = Rect{x, y, w, h};
    }
    return true;
}

}  // namespace vantel::widgets::menu
