/*
 * Times, lays out and paints the card for the effect cell under the pointer. Each frame draw()
 * first runs advance(), which decides from the target and the elapsed time whether the card shows,
 * then content_of() picks a reading or a family, and the matching draw method sizes the card,
 * places it and paints it. Both end up in draw_cell(), which repaints the cell's characters over
 * the card. openness_ multiplies the alpha of everything painted, and page_ is shared, so one
 * begin and draw pair must finish before the next begins.
 */
#include "vantel/screens/effect_hint.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

#include "vantel/fonts/embolden.hpp"
#include "vantel/surface/scaled.hpp"
#include "vantel/theme/theme.hpp"
#include "vantel/widgets/tracker_ink.hpp"
#include "vantel/widgets/tracker_pattern.hpp"
#include "vantel_dsp/formats/highlight.hpp"

namespace vantel::screens::effect_hint {

namespace {

namespace catalog = effect_help::catalog;
namespace hl = vantel_dsp::formats::highlight;
using effect_help::reading::Reading;
using effect_help::reading::ReadingState;
using graphics::Color;
using graphics::Point;

constexpr std::string_view kFamily = fonts::kDisplayFamily;
constexpr float kMargin = 12.0f;
constexpr float kRadius = 6.0f;
constexpr float kGap = 4.0f;
constexpr float kWide = 400.0f;  // the short lines never wrap in practice
constexpr float kTextWidth = 280.0f;
constexpr float kFamilyRow = 18.0f;

// The high digit of the parameter selects the sub-command: 0xD3 gives sub-command 0xD, and the 3
// plays no part in the key.
catalog::Key extended_key(std::uint8_t param) {
    return catalog::Key{catalog::Key::Extended{catalog::ExtendedSub::make(param >> 4)}};
}

// A coordinate on the middle of a device pixel, so thin strokes stay crisp at any zoom.
float snapped(float v, float camera, float zoom) {
    // Written as a negated comparison so that a NaN zoom is caught along with zero and negative
    // ones, before the division below.
    if (!(zoom > 0.0f)) return v;
    // With camera 0 and zoom 2, v = 10.3 is device position 20.6; floor and a half give 20.5,
    // which is 10.25 back on the canvas.
    return camera + (std::floor((v - camera) * zoom) + 0.5f) / zoom;
}

// The card's content top against the window's bottom edge on the canvas.
float content_top(const Target& t, float card_h, const surface::ScaledGraphics& g) {
    // The window's bottom edge in canvas units is the camera plus the viewport's height over the
    // zoom: camera 100, height 800 and zoom 2 give 500.
    const float zoom = g.scale();
    if (!(zoom > 0.0f)) return t.cell.y;
    return card_top(t.cell.y, card_h, g.camera().y + g.viewport()[1] / zoom);
}

// The radius is held to half the shorter side, so a tiny card gets round ends rather than
// overlapping corners. `fill` must arrive with its alpha already faded, as openness is passed on
// only to the elevation.
void draw_surface(surface::ScaledGraphics& g, float x0, float y0, float x1, float y1, Color fill, float openness) {
    const float r = std::min(kRadius, std::min(x1 - x0, y1 - y0) / 2.0f);
    const auto corners = graphics::Corners::all(r);
    g.with_elevation(x0, y0, x1, y1, corners, openness, elevation::Level::Popover, elevation::Tier::Full,
                     [&](surface::ScaledGraphics& s) { s.draw_rounded_rect(x0, y0, x1, y1, corners, fill); });
}

}  // namespace

// The surface starts a margin above its content, hence the subtraction. With cell_top 400 and
// card_h 120 the surface ends at 508: a window_bottom of 510 leaves the top at 400, one of 500
// moves it to 280. Opened upwards, the surface then ends 12 units above the cell.
float card_top(float cell_top, float card_h, float window_bottom) noexcept {
    return cell_top - kMargin + card_h > window_bottom ? cell_top - card_h : cell_top;
}

// A key needs both a spelling in the format and a catalogue entry to be kept, so `command` is
// never null in the result.
std::vector<Member> family_members(TrackerFormat format) {
    std::vector<Member> out;
    const auto keep = [&](const catalog::Key& key) {
        const auto spelling = key.spelling(format);
        const catalog::Command* c = catalog::find(key);
        if (spelling && c) out.push_back(Member{*spelling, c});
    };
    for (unsigned s = 0; s < 16; ++s) keep(catalog::Key{catalog::Key::Extended{catalog::ExtendedSub::make(s)}});
    // Sound control is not an extended key, so it is added apart; the sort below moves it to its
    // place among the others.
    keep(catalog::Key{catalog::Key::Effect{catalog::EffectCode::SoundControl}});
    std::stable_sort(out.begin(), out.end(), [](const Member& a, const Member& b) { return a.spelling < b.spelling; });
    return out;
}

// The family card needs three things at once: the extended command, a sub-command the format
// cannot spell, and the pointer on the letter or the sub-command digit. On the remaining digit the
// ordinary reading is tried instead.
std::optional<Content> content_of(const Target& t) {
    const bool on_selector = t.sub == SubCol::FxCmd || t.sub == SubCol::FxHi;
    if (t.command == static_cast<std::uint8_t>(catalog::EffectCode::Extended) && on_selector &&
        !extended_key(t.param).spelling(t.format))
        return Content{Family{family_members(t.format)}};
    // No reading means no card: draw() then paints nothing, although its clock has already moved
    // on.
    auto reading = effect_help::reading::read(t.command, t.param, t.format, t.sub);
    if (!reading) return std::nullopt;
    return Content{std::move(*reading)};
}

std::string_view state_tag(ReadingState state) noexcept {
    switch (state) {
        case ReadingState::Recall: return "recall";
        case ReadingState::Inert: return "inert";
        case ReadingState::NotPlayed: return "carried, never played";
        case ReadingState::Plain: break;
    }
    // Plain arrives here, and draw_reading() takes the empty text as the sign to leave out the tag
    // and its height.
    return {};
}

// True only with a target, so the card is not painted during the grace or while openness falls.
// What the grace keeps is openness_ itself: on a return while it is above zero the rest is skipped
// and the card shows in that same frame.
bool EffectHint::advance(const std::optional<Target>& target, float dt) {
    if (!target) {
        hover_ = 0.0f;
        away_ += dt;
        if (away_ >= kGrace) openness_ = std::max(0.0f, openness_ - dt * kRate);
        // The remembered place is dropped once openness is gone, so coming back to the same cell
        // later starts a new rest.
        if (openness_ <= 0.0f) target_.reset();
        return false;
    }
    away_ = 0.0f;
    // A move to another character starts the rest again, but this matters only while the card is
    // closed; an open card switches to the new character without a pause.
    if (target_ && target_->same_place(*target))
        hover_ += dt;
    else
        hover_ = dt;
    target_ = *target;
    // With dt = 0.1 the first three frames reach hover_ 0.3 and return here; the fourth reaches
    // 0.4 and starts to open.
    if (!(openness_ > 0.0f) && hover_ < kRest) return false;
    openness_ = std::min(1.0f, openness_ + dt * kRate);
    return true;
}

// A remembered target with a closed card counts as moving too, which keeps frames coming until the
// rest has run out. The away_ test covers a fully open card in its grace, where openness_ is still
// 1 but the clock must go on.
bool EffectHint::moving() const noexcept { return target_ ? openness_ < 1.0f || away_ > 0.0f : openness_ > 0.0f; }

void EffectHint::draw(const std::optional<Target>& target, surface::ScaledGraphics& g, fonts::Fonts& fonts,
                      const theme::Theme& theme, float dt) {
    // The clock must run on every call, also without a target, or the card would never close. Past
    // this line `target` holds a value, so it may be dereferenced.
    if (!advance(target, dt)) return;
    const auto content = content_of(*target);
    if (!content) return;
    if (const auto* reading = std::get_if<Reading>(&*content))
        draw_reading(*target, *reading, g, fonts, theme);
    else
        draw_family(*target, std::get<Family>(*content), g, fonts, theme);
}

void EffectHint::draw_reading(const Target& t, const Reading& r, surface::ScaledGraphics& g, fonts::Fonts& fonts,
                              const theme::Theme& theme) {
    const float zoom = g.scale(), cw = t.char_w, rh = t.row_h, a = openness_;
    const theme::Colors& c = theme.current;
    const std::string focus_text = std::string(r.focus_label) + " \u00b7";
    const std::string_view tag = state_tag(r.state);
    // The title is laid out without wrapping, and the card's width counts at most kTextWidth of
    // it.
    const fonts::ScaledTextBlock& title = title_.get(fonts, kFamily, 500, r.title, 12.0f, zoom);
    const fonts::ScaledTextBlock& focus = focus_.get_wrapped(fonts, kFamily, 400, focus_text, 11.0f, zoom, kWide);
    // The phrase wraps in what the focus label leaves of the text width: a label 60 wide leaves
    // 280 - 60 - 4 = 216. The floor of 1 keeps the wrap width positive under a very long label.
    const fonts::ScaledTextBlock& phrase = phrase_.get_wrapped(fonts, kFamily, 400, r.phrase, 11.0f, zoom,
                                                               std::max(kTextWidth - focus.width() - kGap, 1.0f));
    const fonts::ScaledTextBlock* tag_block =
        tag.empty() ? nullptr : &tag_.get_wrapped(fonts, kFamily, 400, tag, 10.0f, zoom, kWide);

    // focus_end is exclusive, so a difference of 2 means two characters, marked by a bracket
    // instead of a dash.
    const bool pair = r.focus_end - r.focus_start == 2;
    // The drop from the bottom of the cell's row to the middle of the focus line. It scales with
    // the character width: 16.5 for one character at a width of 6.6, and 33 at 13.2.
    const float k = (pair ? 17.5f : 16.5f) * cw / 6.6f;
    const float content_w = std::max(focus.width() + kGap + phrase.width(), std::min(title.width(), kTextWidth));
    const float card_w = kMargin + 5.0f * cw + content_w + kMargin;
    // Cell row, drop, gap, phrase, optional tag and bottom margin. A row of 18 with k = 16.5, a
    // one-line phrase and no tag gives 18 + 16.5 + 4 + 16 + 12 = 66.5.
    const float card_h = rh + k + kGap + std::max(phrase.height(), 16.0f) + (tag_block ? 18.0f : 0.0f) + kMargin;
    const float top = content_top(t, card_h, g);
    const float x0 = t.cell.x - kMargin, y0 = top - kMargin;
    draw_surface(g, x0, y0, x0 + card_w, y0 + card_h, c.surface_low.times_alpha(a), a);

    // Text starts five characters right of the cell's edge, which leaves room for the cell's own
    // characters and the leader's turn.
    const float text_x = t.cell.x + 5.0f * cw;
    const float focus_y = top + rh + k;
    g.draw_scaled_text(text_x, top + (rh - title.height()) / 2.0f, c.foreground.times_alpha(a), title);
    g.draw_scaled_text(text_x, focus_y - focus.height() / 2.0f, c.muted.times_alpha(a), focus);
    const float phrase_x = text_x + focus.width() + kGap, phrase_y = focus_y - focus.height() / 2.0f;
    g.draw_scaled_text(phrase_x, phrase_y, c.foreground.times_alpha(a), phrase);
    if (tag_block) g.draw_scaled_text(phrase_x, phrase_y + phrase.height() + kGap, c.muted.times_alpha(a), *tag_block);
    // The cell sits at the card's top when it opens downwards; redrawn where the pattern shows it.
    draw_cell(t, g, fonts, theme, r.state);

    // The mark under the focused characters and the leader from it to the focus line.
    const Point cam = g.camera();
    // Measured from the cell and not from `top`, so the mark stays under the characters when the
    // card opens upwards.
    const float mark_y = snapped(t.cell.y + rh / 2.0f + 5.5f * cw / 6.6f, cam.y, zoom);
    const float fx0 = t.cell.x + static_cast<float>(r.focus_start) * cw;
    const float fx1 = t.cell.x + static_cast<float>(r.focus_end) * cw;
    const Color mark = c.foreground.times_alpha(0.32f * a);
    const float mx = snapped((fx0 + fx1) / 2.0f, cam.x, zoom);
    if (pair) {
        const float l = snapped(fx0 + 1.0f, cam.x, zoom), rr = snapped(fx1 - 1.0f, cam.x, zoom);
        const std::array<Point, 4> bracket{{{l, mark_y - 2.0f}, {l, mark_y}, {rr, mark_y}, {rr, mark_y - 2.0f}}};
        g.draw_polyline(bracket, 1.0f, mark);
    } else {
        g.stroke_line(mx - cw * 0.3f, mark_y, mx + cw * 0.3f, mark_y, 1.0f, graphics::Cap::Butt, mark);
    }
    // Only a focus line below the cell is reached; a card opened upwards has it above.
    const float end_x = snapped(text_x - 2.0f, cam.x, zoom), end_y = snapped(focus_y, cam.y, zoom);
    if (end_y <= mark_y || end_x <= mx) return;
    // The turn can be no larger than the drop or the run it has to fit in: a drop of 3 and a run
    // of 20 give a radius of 3, so the curve begins right at the mark.
    const float radius = std::min({5.0f, end_y - mark_y, end_x - mx});
    std::array<Point, 13> leader{};
    leader[0] = {mx, mark_y};
    // The quarter turns from straight down to straight along, ending on the focus line.
    for (int i = 0; i <= 10; ++i) {
        // Angles go from 0 to a right angle in ten steps. The first point is (mx, end_y - radius),
        // straight below the mark, and the last is (mx + radius, end_y), on the focus line.
        const float angle = std::numbers::pi_v<float> * static_cast<float>(i) / 20.0f;
        leader[static_cast<std::size_t>(i) + 1] = {mx + radius - radius * std::cos(angle),
                                                   end_y - radius + radius * std::sin(angle)};
    }
    leader[12] = {end_x, end_y};
    g.draw_polyline(leader, 1.0f, c.foreground.times_alpha(0.16f * a));
}

void EffectHint::draw_family(const Target& t, const Family& f, surface::ScaledGraphics& g, fonts::Fonts& fonts,
                             const theme::Theme& theme) {
    const float zoom = g.scale(), cw = t.char_w, a = openness_;
    const theme::Colors& c = theme.current;
    // The caches only grow, so a shorter family leaves the further entries in place for a later,
    // longer one.
    if (members_.size() < f.members.size()) members_.resize(f.members.size());
    float widest = 0.0f;
    for (std::size_t i = 0; i < f.members.size(); ++i)
        widest = std::max(
            widest,
            members_[i].get_wrapped(fonts, kFamily, 400, f.members[i].command->name, 11.0f, zoom, kWide).width());
    // Rounded up, so the left column takes the odd one: 7 members make 4 rows, split 4 and 3. An
    // empty family gives 0 rows, but then the loop that divides by `rows` does not run.
    const std::size_t rows = (f.members.size() + 1) / 2;
    const float column_w = kMargin + 2.0f * cw + widest;
    const float card_w = 2.0f * column_w + 5.0f * cw + 24.0f;
    const float card_h = kFamilyRow * static_cast<float>(rows) + 24.0f;
    const float top = content_top(t, card_h, g);
    const float x0 = t.cell.x - kMargin, y0 = top - kMargin;
    draw_surface(g, x0, y0, x0 + card_w, y0 + card_h, c.surface_low.times_alpha(a), a);

    const widgets::tracker_ink::TrackerInks inks = widgets::tracker_ink::TrackerInks::resolve(c);
    g.begin_mono_page(page_, fonts, widgets::tracker_pattern::kGridSize);
    for (std::size_t i = 0; i < f.members.size(); ++i) {
        // Filled column by column: with 4 rows, member 5 lands in the second column, second row.
        const float x = t.cell.x + 5.0f * cw + static_cast<float>(i / rows) * column_w;
        const float y = top + kFamilyRow * static_cast<float>(i % rows);
        const Member& m = f.members[i];
        // Every member is coloured from the extended command's first span, sound control included,
        // so the spellings share one ink.
        const hl::Spans spans = hl::effect_spans(catalog::EffectCode::Extended, 0, t.format);
        // The spelling in the command's own ink, as the pattern writes its letter.
        const Color ink =
            spans.count > 0 ? widgets::tracker_pattern::ink_of(inks, spans.items[0], false) : c.foreground;
        page_.write(x, y, m.spelling, ink.times_alpha(a));
        const fonts::ScaledTextBlock& name =
            members_[i].get_wrapped(fonts, kFamily, 400, m.command->name, 11.0f, zoom, kWide);
        g.draw_scaled_text(x + 2.0f * cw + kGap, y + (kFamilyRow - name.height()) / 2.0f,
                           (m.command->note ? c.muted : c.foreground).times_alpha(a), name);
    }
    // The page must be painted before draw_cell(), which begins the same page_ again for the
    // cell's characters.
    g.draw_mono_page(page_);
    draw_cell(t, g, fonts, theme, std::nullopt);
}

// An empty state, as the family card passes, equals neither Inert nor NotPlayed, so the spans keep
// the pattern's inks; Recall and Plain keep them too.
void EffectHint::draw_cell(const Target& t, surface::ScaledGraphics& g, fonts::Fonts& fonts, const theme::Theme& theme,
                           std::optional<ReadingState> state) {
    const theme::Colors& c = theme.current;
    const widgets::tracker_ink::TrackerInks inks = widgets::tracker_ink::TrackerInks::resolve(c);
    const hl::Spans spans = hl::effect_spans(static_cast<catalog::EffectCode>(t.command), t.param, t.format);
    g.begin_mono_page(page_, fonts, widgets::tracker_pattern::kGridSize);
    float x = t.cell.x;
    for (const hl::Span& s : spans.view()) {
        Color ink = widgets::tracker_pattern::ink_of(inks, s, false);
        if (state == ReadingState::Inert) ink = inks.inert;
        if (state == ReadingState::NotPlayed) ink = c.muted;
        page_.write(x, t.cell.y, s.text.view(), ink.times_alpha(openness_));
        // Each span moves x on by its length in pattern characters, so the redrawn text lies
        // exactly over the cell's own.
        x += static_cast<float>(s.text.len) * t.char_w;
    }
    g.draw_mono_page(page_);
}

}  // namespace vantel::screens::effect_hint
