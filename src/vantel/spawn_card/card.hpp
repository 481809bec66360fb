#pragma once
// The in-place spawn card: a small card at the loose end of a cord that offers the kinds used
// at that port before (Used) and those that typically go there (Typical), or, while its filter
// holds text, every offered kind that matches. It never changes the patch: a chosen kind leaves
// it as a reply for the window handler to spawn and connect. Positions are window pixels; `s`
// is the window's scale factor and the style's `scale` the card's own size for its tiles.
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <utility>
#include <variant>
#include <vector>

#include "vantel/config/config.hpp"
#include "vantel/cord/port_handle.hpp"
#include "vantel/input/keys.hpp"
#include "vantel/keymap/chord.hpp"
#include "vantel/spawn_card/set.hpp"
#include "vantel/utils/butter_spring.hpp"
#include "vantel/utils/geometry.hpp"
#include "vantel/widgets/matcher.hpp"
#include "vantel/widgets/spawner_chrome.hpp"
#include "vantel/widgets/text_field.hpp"
#include "vantel_dsp/modules/module_discriminants.hpp"
#include "vantel_dsp/recommend.hpp"

namespace vantel::fonts {
class Fonts;
}
namespace vantel::theme {
class Theme;
}
namespace vantel::surface {
class ScaledGraphics;
}
namespace vantel::previews {
class Previews;
}

namespace vantel::spawn_card {

using graphics::Point;
using graphics::Rect;
using Kind = vantel_dsp::modules::ModuleDiscriminants;
using CardStyle = config::CardStyle;
using CardLayout = config::spawn_card::CardLayout;
// The port the card was opened on: the cord being drawn hangs from it.
using End = widgets::port_handle::PortHandle;

// One listed kind. `via_answer`: a search found it by one of its answer words (a tag), named
// by `candidate` and `answer`. `new_tier`: a search result matched more weakly than the one
// before it.
struct Entry {
    bool via_answer = false;
    std::uint64_t candidate = 0;
    std::uint64_t answer = 0;
    bool new_tier = false;
    Kind kind{};
    bool operator==(const Entry&) const = default;
};

// A hit area of the last drawing.
namespace part {
struct Tile {
    std::uint64_t index = 0;
    bool operator==(const Tile&) const = default;
};
struct Chip {
    Set set{};
    bool operator==(const Chip&) const = default;
};
struct Swap {
    bool operator==(const Swap&) const = default;
};
struct Clear {
    bool operator==(const Clear&) const = default;
};
}  // namespace part
using Part = std::variant<part::Tile, part::Chip, part::Swap, part::Clear>;

// What a key or a press asks of the handler.
namespace reply {
struct Spawn {
    Kind kind{};
    bool operator==(const Spawn&) const = default;
};
struct Stay {
    bool operator==(const Stay&) const = default;
};
struct Outside {
    bool operator==(const Outside&) const = default;
};
struct Closed {
    bool operator==(const Closed&) const = default;
};
}  // namespace reply
using CardReply = std::variant<reply::Spawn, reply::Stay, reply::Outside, reply::Closed>;

// The lengths of a style, in logical units.
struct Metrics {
    float margin = 16.0f;    // header margin
    float field = 224.0f;    // filter field width
    float row = 24.0f;       // header row height
    float gap = 8.0f;        // between header items
    float header = 56.0f;    // card top to body top
    float below = 16.0f;     // below the body
    float radius = 16.0f;    // card corners
    float inset = 16.0f;     // body inset, left and right
    float min_body = 24.0f;  // body height limits; no upper one in text
    std::optional<float> max_body = 248.0f;
    static Metrics of(const CardStyle& style);
};

// One entry's place in the body, relative to its list's origin: a preview tile (with the
// tile shape's corner scale, zoom and cut edges) or a text row.
struct Slot {
    float x = 0.0f, y = 0.0f, w = 0.0f, h = 0.0f;
    float corner_scale = 1.0f;
    float zoom = 1.0f;
    bool cut_right = false;
    bool cut_bottom = false;
    bool row = false;
    bool operator==(const Slot&) const = default;
};

// One list laid out: a slot per entry, the content's length along the scroll axis and the
// body height it wants.
struct Arrangement {
    std::vector<Slot> slots;
    float extent = 0.0f;
    float view = 0.0f;
};

// Where the last drawing put things.
struct Drawn {
    std::vector<std::pair<Part, Rect>> parts;
    // Every slot of the current list as drawn, the scrolled-away ones too: the keyboard walk
    // brings them into view.
    std::vector<Rect> slots;
    Rect card{};
    Rect viewport{};
    Point tether{};
};

// The card's corner and its anchor line, fixed at the first frame.
struct Placed {
    float x = 0.0f, y = 0.0f;
    float anchor_offset = 0.0f;
};

// A frame's geometry, from the style, the lists and the window.
struct Geometry {
    Rect card{};
    Rect viewport{};
    Point tether{};
    float inner_width = 0.0f;
    float body = 0.0f;
    float scroll_max = 0.0f;
    std::uint16_t label_rows = 0;
    Arrangement current;
    std::optional<Arrangement> other;
    Point current_origin{};
    Point other_origin{};
};

struct DrawContext {
    surface::ScaledGraphics& g;
    fonts::Fonts& fonts;
    const theme::Theme& theme;
    previews::Previews& previews;
    const config::PreviewStyle& preview_style;
    float width = 0.0f;  // the window, pixels
    float height = 0.0f;
    float dt = 0.0f;
    float s = 1.0f;
};

class SpawnCard {
public:
    // Scroll and set slide: critically damped at 5 Hz.
    static constexpr float kStiffness = 986.96f;
    static constexpr float kDamping = 62.83f;

    // A new card showing `asked`, or the other set when `asked` is empty and the other is not.
    static SpawnCard open(End end, std::optional<vantel_dsp::recommend::SpawnSite> site, std::vector<Kind> used,
                          std::vector<Kind> typical, std::vector<Kind> kinds,
                          std::vector<widgets::matcher::Candidate> candidates, CardStyle style, Set asked,
                          Point anchor);

    void show(Set shown);
    // The search results while the filter holds text, else the shown set.
    std::vector<Entry> list() const;
    // `found` again from the filter text.
    void search();
    // The style chosen on the card's menu, from the next frame on.
    void restyle(const CardStyle& given) { style = given; }

    CardReply key(std::optional<input::KeyCode> code, std::optional<char32_t> character, keymap::chord::Mods mods);
    CardReply press(float x, float y);
    void pointer_moved(float x, float y);
    void walk(int step);
    // The wheel: pixels move the offset at once, lines glide there.
    void wheel(bool pixels, float delta);
    // The drawn card holds the point.
    bool holds(float x, float y) const;

    // Entries laid out for the card's style; `inner_width` W in pixels.
    Arrangement lay_out(std::span<const Entry> entries, previews::Previews& previews, fonts::Fonts& fonts,
                        const config::PreviewStyle& preview_style, std::uint16_t label_rows, float inner_width,
                        float s) const;
    // The frame's geometry: fixes `placed` on the first call and keeps the scroll in bounds.
    Geometry geometry(previews::Previews& previews, fonts::Fonts& fonts, const config::PreviewStyle& preview_style,
                      float width, float height, float s);
    // One frame: false once the closing fade is over, and nothing drawn then.
    bool draw(DrawContext& c);

    std::optional<std::uint64_t> selection;
    End end;
    std::optional<vantel_dsp::recommend::SpawnSite> site;
    std::vector<Kind> used;
    std::vector<Kind> typical;
    Set set = Set::Used;
    widgets::text_field::TextField filter;
    float clock = 0.0f;
    widgets::matcher::Searcher searcher;
    std::vector<Kind> kinds;
    std::vector<widgets::matcher::Candidate> candidates;
    std::optional<std::vector<Entry>> found;
    std::optional<Drawn> drawn;
    std::optional<Placed> placed;
    CardStyle style;
    std::optional<Part> hover;
    widgets::spawner_chrome::Labels labels;
    Point anchor{};
    float opening = 0.0f;
    bool closing = false;
    utils::butter_spring::Spring set_spring{};
    utils::butter_spring::Spring scroll{};

private:
    std::optional<Part> part_at(float x, float y) const;
    // The filter emptied and the set back.
    void clear_filter();
    bool scrolls_across() const;
    // The sets stack vertically: Up and Down switch them.
    bool sets_stack() const { return scrolls_across(); }
    std::vector<Entry> entries_of(Set shown) const;
    // A text row's label, in the display family at 500: not a face of the chrome's cache.
    const fonts::ScaledTextBlock& row_label(fonts::Fonts& fonts, Kind kind, float s);
    void draw_list(DrawContext& c, const Arrangement& arranged, std::span<const Entry> entries, Point origin,
                   bool interactive, float e);

    std::map<Kind, widgets::spawner_chrome::Block> row_labels_;
    float row_labels_scale_ = 0.0f;
};

// The whole style as one command value, and back; none for a value no style packs to.
std::uint64_t pack(const CardStyle& style);
std::optional<CardStyle> unpack(std::uint64_t value);

}  // namespace vantel::spawn_card
