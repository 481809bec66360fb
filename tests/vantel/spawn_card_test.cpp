// The in-place spawn card on its own: which set it opens on, its search over every offered kind,
// the keys and presses against a real drawing, and its geometry in each style beside the window
// edges.
#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <vector>

#include "support/fonts.hpp"
#include "vantel/browser/offer.hpp"
#include "vantel/elevation/shadow.hpp"
#include "vantel/keymap/keymap.hpp"
#include "vantel/previews/previews.hpp"
#include "vantel/spawn_card/card.hpp"
#include "vantel/surface/scaled.hpp"
#include "vantel/theme/theme.hpp"
#include "vantel/widgets/spawner_chrome.hpp"

namespace {

using namespace vantel::spawn_card;
using vantel::config::OpensOn;
using vantel::config::PreviewStyle;
using vantel::config::previews::Mode;
using vantel::input::KeyCode;
using vantel::widgets::matcher::Candidate;
using vantel::widgets::port_handle::SignalIn;
using vantel::widgets::port_handle::SignalOut;
using K = vantel_dsp::modules::ModuleDiscriminants;
using M = vantel_core::ids::ModuleId;

// Both ends sit on module 1 and differ in direction, which decides the side the card opens on:
// right of the pointer for the output, left of it for the input.
const End kOut{M{1}, SignalOut{0}};
const End kIn{M{1}, SignalIn{0, vantel::widgets::port_handle::SingleSource{}}};

// Members are built in the order they are declared, so usage and keys must stay above offer, whose
// initializer takes both.
struct Offered {
    vantel::usage::Usage usage;
    vantel::keymap::KeyMap keys;
    vantel::browser::offer::Offer offer{usage, keys, false};
};

// opens_on is fixed to Last here because the tests name the set they want through the asked
// argument of card_of instead.
CardStyle style_of(Mode mode, CardLayout layout = CardLayout::Horizontal, float scale = 1.0f) {
    return CardStyle{.layout = layout, .mode = mode, .opens_on = OpensOn::Last, .scale = scale};
}

// Opens a card on explicit sets, while a search still runs over the full offer. The offer is
// static, so it is built on the first call and shared by the cards that follow; kinds and
// candidates come from the same offer and have to keep matching indexes.
SpawnCard card_of(std::vector<K> used, std::vector<K> typical, CardStyle style, Set asked = Set::Used, End end = kOut,
                  vantel::graphics::Point anchor = {100.0f, 200.0f}) {
    static Offered o;
    return SpawnCard::open(end, std::nullopt, std::move(used), std::move(typical), o.offer.kinds(),
                           o.offer.candidates(), style, asked, anchor);
}

// The count is clamped to what is offered, so resize can only shorten the list. A test that
// depends on an exact number of rows has to assert the size it got.
std::vector<K> first_kinds(std::size_t n) {
    static Offered o;
    std::vector<K> all = o.offer.kinds();
    all.resize(std::min(n, all.size()));
    return all;
}

// One drawn frame of the card in a window of that size at scale `s`.
struct Frame {
    // Scene, shadows and previews live as long as the Frame, so successive draws in one test share
    // them. Width and height are in scaled pixels: a test that raises s raises the height too if
    // it wants the same room in logical units.
    vantel::graphics::Scene scene;
    vantel::elevation::ShadowRenderer shadows;
    vantel::theme::Theme theme;
    vantel::previews::Previews previews;
    PreviewStyle preview_style;
    float width = 1280.0f, height = 800.0f, s = 1.0f;

    // dt is the time the card's animations advance in this call, one 60 Hz frame unless a test
    // passes its own. The result is the card's own: false once it has closed and faded out.
    bool draw(SpawnCard& card, float dt = 1.0f / 60.0f) {
        vantel::surface::ScaledGraphics g(scene, shadows, s, width, height);
        DrawContext c{g, vantel::test::shared_fonts(), theme, previews, preview_style, width, height, dt, s};
        return card.draw(c);
    }
    // Lays the card out without drawing it. The card is not const because its placement is settled
    // on the way, so card.placed can be read after this call alone.
    Geometry geometry(SpawnCard& card) {
        return card.geometry(previews, vantel::test::shared_fonts(), preview_style, width, height, s);
    }
};

// Every character is sent under the same key code, since the filter takes its text from the
// character argument and not from the key.
void type(SpawnCard& card, std::string_view text) {
    for (const char c : text) card.key(KeyCode::KeyA, static_cast<char32_t>(c), {});
}

// The laid-out width is in logical units, so it is multiplied by s again to compare with the
// card's scaled rectangle.
float label_width(std::string_view text, float s) {
    return vantel::widgets::spawner_chrome::lay_out(vantel::widgets::spawner_chrome::Face::Label,
                                                    vantel::test::shared_fonts(), text, s)
               .width() *
           s;
}

// Looks among the parts of the last drawing, so the card must have been drawn at least once and
// again after a change that moves parts. An empty result means the part was not pressable in that
// drawing, which is how tests check for hidden rows and buttons.
std::optional<vantel::graphics::Rect> part_rect(const SpawnCard& card, const Part& part) {
    for (const auto& [p, r] : card.drawn->parts)
        if (p == part) return r;
    return std::nullopt;
}

}  // namespace

namespace vantel::spawn_card {
// Lives in the namespace of Entry, outside the unnamed one, so that GoogleTest finds it by
// argument-dependent lookup and prints entries readably when a comparison fails.
void PrintTo(const Entry& e, std::ostream* os) {
    *os << "{via_answer " << e.via_answer << ", candidate " << e.candidate << ", answer " << e.answer << ", new_tier "
        << e.new_tier << ", " << vantel_dsp::modules::name(e.kind) << "}";
}
}  // namespace vantel::spawn_card

namespace {

TEST(SpawnCardModel, OpensOnTheAskedSetUnlessOnlyTheOtherHasKinds) {
    struct Case {
        Set asked;
        bool used, typical;
        Set shown;
        bool selected;
    };
    // The first two cases fall back to the only set with kinds. With both sets empty the asked one
    // stays and nothing is selected; with both filled the asked one wins.
    for (const Case& c :
         {Case{Set::Used, false, true, Set::Typical, true}, Case{Set::Typical, true, false, Set::Used, true},
          Case{Set::Used, false, false, Set::Used, false}, Case{Set::Typical, false, false, Set::Typical, false},
          Case{Set::Used, true, true, Set::Used, true}}) {
        const SpawnCard card =
            card_of(c.used ? std::vector<K>{K::Vca} : std::vector<K>{},
                    c.typical ? std::vector<K>{K::Out} : std::vector<K>{}, style_of(Mode::Text), c.asked);
        EXPECT_EQ(card.set, c.shown);
        // Read before any draw, so falling back to the other set must place the spring directly
        // and not start a slide.
        EXPECT_EQ(card.set_spring.value, c.shown == Set::Typical ? 1.0f : 0.0f) << "at rest on the shown set";
        EXPECT_EQ(card.selection.has_value(), c.selected);
    }
}

TEST(SpawnCardModel, ASearchCoversEveryKindWithoutSwitchingTheSet) {
    Frame f;
    // Out is left out of both sets on purpose: finding it proves that the search reads the whole
    // offer.
    SpawnCard card = card_of({K::Sin}, {K::Vca}, style_of(Mode::Text));
    ASSERT_TRUE(f.draw(card));
    type(card, "out");
    ASSERT_TRUE(card.found.has_value());
    const auto listed = card.list();
    ASSERT_FALSE(listed.empty());
    EXPECT_EQ(listed.front().kind, K::Out) << "a kind in neither set";
    EXPECT_EQ(card.selection, std::optional<std::uint64_t>(0));
    // While searching neither the arrows across the list, the switch nor a chip changes the set.
    card.key(KeyCode::ArrowRight, std::nullopt, {});
    // Typing changed what is listed, and a press is tested against the last drawing, so the card
    // is drawn again before the chip is looked up.
    ASSERT_TRUE(f.draw(card));
    const auto typical = part_rect(card, part::Chip{Set::Typical});
    ASSERT_TRUE(typical.has_value());
    EXPECT_EQ(card.press(typical->x + 2.0f, typical->y + 2.0f), CardReply{reply::Stay{}});
    EXPECT_EQ(card.set, Set::Used);
    EXPECT_TRUE(card.found.has_value());
    // Nothing matching leaves nothing selected.
    type(card, "qqqq");
    // found is an empty list here, not nullopt: a search is running and matched nothing, as the
    // text is now "outqqqq". Without a selection Enter has nothing to spawn and the card stays
    // open.
    EXPECT_TRUE(card.found->empty());
    EXPECT_FALSE(card.selection.has_value());
    EXPECT_EQ(card.key(KeyCode::Enter, std::nullopt, {}), CardReply{reply::Stay{}});
    // Escape clears the filter back to the set; a second one closes the card.
    EXPECT_EQ(card.key(KeyCode::Escape, std::nullopt, {}), CardReply{reply::Stay{}});
    EXPECT_FALSE(card.found.has_value());
    EXPECT_TRUE(card.filter.text().empty());
    // With the filter cleared the list falls back to the one kind of the used set, and its first
    // entry is selected again.
    EXPECT_EQ(card.list(), (std::vector<Entry>{Entry{.kind = K::Sin}}));
    EXPECT_EQ(card.selection, std::optional<std::uint64_t>(0));
    EXPECT_FALSE(card.closing);
    EXPECT_EQ(card.key(KeyCode::Escape, std::nullopt, {}), CardReply{reply::Closed{}});
    EXPECT_TRUE(card.closing);
}

TEST(SpawnCardModel, EachWeakerTierStartsWithANewTierMark) {
    SpawnCard card = card_of({}, {}, style_of(Mode::Text));
    // kinds and candidates are replaced together and match by index, so each result's kind tells
    // which candidate it came from.
    card.kinds = {K::Vca, K::Sin, K::Out, K::Attn};
    // Typing "fil" matches these in four ways, strongest first: the start of a name, the letters
    // in order with a gap (Fi-q-l), the start of a tag, and a word in a description. The order of
    // the list is therefore also the expected order of the results.
    card.candidates = {Candidate::named("Filter"), Candidate::named("Fiql"),
                       Candidate::answering_to("Noise", {"hum", "filthy"}),
                       Candidate::described(Candidate::named("Gain"), "a filter of sorts")};
    type(card, "fil");
    ASSERT_TRUE(card.found.has_value());
    ASSERT_EQ(card.found->size(), 4u);
    const std::vector<Entry>& found = *card.found;
    // The strongest tier carries no mark, because a mark separates a tier from the one above it.
    EXPECT_EQ(found[0], (Entry{.kind = K::Vca}));
    EXPECT_EQ(found[1], (Entry{.new_tier = true, .kind = K::Sin}));
    EXPECT_EQ(found[2], (Entry{.via_answer = true, .candidate = 2, .answer = 1, .new_tier = true, .kind = K::Out}))
        << "the tag that matched, by its index";
    EXPECT_EQ(found[3], (Entry{.new_tier = true, .kind = K::Attn}));
}

TEST(SpawnCardInput, TheWalkScrollsARowIntoViewAndStopsAtTheEnds) {
    Frame f;
    f.s = 2.0f;
    // At scale 2 this is 800 logical units, enough for the body to reach its full height.
    f.height = 1600.0f;
    SpawnCard card = card_of(first_kinds(25), {}, style_of(Mode::Text));
    ASSERT_EQ(card.used.size(), 25u);
    ASSERT_TRUE(f.draw(card));
    const Geometry g = f.geometry(card);
    // Rows are 24 units high, so the body shows ten of them. All 25 take 600 units, which leaves
    // 600 - 240 = 360 to scroll.
    EXPECT_FLOAT_EQ(g.body, 240.0f * f.s);
    EXPECT_FLOAT_EQ(g.scroll_max, 360.0f * f.s);
    for (int i = 0; i < 9; ++i) card.walk(1);
    EXPECT_EQ(card.selection, std::optional<std::uint64_t>(9)) << "the tenth row";
    EXPECT_FLOAT_EQ(card.scroll.target, 0.0f) << "still in view";
    card.key(KeyCode::ArrowDown, std::nullopt, {});
    EXPECT_EQ(card.selection, std::optional<std::uint64_t>(10));
    // Row index 10 ends at 11 * 24 = 264 units, 24 past the body's 240, and the walk scrolls by
    // just that much. The target is checked because no frame has been drawn since to move the
    // value.
    EXPECT_FLOAT_EQ(card.scroll.target, 24.0f * f.s) << "the eleventh row ends at the body's bottom";
    // A wheel far past the end stops at the last row.
    card.wheel(true, 100000.0f);
    ASSERT_TRUE(f.draw(card));
    EXPECT_FLOAT_EQ(card.scroll.value, 360.0f * f.s);
    // More steps than there are rows, in both directions, show that the selection stops at the
    // ends and does not wrap.
    for (int i = 0; i < 40; ++i) card.walk(1);
    EXPECT_EQ(card.selection, std::optional<std::uint64_t>(24));
    for (int i = 0; i < 40; ++i) card.walk(-1);
    EXPECT_EQ(card.selection, std::optional<std::uint64_t>(0));
}

TEST(SpawnCardInput, TheArrowsAcrossTheListSwitchSets) {
    struct Case {
        CardStyle style;
        KeyCode across, along;
    };
    // Preview tiles run along the layout's direction, so the arrows that walk and those that
    // switch trade places with it. Text rows stack downwards even in the horizontal layout.
    for (const Case& c :
         {Case{style_of(Mode::Previews, CardLayout::Horizontal), KeyCode::ArrowDown, KeyCode::ArrowRight},
          Case{style_of(Mode::Previews, CardLayout::Vertical), KeyCode::ArrowRight, KeyCode::ArrowDown},
          Case{style_of(Mode::Text, CardLayout::Horizontal), KeyCode::ArrowRight, KeyCode::ArrowDown}}) {
        SpawnCard card = card_of({K::Sin, K::Vca}, {K::Out}, c.style);
        card.key(c.along, std::nullopt, {});
        EXPECT_EQ(card.set, Set::Used);
        EXPECT_EQ(card.selection, std::optional<std::uint64_t>(1));
        card.key(c.across, std::nullopt, {});
        EXPECT_EQ(card.set, Set::Typical);
        EXPECT_EQ(card.set_spring.target, 1.0f);
        // The spring has its new target at once, but its value moves only when a frame is drawn,
        // and none has been.
        EXPECT_EQ(card.set_spring.value, 0.0f) << "the sets slide";
        EXPECT_EQ(card.selection, std::optional<std::uint64_t>(0));
    }
}

TEST(SpawnCardInput, HoverSelectsTheTileThatEnterOrAPressSpawns) {
    Frame f;
    SpawnCard card = card_of({K::Sin, K::Vca, K::Attn}, {}, style_of(Mode::Previews));
    ASSERT_TRUE(f.draw(card));
    const auto tile = part_rect(card, part::Tile{2});
    ASSERT_TRUE(tile.has_value());
    // Moving the pointer sets both hover and selection, so Enter spawns the tile under the
    // pointer, here index 2, Attn.
    card.pointer_moved(tile->x + 3.0f, tile->y + 3.0f);
    EXPECT_EQ(card.hover, std::optional<Part>(part::Tile{2}));
    EXPECT_EQ(card.key(KeyCode::Enter, std::nullopt, {}), CardReply{reply::Spawn{K::Attn}});
    const auto first = part_rect(card, part::Tile{0});
    ASSERT_TRUE(first.has_value());
    EXPECT_EQ(card.press(first->x + 3.0f, first->y + 3.0f), CardReply{reply::Spawn{K::Sin}});
    const Rect box = card.drawn->card;
    // Five units left of the card's drawn box: a press there is reported as outside and spawns
    // nothing.
    EXPECT_EQ(card.press(box.x - 5.0f, box.y), CardReply{reply::Outside{}});
    card.pointer_moved(box.x - 5.0f, box.y);
    EXPECT_FALSE(card.hover.has_value());
    EXPECT_EQ(card.selection, std::optional<std::uint64_t>(2)) << "leaving keeps the selection";
}

TEST(SpawnCardDrawing, ScrolledAwayRowsTakeNoPressAndTheFadeEnds) {
    Frame f;
    SpawnCard card = card_of(first_kinds(25), {}, style_of(Mode::Text));
    ASSERT_TRUE(f.draw(card));
    EXPECT_TRUE(part_rect(card, part::Tile{9}).has_value());
    // Row 12 starts at 12 * 24 = 288 units, past the 240-unit body. It gets no pressable part but
    // keeps its slot, which the walk needs to scroll it into view.
    EXPECT_FALSE(part_rect(card, part::Tile{12}).has_value()) << "below the body";
    EXPECT_EQ(card.drawn->slots.size(), 25u) << "the walk still sees it";
    EXPECT_FALSE(part_rect(card, part::Clear{}).has_value());
    type(card, "s");
    ASSERT_TRUE(f.draw(card));
    EXPECT_TRUE(part_rect(card, part::Clear{}).has_value());
    // One long frame completes the opening fade, so that the closing fade below starts from
    // exactly 1 and its length can be measured.
    ASSERT_TRUE(f.draw(card, 1.0f));
    ASSERT_EQ(card.opening, 1.0f);
    card.closing = true;
    // Half of the 125 ms fade: the card still draws after 62.5 ms and reports its end on the
    // second such frame.
    EXPECT_TRUE(f.draw(card, 0.0625f));
    EXPECT_FALSE(f.draw(card, 0.0625f)) << "faded out after 125 ms";
}

TEST(SpawnCardDrawing, TilesDrawInsideAnOpenTextBatchAtTheirShownSize) {
    // A frame may already hold a batch open where the card is drawn: its tiles must never ask
    // for a scaled scene of their own there.
    Frame f;
    SpawnCard card = card_of(first_kinds(8), {K::Sin}, style_of(Mode::Previews, CardLayout::Vertical, 0.5f));
    // The graphics object is made here because Frame::draw builds its own and could not run inside
    // this batch. The result leaves the callback through the captured flag.
    vantel::surface::ScaledGraphics g(f.scene, f.shadows, 1.0f, f.width, f.height);
    DrawContext c{g,   vantel::test::shared_fonts(), f.theme, f.previews, f.preview_style, f.width, f.height, 0.02f,
                  1.0f};
    bool drawn = false;
    g.batch_text([&](vantel::surface::ScaledGraphics&) { drawn = card.draw(c); });
    EXPECT_TRUE(drawn);
    EXPECT_TRUE(part_rect(card, part::Tile{0}).has_value());
}

TEST(SpawnCardGeometry, WidthsAndTheEmptyBodyFollowTheStyle) {
    struct Case {
        CardStyle style;
        float base;  // logical units beside the two chip labels
        float header;
    };
    const float s = 1.5f;
    for (const Case& c : {Case{style_of(Mode::Previews, CardLayout::Horizontal), 324.0f, 56.0f},
                          Case{style_of(Mode::Previews, CardLayout::Vertical), 234.0f, 56.0f},
                          Case{style_of(Mode::Text), 229.0f, 37.0f}}) {
        Frame f;
        f.s = s;
        SpawnCard card = card_of({}, {}, c.style, Set::Used, kOut, {400.0f, 300.0f});
        const Geometry g = f.geometry(card);
        EXPECT_NEAR(g.card.w, c.base * s + label_width("Used", s) + label_width("Typical", s), 1e-3f);
        EXPECT_FLOAT_EQ(g.body, 24.0f * s) << "both sets empty";
        // The anchor line runs 12 units below the header, halfway down the 24-unit empty body.
        // With a 56-unit header at scale 1.5 that is 84 + 18 = 102 pixels.
        EXPECT_FLOAT_EQ(card.placed->anchor_offset, c.header * s + 12.0f * s);
        EXPECT_FLOAT_EQ(g.tether.y, 300.0f) << "the anchor line level with the pointer";
    }
}

TEST(SpawnCardGeometry, TheCardStaysInsideTheWindowAndItsTetherFollows) {
    Frame f;
    SpawnCard out = card_of({K::Sin}, {}, style_of(Mode::Text), Set::Used, kOut, {1250.0f, 400.0f});
    Geometry g = f.geometry(out);
    // Only 30 pixels remain to the right of the pointer, so the card shifts left until its right
    // edge meets the window's, while placed keeps the 1250 it was opened at.
    EXPECT_FLOAT_EQ(g.card.right(), f.width) << "moved left to fit";
    EXPECT_FLOAT_EQ(g.tether.x, g.card.x) << "an output's cord ends on the left edge";
    EXPECT_FLOAT_EQ(out.placed->x, 1250.0f);
    // A smaller window keeps it inside; the kept corner stays where it opened.
    f.width = 900.0f;
    f.height = 300.0f;
    g = f.geometry(out);
    EXPECT_FLOAT_EQ(g.card.right(), 900.0f);
    EXPECT_LE(g.card.bottom(), 300.0f);
    EXPECT_FLOAT_EQ(out.placed->x, 1250.0f);
    SpawnCard in = card_of({K::Sin}, {}, style_of(Mode::Text), Set::Used, kIn, {600.0f, 400.0f});
    // The window was shrunk above; its full size is restored so that the input card is placed by
    // its pointer and not by the edges.
    f.width = 1280.0f;
    f.height = 800.0f;
    g = f.geometry(in);
    EXPECT_FLOAT_EQ(g.card.right(), 600.0f) << "an input opens to the left of the pointer";
    EXPECT_FLOAT_EQ(g.tether.x, 600.0f);
}

TEST(SpawnCardGeometry, TilesStandInOneRowAndACutTileIsMarked) {
    Frame f;
    SpawnCard card = card_of(first_kinds(6), {}, style_of(Mode::Previews, CardLayout::Horizontal));
    const Geometry g = f.geometry(card);
    ASSERT_EQ(g.current.slots.size(), 6u);
    // One 24-unit row and the 8-unit gap after it.
    const float pitch = 32.0f;
    for (std::size_t i = 1; i < g.current.slots.size(); ++i) {
        EXPECT_GT(g.current.slots[i].x, g.current.slots[i - 1].x);
        EXPECT_FLOAT_EQ(g.current.slots[i].y, pitch) << "one caption row above";
    }
    // Eight rows and the seven gaps between them: 8 * 24 + 7 * 8 = 248. The caption's pitch of 32
    // leaves 216 for a tile, the height a cut one must have.
    EXPECT_LE(g.body, 248.0f);
    for (const Slot& slot : g.current.slots)
        if (slot.cut_bottom) {
            EXPECT_FLOAT_EQ(slot.h, 24.0f * 7 + 8.0f * 6) << "cut to the room's seven rows below the caption";
        }
}

TEST(SpawnCardStyle, AStylePacksToOneValueAndBack) {
    const CardStyle style{
        .layout = CardLayout::Vertical, .mode = Mode::Text, .opens_on = OpensOn::Typical, .scale = 0.75f};
    // The round trip must return every field unchanged, the fractional scale included.
    EXPECT_EQ(unpack(pack(style)), std::optional<CardStyle>(style));
    // Setting the three lowest bits gives a layout value that unpack rejects. A bad packed value
    // yields nothing at all, not a partly filled style.
    EXPECT_FALSE(unpack(pack(style) | 0x7).has_value()) << "no such layout";
    EXPECT_FALSE(unpack(0).has_value()) << "a scale of 0";
}

}  // namespace
