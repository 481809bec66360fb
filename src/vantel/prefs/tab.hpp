#pragma once
// The preferences dock's eleven tabs, each a fixed page of sections, and where the tab band puts
// them: one column in a wide dock, a five-column grid in a narrow one.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "vantel/prefs/page.hpp"
#include "vantel/utils/geometry.hpp"
#include "vantel_core/notation/enum_names.hpp"

namespace vantel::prefs {

enum class Tab : std::uint8_t {
    General,
    Look,
    Canvas,
    Cords,
    Shadows,
    Spawning,
    Keymap,
    Pointer,
    Tracker,
    Engine,
    Debug
};
inline constexpr std::size_t kTabs = 11;

// The eleven tabs in order, from either end.
struct TabIter {
    std::uint8_t front = 0;
    std::uint8_t back = kTabs;

    struct iterator {
        std::uint8_t i = 0;
        Tab operator*() const { return static_cast<Tab>(i); }
        iterator& operator++() {
            ++i;
            return *this;
        }
        bool operator==(const iterator&) const = default;
    };
    iterator begin() const { return {front}; }
    iterator end() const { return {back}; }
    std::optional<Tab> next() { return front < back ? std::optional<Tab>(static_cast<Tab>(front++)) : std::nullopt; }
    std::optional<Tab> next_back() {
        return front < back ? std::optional<Tab>(static_cast<Tab>(--back)) : std::nullopt;
    }
};

// The label drawn on the tab (also its saved name) and its icon.
std::string_view label(Tab tab);
std::string_view icon(Tab tab);
// The tab's sections in page order.
std::span<const page::Section> sections(Tab tab);
// Every setting of the tab's sections, in page order; none for `Keymap`, which resets apart.
std::vector<config::setting::Setting> settings(Tab tab);
// The rows of all the tab's sections, in page order.
std::vector<page::Row> tab_rows(Tab tab);

// The tab rectangles of the band from `origin`, at UI scale `s`, in a dock `width` logical
// units wide.
struct Layout {
    static constexpr float kWide = 360.0f;
    bool wide = true;
    std::array<graphics::Rect, kTabs> tabs{};

    static Layout of(graphics::Point origin, float s, float width);
};

}  // namespace vantel::prefs

template <>
struct vantel_core::notation::EnumNames<vantel::prefs::Tab> {
    static constexpr std::string_view name = "Tab";
    static constexpr std::array<std::string_view, vantel::prefs::kTabs> variants{
        "General", "Look", "Canvas", "Cords", "Shadows", "Spawning", "Keymap", "Pointer", "Tracker", "Engine", "Debug",
    };
};
