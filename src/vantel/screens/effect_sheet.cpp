/*
 * Lays out and paints a sheet of the effect commands one tracker format can spell, in sections
 * spread over columns, with a chip per format and an optional filter. rebuild() does the costly
 * part: it lays out the texts, applies the filter and stores a position for every group, row and
 * explanation as if unscrolled. draw() moves the fade and the scroll spring and paints from those
 * positions, so a change to format_ or filter_ shows only after a rebuild, which the input methods
 * run themselves. Closing is a flag: draw() fades the sheet out and then returns false.
 */
#include "vantel/screens/effect_sheet.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>

#include <fmt/format.h>

#include "vantel/fonts/embolden.hpp"
#include "vantel/fonts/fonts.hpp"
#include "vantel/surface/scaled.hpp"
#include "vantel/theme/theme.hpp"
#include "vantel/widgets/field.hpp"
#include "vantel/widgets/popover.hpp"
#include "vantel/widgets/tracker_ink.hpp"
#include "vantel_core/fatal.hpp"
#include "vantel_core/notation/enum_names.hpp"

namespace vantel::screens::effect_sheet {

namespace catalog = effect_help::catalog;
using catalog::Key;
using catalog::Line;
using catalog::Mark;
using catalog::Operand;
using fonts::kDisplayFamily;
using fonts::kMonoFamily;

namespace {

// Both the order of the chips in the header and the order in which Tab steps through the formats.
constexpr std::array<TrackerFormat, 4> kChipOrder{TrackerFormat::IT, TrackerFormat::XM, TrackerFormat::S3M,
                                                  TrackerFormat::MOD};
constexpr float kTitleY = 42.0f, kMargin = 20.0f, kGutter = 30.0f, kColumn = 350.0f;
// kNarrowest is the least width a text is wrapped to, for windows where the columns leave almost
// nothing beside the indent.
constexpr float kLine = 16.0f, kBelowRow = 12.0f, kNarrowest = 44.0f;

// The enum's value is the index, so the names must stand in the order of TrackerFormat's values.
std::string_view format_name(TrackerFormat format) {
    return vantel_core::notation::EnumNames<TrackerFormat>::variants[static_cast<std::size_t>(format)];
}

bool volume_column(const Command& c) { return std::holds_alternative<Key::Volume>(c.key.v); }

float ease(float p) { return p < 0.5f ? 2.0f * p * p : 1.0f - (2.0f - 2.0f * p) * (2.0f - 2.0f * p) / 2.0f; }

}  // namespace

// Played effect-column commands go by domain, followed by the volume column and the commands that
// carry a note. Sections without commands are left out, so a caller never gets a bare heading. The
// commands stay in the order for_format() lists them.
std::vector<Section> sections(TrackerFormat format) {
    const catalog::FormatCommands spelled = catalog::for_format(format);
    std::vector<Section> out;
    for (const catalog::Domain& domain : catalog::DOMAINS) {
        // The last field is `whole`: false lets rebuild() break the section into single rows while
        // a filter is on, true keeps its heading and text.
        Section s{{}, domain.name, std::nullopt, false};
        for (const Command* c : spelled)
            if (!volume_column(*c) && !c->note && c->key.domain() == domain.cls) s.commands.push_back(c);
        if (!s.commands.empty()) out.push_back(std::move(s));
    }
    Section volume{{},
                   "Volume column",
                   "Runs before the effect column. Its level replaces the note's; a channel volume multiplies it.",
                   true};
    Section unplayed{{},
                     "Not played by Vantel",
                     "Spellable here, and read and written faithfully, but the engine does not act on them. A module "
                     "that uses one sounds different here than in the tracker that wrote it.",
                     true};
    for (const Command* c : spelled) {
        // The volume test comes first, so a volume command that also has a note is listed under
        // the volume column and not among the unplayed.
        if (volume_column(*c))
            volume.commands.push_back(c);
        else if (c->note)
            unplayed.commands.push_back(c);
    }
    if (!volume.commands.empty()) out.push_back(std::move(volume));
    if (!unplayed.commands.empty()) out.push_back(std::move(unplayed));
    return out;
}

// The title must exist before rebuild() runs, since the header and the top of the columns are
// measured from its height. char_width_ is the width of one monospaced character, with which
// draw() finds the place of a digit inside a row's letters.
EffectSheet::EffectSheet(float width, float height, fonts::Fonts& fonts, float scale, TrackerFormat format)
    : title_(fonts.layout_scaled_text_uncached(kDisplayFamily, 400, "Effect commands", 24.0f, scale)),
      width_(width),
      height_(height),
      char_width_(fonts.layout_scaled_text_uncached(kMonoFamily, 500, "M", 12.0f, scale).width()),
      format_(format) {
    scroll_.stiffness = kStiffness;
    scroll_.damping = kDamping;
    rebuild(fonts, scale);
}

// The last column has no gutter after it, so one is added before dividing. A width of 1000 has 960
// usable, and 990 / 350 rounds down to 2. The clamp gives a very narrow sheet one column still,
// and a very wide one no more than four.
unsigned EffectSheet::columns() const noexcept {
    const float usable = width_ - 2.0f * kMargin;
    return static_cast<unsigned>(std::clamp(std::floor((usable + kGutter) / kColumn), 1.0f, 4.0f));
}

// Shares out what the gutters leave, so the columns fill the width: at 1000 with two columns, (960
// - 30) / 2 = 465.
float EffectSheet::column_width() const noexcept {
    const auto n = static_cast<float>(columns());
    return (width_ - 2.0f * kMargin - (n - 1.0f) * kGutter) / n;
}

// Chips run rightwards from the title, hints leftwards from the right margin. The hints depend on
// whether a filter is open, which is one reason opening or clearing it needs a rebuild.
void EffectSheet::build_header(fonts::Fonts& fonts, float scale) {
    chips_.clear();
    const float y = kTitleY + (title_.height() - kChipHeight) / 2.0f;
    float x = title_.width() + 48.0f;
    for (const TrackerFormat format : kChipOrder) {
        Chip chip{fonts.layout_scaled_text_uncached(kDisplayFamily, 500, format_name(format), 12.0f, scale), x, y, 0.0f,
                  format};
        // The 18 is a padding of 9 on each side; draw() sets the label 9 in from the chip's left
        // edge.
        chip.width = chip.label.width() + 18.0f;
        x += chip.width + 6.0f;
        chips_.push_back(std::move(chip));
    }
    using Pair = std::pair<std::string_view, std::string_view>;
    static constexpr std::array<Pair, 2> kFiltering{{{"Esc", "clear"}, {"Tab", "next format"}}};
    static constexpr std::array<Pair, 3> kBrowsing{{{"Tab", "next format"}, {"/", "filter"}, {"Esc", "close"}}};
    const std::span<const Pair> pairs = filter_ ? std::span<const Pair>(kFiltering) : std::span<const Pair>(kBrowsing);
    hints_.clear();
    for (const auto& [key, text] : pairs) {
        Hint hint{fonts.layout_scaled_text_uncached(kDisplayFamily, 500, key, 10.0f, scale),
                  fonts.layout_scaled_text_uncached(kDisplayFamily, 500, text, 12.0f, scale), 0.0f, y, 0.0f};
        hint.cap_width = hint.key.width() + 10.0f;
        hints_.push_back(std::move(hint));
    }
    float right = width_ - kMargin;
    // Placed from the last hint to the first, as only the right end is known. At a width of 1000,
    // a text of 30 with a cap of 20 gets x = 980 - 30 - 6 - 20 = 924, and the hint before it must
    // end at 910.
    for (auto it = hints_.rbegin(); it != hints_.rend(); ++it) {
        it->x = right - it->text.width() - 6.0f - it->cap_width;
        right = it->x - 14.0f;
    }
}

Explanation EffectSheet::lay_line(fonts::Fonts& fonts, float scale, const Command& command, const Line& line,
                                  std::string_view letters, float text_width) const {
    // Indexed by the value of Mark, so the labels must keep the order of that enum.
    static constexpr std::array<std::string_view, 3> kLabels{"x digit ·", "y digit ·", "parameter ·"};
    ScaledTextBlock label = fonts.layout_scaled_text_uncached(
        kDisplayFamily, 400, kLabels[static_cast<std::size_t>(line.mark)], 11.0f, scale);
    // The text shares its line with the label, so it wraps in the rest of the width; the 4 is the
    // gap draw() leaves between the two.
    const float wrap = std::max(text_width - label.width() - 4.0f, kNarrowest);
    ScaledTextBlock text = fonts.layout_scaled_text_uncached(
        kDisplayFamily, 400, line.text_for(command.operand, format_), 11.0f, scale, wrap);
    const bool two_digits = command.operand == Operand::Nibbles || command.operand == Operand::Byte;
    // The character column the mark stands under, counted from the row's left edge. After one
    // letter, x is column 1 and y column 2; an operand that is not two digits puts both right
    // behind the letters.
    const auto column = static_cast<unsigned>(letters.size()) + (line.mark == Mark::Y && two_digits ? 1u : 0u);
    const float height = std::max(text.height(), kLine);
    return Explanation{
        std::move(text),
        fonts.layout_scaled_text_uncached(kMonoFamily, 500, line.mark_label(command.operand), 12.0f, scale),
        std::move(label),
        column,
        0.0f,
        height};
}

// Lays out one command: letters, placeholder, name and explanations. The positions are left at
// zero here and are filled in by rebuild() once the row's group has a column.
Row EffectSheet::lay_row(fonts::Fonts& fonts, float scale, const Command& command, float text_width) const {
    const std::optional<std::string> letters = command.key.spelling(format_);
    // Rows are made from sections(), which takes its commands from for_format(), so a missing
    // spelling means that those two disagree.
    if (!letters) vantel_core::fatal("a sheet only holds commands the format spells");
    const std::string_view operand = catalog::placeholder(command.operand);
    // An effect cell has three characters and a volume cell two; what the letters do not use is
    // left for the operand. One letter in the effect column leaves 2 and two letters leave 1, so
    // the placeholder is cut to that many characters.
    const int room = (volume_column(command) ? 2 : 3) - static_cast<int>(letters->size());
    Row row{&command,
            fonts.layout_scaled_text_uncached(kMonoFamily, 500, *letters, 12.0f, scale),
            std::nullopt,
            fonts.layout_scaled_text_uncached(kDisplayFamily, 500, command.name, 12.0f, scale),
            {},
            0.0f,
            0.0f,
            0.0f,
            command.note.has_value(),
            command.key.domain()};
    // With no room left the row has no placeholder. The test also keeps a negative count from
    // turning into a huge length in the cast.
    if (room > 0)
        row.placeholder = fonts.layout_scaled_text_uncached(
            kMonoFamily, 500, operand.substr(0, std::min<std::size_t>(static_cast<std::size_t>(room), operand.size())),
            12.0f, scale);
    // The note goes in ahead of the parameter lines. It has neither mark nor label, so draw()
    // gives it no connector and starts its text at the indent.
    if (command.note) {
        ScaledTextBlock note = fonts.layout_scaled_text_uncached(kDisplayFamily, 400, *command.note, 11.0f, scale,
                                                                 std::max(text_width, kNarrowest));
        const float h = std::max(note.height(), kLine);
        row.explanations.push_back(Explanation{std::move(note), std::nullopt, std::nullopt, 0, 0.0f, h});
    }
    for (const Line* line : command.lines(format_))
        row.explanations.push_back(lay_line(fonts, scale, command, *line, *letters, text_width));
    // The name's line and the space below the row, then every explanation: two of 16 each make 16
    // + 12 + 32 = 60.
    row.height = kLine + kBelowRow;
    for (const Explanation& e : row.explanations) row.height += e.height;
    return row;
}

// Works in a fixed order: header, filtered rows, group heights, column limit, positions, scroll
// range. Each step reads what the one before it produced. The scroll position is left alone, and
// draw() brings it back into the new range.
void EffectSheet::rebuild(fonts::Fonts& fonts, float scale) {
    build_header(fonts, scale);
    const unsigned columns = this->columns();
    const float column_width = this->column_width();
    const float text_width = column_width - indent();
    const std::optional<catalog::Query> query =
        filter_ ? catalog::Query::make(filter_->text()) : std::optional<catalog::Query>{};

    std::vector<Group> groups;
    std::size_t shown = 0, total = 0;
    for (const Section& section : sections(format_)) {
        // Counted before the filter is applied, so the header can say how many of all the format's
        // commands are shown.
        total += section.commands.size();
        std::vector<Row> rows;
        for (const Command* c : section.commands)
            if (!query || query->answers(*c, format_)) rows.push_back(lay_row(fonts, scale, *c, text_width));
        if (rows.empty()) continue;
        shown += rows.size();
        // While filtering, a section that is not whole gives up its heading and becomes groups of
        // one row with no gap, so matches from different domains pack closely and can break
        // between columns anywhere.
        if (!query || section.whole) {
            Group g{section.title,
                    std::move(rows),
                    fonts.layout_scaled_text_uncached(kDisplayFamily, 500, section.title, 14.0f, scale),
                    std::nullopt,
                    0.0f,
                    0.0f,
                    0.0f,
                    22.0f};
            if (section.text)
                g.text = fonts.layout_scaled_text_uncached(kDisplayFamily, 400, *section.text, 11.0f, scale,
                                                           std::max(text_width, kNarrowest));
            groups.push_back(std::move(g));
        } else {
            for (Row& row : rows) groups.push_back(Group{{}, {std::move(row)}, std::nullopt, std::nullopt, 0, 0, 0, 0});
        }
    }
    for (Group& g : groups) {
        // The heading's share must equal the steps taken when the rows are placed below: 20 + 11 =
        // 31 for a title alone, and 20 + text + 2 + 11 = text + 33 with a text.
        g.height = !g.title ? 0.0f : g.text ? g.text->height() + 33.0f : 31.0f;
        for (const Row& r : g.rows) g.height += r.height;
    }
    count_.reset();
    message_.reset();
    counted_ = {shown, total};
    if (query) {
        count_ =
            fonts.layout_scaled_text_uncached(kDisplayFamily, 400, fmt::format("{} of {}", shown, total), 11.0f, scale);
        if (shown == 0)
            message_ = fonts.layout_scaled_text_uncached(
                kDisplayFamily, 400, "Nothing here answers to that. Tab tries another format.", 12.0f, scale);
    }

    // The shortest column limit that still fits the groups into the columns, by bisection.
    float lo = 1.0f, hi = 0.0f;
    // A group is never split, so no limit below the tallest one can work; all groups with their
    // gaps in a single column always do. The answer lies between these two.
    for (const Group& g : groups) {
        lo = std::max(lo, g.height);
        hi += g.height + g.gap;
    }
    hi = std::max(hi, lo);
    // Each step tries the middle limit by filling columns greedily and keeps the half that holds
    // the answer. Heights 100, 60 and 50 with gaps of 22 in two columns start from 100 and 276 and
    // close in on 132, which is 100 beside 60 + 22 + 50.
    for (int step = 0; step < 32; ++step) {
        const float mid = (lo + hi) / 2.0f;
        unsigned needed = 1;
        float used = 0.0f;
        bool first = true;
        for (const Group& g : groups) {
            // The gap counts only between groups; one that starts a new column is taken at its
            // bare height.
            const float need = first ? g.height : g.gap + g.height;
            if (!first && used + need > mid) {
                ++needed;
                used = g.height;
            } else {
                used += need;
            }
            first = false;
        }
        (needed > columns ? lo : hi) = mid;
    }
    // hi is the end that has fitted at every step, while lo may still need a column too many.
    const float limit = hi;

    const float top = kTitleY + title_.height() + 12.0f;
    // One running bottom edge per column, each starting at `top`; a column whose value still
    // equals `top` is empty.
    std::vector<float> bottoms(columns, top);
    unsigned column = 0;
    for (Group& g : groups) {
        // A column that already holds something is left when the next group would pass the limit.
        // The last column takes whatever remains, which also keeps the index inside `bottoms`.
        if (bottoms[column] - top > 0.0f && bottoms[column] - top + g.height > limit && column + 1 < columns) ++column;
        const bool empty = bottoms[column] == top;
        g.y = bottoms[column] + (empty ? 0.0f : g.gap);
        g.x = kMargin + static_cast<float>(column) * (column_width + kGutter);
        // Moves past the heading: 20 for the title, the text with 2 below it, then 11 before the
        // first row. draw() paints the section's text 20 below the title to match.
        float y = g.y;
        if (g.title) y += 20.0f;
        if (g.text) y += g.text->height() + 2.0f;
        if (g.title) y += 11.0f;
        for (Row& r : g.rows) {
            r.x = g.x;
            r.y = y;
            // Explanations start one line below the row's top, under its letters and name, and
            // stack by their own heights.
            float line = y + kLine;
            for (Explanation& e : r.explanations) {
                e.y = line;
                line += e.height;
            }
            y += r.height;
        }
        bottoms[column] = y;
    }
    const float lowest = *std::max_element(bottoms.begin(), bottoms.end());
    // How far the content runs past the visible part, in unscaled units. With height 800, top 82
    // and lowest 1000, the content is 918 high, 698 of it fits, and 220 is left to scroll. The
    // floor of 16 keeps the visible part positive in a very low window.
    max_scroll_ = std::max(0.0f, lowest - top - std::max(height_ - top - kMargin, 16.0f));
    groups_ = std::move(groups);
}

// The remainder wraps the last chip round to the first: from MOD, at index 3, the next index is 4
// % 4 = 0, which is IT.
void EffectSheet::next_format(fonts::Fonts& fonts, float scale) {
    const auto* at = std::find(kChipOrder.begin(), kChipOrder.end(), format_);
    const auto next = static_cast<std::size_t>(at - kChipOrder.begin() + 1) % kChipOrder.size();
    show_format(kChipOrder[next], fonts, scale);
}

// An open filter keeps its text, so the same query is at once applied to the new format.
void EffectSheet::show_format(TrackerFormat format, fonts::Fonts& fonts, float scale) {
    format_ = format;
    rebuild(fonts, scale);
}

// Returns early when a filter is already open, since emplace() would throw away the text typed so
// far.
void EffectSheet::begin_filter(fonts::Fonts& fonts, float scale) {
    if (filter_) return;
    filter_.emplace();
    rebuild(fonts, scale);
}

void EffectSheet::filter_key(input::KeyCode key, std::optional<char32_t> character, keymap::chord::Mods mods,
                             fonts::Fonts& fonts, float scale) {
    // Tab is tested before the filter, so it changes the format whether or not one is open. The
    // other keys do nothing here without a filter.
    if (key == input::KeyCode::Tab) {
        next_format(fonts, scale);
        return;
    }
    if (!filter_) return;
    // Escape takes away only the filter and leaves the sheet open with its full list.
    if (key == input::KeyCode::Escape) {
        filter_.reset();
        rebuild(fonts, scale);
        return;
    }
    // Enter starts the fade-out; the sheet lasts until draw() has brought the fade down to zero.
    if (key == input::KeyCode::Enter || key == input::KeyCode::NumpadEnter) {
        closing_ = true;
        return;
    }
    (void)filter_->key(key, character, mods);
    // Runs after every key given to the field, since the list, the count and the empty message all
    // follow from its text.
    rebuild(fonts, scale);
}

// Takes unscaled sheet coordinates, the same units the chips are placed in. The right and bottom
// edges are exclusive, and a point in the gap between two chips gives no format.
std::optional<TrackerFormat> EffectSheet::chip_at(float x, float y) const {
    for (const Chip& chip : chips_)
        if (x >= chip.x && x < chip.x + chip.width && y >= chip.y && y < chip.y + kChipHeight) return chip.format;
    return std::nullopt;
}

// Amounts in pixels move the value and the target together and stop the spring, so the sheet
// follows the input directly. Other amounts shift only the target, and the spring glides there.
// Neither is clamped here; draw() does that in scaled pixels.
void EffectSheet::scroll(bool pixels, float amount) {
    if (pixels) {
        scroll_.value += amount;
        scroll_.velocity = 0.0f;
        scroll_.target = scroll_.value;
    } else {
        scroll_.target += amount;
    }
}

bool EffectSheet::draw(surface::ScaledGraphics& g, fonts::Fonts& fonts, const theme::Theme& theme, float dt,
                       float scale) {
    // A rate of 8 a second makes the fade last an eighth of a second either way, and closing
    // halfway through opening turns back from the value reached.
    fade_ = std::clamp(fade_ + (closing_ ? -8.0f : 8.0f) * dt, 0.0f, 1.0f);
    if (closing_ && fade_ <= 0.0f) return false;
    if (filter_) filter_->clock += dt;
    if (dt > 0.0f) utils::butter_spring::in_steps(dt, [&](float h) { scroll_.update(h); });
    const float e = ease(fade_);
    const theme::Colors& c = theme.current;
    const graphics::Color fg = c.foreground.times_alpha(e);
    const graphics::Color mid = theme::mix(c.background, c.foreground, 0.5f).times_alpha(e);

    // The caller's scale is put back on both ways out below, the empty message's early return
    // included.
    const float before = g.scale();
    g.set_scale(scale);
    g.draw_rect(0.0f, 0.0f, width_, height_, c.background.times_alpha(0.985f * e));
    g.draw_scaled_text(kMargin, kTitleY, fg, title_);
    for (const Chip& chip : chips_) {
        const bool shown = chip.format == format_;
        if (shown)
            g.draw_rounded_rect(chip.x, chip.y, chip.x + chip.width, chip.y + chip.label.height() + 6.0f,
                                graphics::Corners::all(4.0f), c.surface.times_alpha(e));
        g.draw_scaled_text(chip.x + 9.0f, chip.y + 3.0f, shown ? fg : mid, chip.label);
    }
    if (filter_) {
        // The constructor's rebuild has already made the chips, and the filter box is placed from
        // the last of them.
        if (chips_.empty()) vantel_core::fatal("the header carries a chip per format");
        const Chip& last = chips_.back();
        graphics::Rect box{last.x + last.width + 14.0f, last.y, 0.0f, last.label.height() + 6.0f};
        // The box takes the rest of the line up to the right margin, and a width of 0 when the
        // chips already reach past it.
        box.w = std::max(width_ - kMargin - box.x, 0.0f);
        widgets::field::FieldStyle style;
        style.background = widgets::field::Background::None;
        style.size = 16.0f;
        style.scale = scale;
        style.scaled = true;
        style.selection_colour = c.foreground.times_alpha(0.3f * e);
        style.caret_colour = fg;
        const bool typed = !filter_->text().empty();
        style.text_colour = typed ? fg : mid.times_alpha(0.7f);
        const widgets::field::Layout placed =
            widgets::field::draw(g, fonts, *filter_, typed ? std::string_view(filter_->text()) : "filter", box, style);
        if (count_)
            g.draw_scaled_text(placed.text_x + placed.text_w + 14.0f, box.y + (box.h - count_->height()) / 2.0f, mid,
                               *count_);
    }
    for (const Hint& hint : hints_) {
        // The cap is drawn at scaled coordinates, so the position is multiplied by the scale going
        // in and the width divided by it coming out.
        const float cap =
            widgets::popover::draw_cap_block(g, e, hint.x * scale, hint.y * scale, hint.key, c.foreground, scale) /
            scale;
        g.draw_scaled_text(hint.x + cap + 6.0f, hint.y + (kLine - hint.text.height()) / 2.0f, mid, hint.text);
    }
    // With no rows there is nothing to scroll or list, so drawing ends here.
    if (message_) {
        g.draw_scaled_text(kMargin, title_.height() + 70.0f, mid, *message_);
        g.set_scale(before);
        return true;
    }

    // The spring works in scaled pixels while the layout does not, hence the multiplication here
    // and the division for `offset`.
    const float most = max_scroll_ * scale;
    scroll_.target = std::clamp(scroll_.target, 0.0f, most);
    // The spring may carry the value past an end, or a rebuild may have shortened the list.
    // Clearing the velocity keeps it from pushing against the edge in the next frames.
    if (scroll_.value < 0.0f || scroll_.value > most) {
        scroll_.value = std::clamp(scroll_.value, 0.0f, most);
        scroll_.velocity = 0.0f;
    }
    const float offset = scroll_.value / scale;
    const float header = title_.height() + 54.0f;
    // Content scrolled above the header fades out rather than being cut off.
    const auto faded = [&](graphics::Color colour, float y) {
        // `header` equals the top of the unscrolled content. A line there has full strength, one
        // 14 above it has half, and from 28 above it is invisible.
        return colour.times_alpha(std::clamp((y - header) / 28.0f + 1.0f, 0.0f, 1.0f));
    };
    const widgets::tracker_ink::TrackerInks inks = widgets::tracker_ink::TrackerInks::resolve(c);
    const float indent = this->indent();
    const graphics::Color connector = c.foreground.times_alpha(0.16f * e);
    // The columns of this row that have their connector; a row has at most a note and the
    // table's longest list of lines.
    std::array<unsigned, 9> connected{};
    std::size_t joined = 0;
    g.batch_text([&](surface::ScaledGraphics& g) {
        for (const Group& group : groups_) {
            const float gy = group.y - offset;
            if (group.title) g.draw_scaled_text(group.x + indent, gy, faded(fg, gy), *group.title);
            if (group.text) g.draw_scaled_text(group.x + indent, gy + 20.0f, faded(mid, gy + 20.0f), *group.text);
            for (const Row& row : group.rows) {
                const float y = row.y - offset;
                // Rows wholly above or below the sheet are skipped. The test uses the row's full
                // height, so a row whose name has scrolled off still shows the explanations that
                // remain in view.
                if (y > height_ || y + row.height < 0.0f) continue;
                // Commands with a note lose their class colour and go grey, letters and words
                // alike, which sets them apart from those the engine plays.
                const graphics::Color ink =
                    row.noted ? mid : inks.command(static_cast<std::size_t>(row.cls)).times_alpha(e);
                const graphics::Color words = row.noted ? mid : fg;
                g.draw_scaled_text(row.x, y, faded(ink, y), row.letters);
                if (row.placeholder)
                    g.draw_scaled_text(row.x + row.letters.width(), y, faded(mid, y), *row.placeholder);
                g.draw_scaled_text(row.x + indent, y, faded(words, y), row.name);
                joined = 0;
                for (const Explanation& ex : row.explanations) {
                    const float ey = ex.y - offset;
                    if (ex.mark) {
                        const float mx = row.x + static_cast<float>(ex.column) * char_width_;
                        g.draw_scaled_text(mx, ey, faded(mid, ey), *ex.mark);
                        const auto done = connected.begin() + static_cast<std::ptrdiff_t>(joined);
                        // One connector for each digit column, drawn for the first explanation
                        // that marks it: marks in columns 1, 1 and 2 give two lines. The size test
                        // stops `joined` from running past the array.
                        if (std::find(connected.begin(), done, ex.column) == done && joined < connected.size()) {
                            connected[joined++] = ex.column;
                            const float lx = mx + char_width_ / 2.0f;
                            // Runs from below the letters, at the middle of the marked character,
                            // down to half the height of the explanation.
                            g.stroke_line(lx, y + row.letters.height(), lx, ey + ex.height / 2.0f, 1.0f,
                                          graphics::Cap::Butt, faded(connector, y));
                        }
                    }
                    float tx = row.x + indent;
                    if (ex.label) {
                        g.draw_scaled_text(tx, ey, faded(mid, ey), *ex.label);
                        tx += ex.label->width() + 4.0f;
                    }
                    g.draw_scaled_text(tx, ey, faded(words, ey), ex.text);
                }
            }
        }
    });
    g.set_scale(before);
    return true;
}

}  // namespace vantel::screens::effect_sheet
