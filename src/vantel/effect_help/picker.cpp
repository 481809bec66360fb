/*
 * Runs the menu that picks an effect command by name for one pattern cell. open records the cell
 * and its current command, and rebuild turns the format, the filter text and the open domain into
 * one flat list of rows. Enter and a press on a row both end in commit, which maps a row index to
 * an outcome and starts the fade when the menu is done. draw lays the rows out and records a
 * vertical span for each; hover and press read those spans, so pointer input follows the last
 * drawn layout.
 */
#include "vantel/effect_help/picker.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "vantel/fonts/embolden.hpp"
#include "vantel/fonts/fonts.hpp"
#include "vantel/surface/scaled.hpp"
#include "vantel/theme/theme.hpp"
#include "vantel/widgets/tracker_ink.hpp"
#include "vantel_core/fatal.hpp"
#include "vantel_core/overload.hpp"

namespace vantel::effect_help::picker {

using catalog::EffectCode;
using catalog::ExtendedSub;
using input::KeyCode;

// Rows appear in this order while browsing. rebuild skips an entry that the catalog lacks or the
// format cannot spell, and an entry can show a second time inside its own domain when that group
// is open.
const std::array<Key, 5> COMMON{{
    Key{Key::Effect{EffectCode::VolumeSlide}},
    Key{Key::Effect{EffectCode::TonePorta}},
    Key{Key::Effect{EffectCode::Vibrato}},
    Key{Key::Effect{EffectCode::SampleOffset}},
    Key{Key::Extended{ExtendedSub::make(0xD)}},
}};

namespace {

// Logical units, like the band and the inset below: draw multiplies them by its scale, so at s = 2
// the menu is 532 pixels wide.
constexpr float kWidth = 266.0f;
constexpr float kFilterBand = 32.0f;  // then a hairline: the rows start 33 down
constexpr float kInset = 13.0f;
// The effect column's commands come first in the table; the volume column's follow.
constexpr std::size_t kEffectCommands = 46;

// of_domain and the filtered list both leave these commands out, so they never become rows.
bool volume_column(const catalog::Command& c) { return std::holds_alternative<Key::Volume>(c.key.v); }

// Names the command the cell already holds, or nothing for command 0 and for a key the catalog
// does not know. An extended command is told apart by its high digit: param 0xD3 gives sub-command
// 0xD, and the 3 plays no part in the key.
std::optional<Key> key_of_cell(std::uint8_t command, std::uint8_t param) {
    if (command == 0) return std::nullopt;
    const Key key = command == static_cast<std::uint8_t>(EffectCode::Extended)
                        ? Key{Key::Extended{ExtendedSub::make(param >> 4)}}
                        : Key{Key::Effect{static_cast<EffectCode>(command)}};
    if (!catalog::find(key)) return std::nullopt;
    return key;
}

graphics::Color domain_ink(const widgets::tracker_ink::TrackerInks& inks, EffectClass cls) {
    switch (cls) {
        case EffectClass::Pitch: return inks.pitch;
        case EffectClass::Volume: return inks.volume;
        case EffectClass::Panning: return inks.panning;
        case EffectClass::Transport: return inks.transport;
        case EffectClass::Playback: return inks.playback;
        case EffectClass::Timing: return inks.timing;
    }
    // Reached only by a value outside the cases above.
    return inks.plain;
}

}  // namespace

// The order matters: current_ decides open_domain_, rebuild reads open_domain_ and format_, and
// the highlight can be searched for only once rows_ is filled. A cell without a known command
// opens on the Pitch group.
EffectPicker EffectPicker::open(graphics::Point anchor, vantel_core::ids::ModuleId module, tracker_edit::Cursor cell,
                                TrackerFormat format, std::uint8_t command, std::uint8_t param) {
    EffectPicker p;
    p.module_ = module;
    p.cell_ = cell;
    p.format_ = format;
    p.current_ = key_of_cell(command, param);
    p.open_domain_ = p.current_ ? p.current_->domain() : EffectClass::Pitch;
    p.popover_.position = anchor;
    p.rebuild();
    // The common group comes first, so a common command is highlighted there.
    const auto holds_current = [&](const Row& row) {
        const auto* c = std::get_if<Row::Command>(&row.v);
        return c && p.current_ && c->command->key == *p.current_;
    };
    const auto at = std::find_if(p.rows_.begin(), p.rows_.end(), holds_current);
    const auto first = std::find_if(p.rows_.begin(), p.rows_.end(), [](const Row& r) { return r.selectable(); });
    // When the current command has no row, because the cell is empty or the format does not spell
    // it, the first selectable row is taken. Index 0 is the Common heading, so that is index 1 as
    // long as a common command is listed.
    p.highlight_ = at != p.rows_.end()      ? std::size_t(at - p.rows_.begin())
                   : first != p.rows_.end() ? std::size_t(first - p.rows_.begin())
                                            : 0;
    return p;
}

// rebuild uses the result in two ways: its size is the count on a closed domain's row, and its
// entries are the rows of the open domain. An empty result leaves the domain out of the menu.
std::vector<const catalog::Command*> EffectPicker::of_domain(TrackerFormat format, EffectClass domain) {
    std::vector<const catalog::Command*> out;
    for (const catalog::Command* c : catalog::for_format(format))
        if (!volume_column(*c) && c->key.domain() == domain) out.push_back(c);
    return out;
}

// The highlight survives by index, not by command, so a caller that wants a particular row sets it
// afterwards, as open does.
void EffectPicker::rebuild() {
    std::vector<Row> rows;
    std::size_t commands = 0;
    const auto add_command = [&](const catalog::Command* c) {
        rows.push_back(Row{Row::Command{c}});
        ++commands;
    };
    // Matches form one flat list without domain rows. open_domain_ is left alone meanwhile, so
    // clearing the filter brings back the same open group.
    if (const auto query = catalog::Query::make(filter_.text())) {
        for (const catalog::Command* c : catalog::for_format(format_))
            if (!volume_column(*c) && query->answers(*c, format_)) add_command(c);
        if (rows.empty()) rows.push_back(Row{Row::Heading{"Nothing answers to that"}});
    } else {
        rows.push_back(Row{Row::Heading{"Common"}});
        for (const Key& key : COMMON)
            if (const catalog::Command* c = catalog::find(key); c && c->spellable(format_)) add_command(c);
        rows.push_back(Row{Row::Gap{}});
        for (const catalog::Domain& d : catalog::DOMAINS) {
            const std::vector<const catalog::Command*> listed = of_domain(format_, d.cls);
            if (listed.empty()) continue;
            // At most one domain is open. The others shrink to a single row that can be chosen,
            // while the open one gets a heading, which cannot, followed by its commands.
            if (open_domain_ != d.cls) {
                rows.push_back(Row{Row::Domain{d.cls, listed.size(), d.name}});
                continue;
            }
            rows.push_back(Row{Row::Heading{std::string(d.name)}});
            for (const catalog::Command* c : listed) add_command(c);
        }
    }
    std::size_t total = 0;
    // The position in the table tells the two columns apart. This needs for_format to hand out
    // pointers into COMMANDS itself, since the subtraction has no meaning for a pointer to a copy.
    for (const catalog::Command* c : catalog::for_format(format_))
        if (std::size_t(c - catalog::COMMANDS.data()) < kEffectCommands) ++total;
    // Spaces alone browse, yet the count says how many of the format's commands are shown.
    count_ = filter_.text().empty() ? fmt::format("{}", total) : fmt::format("{} of {}", commands, total);
    rows.push_back(Row{Row::Gap{}});
    rows.push_back(Row{Row::Action{PickerAction::ClearCell}});
    rows.push_back(Row{Row::Action{PickerAction::FullReference}});

    rows_ = std::move(rows);
    // The old spans belong to the previous rows. Once they are cleared, row_at finds nothing until
    // the next draw, so a press in between cannot commit a row that has moved.
    spans_.clear();
    // Clamping comes first because the next check indexes rows_: a highlight of 12 on a list that
    // shrank to 5 rows becomes 4. If that row is a heading or a gap, the first selectable row
    // takes over.
    highlight_ = std::min(highlight_, rows_.empty() ? 0 : rows_.size() - 1);
    if (!rows_.empty() && !rows_[highlight_].selectable()) {
        const auto first = std::find_if(rows_.begin(), rows_.end(), [](const Row& r) { return r.selectable(); });
        highlight_ = first != rows_.end() ? std::size_t(first - rows_.begin()) : 0;
    }
}

// Wraps at both ends and passes over headings and gaps. The last try, k = n, is the starting row
// itself, so a lone selectable row keeps the highlight.
void EffectPicker::step(bool forward) {
    const std::size_t n = rows_.size();
    for (std::size_t k = 1; k <= n; ++k) {
        // Adding n before subtracting keeps the unsigned value from wrapping below zero: with n =
        // 10 and highlight_ at 0, one step back gives (0 + 10 - 1) % 10 = 9.
        const std::size_t i = forward ? (highlight_ + k) % n : (highlight_ + n - k % n) % n;
        if (rows_[i].selectable()) {
            highlight_ = i;
            return;
        }
    }
}

void EffectPicker::open_domain(EffectClass cls) {
    open_domain_ = cls;
    rebuild();
}

// A command or an action ends the menu, while a domain row only changes what is listed. Headings,
// gaps and an index past the end answer Stay and change nothing.
PickOutcome EffectPicker::commit(std::size_t index) {
    if (index >= rows_.size()) return {PickOutcome::Stay{}};
    const Row& row = rows_[index];
    if (const auto* c = std::get_if<Row::Command>(&row.v)) {
        popover_.closing = true;
        return {PickOutcome::Chosen{c->command->key}};
    }
    if (const auto* d = std::get_if<Row::Domain>(&row.v)) {
        // The class is passed by value, and the rebuild behind this call replaces rows_. Both row
        // and d dangle afterwards and must not be read again.
        open_domain(d->cls);
        return {PickOutcome::Stay{}};
    }
    if (const auto* a = std::get_if<Row::Action>(&row.v)) {
        popover_.closing = true;
        return {PickOutcome::Act{a->action}};
    }
    return {PickOutcome::Stay{}};
}

// Up and down move the highlight whatever the filter holds. Left and right work on the groups only
// while the filter is empty; once text is typed they go to the text field like the other keys.
PickOutcome EffectPicker::key(std::optional<KeyCode> key, std::optional<char32_t> character, keymap::chord::Mods mods) {
    if (key == KeyCode::ArrowDown || key == KeyCode::ArrowUp) {
        if (!rows_.empty()) step(key == KeyCode::ArrowDown);
        return {PickOutcome::Stay{}};
    }
    if (filter_.text().empty()) {
        if (key == KeyCode::ArrowLeft) {
            // With no domain open, each listed one shows as a single row.
            open_domain_.reset();
            rebuild();
            return {PickOutcome::Stay{}};
        }
        if (key == KeyCode::ArrowRight) {
            if (highlight_ < rows_.size())
                if (const auto* d = std::get_if<Row::Domain>(&rows_[highlight_].v)) open_domain(d->cls);
            return {PickOutcome::Stay{}};
        }
    }
    const std::string before = filter_.text();
    switch (filter_.key(key, character, mods)) {
        case widgets::text_field::FieldOutcome::Cancel: popover_.closing = true; return {PickOutcome::Dismissed{}};
        case widgets::text_field::FieldOutcome::Commit: return commit(highlight_);
        case widgets::text_field::FieldOutcome::Continue: break;
    }
    // Only a changed text rebuilds, so a key that leaves it as it was keeps the rows, the spans
    // and the highlight.
    if (filter_.text() != before) rebuild();
    return {PickOutcome::Stay{}};
}

// Until the first draw size_ is zero, so no point counts as inside.
bool EffectPicker::contains(float x, float y) const {
    const graphics::Point at = popover_.position;
    return x >= at.x && y >= at.y && x < at.x + size_.x && y < at.y + size_.y;
}

// Each span starts where the one before ends, so a shared edge belongs to the lower row: with
// spans 33 to 57 and 57 to 81, y = 57 gives index 1. The filter band and the margin under the last
// row give nothing.
std::optional<std::size_t> EffectPicker::row_at(float y) const {
    for (std::size_t i = 0; i < spans_.size(); ++i)
        if (y >= spans_[i].first && y < spans_[i].second) return i;
    return std::nullopt;
}

void EffectPicker::hover(float x, float y) {
    if (!contains(x, y)) return;
    // The index is in range because spans_ is either empty after a rebuild or as long as rows_
    // after a draw.
    if (const auto row = row_at(y); row && rows_[*row].selectable()) highlight_ = *row;
}

// A press outside closes the menu. One inside that meets no row, such as on the filter band,
// leaves it open.
PickOutcome EffectPicker::press(float x, float y) {
    if (!contains(x, y)) {
        popover_.closing = true;
        return {PickOutcome::Dismissed{}};
    }
    const auto row = row_at(y);
    if (!row) return {PickOutcome::Stay{}};
    return commit(*row);
}

// Besides painting, this stores the size, the clamped position and the spans that the pointer
// methods need, so after a rebuild rows can be pressed again only once it has run.
bool EffectPicker::draw(surface::ScaledGraphics& g, fonts::Fonts& fonts, const theme::Theme& theme, float dt,
                        float width, float height, float s) {
    const std::optional<float> eased = popover_.advance(dt);
    if (!eased) return false;
    const float e = *eased;
    filter_.clock += dt;

    float body = 0.0f;
    for (const Row& row : rows_) body += row.height();
    // The 1 + kFilterBand has to agree with the first row's offset used for top below. The 4 units
    // at the end stay free under the last row.
    size_ = {kWidth * s, (1.0f + kFilterBand + body + 4.0f) * s};
    graphics::Point& at = popover_.position;
    // At s = 1 in a window 800 wide, an anchor at x = 700 moves to 800 - 266 = 534. The max is
    // applied last, so a window smaller than the menu pins it to 0 rather than to a negative
    // position. Writing through the reference lets contains test the place actually drawn.
    at.x = std::max(0.0f, std::min(at.x, width - size_.x));
    at.y = std::max(0.0f, std::min(at.y, height - size_.y));
    const float x = at.x, y = at.y, w = size_.x;

    const theme::Colors& c = theme.current;
    const graphics::Color text = c.foreground.times_alpha(e), dim = c.muted.times_alpha(e);
    const graphics::Color lit = c.surface.times_alpha(e);
    const widgets::tracker_ink::TrackerInks inks = widgets::tracker_ink::TrackerInks::resolve(c);

    popover_.draw_surface(g, e, w, size_.y, theme, s, elevation::tokens::Level::Popover);
    widgets::popover::draw_filter(g, fonts, e, theme, filter_, "Filter commands", count_, x, y, w, s);
    widgets::popover::draw_rule(g, e, x, y + kFilterBand * s, w, theme, s);

    const auto display = [&](std::string_view t, float size, float wrap) {
        return fonts.layout_scaled_text_uncached(fonts::kDisplayFamily, 500, t, size, s, wrap);
    };
    const float left = x + kInset * s, right = x + w - kInset * s;
    spans_.clear();
    float top = y + (kFilterBand + 1.0f) * s;
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        const Row& row = rows_[i];
        const float bottom = top + row.height() * s, mid = (top + bottom) / 2;
        const bool highlighted = i == highlight_;
        if (highlighted && row.selectable()) g.draw_raw_rect(x, top, x + w, bottom, lit);
        // Each alternative of Row needs a case here, or the visit does not compile.
        std::visit(
            vantel_core::Overload{
                [&](const Row::Gap&) { widgets::popover::draw_rule(g, e, x, top + 4.0f * s, w, theme, s); },
                [&](const Row::Heading& h) { g.draw_raw_text_anchored(left, mid, 1, dim, display(h.text, 12, 500)); },
                [&](const Row::Command& cmd) {
                    const catalog::Command& command = *cmd.command;
                    const std::optional<std::string> spelled = command.key.spelling(format_);
                    // rebuild takes command rows from for_format or tests them with spellable, and
                    // format_ stays fixed after open, so a missing spelling means that rule was
                    // broken.
                    if (!spelled) vantel_core::fatal("the menu only lists what the format spells");
                    g.draw_raw_text_anchored(left, mid, 1, text, display(command.name, 12, 500));
                    const auto hole = fonts.layout_mono_regular_uncached(catalog::placeholder(command.operand), 12, s);
                    // The placeholder goes first because the spelling is then anchored at
                    // placed[0], which depends on the placeholder's width.
                    const auto placed = g.draw_raw_text_anchored(right, mid, 3, highlighted ? text : dim, hole);
                    // The highlight wins over the other inks, and a command with a note is dimmed
                    // instead of taking its domain's color.
                    const graphics::Color ink = highlighted    ? text
                                                : command.note ? dim
                                                               : domain_ink(inks, command.key.domain()).times_alpha(e);
                    g.draw_raw_text_anchored(placed[0], mid, 3, ink,
                                             fonts.layout_mono_regular_uncached(*spelled, 12, s));
                    if (current_ && command.key == *current_) g.draw_raw_circle(x + 5.2f * s, mid, 1.5f * s, text);
                },
                [&](const Row::Domain& d) {
                    g.draw_raw_rect(left, mid - 3.5f * s, left + 7.0f * s, mid + 3.5f * s,
                                    domain_ink(inks, d.cls).times_alpha(e));
                    g.draw_raw_text_anchored(x + 27.0f * s, mid, 1, text, display(d.name, 12, 500));
                    g.draw_raw_text_anchored(right, mid, 3, highlighted ? text : dim,
                                             display(fmt::format("{}  >", d.count), 10, 400));
                },
                [&](const Row::Action& a) {
                    const bool clear = a.action == PickerAction::ClearCell;
                    g.draw_raw_text_anchored(left, mid, 1, text,
                                             display(clear ? "Clear cell" : "Full reference", 12, 500));
                    const std::string_view cap = clear ? "Del" : "F1";
                    (void)widgets::popover::draw_cap(g, fonts, e, right - widgets::popover::cap_width(fonts, cap, s),
                                                     mid - 8.0f * s, cap, c.foreground, s);
                },
            },
            row.v);
        spans_.emplace_back(top, bottom);
        top = bottom;
    }
    // row_at finds an index in spans_ that hover and press use on rows_, so both lists must match
    // one to one.
    if (spans_.size() != rows_.size()) vantel_core::fatal("a draw places every row");
    return true;
}

}  // namespace vantel::effect_help::picker
