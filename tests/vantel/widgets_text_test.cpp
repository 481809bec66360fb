// Text fields, field layouts, titles and their text entry, readouts and the text estimates.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "support/fonts.hpp"
#include "vantel/fonts/fonts.hpp"
#include "vantel/graphics/scene.hpp"
#include "vantel/layout/widget_spec.hpp"
#include "vantel/surface/scaled.hpp"
#include "vantel/theme/theme.hpp"
#include "vantel/widgets/field.hpp"
#include "vantel/widgets/fit.hpp"
#include "vantel/widgets/led.hpp"
#include "vantel/widgets/readout.hpp"
#include "vantel/widgets/text_field.hpp"
#include "vantel/widgets/title.hpp"

using namespace vantel::widgets;
using text_field::FieldOutcome;
using text_field::KeyCode;
using text_field::Mods;
using text_field::TextField;

namespace {

vantel::fonts::Fonts& fonts() { return vantel::test::shared_fonts(); }

// Built on the first call and kept until the program ends, so references into it stay valid across
// tests.
const vantel::theme::Theme& aura() {
    static const vantel::theme::Theme t;
    return t;
}

constexpr Mods kNone{};
constexpr Mods kShift{.shift = true};
constexpr Mods kCtrl{.ctrl = true};
constexpr Mods kSuper{.super_key = true};

// One key event. Either half may be missing: an arrow key carries no character, and a character
// may arrive without a known key.
struct Press {
    std::optional<KeyCode> key;
    std::optional<char32_t> character;
    Mods mods;
};

}  // namespace

TEST(TextField, KeySequences) {
    struct Case {
        const char* name;
        std::string text;
        std::size_t anchor, caret;
        std::vector<Press> presses;
        std::string want;
        std::size_t want_anchor, want_caret;
        // Rows that leave this out expect editing to go on; the Enter, NumpadEnter and Escape rows
        // set it.
        FieldOutcome outcome = FieldOutcome::Continue;
    };
    // Typing over a selection removes it first: in "hello" with offsets 1 and 3, "el" gives way to
    // "a", which makes "halo" with both ends at 2. Offsets advance by encoded length, so the
    // three-byte euro sign typed at 0 leaves the caret at 3.
    const Case cases[] = {
        {"a two-byte character, then back over it",
         "",
         0,
         0,
         {{KeyCode::KeyE, U'\u00e9', kNone}, {KeyCode::ArrowLeft, {}, kNone}},
         "\u00e9",
         0,
         0},
        {"Backspace at the start", "hello", 0, 0, {{KeyCode::Backspace, {}, kNone}}, "hello", 0, 0},
        {"Delete at the end", "hello", 5, 5, {{KeyCode::Delete, {}, kNone}}, "hello", 5, 5},
        {"Backspace takes a whole character", "a\u00e9b", 3, 3, {{KeyCode::Backspace, {}, kNone}}, "ab", 1, 1},
        {"Delete takes a whole character", "a\u00e9b", 1, 1, {{KeyCode::Delete, {}, kNone}}, "ab", 1, 1},
        {"typing replaces the selection", "hello", 1, 3, {{KeyCode::KeyA, U'a', kNone}}, "halo", 2, 2},
        {"a reversed selection likewise", "hello", 3, 1, {{KeyCode::KeyA, U'a', kNone}}, "halo", 2, 2},
        {"Backspace deletes the selection", "hello", 4, 1, {{KeyCode::Backspace, {}, kNone}}, "ho", 1, 1},
        {"Shift+End selects to the end", "hello", 2, 2, {{KeyCode::End, {}, kShift}}, "hello", 2, 5},
        {"ArrowLeft collapses to the selection's start",
         "hello",
         2,
         2,
         {{KeyCode::End, {}, kShift}, {KeyCode::ArrowLeft, {}, kNone}},
         "hello",
         2,
         2},
        {"ArrowRight collapses to its end", "hello", 4, 1, {{KeyCode::ArrowRight, {}, kNone}}, "hello", 4, 4},
        {"Shift+ArrowLeft grows it",
         "hello",
         3,
         3,
         {{KeyCode::ArrowLeft, {}, kShift}, {KeyCode::ArrowLeft, {}, kShift}},
         "hello",
         3,
         1},
        {"arrows stop at the ends",
         "ab",
         0,
         0,
         {{KeyCode::ArrowLeft, {}, kNone}, {KeyCode::End, {}, kNone}, {KeyCode::ArrowRight, {}, kNone}},
         "ab",
         2,
         2},
        {"Home", "hello", 4, 4, {{KeyCode::Home, {}, kNone}}, "hello", 0, 0},
        {"Ctrl+A selects all", "hello", 2, 2, {{KeyCode::KeyA, U'a', kCtrl}}, "hello", 0, 5},
        {"Super+A selects all", "hello", 2, 2, {{KeyCode::KeyA, {}, kSuper}}, "hello", 0, 5},
        {"KeyA alone types", "", 0, 0, {{KeyCode::KeyA, U'a', kNone}}, "a", 1, 1},
        {"Ctrl with a character types nothing", "x", 1, 1, {{KeyCode::KeyB, U'b', kCtrl}}, "x", 1, 1},
        {"Ctrl+Space types nothing", "x", 1, 1, {{KeyCode::Space, U' ', kCtrl}}, "x", 1, 1},
        {"Space types a space", "x", 1, 1, {{KeyCode::Space, {}, kNone}}, "x ", 2, 2},
        {"control characters type nothing",
         "x",
         1,
         1,
         {{KeyCode::KeyG, U'\u0007', kNone},
          {{}, U'\u007f', kNone},
          {{}, U'\u0085', kNone},
          {{}, char32_t{0xD800}, kNone}},
         "x",
         1,
         1},
        {"a character without a key types", "x", 0, 0, {{{}, U'\u20ac', kNone}}, "\u20acx", 3, 3},
        {"Enter commits", "x", 1, 1, {{KeyCode::Enter, {}, kNone}}, "x", 1, 1, FieldOutcome::Commit},
        {"NumpadEnter commits", "x", 1, 1, {{KeyCode::NumpadEnter, {}, kNone}}, "x", 1, 1, FieldOutcome::Commit},
        {"Escape cancels", "x", 1, 1, {{KeyCode::Escape, U'\u001b', kNone}}, "x", 1, 1, FieldOutcome::Cancel},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TextField f(c.text);
        // The order matters: place_caret moves both ends and drops the selection, while extend_to
        // moves only the caret. Swapped, each row would begin without a selection.
        f.place_caret(c.anchor);
        f.extend_to(c.caret);
        FieldOutcome last = FieldOutcome::Continue;
        for (const Press& p : c.presses) {
            // Set away from zero before each key so that the reset shows. Keys that change
            // nothing, such as Backspace at the start, must reset it too, which brings the caret
            // back into view at once.
            f.clock = 3.0f;
            last = f.key(p.key, p.character, p.mods);
            EXPECT_EQ(f.clock, 0.0f);
        }
        EXPECT_EQ(f.text(), c.want);
        EXPECT_EQ(f.anchor(), c.want_anchor);
        EXPECT_EQ(f.caret(), c.want_caret);
        EXPECT_EQ(last, c.outcome);
    }
}

TEST(TextField, PlacementsClampToTheTextAndItsCharacterBoundaries) {
    TextField f("a\u00e9");  // bytes: a, 0xC3, 0xA9
    // Offset 2 falls inside the two-byte character that occupies bytes 1 and 2, so the caret drops
    // back to its start at 1.
    f.place_caret(2);
    EXPECT_EQ(f.caret(), 1u);
    EXPECT_FALSE(f.selection());
    f.extend_to(99);
    EXPECT_EQ(f.anchor(), 1u);
    EXPECT_EQ(f.caret(), 3u);
    // The pair is the selected byte range, start first and end exclusive.
    EXPECT_EQ(f.selection(), (std::pair<std::size_t, std::size_t>{1, 3}));
    EXPECT_EQ(TextField::boundary_after(f.text(), 1), 3u);
    // There is no boundary after the end of the text; the answer is empty rather than the end
    // again.
    EXPECT_EQ(TextField::boundary_after(f.text(), 3), std::nullopt);
    // The insertion replaces the selected bytes 1 to 3. The new character takes four bytes, so the
    // caret ends at 1 + 4 = 5.
    f.insert(U'\U0001F600');
    EXPECT_EQ(f.text(), "a\U0001F600");
    EXPECT_EQ(f.caret(), 5u);
}

TEST(Field, CaretBlinks) {
    // The first shown stretch lasts half a second, longer than the later ones. The cases then
    // bracket the changes between 0.83 and 0.84, 1.24 and 1.26, and 1.66 and 1.67, which puts them
    // about 0.42 s apart.
    const std::pair<float, bool> cases[] = {{0.0f, true},   {0.49f, true},  {0.5f, false},
                                            {0.83f, false}, {0.84f, true},  {1.24f, true},
                                            {1.26f, false}, {1.66f, false}, {1.67f, true}};
    for (const auto& [t, shown] : cases) EXPECT_EQ(field::caret_visible(t), shown) << t;
}

TEST(Field, LayoutAndCaretFromThePointer) {
    vantel::graphics::Scene scene;
    vantel::elevation::ShadowRenderer shadows;
    vantel::surface::ScaledGraphics g(scene, shadows, 2.0f, 400, 100);
    field::FieldStyle style;
    // With Fit the box takes its size from the text plus padding on both sides, here 8 px across
    // and 4 px down, instead of keeping the size passed in.
    style.background = field::Background::Fit;
    style.minimum_width = 10;
    style.padding_x = 4;
    style.padding_y = 2;
    style.scale = 2.0f;
    // The field is laid out in raw pixels although the graphics run at scale 2, so widths from the
    // font layout are doubled before they are compared.
    style.scaled = false;
    TextField f("mill");
    // draw() resizes this rectangle in place, so the checks below read the fitted box. The
    // starting centre is (100 + 40/2, 10 + 40/2) = (120, 30), and the fit keeps it.
    vantel::graphics::Rect box{100, 10, 40, 40};
    const field::Layout l = field::draw(g, fonts(), f, f.text(), box, style);
    const auto block = fonts().layout_medium_uncached("mill", 12, 2.0f);
    EXPECT_FLOAT_EQ(l.text_w, block.width() * 2) << "raw fields measure in pixels";
    EXPECT_FLOAT_EQ(box.w, l.text_w + 8);
    EXPECT_FLOAT_EQ(box.h, l.text_h + 4);
    EXPECT_FLOAT_EQ(box.x + box.w / 2, 120) << "a fitted box keeps its centre";
    EXPECT_FLOAT_EQ(box.y + box.h / 2, 30);
    EXPECT_EQ(l.box, box);
    EXPECT_FLOAT_EQ(l.text_x, box.x + 4);

    // Ties go to the earlier boundary.
    field::Layout at0 = l;
    // Moving the text's start to 0 lets the pointer positions below be read directly as distances
    // into the text.
    at0.text_x = 0;
    // The width of the first letter. The caret goes to the nearest boundary, so half this width is
    // the tie between offsets 0 and 1, and a hundredth of a pixel more tips it to 1.
    const float w1 = fonts().layout_medium_uncached("m", 12, 2.0f).width() * 2;
    EXPECT_EQ(at0.caret_at(fonts(), "mill", w1 / 2), 0u);
    EXPECT_EQ(at0.caret_at(fonts(), "mill", w1 / 2 + 0.01f), 1u);
    EXPECT_EQ(at0.caret_at(fonts(), "mill", -50), 0u);
    EXPECT_EQ(at0.caret_at(fonts(), "mill", 1e4f), 4u);
    // Each of the two characters takes two bytes, so the end of the text is offset 4.
    EXPECT_EQ(at0.caret_at(fonts(), "\u00e9\u00e9", 1e4f), 4u) << "boundaries, not characters";
    EXPECT_EQ(at0.caret_at(fonts(), "", 30), 0u);
}

TEST(Title, DisplayEditAndCommit) {
    using vantel::layout::widget_spec::TitleBinding;
    using vantel::layout::widget_spec::TitleSpec;
    const vantel_core::param::LayoutParamId param{9};
    // A title with no text but a binding shows its fallback and can still be edited.
    title::Title empty = TitleSpec{"", TitleBinding{param, "Lead synth"}}.build();
    EXPECT_EQ(empty.displayed(), "Lead synth");
    EXPECT_EQ(empty.begin_edit(), "") << "an edit starts from the text, never the fallback";
    // Surrounding blanks are trimmed before the text goes into the request, so "  Lead  " is sent
    // as "Lead".
    const auto request = empty.commit_text(nullptr, "  Lead  ");
    ASSERT_TRUE(request);
    const auto* set = std::get_if<menu::request::SetLayout>(&request->v);
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(*set, (menu::request::SetLayout{param, vantel_core::param::ParamValue::Str{"Lead"}}));
    // A blank entry still yields a request, one that sets the text to empty. It is a way to clear
    // the title, after which the fallback is displayed.
    const auto blank = empty.commit_text(nullptr, " \t ");
    EXPECT_EQ(std::get<menu::request::SetLayout>(blank->v).value, vantel_core::param::ParamValue::Str{""});

    // Without a binding there is no parameter to write to, so starting an edit, asking for the
    // field's place and committing text all answer with nothing.
    title::Title fixed = TitleSpec{"Mixer", std::nullopt}.build();
    EXPECT_EQ(fixed.displayed(), "Mixer");
    EXPECT_FALSE(fixed.begin_edit());
    EXPECT_FALSE(fixed.field_rect(0, 0, nullptr));
    EXPECT_FALSE(fixed.commit_text(nullptr, "x"));

    const auto style = empty.field_style(nullptr, aura(), 2.0f);
    EXPECT_TRUE(style.scaled && style.centred && style.border);
    EXPECT_EQ(style.scale, 2.0f);
    EXPECT_EQ(style.background_colour, aura().current.surface_mid);
    // The selection is drawn in the foreground's colour at a quarter of its opacity.
    EXPECT_FLOAT_EQ(style.selection_colour.a, aura().current.foreground.a * 0.25f);
}

TEST(Title, HitBoxSpanAndField) {
    title::Title t("Oscillator bank", std::nullopt);
    const float w = t.measure_text_width(fonts(), 1.0f);
    // The hit box is the text plus 12, but at least 56 wide. Were the text narrower than 44, the
    // minimum would apply and the half width computed next would not be the real edge.
    ASSERT_GT(w + 12, 56) << "the name must be wider than the narrowest box";
    const float half = (w + 12) / 2;
    // The left and top edges belong to the box, while the right and bottom ones do not. The box is
    // 14 high, 7 to each side of the centre.
    EXPECT_TRUE(t.is_point_inside(100 - half, 50 - 7, 100, 50, fonts(), 1.0f));
    EXPECT_FALSE(t.is_point_inside(100 + half, 50, 100, 50, fonts(), 1.0f));
    EXPECT_FALSE(t.is_point_inside(100, 50 + 7, 100, 50, fonts(), 1.0f));
    // The span covers the drawn text alone, without the 6 units of margin the hit box adds at each
    // end.
    const auto span = t.rendered_text_span(100, fonts(), 1.0f);
    EXPECT_FLOAT_EQ(span[0], 100 - w / 2);
    EXPECT_FLOAT_EQ(span[1], 100 + w / 2);

    title::Title none("", std::nullopt);
    EXPECT_FLOAT_EQ(none.measure_text_width(fonts(), 1.0f), 0.0f);
    EXPECT_EQ(none.rendered_text_span(30, fonts(), 1.0f), (std::array<float, 2>{30, 30}));
    // An empty title keeps the minimum box of 56 and so can still be hit: 27.9 from the centre is
    // inside, and 28 is already the excluded right edge.
    EXPECT_TRUE(none.is_point_inside(30 + 27.9f, 0, 30, 0, fonts(), 1.0f));
    EXPECT_FALSE(none.is_point_inside(30 + 28, 0, 30, 0, fonts(), 1.0f));

    // The edit field follows the drawn text once there is one, at any zoom.
    title::Title named("Oscillator bank", vantel_core::param::LayoutParamId{1}, "Osc");
    // Before the first draw there is no measured text, so the field takes the minimum box: 100 -
    // 56/2 = 72 across and 50 - 14/2 = 43 down.
    EXPECT_EQ(named.field_rect(100, 50, nullptr), (vantel::graphics::Rect{72, 43, 56, 14}));
    vantel::graphics::Scene scene;
    vantel::elevation::ShadowRenderer shadows;
    vantel::surface::ScaledGraphics g(scene, shadows, 2.0f, 400, 100);
    // Drawing fills the cache that field_rect reads its width from, so it has to come before the
    // second call.
    named.draw(g, 100, 50, fonts(), aura());
    const auto rect = named.field_rect(100, 50, nullptr);
    EXPECT_NEAR(rect->w, named.cache().block()->width() + 12, 1e-4);
    EXPECT_NEAR(rect->w, w + 12, 1.0) << "a title measures about the same at any scale";
    EXPECT_FLOAT_EQ(rect->x + rect->w / 2, 100);
}

TEST(Readout, ItsRoomFollowsTheTemplateNotTheValue) {
    // "000:00" is the template that sets the reserved width. Neighbours can be laid out against
    // that width without shifting as the value changes.
    readout::Readout r = vantel::layout::widget_spec::ReadoutSpec{"000:00", {}}.build();
    vantel::graphics::Scene scene;
    vantel::elevation::ShadowRenderer shadows;
    vantel::surface::ScaledGraphics g(scene, shadows, 1.0f, 400, 100);
    const auto before = r.reserved_span(50, fonts(), 1.0f);
    EXPECT_GT(before[1] - before[0], 0.0f);
    EXPECT_FLOAT_EQ((before[0] + before[1]) / 2, 50);
    // A value shorter than the template, one longer and an empty one: none of them may move the
    // reserved span, not even the one that is wider than its room.
    for (const char* value : {"1", "123:45:678", ""}) {
        r.draw(g, 50, 20, fonts(), aura(), value);
        EXPECT_EQ(r.reserved_span(50, fonts(), 1.0f), before) << value;
    }
}

TEST(Fit, TruncateToEstimatesHalfTheSizeACharacter) {
    const std::string twenty = "abcdefghijklmnopqrst";
    struct Case {
        std::string text;
        float width, size;
        std::string want;
    };
    // The number of characters that fit is the width over half the size, rounded down, and the two
    // dots count among them: 60 / 5 = 12 leaves ten letters and "..". At 10 / 5 = 2 only the dots
    // would fit, so the text is returned whole, as it is for a negative or NaN width or a size of
    // 0. Characters are counted, not bytes: 20 / 5 = 4 keeps two accented letters.
    const Case cases[] = {
        {twenty, 60, 10, "abcdefghij.."},
        {twenty, 15, 10, "a.."},
        {twenty, 10, 10, twenty},
        {twenty, 200, 10, twenty},
        {twenty, 99.9f, 10, "abcdefghijklmnopq.."},  // n rounds down to 19
        {twenty, -40, 10, twenty},
        {twenty, std::numeric_limits<float>::quiet_NaN(), 10, twenty},
        {twenty, 60, 0, twenty},
        {"\u00e9\u00e9\u00e9\u00e9\u00e9", 20, 10, "\u00e9\u00e9.."},
        {"", 5, 10, ""},
    };
    for (const Case& c : cases) EXPECT_EQ(truncate_to(c.text, c.width, c.size), c.want) << c.width << " " << c.size;
}

TEST(WidgetSpecs, LedsAreRealisedByTheirShape) {
    vantel::layout::widget_spec::LedSpec round;
    round.led = vantel_core::param::LedId{4};
    round.radius = 5;
    // The spec stores the colour as a plain byte; building the LED turns it back into the theme's
    // enum.
    round.colour = static_cast<std::uint8_t>(vantel::theme::ThemeColor::Cyan);
    const led::Led a = round.build();
    EXPECT_EQ(a.shape, led::LedShape::Circle);
    EXPECT_EQ(a.size, 5);
    EXPECT_EQ(a.led, round.led);
    EXPECT_EQ(a.colour, vantel::theme::ThemeColor::Cyan);

    // Copied from the round one, so the radius of 5 comes along. In a circle it is the size; here
    // the size comes from the width, and the same 5 rounds the corners.
    vantel::layout::widget_spec::LedSpec square = round;
    square.round = false;
    square.width = 12;
    square.height = 8;
    const led::Led b = square.build();
    EXPECT_TRUE(b.is_rounded_square());
    EXPECT_EQ(b.size, 12);
    EXPECT_EQ(b.height, 8);
    EXPECT_EQ(b.corner_radius, 5);
}
