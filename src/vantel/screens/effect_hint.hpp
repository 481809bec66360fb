#pragma once
// The small card that explains the effect column of the pattern cell the pointer rests on: the
// cell's characters redrawn in place with the part under the pointer marked, what the command
// does and what that part means. It lives on the canvas, panning and zooming with the pattern.
// Its clock is its own: a rest before it opens, a short grace after the pointer leaves in which a
// return shows it again at once.
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "vantel/effect_help/catalog.hpp"
#include "vantel/effect_help/reading.hpp"
#include "vantel/fonts/fonts.hpp"
#include "vantel/fonts/mono.hpp"
#include "vantel/tracker_edit/sub_col.hpp"
#include "vantel/utils/geometry.hpp"
#include "vantel_core/ids.hpp"

namespace vantel::surface {
class ScaledGraphics;
}
namespace vantel::theme {
class Theme;
}

namespace vantel::screens::effect_hint {

using effect_help::catalog::TrackerFormat;
using tracker_edit::SubCol;

inline constexpr float kRest = 0.35f;       // seconds on a cell before the card opens
inline constexpr float kGrace = 0.12f;      // seconds away before it starts to close
inline constexpr float kRate = 100.0f / 9;  // openness a second, both ways

// The effect cell under the pointer, as the window hands it over each frame.
struct Target {
    vantel_core::ids::ModuleId module{};
    graphics::Point cell{};  // the effect column's left edge and its characters' top, canvas units
    float char_w = 0.0f;     // the pattern's character width
    float row_h = 0.0f;      // and row height
    std::uint16_t row = 0;
    std::uint8_t lane = 0;
    SubCol sub = SubCol::FxCmd;
    std::uint8_t param = 0;
    std::uint8_t command = 0;
    TrackerFormat format = TrackerFormat::XM;

    // The same character of the same cell.
    bool same_place(const Target& o) const {
        return module == o.module && row == o.row && lane == o.lane && sub == o.sub;
    }
};

// An extended sub-command the format writes, for the family card.
struct Member {
    std::string spelling;
    const effect_help::catalog::Command* command = nullptr;
};

// The extended sub-commands 0 to F and sound control that the format spells and the catalogue
// knows, ordered by spelling.
std::vector<Member> family_members(TrackerFormat format);

// What a card shows for a target: a reading of the cell, or the format's family of extended
// commands when the pointer is on the letter or sub-command digit of one it cannot write.
struct Family {
    std::vector<Member> members;
};
using Content = std::variant<effect_help::reading::Reading, Family>;
std::optional<Content> content_of(const Target& target);

// The top of a card's content of height `card_h` for a cell whose characters' top is `cell_top`:
// the cell's own, or above the cell when opening downwards would pass `window_bottom`.
float card_top(float cell_top, float card_h, float window_bottom) noexcept;

// The tag under the phrase; empty for a plain reading.
std::string_view state_tag(effect_help::reading::ReadingState state) noexcept;

class EffectHint {
public:
    // One frame: advances the clock with the cell under the pointer (or none) and draws the card
    // while it shows. `g` is on the canvas camera.
    void draw(const std::optional<Target>& target, surface::ScaledGraphics& g, fonts::Fonts& fonts,
              const theme::Theme& theme, float dt);

    // The clock alone: whether the card shows this frame.
    bool advance(const std::optional<Target>& target, float dt);

    float openness() const noexcept { return openness_; }
    // The card is on its way in or out, so every frame must be drawn.
    bool moving() const noexcept;

private:
    void draw_reading(const Target& t, const effect_help::reading::Reading& r, surface::ScaledGraphics& g,
                      fonts::Fonts& fonts, const theme::Theme& theme);
    void draw_family(const Target& t, const Family& f, surface::ScaledGraphics& g, fonts::Fonts& fonts,
                     const theme::Theme& theme);
    void draw_cell(const Target& t, surface::ScaledGraphics& g, fonts::Fonts& fonts, const theme::Theme& theme,
                   std::optional<effect_help::reading::ReadingState> state);

    fonts::TextCache title_, focus_, phrase_, tag_;
    std::vector<fonts::TextCache> members_;
    fonts::MonoPage page_;
    std::optional<Target> target_;
    float hover_ = 0.0f;
    float away_ = 0.0f;
    float openness_ = 0.0f;
};

}  // namespace vantel::screens::effect_hint
