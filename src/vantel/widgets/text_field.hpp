#pragma once
// The one-line text editor behind every filter and rename field: the text, a caret and a
// selection, and key presses turned into edits. Indices are bytes of the UTF-8 text and always
// sit on character boundaries.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "vantel/input/keys.hpp"
#include "vantel/keymap/chord.hpp"

namespace vantel::widgets::text_field {

using input::KeyCode;
using keymap::chord::Mods;

enum class FieldOutcome : std::uint8_t { Continue = 0, Commit = 1, Cancel = 2 };

class TextField {
public:
    TextField() = default;
    // The caret at the end, nothing selected.
    explicit TextField(std::string text);

    // One key press: the physical key (if any), the single character it typed (if any) and the
    // modifiers held. Ctrl or Super is the command modifier.
    FieldOutcome key(std::optional<KeyCode> key, std::optional<char32_t> character, Mods mods);
    // Replaces the selection by `c`, or inserts it at the caret; the caret lands behind it.
    void insert(char32_t c);
    void place_caret(std::size_t index);
    void extend_to(std::size_t index);
    // Smaller index first; none when nothing is selected.
    std::optional<std::pair<std::size_t, std::size_t>> selection() const;
    // The boundary after the character starting at `index`; none at the end.
    static std::optional<std::size_t> boundary_after(std::string_view text, std::size_t index);

    const std::string& text() const { return text_; }
    std::size_t anchor() const { return anchor_; }
    std::size_t caret() const { return caret_; }
    // Seconds since the last key or caret placement; the owner adds each frame's time.
    float clock = 0.0f;

private:
    std::size_t floor_boundary(std::size_t index) const;
    std::size_t boundary_before(std::size_t index) const;
    void erase(std::size_t from, std::size_t to);
    void delete_selection();

    std::string text_;
    std::size_t anchor_ = 0;
    std::size_t caret_ = 0;
};

// Whether `c` may be typed into a field: not a control character and a scalar value.
bool typable(char32_t c);

}  // namespace vantel::widgets::text_field
