// The value texts of the launch options, parsed in process.
#include "vantel/cli/cli.hpp"
#include "vantel/cli/input_notation.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using namespace vantel::cli;
using vantel::input::wheel::Wheel;
using vantel::input::wheel::WheelKind;

// A tail that is not a delay is no error here: it stays in the path and the delay falls back to
// 2500 ms. File names and Windows drive paths with colons therefore keep working.
TEST(CaptureValue, SplitsADelayOffTheLastColonOnlyWhenItIsAllDigits) {
    struct Case {
        std::string_view text;
        std::string_view path;
        std::uint64_t settle_ms;
    };
    // 18446744073709551615 is 2^64 - 1, the largest delay the field holds. One more no longer
    // fits, so the digits are read as part of the file name instead of being cut down to fit.
    const Case cases[] = {
        {"shot.png", "shot.png", 2500},
        {"shot.png:500", "shot.png", 500},
        {"shot.png:", "shot.png:", 2500},
        {"shot.png:5x", "shot.png:5x", 2500},
        {"C:\\shots\\a.png", "C:\\shots\\a.png", 2500},
        {"C:\\shots\\a.png:0", "C:\\shots\\a.png", 0},
        {"a:b:18446744073709551615", "a:b", 18446744073709551615u},
        {"a:18446744073709551616", "a:18446744073709551616", 2500},  // too large for 64 bits
        {"a.png:+5", "a.png:+5", 2500},
        {":", ":", 2500},  // an empty tail keeps the colon in the path
    };
    for (const Case& c : cases) {
        auto capture = Capture::from_text(c.text);
        // Must be an ASSERT: the lines below dereference the result, which holds a value only on
        // success.
        ASSERT_TRUE(capture.ok()) << c.text;
        EXPECT_EQ(capture->path.string(), c.path) << c.text;
        EXPECT_EQ(capture->settle.count(), c.settle_ms) << c.text;
    }
    // `:500` splits into an empty path and a valid delay, so it fails for its path just as the
    // empty text does.
    for (std::string_view empty : {":500", ""}) {
        auto capture = Capture::from_text(empty);
        ASSERT_FALSE(capture.ok()) << empty;
        EXPECT_EQ(capture.error(), CaptureParseError::EmptyPath);
    }
}

// Stricter than the capture value: a tail without a folder in it must be seconds, so
// `out.wav:3600x` is an error here, while `shot.png:5x` is a path there.
TEST(RenderValue, TheTailAfterTheLastColonIsPositiveFiniteSeconds) {
    struct Case {
        std::string_view text;
        std::string_view path;
        double seconds;
    };
    // The expected seconds have exact binary forms, so comparing with `==` is sound. 30 seconds is
    // the default when no tail is given.
    const Case cases[] = {
        {"out.wav", "out.wav", 30.0},
        {"out.wav:12.5", "out.wav", 12.5},
        {"out.wav:1e3", "out.wav", 1000.0},
        {"dir:x/out.wav:.5", "dir:x/out.wav", 0.5},
        // A colon followed by a folder is the path's own.
        {"dir:x/out.wav", "dir:x/out.wav", 30.0},
    };
    for (const Case& c : cases) {
        auto render = Render::from_text(c.text);
        ASSERT_TRUE(render.ok()) << c.text;
        EXPECT_EQ(render->path.string(), c.path) << c.text;
        EXPECT_EQ(render->seconds, c.seconds) << c.text;
    }
    // `1e999` is beyond the range of a double. A leading plus is refused here although the hover
    // value takes one. In `:5:x` the last colon counts, so the tail is `x`.
    for (std::string_view bad :
         {"out.wav:0", "out.wav:0.0", "out.wav:-1", "out.wav:NaN", "out.wav:nan", "out.wav:inf", "out.wav:abc",
          "out.wav:3600x", "out.wav:", "out.wav:1.2.3", "out.wav:.", "out.wav:+5", "out.wav:1e999", ":5:x"}) {
        auto render = Render::from_text(bad);
        ASSERT_FALSE(render.ok()) << bad;
        EXPECT_EQ(render.error(), CaptureParseError::BadSeconds) << bad;
    }
    // With a valid or absent tail, the empty path is the error that is reported.
    EXPECT_EQ(Render::from_text(":5").error(), CaptureParseError::EmptyPath);
    EXPECT_EQ(Render::from_text("").error(), CaptureParseError::EmptyPath);
}

// Spaces around either number are skipped, and a plus sign, an exponent or a missing digit on one
// side of the point is accepted.
TEST(HoverValue, TakesTwoFiniteNumbersAroundOneComma) {
    const std::pair<std::string_view, Hover> accepted[] = {
        {"1,2", {1.0f, 2.0f}},
        {"  10.5 ,  -3  ", {10.5f, -3.0f}},
        {"+1,1e2", {1.0f, 100.0f}},
        {".5,5.", {0.5f, 5.0f}},
    };
    for (const auto& [text, hover] : accepted) {
        auto parsed = Hover::from_text(text);
        ASSERT_TRUE(parsed.ok()) << text;
        EXPECT_EQ(*parsed, hover) << text;
    }
    // `1e39` is a proper number but exceeds the float range of about 3.4e38, so it counts as not
    // finite. `1,2,3` fails for its second comma.
    for (std::string_view text : {"1;2", "1,2,3", "inf,1", "1,NaN", "1e39,0", ",1", "1,", "x,1", "+-1,2", "1"}) {
        EXPECT_FALSE(Hover::from_text(text).ok()) << text;
    }
}

// Typed deltas are negated on the way in: `0,1` is stored as -0 and -1. Code that reads a `Wheel`
// gets the inverted values, not the typed ones.
TEST(WheelValue, KindWordThenADeltaStoredWithBothSignsInverted) {
    auto notches = parse_wheel("notches,0,1");
    ASSERT_TRUE(notches.ok());
    EXPECT_EQ(notches->kind, WheelKind::Notches);
    EXPECT_EQ(notches->dy, -1.0f);
    // The sign bit is tested because -0.0f equals 0.0f, so an equality check could not tell them
    // apart.
    EXPECT_TRUE(std::signbit(notches->dx)) << "the zero keeps its inverted sign";

    auto pixels = parse_wheel("pixels, 3.5, -2");
    ASSERT_TRUE(pixels.ok());
    EXPECT_EQ(*pixels, (Wheel{WheelKind::Pixels, -3.5f, 2.0f}));

    EXPECT_TRUE(parse_wheel(" pixels ,1,1").ok());
    // The kind word may have spaces around it but must be lower case. The faults share one
    // message, whichever part of the text is wrong.
    for (std::string_view text : {"Notches,0,1", "notches", "notches,1", "lines,0,1", "notches,inf,0", ""}) {
        auto wheel = parse_wheel(text);
        ASSERT_FALSE(wheel.ok()) << text;
        EXPECT_EQ(wheel.error().message, "expected `notches,DX,DY` or `pixels,DX,DY`");
    }
}

TEST(InputStepValue, ReadsEveryShapeOfStep) {
    using input::ButtonState;
    using input::Input;
    using input::InputStep;
    using vantel::input::KeyCode;
    using vantel::input::MouseButton;
    using vantel::keymap::action::Tag;
    // Wraps a move in the layers of a step, to keep the table rows short.
    auto event = [](Input::Move m) { return InputStep{InputStep::Event{Input{m}}}; };
    // 4294967295 is the largest 32-bit wait. A named mouse button carries 0 beside its kind, and
    // `Other(7)` carries its number. In the drop, the escaped quotes become plain quotes in the
    // path.
    const std::pair<std::string_view, InputStep> cases[] = {
        {"Wait(100)", InputStep{InputStep::Wait{100}}},
        {"Wait(4294967295)", InputStep{InputStep::Wait{4294967295u}}},
        {"Event(Move(500.0,400.0))", event({500.0f, 400.0f})},
        {" Event ( Move ( -1 , 2e1 ) ) ", event({-1.0f, 20.0f})},
        {"Event(Mouse(Left,Pressed))",
         InputStep{InputStep::Event{Input{Input::Mouse{{MouseButton::Kind::Left, 0}, ButtonState::Pressed}}}}},
        {"Event(Mouse(Other(7),Released))",
         InputStep{InputStep::Event{Input{Input::Mouse{{MouseButton::Kind::Other, 7}, ButtonState::Released}}}}},
        {"Event(Key(Enter,None,Pressed))",
         InputStep{InputStep::Event{Input{Input::Key{KeyCode::Enter, std::nullopt, ButtonState::Pressed}}}}},
        {"Event(Key(KeyA,Some('a'),Released))",
         InputStep{InputStep::Event{Input{Input::Key{KeyCode::KeyA, U'a', ButtonState::Released}}}}},
        {"Event(Key(F35,None,Pressed))",
         InputStep{InputStep::Event{Input{Input::Key{KeyCode::F35, std::nullopt, ButtonState::Pressed}}}}},
        {"Event(Action(ShowBrowser))", InputStep{InputStep::Event{Input{Input::Action{Tag::ShowBrowser}}}}},
        {R"(Event(Drop("/tmp/song \"one\".xm")))",
         InputStep{InputStep::Event{Input{Input::Drop{"/tmp/song \"one\".xm"}}}}},
    };
    for (const auto& [text, step] : cases) {
        auto parsed = parse_step(text);
        ASSERT_TRUE(parsed.ok()) << text << ": " << parsed.error().message;
        EXPECT_EQ(*parsed, step) << text;
    }
}

TEST(InputStepValue, RefusesMalformedSteps) {
    // Near misses of the accepted forms: 4294967296 is one past the largest wait, the key's
    // character lacks its `Some`, and `Event(Move(1,2)` lacks a closing parenthesis. Case matters,
    // and a second step after the first is refused.
    const std::string_view invalid[] = {
        "Wait(-1)",
        "Wait(4294967296)",
        "Wait(1.5)",
        "wait(1)",
        "Event(Mouse(Left,Down))",
        "Event(Key(Enterr,None,Pressed))",
        "Event(Key(KeyA,'a',Pressed))",
        "Event(Move(1,2)",
        "Event(Drop(/tmp/x))",
        "Event(Action(NoSuchAction))",
        "Wait(1) Wait(2)",
        "",
    };
    for (std::string_view text : invalid) {
        auto step = parse_step(text);
        ASSERT_FALSE(step.ok()) << text;
        EXPECT_TRUE(step.error().message.starts_with("invalid input step: ")) << step.error().message;
    }
    // These are well formed, so they fail a later rule, and its message comes without the `invalid
    // input step: ` prefix. `1e39` belongs here because it does not fit a float.
    for (std::string_view text :
         {"Event(Move(inf,0))", "Event(Move(0,-inf))", "Event(Move(NaN,0))", "Event(Move(1e39,0))"}) {
        auto step = parse_step(text);
        ASSERT_FALSE(step.ok()) << text;
        EXPECT_EQ(step.error().message, "input coordinates must be finite") << text;
    }
}

// The texts must already be in the written form, without spaces and with `500.0` for 500; other
// accepted spellings would not come back unchanged.
TEST(InputStepValue, WritesStepsBackInTheFormTheyAreRead) {
    for (std::string_view text :
         {"Wait(100)", "Event(Move(500.0,-0.5))", "Event(Key(KeyA,Some('a'),Released))",
          "Event(Key(Enter,None,Pressed))", "Event(Mouse(Other(7),Pressed))", "Event(Action(SpawnModule(Vca)))",
          "Event(Action(FxCommand('A')))", "Event(Drop(\"a \\\"b\\\".xm\"))"}) {
        auto step = parse_step(text);
        ASSERT_TRUE(step.ok()) << text << ": " << step.error().message;
        auto written = vantel_core::notation::to_compact(*step);
        ASSERT_TRUE(written.ok());
        EXPECT_EQ(*written, text);
    }
}

TEST(InputKeyCodes, EveryListedNameReadsBack) {
    // The cast relies on the key codes being numbered from 0 without gaps, up to `key_code_count`
    // - 1.
    for (std::size_t i = 0; i < vantel::input::key_code_count; ++i) {
        auto code = static_cast<vantel::input::KeyCode>(i);
        EXPECT_EQ(vantel::input::key_code_from_name(vantel::input::name(code)), code);
    }
    // Pins the size of the list, so that a dropped name is noticed: the loop above would simply
    // run shorter.
    EXPECT_EQ(vantel::input::key_code_count, 194u);
    for (std::string_view name : {"Digit9", "KeyZ", "Lang5", "Numpad0", "F1", "NumpadMemorySubtract", "Katakana"})
        EXPECT_TRUE(vantel::input::key_code_from_name(name).has_value()) << name;
    EXPECT_FALSE(vantel::input::key_code_from_name("F36").has_value());
}

// Options and the project path are mixed on purpose: `proj` stands between two options and must
// not be taken as a value of either. `CHANNEL` shows that the axis is read in capitals too, unlike
// an action name.
TEST(CliRecord, CollectsValuesInCommandLineOrder) {
    const std::vector<std::string> args = {"--perform", "ShowHelp",         "proj",      "--track-axis", "CHANNEL",
                                           "--perform", "SpawnModule(Vca)", "--extract", "--hover",      "3, 4",
                                           "--capture", "a.png:10"};
    auto cli = Cli::parse(args);
    ASSERT_TRUE(cli.ok()) << cli.error().err;
    ASSERT_EQ(cli->perform.size(), 2u);
    EXPECT_EQ(vantel::keymap::action::to_text(cli->perform[0]), "ShowHelp");
    EXPECT_EQ(vantel::keymap::action::to_text(cli->perform[1]), "SpawnModule(Vca)");
    EXPECT_EQ(cli->project, std::filesystem::path("proj"));
    EXPECT_EQ(cli->track_axis, TrackAxis::Channel);
    EXPECT_TRUE(cli->extract);
    EXPECT_EQ(cli->hover, (Hover{3.0f, 4.0f}));
    EXPECT_EQ(cli->capture->settle.count(), 10u);
    EXPECT_FALSE(cli->render.has_value());
    EXPECT_FALSE(cli->app_dir.has_value());

    // The value may follow as its own argument or after an equals sign, and both forms add to the
    // same list in order.
    auto steps = Cli::parse(std::vector<std::string>{"--input", "Wait(1)", "--input=Wait(2)"});
    ASSERT_TRUE(steps.ok());
    ASSERT_EQ(steps->input.size(), 2u);
    EXPECT_EQ(std::get<input::InputStep::Wait>(steps->input[1].value).ms, 2u);
}

}  // namespace
