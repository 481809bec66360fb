#pragma once
// Choosing an icon for one thing (a pattern's label, a user collection, the collection a
// browser is preparing): the catalogue's icons as a grid of sections over the generic picker,
// each cell remembering the icon it stands for.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "vantel/widgets/picker.hpp"
#include "vantel_core/ids.hpp"
#include "vantel_icons/icon.hpp"

namespace vantel::widgets::icon_picker {

using vantel_icons::Icon;

// The label of the pattern a tracker song plays in that order slot.
struct PatternSlot {
    vantel_core::ids::ModuleId module{};
    std::size_t slot = 0;
    bool operator==(const PatternSlot&) const = default;
};
// An existing user collection, by name.
struct NamedCollection {
    std::string name;
    bool operator==(const NamedCollection&) const = default;
};
enum class BrowserHost : std::uint8_t { Floating, Docked };
// The collection that browser is about to create.
struct PendingCollection {
    BrowserHost host = BrowserHost::Floating;
    bool operator==(const PendingCollection&) const = default;
};
using IconTarget = std::variant<PatternSlot, NamedCollection, PendingCollection>;

// What a cell answers to: an icon's name, its tags and its category's name; the no-icon cell
// "none" with "no icon", "clear", "remove" and "number".
matcher::Candidate candidate(std::optional<Icon> icon);

inline constexpr std::uint32_t kColumns = 8;
inline constexpr float kWidth = 234.0f;

class IconPicker {
public:
    // `icons` fill the second section ("In this song" for a pattern slot, "In your
    // collections" otherwise); `current` is the target's icon, highlighted where it first shows.
    static IconPicker open(picker::Placement placement, IconTarget target, std::span<const Icon> icons,
                           std::optional<Icon> current);

    // False once it has faded out after closing: the owner then drops it.
    bool draw(surface::ScaledGraphics& g, fonts::Fonts& fonts, const theme::Theme& theme, float dt, float s);

    picker::PressOutcome press(float x, float y) { return picker_.press(x, y); }
    picker::KeyOutcome key(std::optional<picker::KeyCode> key, std::optional<char32_t> character, picker::Mods mods) {
        return picker_.key(key, character, mods);
    }
    void pointer_moved(float x, float y) { picker_.pointer_moved(x, y); }
    void scroll(bool pixels, float amount) { picker_.scroll(pixels, amount); }
    bool contains(float x, float y) const { return picker_.contains(x, y); }
    float tallest() const { return picker_.tallest(); }

    // The highlighted cell's icon (the inner none for the no-icon cell); none while nothing is
    // highlighted.
    std::optional<std::optional<Icon>> chosen() const;

    picker::Picker& picker() { return picker_; }
    const picker::Picker& picker() const { return picker_; }
    const std::vector<std::optional<Icon>>& cells() const { return cells_; }
    const IconTarget& target() const { return target_; }

private:
    IconPicker(picker::Picker p, std::vector<std::optional<Icon>> cells, IconTarget target)
        : picker_(std::move(p)), cells_(std::move(cells)), target_(std::move(target)) {}

    picker::Picker picker_;
    std::vector<std::optional<Icon>> cells_;
    IconTarget target_;
};

// One cell: the highlight, then the icon in a 20-pixel square (or, for no icon, a dot).
void paint_cell(surface::ScaledGraphics& g, const picker::CellView& v, std::optional<Icon> icon);

}  // namespace vantel::widgets::icon_picker
