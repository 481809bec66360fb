#include "vantel/titlebar/theme_picker.hpp"

#include <algorithm>
#include <cctype>

#include "vantel/icons/icon_art.hpp"
#include "vantel/theme/theme.hpp"
#include "vantel_core/fatal.hpp"

namespace vantel::titlebar::theme_picker {

namespace {

std::string lower(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

const icons::IconArt& eye(bool hidden_listing) {
    return icons::IconExt::art(*vantel_icons::Icon::from_name(hidden_listing ? "eye" : "eye-slash"));
}

}  // namespace

void ListPicker::open(std::vector<std::string> names, std::size_t highlight, Point origin, float scale) {
    names_ = std::move(names);
    origin_ = origin;
    scale_ = scale;
    filter_.clear();
    refilter();
    highlight_ = highlight;
}

void ListPicker::set_candidates(std::vector<std::string> names) {
    names_ = std::move(names);
    refilter();
}

void ListPicker::set_filter(std::string text) {
    filter_ = std::move(text);
    refilter();
    highlight_ = 0;
}

void ListPicker::refilter() {
    shown_.clear();
    const std::string f = lower(filter_);
    for (std::size_t i = 0; i < names_.size(); ++i)
        if (f.empty() || lower(names_[i]).find(f) != std::string::npos) shown_.push_back(i);
    if (!shown_.empty() && highlight_ >= shown_.size()) highlight_ = shown_.size() - 1;
}

std::optional<std::size_t> ListPicker::highlight() const {
    if (highlight_ < shown_.size()) return highlight_;
    return std::nullopt;
}

void ListPicker::set_highlight(std::size_t position) {
    if (position < shown_.size()) highlight_ = position;
}

Rect ListPicker::row_rect(std::size_t position) const {
    return {origin_.x, origin_.y + float(position) * kRow * scale_, kWidth * scale_, kRow * scale_};
}

std::optional<std::size_t> ListPicker::row_at(float x, float y) const {
    for (std::size_t i = 0; i < std::min(shown_.size(), kShownRows); ++i)
        if (row_rect(i).contains(x, y)) return i;
    return std::nullopt;
}

bool ListPicker::contains(float x, float y) const {
    const std::size_t rows = std::max<std::size_t>(1, std::min(shown_.size(), kShownRows));
    return Rect{origin_.x, origin_.y, kWidth * scale_, float(rows) * kRow * scale_}.contains(x, y);
}

std::vector<std::size_t> ThemePicker::rows_for(const theme::Theme& theme, const std::set<std::string>& hidden,
                                               bool hidden_listing) {
    std::vector<std::size_t> rows;
    const auto& entries = theme.entries();
    for (std::size_t i = 0; i < entries.size(); ++i)
        if (hidden.contains(entries[i].name) == hidden_listing) rows.push_back(i);
    return rows;
}

std::vector<std::string> ThemePicker::names(const std::vector<theme::Entry>& entries,
                                            const std::vector<std::size_t>& listed) {
    std::vector<std::string> out;
    out.reserve(listed.size());
    for (std::size_t i : listed) out.push_back(entries.at(i).name);
    return out;
}

ThemePicker ThemePicker::open(Point anchor, float scale, const theme::Theme& theme, const std::set<std::string>& hidden,
                              bool hidden_listing) {
    ThemePicker p;
    p.scale_ = scale;
    p.hidden_listing_ = hidden_listing;
    p.listed_ = rows_for(theme, hidden, hidden_listing);
    const auto at = std::find(p.listed_.begin(), p.listed_.end(), theme.index());
    const std::size_t first = at == p.listed_.end() ? 0 : std::size_t(at - p.listed_.begin());
    p.list_.open(names(theme.entries(), p.listed_), first, {anchor.x - kWidth * scale, anchor.y}, scale);
    p.opened_with_ = p.previewed_ = theme.index();
    return p;
}

void ThemePicker::refresh(const theme::Theme& theme, const std::set<std::string>& hidden, bool hidden_listing) {
    hidden_listing_ = hidden_listing;
    listed_ = rows_for(theme, hidden, hidden_listing);
    list_.set_candidates(names(theme.entries(), listed_));
}

void ThemePicker::preview(theme::Theme& theme) {
    const auto h = list_.highlight();
    if (!h) return;
    const std::size_t t = listed_[list_.shown()[*h]];
    if (t == previewed_) return;
    previewed_ = t;
    theme.show(t);
}

ThemePress ThemePicker::press(float x, float y) {
    pointer_ = Point{x, y};
    if (hide_button_ && hide_button_->contains(x, y))
        if (const auto h = list_.highlight()) return {ThemePress::Kind::ToggleHidden, listed_[list_.shown()[*h]]};
    if (const auto row = list_.row_at(x, y)) {
        list_.set_highlight(*row);
        return {ThemePress::Kind::Picked, *row};
    }
    return {};
}

void ThemePicker::pointer_moved(float x, float y) {
    pointer_ = Point{x, y};
    if (const auto row = list_.row_at(x, y)) list_.set_highlight(*row);
}

void ThemePicker::draw(surface::ScaledGraphics& g, fonts::Fonts& fonts, const theme::Theme& theme, float opacity) {
    hide_button_.reset();
    for (std::size_t i = 0; i < std::min(list_.shown().size(), kShownRows); ++i) draw_row(g, fonts, theme, i, opacity);
}

void ThemePicker::draw_row(surface::ScaledGraphics& g, fonts::Fonts& fonts, const theme::Theme& theme,
                           std::size_t position, float opacity) {
    const float s = scale_;
    const theme::Colors& c = theme.current;
    const Rect r = list_.row_rect(position);
    const float cy = r.y + r.h / 2;
    const std::size_t index = listed_[list_.shown()[position]];
    const theme::Colors& row = theme.entries()[index].colors;
    const bool highlighted = list_.highlight() == position;

    Color ink = c.foreground;
    if (highlighted) {
        g.draw_raw_rect(r.x, r.y, r.right(), r.bottom(), c.foreground.times_alpha(opacity));
        ink = c.background;
    }
    // The divider between the dark and the light themes, only over the whole listing.
    if (list_.filter().empty() && position > 0) {
        const std::size_t before = listed_[list_.shown()[position - 1]];
        if (theme::cast_of(theme.entries()[before].colors) != theme::cast_of(row))
            g.draw_raw_rect(r.x, r.y, r.right(), r.y + s, c.muted.times_alpha(0.22f * opacity));
    }
    const float sx = r.x + 13 * s, sy = cy - 8.5f * s;
    g.draw_raw_rounded_rect(sx, sy, sx + 29 * s, sy + 17 * s, graphics::Corners::all(std::min(3 * s, 8.5f * s)),
                            row.background.times_alpha(opacity));
    std::array<Color, 8> swatch{row.red,     row.green, row.yellow,     row.blue,
                                row.magenta, row.cyan,  row.foreground, row.muted};
    for (Color& sw : swatch) sw = sw.times_alpha(opacity);
    draw_swatch_grid(g, sx + 3 * s, sy + 3 * s, swatch, s);

    const auto block = fonts.layout_emphasised_uncached(list_.name(list_.shown()[position]), {}, 12, s);
    g.draw_raw_text(r.x + 49 * s, cy - block.height() * s / 2, ink.times_alpha(opacity), block);

    if (highlighted) {
        const Rect icon{r.right() - 13 * s - 14 * s, cy - 7 * s, 14 * s, 14 * s};
        const float k = pointer_ && icon.contains(pointer_->x, pointer_->y) ? 1.0f : 0.4f;
        g.draw_raw_icon(eye(hidden_listing_), icon.x, icon.y, icon.w, icon.h, ink.times_alpha(opacity * k));
        hide_button_ = icon;
    }
    if (index == opened_with_) {
        const float dx = highlighted ? 35.5f : 15.5f;
        g.draw_raw_circle(r.right() - dx * s, cy, 2.5f * s, ink.times_alpha(0.85f * opacity));
    }
}

bool toggle_hidden(std::set<std::string>& hidden, const std::string& name, bool hidden_listing) {
    if (!hidden.erase(name)) hidden.insert(name);
    return hidden.empty() ? false : hidden_listing;
}

}  // namespace vantel::titlebar::theme_picker
