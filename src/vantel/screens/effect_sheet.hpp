#pragma once
// The effect sheet: a full-window reference of every effect command one tracker format writes,
// with its letters as the pattern shows them, its name and a line for each digit of its
// parameter, flowed into balanced columns. It switches among the four formats and narrows to a
// typed query; every change lays the whole content out again, and each frame only draws the
// laid-out blocks.
//
// Lengths are logical units (the window's pixels divided by the UI scale), except the scroll,
// which is kept in pixels like every other scroll spring.
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "vantel/effect_help/catalog.hpp"
#include "vantel/fonts/text.hpp"
#include "vantel/input/keys.hpp"
#include "vantel/keymap/chord.hpp"
#include "vantel/utils/butter_spring.hpp"
#include "vantel/widgets/text_field.hpp"

namespace vantel::fonts {
class Fonts;
}
namespace vantel::surface {
class ScaledGraphics;
}
namespace vantel::theme {
struct Theme;
}

namespace vantel::screens::effect_sheet {

using effect_help::catalog::Command;
using effect_help::catalog::EffectClass;
using effect_help::catalog::TrackerFormat;
using fonts::ScaledTextBlock;

// What the sheet shows under one title, before it is laid out.
struct Section {
    std::vector<const Command*> commands;  // catalogue order
    std::string_view title;
    std::optional<std::string_view> text;
    bool whole = false;  // kept together under its title while a query is typed
};

// The format's sections: one per effect class with a command in it, then the volume column's,
// then the commands the engine does not act on.
std::vector<Section> sections(TrackerFormat format);

struct Chip {
    ScaledTextBlock label;
    float x = 0.0f, y = 0.0f, width = 0.0f;
    TrackerFormat format{};
};

struct Hint {
    ScaledTextBlock key, text;
    float x = 0.0f, y = 0.0f, cap_width = 0.0f;
};

struct Explanation {
    ScaledTextBlock text;
    std::optional<ScaledTextBlock> mark, label;
    unsigned column = 0;  // the character of the letters-and-placeholder the mark stands under
    float y = 0.0f, height = 0.0f;
};

struct Row {
    const Command* command = nullptr;
    ScaledTextBlock letters;
    std::optional<ScaledTextBlock> placeholder;
    ScaledTextBlock name;
    std::vector<Explanation> explanations;
    float x = 0.0f, y = 0.0f, height = 0.0f;
    bool noted = false;  // the engine does not do what the command asks
    EffectClass cls{};
};

struct Group {
    std::string_view section;  // the title's text; empty for a lone match
    std::vector<Row> rows;
    std::optional<ScaledTextBlock> title, text;
    float x = 0.0f, y = 0.0f, height = 0.0f, gap = 0.0f;
};

class EffectSheet {
public:
    static constexpr float kStiffness = 986.9605f;
    static constexpr float kDamping = 62.83185f;
    static constexpr float kChipHeight = 22.0f;

    EffectSheet(float width, float height, fonts::Fonts& fonts, float scale, TrackerFormat format);

    void rebuild(fonts::Fonts& fonts, float scale);
    // IT, XM, S3M, MOD, then IT again.
    void next_format(fonts::Fonts& fonts, float scale);
    void show_format(TrackerFormat format, fonts::Fonts& fonts, float scale);
    void begin_filter(fonts::Fonts& fonts, float scale);
    // A key while the sheet is up: Tab always changes the format; the rest is the open filter's.
    void filter_key(input::KeyCode key, std::optional<char32_t> character, keymap::chord::Mods mods,
                    fonts::Fonts& fonts, float scale);
    std::optional<TrackerFormat> chip_at(float x, float y) const;

    // A wheel step: lines glide the content by `amount` pixels, pixels move it at once.
    void scroll(bool pixels, float amount);
    // Advances the fade and the scroll by dt and draws; false once the closing fade has ended:
    // the owner drops the sheet.
    bool draw(surface::ScaledGraphics& g, fonts::Fonts& fonts, const theme::Theme& theme, float dt, float scale);

    void close() noexcept { closing_ = true; }
    bool closing() const noexcept { return closing_; }
    TrackerFormat format() const noexcept { return format_; }
    const std::optional<widgets::text_field::TextField>& filter() const noexcept { return filter_; }
    const std::vector<Chip>& chips() const noexcept { return chips_; }
    const std::vector<Hint>& hints() const noexcept { return hints_; }
    const std::vector<Group>& groups() const noexcept { return groups_; }
    const std::optional<ScaledTextBlock>& count_text() const noexcept { return count_; }
    const std::optional<ScaledTextBlock>& message() const noexcept { return message_; }
    // The commands shown and the format's commands, as the count text reads them.
    std::pair<std::size_t, std::size_t> counted() const noexcept { return counted_; }
    const utils::butter_spring::Spring& scroller() const noexcept { return scroll_; }
    float max_scroll() const noexcept { return max_scroll_; }
    float fade() const noexcept { return fade_; }
    float char_width() const noexcept { return char_width_; }
    // Where names and explanations start, right of a five-character letters column.
    float indent() const noexcept { return 5.0f * char_width_ + 9.0f; }
    // How many columns the content flows into, and how wide each is.
    unsigned columns() const noexcept;
    float column_width() const noexcept;

    Row lay_row(fonts::Fonts& fonts, float scale, const Command& command, float text_width) const;
    Explanation lay_line(fonts::Fonts& fonts, float scale, const Command& command,
                         const effect_help::catalog::Line& line, std::string_view letters, float text_width) const;

private:
    void build_header(fonts::Fonts& fonts, float scale);

    ScaledTextBlock title_;
    std::vector<Chip> chips_;
    std::vector<Hint> hints_;
    std::vector<Group> groups_;
    std::optional<widgets::text_field::TextField> filter_;
    std::optional<ScaledTextBlock> count_, message_;
    std::pair<std::size_t, std::size_t> counted_{};
    float width_ = 0.0f, height_ = 0.0f;
    utils::butter_spring::Spring scroll_;
    float fade_ = 0.0f;
    float max_scroll_ = 0.0f;
    float char_width_ = 0.0f;
    bool closing_ = false;
    TrackerFormat format_{};
};

}  // namespace vantel::screens::effect_sheet
