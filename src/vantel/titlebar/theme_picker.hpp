#pragma once
// The theme picker hanging under the title bar's theme control: the listed themes (kept or
// hidden) over the generic list picker, live preview of the highlighted row, the eye that hides
// or brings back a theme, and the row painter with its swatches.
#include <cstddef>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "vantel/theme/theme.hpp"
#include "vantel/titlebar/titlebar.hpp"
#include "vantel/widgets/picker.hpp"

namespace vantel::titlebar::theme_picker {

inline constexpr float kWidth = 264.0f;
inline constexpr float kLead = 29.0f;  // the swatch's room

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
    widgets::picker::KeyOutcome key(std::optional<widgets::picker::KeyCode> key, std::optional<char32_t> character,
                                    widgets::picker::Mods mods) {
        return picker_.key(key, character, mods);
    }
    void scroll(bool pixels, float amount) { picker_.scroll(pixels, amount); }
    bool contains(float x, float y) const { return picker_.contains(x, y); }

    // False once it has faded out after closing: the owner then drops it.
    bool draw(surface::ScaledGraphics& g, fonts::Fonts& fonts, const theme::Theme& theme, float dt, float s);

    widgets::picker::Picker& picker() { return picker_; }
    const widgets::picker::Picker& picker() const { return picker_; }
    const std::vector<std::size_t>& listed() const { return listed_; }
    std::size_t opened_with() const { return opened_with_; }
    std::size_t previewed() const { return previewed_; }
    const std::optional<Rect>& hide_button() const { return hide_button_; }
    bool hidden_listing() const { return hidden_listing_; }

private:
    ThemePicker(widgets::picker::Picker picker) : picker_(std::move(picker)) {}
    // The registry index of the highlighted row, when the highlight is a shown position.
    std::optional<std::size_t> highlighted_theme() const;
    void draw_row(surface::ScaledGraphics& g, const widgets::picker::CellView& v, const theme::Theme& theme);

    widgets::picker::Picker picker_;
    std::vector<std::size_t> listed_;
    std::size_t opened_with_ = 0, previewed_ = 0;
    std::optional<Rect> hide_button_;
    std::optional<Point> pointer_;
    bool hidden_listing_ = false;
};

// The window handler's side of the eye: the theme's name toggled in the hidden set; the listing
// falls back to the kept themes when nothing is hidden any more. Answers the new listing flag.
bool toggle_hidden(std::set<std::string>& hidden, const std::string& name, bool hidden_listing);

}  // namespace vantel::titlebar::theme_picker
