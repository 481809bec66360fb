/*
 * Joins the theme registry to the generic list picker. The picker knows only candidate numbers,
 * and `listed_` translates them into registry indices, so the two are rebuilt together from the
 * same list in open() and refresh(). Moving the highlight leads to preview(), which fades to that
 * theme, while press() reports a pick or a hide request and leaves acting on it to the caller.
 * Drawing also records where the eye was painted, for the next press to test.
 */
#include "vantel/titlebar/theme_picker.hpp"

#include <algorithm>

#include "vantel/icons/icon_art.hpp"
#include "vantel/surface/scaled.hpp"
#include "vantel/theme/theme.hpp"

namespace vantel::titlebar::theme_picker {

namespace {

using widgets::picker::CellView;
using widgets::picker::PressOutcome;

const icons::IconArt& eye(bool hidden_listing) {
    return icons::IconExt::art(*vantel_icons::Icon::from_name(hidden_listing ? "eye" : "eye-slash"));
}

widgets::picker::PickerStyle style() { return {"Filter themes", "No theme matches", kWidth}; }

}  // namespace

std::vector<std::size_t> ThemePicker::rows_for(const theme::Theme& theme, const std::set<std::string>& hidden,
                                               bool hidden_listing) {
    std::vector<std::size_t> rows;
    const auto& entries = theme.entries();
    // One test serves both listings: a name's presence in the hidden set has to equal the flag.
    // Indices come out ascending, so the registry's dark-before-light order carries over.
    for (std::size_t i = 0; i < entries.size(); ++i)
        if (hidden.contains(entries[i].name) == hidden_listing) rows.push_back(i);
    return rows;
}

std::vector<std::string> ThemePicker::names(const std::vector<theme::Entry>& entries,
                                            const std::vector<std::size_t>& listed) {
    std::vector<std::string> out;
    out.reserve(listed.size());
    // Keeps the order of `listed`, so candidate n in the picker stands for listed[n].
    for (std::size_t i : listed) out.push_back(entries.at(i).name);
    return out;
}

ThemePicker ThemePicker::open(Point anchor, float scale, const theme::Theme& theme, const std::set<std::string>& hidden,
                              bool hidden_listing) {
    std::vector<std::size_t> listed = rows_for(theme, hidden, hidden_listing);
    const auto at = std::find(listed.begin(), listed.end(), theme.index());
    // The highlight starts on the theme in use, or on the first row when this listing leaves that
    // theme out.
    const std::size_t first = at == listed.end() ? 0 : std::size_t(at - listed.begin());
    ThemePicker p(widgets::picker::Picker::list({true, {anchor.x - kWidth * scale, anchor.y}}, style(), kLead,
                                                names(theme.entries(), listed), first));
    p.listed_ = std::move(listed);
    p.hidden_listing_ = hidden_listing;
    // With `previewed_` set to the theme in use, opening on its row does not start a fade.
    // `opened_with_` stays as it is, to mark that row while previews move on.
    p.opened_with_ = p.previewed_ = theme.index();
    return p;
}

void ThemePicker::refresh(const theme::Theme& theme, const std::set<std::string>& hidden, bool hidden_listing) {
    hidden_listing_ = hidden_listing;
    listed_ = rows_for(theme, hidden, hidden_listing);
    picker_.set_candidates(names(theme.entries(), listed_));
}

std::optional<std::size_t> ThemePicker::highlighted_theme() const {
    if (const auto candidate = picker_.highlighted()) return listed_[*candidate];
    return std::nullopt;
}

void ThemePicker::preview(theme::Theme& theme) {
    const auto t = highlighted_theme();
    // Without the second test a call per frame would restart the fade each time and it would not
    // finish.
    if (!t || *t == previewed_) return;
    previewed_ = *t;
    theme.show(*t);
}

ThemePress ThemePicker::press(float x, float y) {
    pointer_ = Point{x, y};
    // The eye lies inside the highlighted row, so it is tested first; otherwise the press would
    // count as picking the row.
    if (hide_button_ && hide_button_->contains(x, y))
        if (const auto t = highlighted_theme()) return {ThemePress::Kind::ToggleHidden, *t};
    const PressOutcome out = picker_.press(x, y);
    if (out.kind == PressOutcome::Kind::Cell) return {ThemePress::Kind::Picked, out.position};
    return {};
}

void ThemePicker::pointer_moved(float x, float y) {
    pointer_ = Point{x, y};
    picker_.pointer_moved(x, y);
}

bool ThemePicker::draw(surface::ScaledGraphics& g, fonts::Fonts& fonts, const theme::Theme& theme, float dt, float s) {
    // Only a highlighted row sets this again while it is painted, so a frame without one leaves no
    // old button to press.
    hide_button_.reset();
    return picker_.draw(g, fonts, theme, dt, s,
                        [&](surface::ScaledGraphics& in, const CellView& v) { draw_row(in, v, theme); });
}

void ThemePicker::draw_row(surface::ScaledGraphics& g, const CellView& v, const theme::Theme& theme) {
    const float s = v.scale, fade = v.fade;
    const theme::Colors& c = theme.current;
    const Rect r = v.cell;
    const float cy = r.y + r.h / 2;
    const std::size_t index = listed_[v.candidate];
    const theme::Colors& row = theme.entries()[index].colors;

    // The highlighted row is drawn inverted: foreground as its fill, background as its ink.
    Color ink = c.foreground;
    if (v.highlighted) {
        g.draw_raw_rect(r.x, r.y, r.right(), r.bottom(), c.foreground.times_alpha(fade));
        ink = c.background;
    }
    // The divider between the dark and the light themes, only over the whole listing.
    const auto& shown = picker_.shown();
    // A filtered list may put entries side by side that are not neighbours in the registry. The
    // first row has no predecessor, and position - 1 would wrap.
    if (picker_.filter().text().empty() && v.position > 0) {
        const std::size_t before = listed_[shown[v.position - 1]];
        if (theme::cast_of(theme.entries()[before].colors) != theme::cast_of(row))
            g.draw_raw_rect(r.x, r.y, r.right(), r.y + s, c.muted.times_alpha(0.22f * fade));
    }
    // The plate is 29 by 17 units: a grid of 23 by 11 with a margin of 3 on each side.
    const float sx = r.x + 13 * s, sy = cy - 8.5f * s;
    g.draw_raw_rounded_rect(sx, sy, sx + 29 * s, sy + 17 * s, graphics::Corners::all(std::min(3 * s, 8.5f * s)),
                            row.background.times_alpha(fade));
    std::array<Color, 8> swatch{row.red,     row.green, row.yellow,     row.blue,
                                row.magenta, row.cyan,  row.foreground, row.muted};
    for (Color& sw : swatch) sw = sw.times_alpha(fade);
    draw_swatch_grid(g, sx + 3 * s, sy + 3 * s, swatch, s);

    if (v.label) g.draw_raw_text(v.label_at.x, v.label_at.y, ink.times_alpha(fade), *v.label);

    if (v.highlighted) {
        const Rect icon{r.right() - 13 * s - 14 * s, cy - 7 * s, 14 * s, 14 * s};
        const float k = pointer_ && icon.contains(pointer_->x, pointer_->y) ? 1.0f : 0.4f;
        g.draw_raw_icon(eye(hidden_listing_), icon.x, icon.y, icon.w, icon.h, ink.times_alpha(fade * k));
        hide_button_ = icon;
    }
    if (index == opened_with_) {
        // The dot marking the theme in use sits at the row's right end, and moves 20 units left
        // when the eye takes that place: the eye covers 13 to 27 units from the edge, the dot then
        // 33 to 38.
        const float dx = v.highlighted ? 35.5f : 15.5f;
        g.draw_raw_circle(r.right() - dx * s, cy, 2.5f * s, ink.times_alpha(0.85f * fade));
    }
}

bool toggle_hidden(std::set<std::string>& hidden, const std::string& name, bool hidden_listing) {
    // erase() answers how many names it removed, so 0 means the name was not hidden and is added.
    // Bringing back the only hidden theme empties the set and returns false.
    if (!hidden.erase(name)) hidden.insert(name);
    return hidden.empty() ? false : hidden_listing;
}

}  // namespace vantel::titlebar::theme_picker
