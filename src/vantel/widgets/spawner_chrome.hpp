#pragma once
// The drawing kit of the module browser, the spawn card, the preferences dock and the binding
// screens: labels cached per face, a spring-driven scroll offset, and stateless drawers for
// fields, chips and tags, list rows, icon slots, section headers, dropdowns and tile captions.
// Each drawer draws where its caller says and answers the rectangle it covered. Positions are
// window pixels, sizes logical times `s`, colours the theme's times the caller's opacity.
#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <unordered_map>
#include <utility>
#include <vector>

#include "vantel/fonts/text.hpp"
#include "vantel/graphics/path.hpp"
#include "vantel/utils/butter_spring.hpp"
#include "vantel/utils/geometry.hpp"
#include "vantel/widgets/field.hpp"
#include "vantel_icons/icon.hpp"

namespace vantel::surface {
class ScaledGraphics;
}
namespace vantel::fonts {
class Fonts;
}
namespace vantel::theme {
class Theme;
}
namespace vantel::widgets::text_field {
class TextField;
}

namespace vantel::widgets::spawner_chrome {

using graphics::Color;
using graphics::Rect;
using Block = std::shared_ptr<const fonts::ScaledTextBlock>;

enum class Face : std::uint8_t { Label = 0, Value = 1, Small = 2, SmallStrong = 3 };
inline constexpr std::size_t kFaces = 4;

// Lays `text` out in the face: display 400 at 12; mono 400 at 12 tracked 0.1; display 400 and
// 500 at 10.
fonts::ScaledTextBlock lay_out(Face face, fonts::Fonts& fonts, std::string_view text, float s);

// A screen's labels, kept across frames and emptied whenever the scale changes. Blocks are
// shared: a caller may keep one while the cache moves on.
class Labels {
public:
    // At most this many blocks are held in the three maps; one more empties them all.
    static constexpr std::size_t kMaxBlocks = 4096;

    Block set_in(Face face, fonts::Fonts& fonts, std::string_view text, float s);
    Block get(fonts::Fonts& fonts, std::string_view text, float s) { return set_in(Face::Label, fonts, text, s); }
    // `text` in the face, shortened with "..." to `width` pixels; cached by the width in whole
    // logical units.
    Block fitted(Face face, fonts::Fonts& fonts, std::string_view text, float width, float s);

    // Wrapped multi-line texts by (text, width), filled and read by the browser's info panel.
    using Wrapped = std::shared_ptr<const std::vector<Block>>;
    Wrapped wrapped_at(const std::string& text, float width, float s) const;
    void set_wrapped(std::string text, float width, float s, Wrapped lines);

    std::size_t blocks() const { return blocks_; }
    float scale() const { return scale_; }

private:
    // Empties everything when `s` is not the scale the blocks were laid out at.
    void at_scale(float s);
    // Makes room for `n` more blocks.
    void room_for(std::size_t n);
    void clear();

    std::array<std::unordered_map<std::string, Block>, kFaces> faces_{};
    std::map<std::pair<std::string, float>, Wrapped> wrapped_;
    std::map<std::tuple<Face, std::string, std::int64_t>, Block> fitted_;
    std::size_t blocks_ = 0;
    float scale_ = 0.0f;
    bool has_scale_ = false;
};

// Uncached labels in the faces `Label` and `Value`.
fonts::ScaledTextBlock label(fonts::Fonts& fonts, std::string_view text, float s);
fonts::ScaledTextBlock value(fonts::Fonts& fonts, std::string_view text, float s);
// Pixel widths.
float chip_width(fonts::Fonts& fonts, std::string_view text, float s);
float chip_field_width(fonts::Fonts& fonts, const text_field::TextField& field, std::optional<std::string_view> prefix,
                       float minimum, float s);
float dropdown_width(fonts::Fonts& fonts, std::span<const std::string> labels, float s);

// A chrome list's scroll offset; its owner sets stiffness and damping.
struct Scroller {
    utils::butter_spring::Spring spring{};
    // Steps the spring in sub-steps of at most 1/480 s; nothing for dt <= 0.
    void advance(float dt);
    // Pins target and value into 0 .. max(extent, 0); a value moved stops. Answers the value.
    float clamped(float extent);
};

enum class ChipTone : std::uint8_t { Solid = 0, Faint = 1, Lifted = 2, Muted = 3 };
enum class DiscTone : std::uint8_t { Solid = 0, Lifted = 1, Muted = 2, Bare = 3 };
enum class RowState : std::uint8_t { Solid = 0, Lifted = 1, Faint = 2, Bare = 3 };

// The fills and inks of the tones (before the opacity); a fill of alpha 0 draws nothing.
struct Tone {
    Color fill{};
    Color ink{};
    Color trailing{};
};
Tone chip_tone(const theme::Theme& theme, ChipTone tone, bool dim);
Tone tag_tone(const theme::Theme& theme, ChipTone tone);
Tone disc_tone(const theme::Theme& theme, DiscTone tone);
Tone row_tone(const theme::Theme& theme, RowState state);
// The dropdown's fill: `surface_mid`, `surface_high`, then each further colour of the theme's
// list.
Color dropdown_fill(const theme::Theme& theme, std::uint8_t tone);

struct FieldDrawn {
    field::Layout layout;
    std::optional<Rect> clear{};  // the clear button, while the field holds text
};

using Graphics = surface::ScaledGraphics;
using Theme = theme::Theme;

FieldDrawn draw_field(Graphics& g, float opacity, const Theme& theme, fonts::Fonts& fonts,
                      const text_field::TextField& field, std::string_view placeholder, std::string_view hint,
                      Rect rect, bool dim_fill, bool inactive, bool clear_hot, float s);
field::Layout draw_field_well(Graphics& g, float opacity, const Theme& theme, fonts::Fonts& fonts,
                              const text_field::TextField& field, std::string_view placeholder, Rect rect,
                              bool dim_fill, bool inactive, float s);
Rect draw_chip(Graphics& g, float opacity, const Theme& theme, fonts::Fonts& fonts, std::string_view text, float x,
               float y, float height, ChipTone tone, bool dim, float s);
Rect draw_chip_of(Graphics& g, float opacity, const Theme& theme, const fonts::ScaledTextBlock& block, float x, float y,
                  float height, ChipTone tone, bool dim, float s);
Rect draw_tag_chip(Graphics& g, float opacity, const Theme& theme, const fonts::ScaledTextBlock& block, float x,
                   float y, ChipTone tone, float s);
Rect draw_matched_tag(Graphics& g, float opacity, const Theme& theme, const fonts::ScaledTextBlock& block, Rect tile,
                      float s);
// The chip, and its remove mark.
std::pair<Rect, Rect> draw_removable_chip(Graphics& g, float opacity, const Theme& theme,
                                          const fonts::ScaledTextBlock& block, float x, float y, bool hovered, float s);
// Alignment 0 left, 1 centred, anything else right-aligned at x.
Rect draw_on_baseline(Graphics& g, float opacity, const fonts::ScaledTextBlock& block, float x, float baseline,
                      std::uint8_t alignment, Color colour, float s);
Rect draw_list_row(Graphics& g, float opacity, const Theme& theme, Rect row, std::optional<vantel_icons::Icon> icon,
                   const fonts::ScaledTextBlock& label_block, const fonts::ScaledTextBlock* trailing, float inset,
                   RowState state, float s);
// Answers the ink for what goes on the disc (the theme's colour, before the opacity).
Color draw_slot_disc(Graphics& g, float opacity, const Theme& theme, Rect rect, DiscTone tone, float s);
Rect draw_icon_slot(Graphics& g, float opacity, const Theme& theme, vantel_icons::Icon icon, float x, float y,
                    DiscTone tone, float s);
// Chevron 0 down, 1 right, anything else none; emphasis 0 muted, 1 and 2 foreground (2 with a
// muted chevron).
Rect draw_section_header(Graphics& g, float opacity, const Theme& theme, std::optional<vantel_icons::Icon> icon,
                         const fonts::ScaledTextBlock* title, float x, float width, float y, float inset,
                         std::uint8_t chevron, std::uint8_t emphasis, float s);
Rect draw_dropdown(Graphics& g, float opacity, const Theme& theme, fonts::Fonts& fonts, std::string_view text,
                   Face face, float x, float y, float width, std::uint8_t tone, bool dim, float s);
// A tile's caption in `Small`, fitted to the width, its baseline 5 above y.
Rect draw_tile_label(Graphics& g, float opacity, const Theme& theme, Labels& labels, fonts::Fonts& fonts,
                     std::string_view text, float x, float y, float width, float s);

}  // namespace vantel::widgets::spawner_chrome
