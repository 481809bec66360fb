#pragma once
// The module browser's body: the filter field, the scope rows, the listing of the kinds that pass
// the filters, the tags and the selected kind's description. Both hosts carry one. The body
// never changes the usage record or the key map: what the user asks for leaves it as an outcome
// (`BrowserPress`, `BrowserKey`) for the window handler to carry out. Positions are window
// pixels; `s` is the UI scale.
#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "vantel/browser/body_bars.hpp"
#include "vantel/browser/body_style.hpp"
#include "vantel/browser/listing.hpp"
#include "vantel/browser/offer.hpp"
#include "vantel/input/keys.hpp"
#include "vantel/keymap/chord.hpp"
#include "vantel/usage/usage.hpp"
#include "vantel/utils/geometry.hpp"
#include "vantel/widgets/fold.hpp"
#include "vantel/widgets/matcher.hpp"
#include "vantel/widgets/spawner_chrome.hpp"
#include "vantel/widgets/text_field.hpp"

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

namespace vantel::browser::body {

using graphics::Rect;
using Kind = offer::Kind;
using Clock = std::chrono::steady_clock;

// One hit area of the last drawing.
namespace part {
struct Filter {
    bool operator==(const Filter&) const = default;
};
struct Scope {
    listing::Scope scope;
    bool operator==(const Scope&) const = default;
};
struct Tag {
    offer::Tag tag;
    bool operator==(const Tag&) const = default;
};
struct SortKey {
    listing::SortKey key{};
    bool operator==(const SortKey&) const = default;
};
struct Order {
    listing::SortOrder order{};
    bool operator==(const Order&) const = default;
};
struct Mode {
    config::previews::Mode mode{};
    bool operator==(const Mode&) const = default;
};
struct ZoomOut {
    bool operator==(const ZoomOut&) const = default;
};
struct ZoomIn {
    bool operator==(const ZoomIn&) const = default;
};
struct Row {
    std::uint64_t index = 0;
    bool operator==(const Row&) const = default;
};
struct Header {
    Section section{};
    bool operator==(const Header&) const = default;
};
struct Pin {
    bool operator==(const Pin&) const = default;
};
struct ClearFilter {
    bool operator==(const ClearFilter&) const = default;
};
// A spawn hotkey chip of the selected kind, with its remove mark.
struct Hotkey {
    keymap::chord::Chord chord;
    bool operator==(const Hotkey&) const = default;
};
// The info panel's add controls, and what stands in their place while something is added.
struct AddTag {
    bool operator==(const AddTag&) const = default;
};
struct AddHotkey {
    bool operator==(const AddHotkey&) const = default;
};
struct TagEntry {
    bool operator==(const TagEntry&) const = default;
};
struct HotkeyEntry {
    bool operator==(const HotkeyEntry&) const = default;
};
// A user tag chip of the selected kind, with its remove mark.
struct UserTag {
    usage::UserLabel label;
    bool operator==(const UserTag&) const = default;
};
struct NewCollection {
    bool operator==(const NewCollection&) const = default;
};
// The card in which a collection's name is typed.
struct NamingIcon {
    bool operator==(const NamingIcon&) const = default;
};
struct NamingField {
    bool operator==(const NamingField&) const = default;
};
struct ClearName {
    bool operator==(const ClearName&) const = default;
};
// The zoom slider's track, pressed or dragged to set the tiles' zoom.
struct ZoomTrack {
    bool operator==(const ZoomTrack&) const = default;
};
// The line under a section, dragged to give the section a height of its own.
struct Divider {
    Section section{};
    bool operator==(const Divider&) const = default;
};
// The sort dropdown, drawn in place of the key chips when they do not fit.
struct SortMenu {
    bool operator==(const SortMenu&) const = default;
};
}  // namespace part
using Part =
    std::variant<part::Filter, part::Scope, part::Tag, part::SortKey, part::Order, part::Mode, part::ZoomOut,
                 part::ZoomIn, part::Row, part::Header, part::Pin, part::ClearFilter, part::Hotkey, part::AddTag,
                 part::AddHotkey, part::TagEntry, part::HotkeyEntry, part::UserTag, part::NewCollection,
                 part::NamingIcon, part::NamingField, part::ClearName, part::ZoomTrack, part::Divider, part::SortMenu>;

// A section's drawn height and the least it may be dragged to, both in pixels without the gap
// above it; the least also without the separator under it.
struct Height {
    Section section{};
    float drawn = 0.0f;
    float least = 0.0f;
};

// What follows a section in its column: only another section draws a line between them.
enum class Below : std::uint8_t { Section, Listing, End };

// Chips of the given widths flowed into rows within `available`, each at its offset from the
// first; a chip wider than a row still takes a row of its own.
struct Flowed {
    std::vector<graphics::Point> at;
    float height = 0.0f;
};
Flowed flow(std::span<const float> widths, float available, float s);

struct Drawn {
    std::vector<std::pair<Part, Rect>> parts;
    // The visible content of each drawn section; a wheel scrolls the one under the pointer.
    std::vector<std::pair<Section, Rect>> viewports;
    std::vector<std::pair<Section, Rect>> boxes;
    std::optional<Rect> listing_area;
    std::vector<Height> heights;
    // The zoom slider's bar, from whose left and width the pointer's x reads as a zoom.
    std::optional<Rect> zoom_track;
};

namespace press {
struct Nothing {
    bool operator==(const Nothing&) const = default;
};
struct Missed {
    bool operator==(const Missed&) const = default;
};
struct Spawn {
    Kind kind{};
    bool operator==(const Spawn&) const = default;
};
struct KindMenu {
    Kind kind{};
    bool operator==(const KindMenu&) const = default;
};
struct TagMatchMenu {
    listing::TagMatch current{};
    bool operator==(const TagMatchMenu&) const = default;
};
struct CollectionMenu {
    std::string collection;
    bool operator==(const CollectionMenu&) const = default;
};
struct Pin {
    bool operator==(const Pin&) const = default;
};
struct RemoveHotkey {
    Kind kind{};
    keymap::chord::Chord chord;
    bool operator==(const RemoveHotkey&) const = default;
};
struct RemoveTag {
    usage::UserLabel label;
    Kind kind{};
    bool operator==(const RemoveTag&) const = default;
};
// The naming card's icon button, where the icon picker opens.
struct IconMenu {
    Rect button{};
    bool operator==(const IconMenu&) const = default;
};
// The sort dropdown, where the sort menu opens.
struct SortMenu {
    Rect bounds{};
    listing::SortKey current{};
    bool operator==(const SortMenu&) const = default;
};
}  // namespace press
using BrowserPress = std::variant<press::Nothing, press::Missed, press::Spawn, press::KindMenu, press::TagMatchMenu,
                                  press::CollectionMenu, press::Pin, press::RemoveHotkey, press::RemoveTag,
                                  press::IconMenu, press::SortMenu>;

namespace key {
struct Nothing {
    bool operator==(const Nothing&) const = default;
};
struct Spawn {
    Kind kind{};
    bool operator==(const Spawn&) const = default;
};
struct Leave {
    bool operator==(const Leave&) const = default;
};
struct AddTag {
    usage::UserLabel label;
    Kind kind{};
    bool operator==(const AddTag&) const = default;
};
struct AssignHotkey {
    keymap::chord::Chord chord;
    Kind kind{};
    bool operator==(const AssignHotkey&) const = default;
};
struct CreateCollection {
    usage::UserLabel label;
    vantel_icons::Icon icon = usage::default_icon();
    std::optional<Kind> kind;
    bool operator==(const CreateCollection&) const = default;
};
struct RenameCollection {
    std::string from;
    usage::UserLabel to;
    vantel_icons::Icon icon = usage::default_icon();
    bool operator==(const RenameCollection&) const = default;
};
}  // namespace key
using BrowserKey = std::variant<key::Nothing, key::Spawn, key::Leave, key::AddTag, key::AssignHotkey,
                                key::CreateCollection, key::RenameCollection>;

// A collection name being typed: for a new collection (and the kind to put in it), or the new
// name of the collection called `Rename::from`.
struct Purpose {
    struct New {
        std::optional<Kind> kind;
        bool operator==(const New&) const = default;
    };
    struct Rename {
        std::string from;
        bool operator==(const Rename&) const = default;
    };
    std::variant<New, Rename> v;
};
struct Naming {
    widgets::text_field::TextField field;
    Purpose purpose;
    vantel_icons::Icon icon = usage::default_icon();
};

// What is being added to a kind in the info panel: a tag typed, or a chord awaited.
namespace what {
struct Tag {
    widgets::text_field::TextField field;
    // The completion stays hidden until the text changes.
    bool dismissed = false;
};
struct Hotkey {
    float rate = 1.2f;
    float phase = 0.0f;
};
}  // namespace what
using What = std::variant<what::Tag, what::Hotkey>;
struct Adding {
    What what;
    Kind kind{};
};

// The tag typed so far and the rest of the label it would complete to, if any.
struct TagFieldView {
    const widgets::text_field::TextField& field;
    std::optional<std::string> completion;
};

// What the pointer does with a held button.
struct Idle {};
struct Pressing {
    Kind kind{};
    graphics::Point at{};
    graphics::Point grab{};
};
struct Carrying {
    Kind kind{};
    graphics::Point grab{};
};
// The zoom track held: the zoom follows the pointer and settles at the release.
struct Zooming {};
// A section's divider held: the press's y, and the section's height and least height then,
// unscaled.
struct Resizing {
    Section section{};
    float y = 0.0f;
    float height = 0.0f;
    float least = 0.0f;
};
using Gesture = std::variant<Idle, Pressing, Carrying, Zooming, Resizing>;

// The pointer shape a body asks for.
enum class Cursor : std::uint8_t { Default, VerticalResize };

// A host's open progress moved by dt at 8 a second toward open, or closed while closing; the
// eased opacity, none once a close has faded out.
std::optional<float> fade(float& progress, bool closing, float dt);

// The carried tile of a kind whose panel is `cells` large, its top-left corner at `at`: a cell
// of panel is 24 units and each further cell adds its gap of 8, times the tile zoom and scale.
Rect carried_tile(std::pair<std::uint16_t, std::uint16_t> cells, graphics::Point at, float zoom, float s);

// The floating card's pin: filled whenever pinned, a disc under the pointer, else the bare icon.
widgets::spawner_chrome::DiscTone pin_tone(bool pinned, bool hovered);

// The columns a host lays the body out in: each holds some sections top to bottom.
struct Column {
    Rect rect;
    std::span<const Section> sections;
    // The column ends with the "New Collection..." row; without one the row closes the
    // collections themselves.
    bool new_collection_row = false;
    // A joined column's first section has the fold gap above it; any other column `top`
    // (unscaled).
    bool joined = false;
    float top = 16.0f;
};

struct DrawContext {
    surface::ScaledGraphics& g;
    fonts::Fonts& fonts;
    const theme::Theme& theme;
    previews::Previews& previews;
    float opacity = 1.0f;
    float s = 1.0f;
};

class Browser {
public:
    static Browser open(const offer::Offer& offer, BrowserStyle style, const Spot& spot, bool blurred, float scale);

    // After the offer changed: the kinds and candidates again, a gone collection scope back to
    // All, chosen tags no longer offered dropped, and the listing made again.
    void refresh(const offer::Offer& offer);
    // The listing from the current filters; a selection no longer listed is dropped.
    void relist(const offer::Offer& offer);
    // As `relist`, the listing back at its top and, while a query is typed, its first kind
    // selected.
    void relisted(const offer::Offer& offer);
    // A key chosen from the sort chips or the sort menu: that key, forward, the listing again.
    void set_sort_key(const offer::Offer& offer, listing::SortKey key);
    // A row of the tag-match menu chosen: the listing again under it.
    void set_tag_match(const offer::Offer& offer, listing::TagMatch match);
    Spot spot(float scale) const;
    void advance(float dt);

    BrowserPress press(const offer::Offer& offer, float x, float y, std::chrono::milliseconds interval, float scale,
                       Clock::time_point now);
    BrowserPress press_right(float x, float y);
    BrowserKey key(const offer::Offer& offer, std::optional<input::KeyCode> code, std::optional<char32_t> character,
                   keymap::chord::Mods mods);
    // The pointer moved with the button held; answers a kind that has just left its row to be
    // carried out of the browser.
    std::optional<Kind> dragged(float x, float y, float scale);
    // The button let go: a zoom being dragged settles.
    void released();
    void pointer_moved(float x, float y);
    void pointer_hidden() { hovered.reset(); }
    // A wheel over the body: `pixels` moves the section's offset at once, lines glide.
    void scroll(float x, float y, bool pixels, float delta, float line_height);
    // Moves the selection by the arrow keys' direction, by what was drawn.
    void walk(float dx, float dy);
    std::optional<Part> part_at(float x, float y) const;
    Cursor cursor(float x, float y) const;
    // The least height of a section in pixels: its header, or for the Listing its bars, as laid
    // out across a column `width` wide, and six rows.
    static float least(Section section, fonts::Fonts& fonts, float width, float s);
    // A section's header and whole content in pixels, as tall as it would be drawn open and
    // unpinned in a column `width` wide; the Listing has no such height.
    float content_height(Section section, bool new_collection_row, Below below, const offer::Offer& offer,
                         fonts::Fonts& fonts, float width, float s);
    // The drawn row of that collection, if it was drawn.
    std::optional<Rect> collection_row(const usage::UserLabel& name) const;

    // Draws the sections of each column; the hit areas are recorded afresh.
    void draw(DrawContext& c, std::span<const Column> columns, const offer::Offer& offer);
    // Drawn by the host after the body, outside its clip: the card in which a collection is named.
    void draw_naming(DrawContext& c, float width, float height);
    // Drawn by the host after the naming card: the tile of a kind being carried out, under the
    // pointer where it was grabbed.
    void draw_carried(DrawContext& c);
    // Drawn by the floating card inside its clip, after the body: the pin in its lower right.
    void draw_pin(DrawContext& c, bool pinned, Rect card);

    // The entries: a collection named or renamed, a tag typed or a chord awaited for a kind.
    void name_collection(std::optional<Kind> kind);
    void rename_collection(std::string name, vantel_icons::Icon icon);
    void collection_renamed(std::string_view from, const usage::UserLabel& to);
    void begin_adding(Kind kind, What what);
    void add_tag_to(Kind kind) { begin_adding(kind, what::Tag{}); }
    void assign_hotkey_to(Kind kind) { begin_adding(kind, what::Hotkey{}); }
    std::optional<TagFieldView> tag_field(const offer::Offer& offer) const;

    widgets::text_field::TextField query;
    widgets::matcher::Searcher searcher;
    std::vector<Kind> kinds;
    std::vector<widgets::matcher::Candidate> candidates;
    std::vector<listing::Listed> listing;
    Drawn drawn;
    listing::Scope scope = listing::All{};
    struct LastPress {
        std::optional<Clock::time_point> when;
        graphics::Point at{};
        Kind kind{};
    };
    std::optional<LastPress> last_press;
    BrowserStyle style;
    std::optional<Part> hovered;
    std::set<offer::Tag> chosen_tags;
    graphics::Point pointer{};
    std::array<widgets::spawner_chrome::Scroller, kSections.size()> scrollers{};
    Gesture gesture = Idle{};
    bool blurred = false;
    std::optional<Kind> selected;
    widgets::spawner_chrome::Labels labels;
    std::optional<Naming> naming;
    std::optional<Adding> adding;
    widgets::fold::Folds<Section> folds{kSections, {}};
    // The zoom the previews are rendered at: the live `style.zoom` while the track is dragged.
    float settled_zoom = 1.0f;

private:
    widgets::spawner_chrome::Scroller& scroller(Section s) { return scrollers[static_cast<std::size_t>(s)]; }
    // A section other than the Listing in its box (the gap above it included): its header, its
    // content scrolled and cut to what shows, and the fade at its foot.
    void draw_section(DrawContext& c, Section section, Rect box, float gap, bool new_collection_row, Below below,
                      const offer::Offer& offer);
    // The part typed into in that section, which is kept scrolled into view.
    std::optional<Part> edited_part(Section section) const;
    // The section drawers: `box` gives the content's x and width, `top` its top after scrolling.
    void draw_rows(DrawContext& c, Section section, bool new_collection_row, Rect box, float top,
                   const offer::Offer& offer);
    void draw_listing(DrawContext& c, Rect inner);
    // The listed kinds, as rows or tiles, clipped to the listing's viewport.
    void draw_listed(DrawContext& c, Rect viewport, Rect area);
    // The sort chips, or the dropdown standing for them, where the bars put them.
    void draw_sort_keys(DrawContext& c, const Bars& bars);
    // A 24-unit icon button on a disc: solid while chosen, faint while hovered.
    void draw_icon_button(DrawContext& c, Rect square, std::string_view icon, bool chosen, bool hot);
    // The listing's note where nothing is listed.
    void draw_empty(DrawContext& c, Rect area);
    void draw_tags(DrawContext& c, Rect box, float top, const offer::Offer& offer);
    void draw_info(DrawContext& c, Rect box, float top, const offer::Offer& offer);
    struct InfoLayout;
    // The info panel's items placed from its origin, and its height: both the section's height
    // and its drawing come from it.
    InfoLayout lay_out_info(const offer::Offer& offer, fonts::Fonts& fonts, float width, float s);
    float info_height(const offer::Offer& offer, fonts::Fonts& fonts, float width, float s);
    void unfold(Section s) { folds.unfold(s, style.collapsed); }
    // The zoom the track reads at the pointer's x, once it was drawn.
    void zoom_to(float x);
    void draw_zoom(DrawContext& c, Rect box);
    // The line under a section whose box ends at `y`, and the divider that resizes it.
    void draw_divider(DrawContext& c, Section section, Rect column, float y, float separator);
    void draw_new_collection(DrawContext& c, Rect row);
    BrowserKey key_naming(std::optional<input::KeyCode> code, std::optional<char32_t> character,
                          keymap::chord::Mods mods);
    BrowserKey key_adding(const offer::Offer& offer, std::optional<input::KeyCode> code,
                          std::optional<char32_t> character, keymap::chord::Mods mods);
};

}  // namespace vantel::browser::body
