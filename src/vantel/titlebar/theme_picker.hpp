#pragma once
// The theme picker hanging under the title bar's theme control: the listed themes (kept or
// hidden), live preview of the highlighted row, the eye that hides or brings back a theme, and
// the row painter. It sits over a small list picker of its own until the generic picker exists:
// candidates in order, a highlight, rows 24 units high from the popover's top, at most 12 shown.
#include <cstddef>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "vantel/theme/theme.hpp"
#include "vantel/titlebar/titlebar.hpp"

namespace vantel::titlebar::theme_picker {

inline constexpr float kWidth = 264.0f;
inline constexpr float kRow = 24.0f;
inline constexpr std::size_t kShownRows = 12;

// The list the theme picker drives: named rows, one highlighted, filtered by a text.
class ListPicker {
public:
    void open(std::vector<std::string> names, std::size_t highlight, Point origin, float scale);
    // New names; the highlight stays where it is still a row, else on the last one.
    void set_candidates(std::vector<std::string> names);
    // Keeps the rows whose names hold the text, ignoring letter case.
    void set_filter(std::string text);
    const std::string& filter() const { return filter_; }

    // Shown rows as candidate indices, in order.
    const std::vector<std::size_t>& shown() const { return shown_; }
    std::optional<std::size_t> highlight() const;  // a shown position
    void set_highlight(std::size_t shown_position);
    Rect row_rect(std::size_t shown_position) const;
    std::optional<std::size_t> row_at(float x, float y) const;
    bool contains(float x, float y) const;
    const std::string& name(std::size_t candidate) const { return names_[candidate]; }

private:
    void refilter();
    std::vector<std::string> names_;
    std::vector<std::size_t> shown_;
    std::string filter_;
    std::size_t highlight_ = 0;
    Point origin_{0, 0};
    float scale_ = 1.0f;
};

struct ThemePress {
    enum class Kind : std::uint8_t { Nothing, Picked, ToggleHidden } kind = Kind::Nothing;
    std::size_t value = 0;  // Picked: the shown position; ToggleHidden: the registry index
    bool operator==(const ThemePress&) const = default;
};

class ThemePicker {
public:
    static std::vector<std::size_t> rows_for(const theme::Theme& theme, const std::set<std::string>& hidden,
                                             bool hidden_listing);
    static std::vector<std::string> names(const std::vector<theme::Entry>& entries,
                                          const std::vector<std::size_t>& listed);

    // Hangs under `anchor` with its right edge on the anchor's x.
    static ThemePicker open(Point anchor, float scale, const theme::Theme& theme, const std::set<std::string>& hidden,
                            bool hidden_listing);
    void refresh(const theme::Theme& theme, const std::set<std::string>& hidden, bool hidden_listing);
    // Shows the highlighted row's theme when it is not the one last previewed.
    void preview(theme::Theme& theme);
    ThemePress press(float x, float y);
    void pointer_moved(float x, float y);
    bool contains(float x, float y) const { return list_.contains(x, y); }

    // Draws the shown rows (at most 12) at the picker's opacity.
    void draw(surface::ScaledGraphics& g, fonts::Fonts& fonts, const theme::Theme& theme, float opacity);

    ListPicker& list() { return list_; }
    const std::vector<std::size_t>& listed() const { return listed_; }
    std::size_t opened_with() const { return opened_with_; }
    std::size_t previewed() const { return previewed_; }
    const std::optional<Rect>& hide_button() const { return hide_button_; }
    bool hidden_listing() const { return hidden_listing_; }

private:
    void draw_row(surface::ScaledGraphics& g, fonts::Fonts& fonts, const theme::Theme& theme, std::size_t position,
                  float opacity);

    ListPicker list_;
    std::vector<std::size_t> listed_;
    std::size_t opened_with_ = 0, previewed_ = 0;
    std::optional<Rect> hide_button_;
    std::optional<Point> pointer_;
    bool hidden_listing_ = false;
    float scale_ = 1.0f;
};

// The window handler's side of the eye: the theme's name toggled in the hidden set; the listing
// falls back to the kept themes when nothing is hidden any more. Answers the new listing flag.
bool toggle_hidden(std::set<std::string>& hidden, const std::string& name, bool hidden_listing);

}  // namespace vantel::titlebar::theme_picker
