/*
 * Builds SDL events by hand, runs them through a Translator in batches and compares the whole list
 * of window events that comes out. The small builders fill in the fields of one SDL event kind,
 * and press and release build the expected keys. The translator carries state from one event and
 * one batch to the next, so the order of events within a case matters and every case starts with a
 * translator of its own. The later tests cover the filter used while quitting, the arithmetic of a
 * locked pointer, and the debug log, which is read from a child process.
 */
#include "vantel/window_events/sdl_events.hpp"

#include <SDL_events.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "support/child_process.hpp"
#include "vantel/app/logging.hpp"

namespace vantel::window_events {
// gtest finds it through the variant's alternatives.
void PrintTo(const WindowEvent& event, std::ostream* os) { *os << debug(event); }
}  // namespace vantel::window_events

namespace {

using namespace vantel::window_events;
using vantel::input::KeyCode;
using vantel::input::MouseButton;
using vantel::input::wheel::Wheel;
using vantel::input::wheel::WheelKind;
using vantel::keymap::chord::Mods;
using ::testing::HasSubstr;

// The translators here are built for this id. It is not 0, so an event whose window was left unset
// cannot match it by accident.
constexpr std::uint32_t kWindow = 3;

// For a size change data1 and data2 are width and height in SDL's window units, before scaling.
// The id can be overridden to play an event of another window.
SDL_Event window(SDL_WindowEventID what, int data1 = 0, int data2 = 0, std::uint32_t id = kWindow) {
    SDL_Event e{};
    // SDL_Event is a union: the type decides which member may be read, so it has to agree with the
    // member filled in below.
    e.type = SDL_WINDOWEVENT;
    e.window.windowID = id;
    e.window.event = static_cast<std::uint8_t>(what);
    e.window.data1 = data1;
    e.window.data2 = data2;
    return e;
}

// The scancode names the physical key and sym what the layout puts on it; the translator needs
// both. mod is the modifier state with this event already applied, so the release of Ctrl carries
// KMOD_NONE.
SDL_Event key(bool down, SDL_Scancode scancode, SDL_Keycode sym, std::uint16_t mod = KMOD_NONE, bool repeat = false) {
    SDL_Event e{};
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.windowID = kWindow;
    e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.key.repeat = repeat ? 1 : 0;
    e.key.keysym.scancode = scancode;
    e.key.keysym.sym = sym;
    e.key.keysym.mod = mod;
    return e;
}

SDL_Event text(const char* utf8) {
    SDL_Event e{};
    e.type = SDL_TEXTINPUT;
    e.text.windowID = kWindow;
    // Copies at most one byte fewer than the field holds, which leaves the last for the
    // terminator. The bytes are not checked, so broken UTF-8 can be passed on purpose.
    std::strncpy(e.text.text, utf8, sizeof(e.text.text) - 1);
    return e;
}

SDL_Event wheel(float x, float y, bool flipped = false) {
    SDL_Event e{};
    e.type = SDL_MOUSEWHEEL;
    e.wheel.windowID = kWindow;
    // The whole-number fields lose the fraction: 0.5 becomes 0 here. A case that expects 0.5 back
    // therefore passes only if the translator reads preciseX and preciseY.
    e.wheel.x = static_cast<Sint32>(x);
    e.wheel.y = static_cast<Sint32>(y);
    e.wheel.preciseX = x;
    e.wheel.preciseY = y;
    e.wheel.direction = flipped ? SDL_MOUSEWHEEL_FLIPPED : SDL_MOUSEWHEEL_NORMAL;
    return e;
}

// x and y are the position in the window, xrel and yrel the movement since the last event. The two
// are independent here, so a case can move by nothing and still report a position.
SDL_Event motion(int x, int y, int xrel, int yrel) {
    SDL_Event e{};
    e.type = SDL_MOUSEMOTION;
    e.motion.windowID = kWindow;
    e.motion.x = x;
    e.motion.y = y;
    e.motion.xrel = xrel;
    e.motion.yrel = yrel;
    return e;
}

SDL_Event button(bool down, std::uint8_t which) {
    SDL_Event e{};
    e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    e.button.windowID = kWindow;
    e.button.button = which;
    e.button.state = down ? SDL_PRESSED : SDL_RELEASED;
    return e;
}

// Leaves the window id unset. Quit and the drop's begin and complete are built this way and are
// still expected to come through.
SDL_Event plain(SDL_EventType type) {
    SDL_Event e{};
    e.type = type;
    return e;
}

SDL_Event drop_file(char* path) {
    SDL_Event e{};
    e.type = SDL_DROPFILE;
    // The event only points at the caller's buffer, which must stay alive until the translation is
    // done.
    e.drop.file = path;
    e.drop.windowID = kWindow;
    return e;
}

SDL_Event pinch(float d_dist) {
    SDL_Event e{};
    e.type = SDL_MULTIGESTURE;
    // Carries no window id. dDist is the change in the distance between the fingers; at 0 the
    // gesture is expected to give no event.
    e.mgesture.dDist = d_dist;
    e.mgesture.numFingers = 2;
    return e;
}

// An empty code stands for a scancode without a name, an empty character for a key that types
// nothing.
Key press(std::optional<KeyCode> code, std::optional<char32_t> c, bool repeat = false) {
    return Key{.code = code, .character = c, .pressed = true, .repeat = repeat};
}
Key release(std::optional<KeyCode> code, std::optional<char32_t> c) {
    return Key{.code = code, .character = c, .pressed = false, .repeat = false};
}

// Writable arrays, because SDL's drop event holds a plain char pointer. They do not come from
// SDL's allocator, so nothing may hand them to SDL_free.
char first_path[] = "/home/u/Beat.WAV";
char second_path[] = "/home/u/song dir/Song.XM";

struct Case {
    const char* name;
    // Batches in turn through one translator: what it keeps of one batch must hold in the next.
    std::vector<std::vector<SDL_Event>> batches;
    // Pixels per SDL window unit. It applies to sizes and cursor positions, but not to wheel
    // notches or raw motion.
    float scale = 1.0f;
    std::vector<WindowEvent> expected;
};

// SDL counts a wheel turn away from the user as positive y, while the translated dy is negative
// for it. A flipped device is undone on both axes before that: (2, 1) becomes (-2, -1), then dy
// changes sign and (-2, 1) comes out.
TEST(SdlTranslation, EachEventTranslatesAsTheHandlerTakesIt) {
    // A Modifiers event follows the key that changed the state, and it appears only when the state
    // differs from the last one reported. A held Shift that repeats thus gives more presses but no
    // second Modifiers, even when the repeat comes in a later batch.
    const Mods ctrl{.ctrl = true};
    const Mods shift{.shift = true};
    // A press takes its character from the text event behind it if that holds exactly one code
    // point. "e" with a combining accent is two, so it gives none, and the stray "x" after the
    // broken text is not given to a key either. With Ctrl held no text comes, and the layout's
    // symbol is used. Motion yields a cursor position each time, but a raw delta only when it is
    // not zero.
    const std::vector<Case> cases = {
        {"a wheel turned one notch away from the user",
         {{wheel(0, 1)}},
         1.0f,
         {WheelTurned{Wheel{WheelKind::Notches, 0.0f, -1.0f}}}},
        {"a flipped device's turn is undone, on both axes",
         {{wheel(2, 1, true)}},
         1.0f,
         {WheelTurned{Wheel{WheelKind::Notches, -2.0f, 1.0f}}}},
        {"a smooth wheel keeps its fraction and no scale applies to notches",
         {{wheel(0.5f, -0.25f)}},
         2.0f,
         {WheelTurned{Wheel{WheelKind::Notches, 0.5f, 0.25f}}}},
        {"a window without area is 0 x 0, a real size is scaled to pixels",
         {{window(SDL_WINDOWEVENT_SIZE_CHANGED, 0, 0), window(SDL_WINDOWEVENT_SIZE_CHANGED, 640, 401)}},
         2.0f,
         {Resized{0, 0}, Resized{1280, 802}}},
        {"only the size change counts, not SDL's second resize event",
         {{window(SDL_WINDOWEVENT_RESIZED, 800, 600), window(SDL_WINDOWEVENT_SIZE_CHANGED, 800, 600)}},
         1.0f,
         {Resized{800, 600}}},
        {"minimised and hidden occlude, restored, maximised and shown do not",
         {{window(SDL_WINDOWEVENT_MINIMIZED), window(SDL_WINDOWEVENT_RESTORED), window(SDL_WINDOWEVENT_HIDDEN),
           window(SDL_WINDOWEVENT_SHOWN), window(SDL_WINDOWEVENT_MINIMIZED), window(SDL_WINDOWEVENT_MAXIMIZED)}},
         1.0f,
         {Occluded{true}, Occluded{false}, Occluded{true}, Occluded{false}, Occluded{true}, Occluded{false}}},
        {"expose, leave, close and quit",
         {{window(SDL_WINDOWEVENT_EXPOSED), window(SDL_WINDOWEVENT_LEAVE), window(SDL_WINDOWEVENT_CLOSE),
           plain(SDL_QUIT)}},
         1.0f,
         {Redraw{}, PointerLeft{}, CloseRequested{}, Quit{}}},
        {"another window's events are not ours",
         {{window(SDL_WINDOWEVENT_SIZE_CHANGED, 10, 10, kWindow + 1),
           window(SDL_WINDOWEVENT_CLOSE, 0, 0, kWindow + 1)}},
         1.0f,
         {}},
        {"\"a\" takes its character from the text after it",
         {{key(true, SDL_SCANCODE_A, SDLK_a), text("a"), key(false, SDL_SCANCODE_A, SDLK_a)}},
         1.0f,
         {press(KeyCode::KeyA, U'a'), release(KeyCode::KeyA, U'a')}},
        {"Shift+a types a capital, the Shift key itself no character",
         {{key(true, SDL_SCANCODE_LSHIFT, SDLK_LSHIFT, KMOD_LSHIFT), key(true, SDL_SCANCODE_A, SDLK_a, KMOD_LSHIFT),
           text("A")}},
         1.0f,
         {press(KeyCode::ShiftLeft, std::nullopt), Modifiers{shift}, press(KeyCode::KeyA, U'A')}},
        {"Ctrl+S: no text comes, the layout's symbol stands",
         {{key(true, SDL_SCANCODE_LCTRL, SDLK_LCTRL, KMOD_LCTRL), key(true, SDL_SCANCODE_S, SDLK_s, KMOD_LCTRL),
           key(false, SDL_SCANCODE_S, SDLK_s, KMOD_LCTRL), key(false, SDL_SCANCODE_LCTRL, SDLK_LCTRL, KMOD_NONE)}},
         1.0f,
         {press(KeyCode::ControlLeft, std::nullopt), Modifiers{ctrl}, press(KeyCode::KeyS, U's'),
          release(KeyCode::KeyS, U's'), release(KeyCode::ControlLeft, std::nullopt), Modifiers{Mods{}}}},
        {"a scancode without a name gives no key code, and keys without a character none",
         {{key(true, SDL_SCANCODE_KP_00, SDLK_KP_00), key(true, SDL_SCANCODE_F5, SDLK_F5),
           key(true, SDL_SCANCODE_RETURN, SDLK_RETURN)}},
         1.0f,
         {press(std::nullopt, std::nullopt), press(KeyCode::F5, std::nullopt), press(KeyCode::Enter, std::nullopt)}},
        {"text of two characters or of broken UTF-8 gives none, and is not taken for the next key",
         {{key(true, SDL_SCANCODE_E, SDLK_e), text("e\xCC\x81"), key(true, SDL_SCANCODE_Q, SDLK_q), text("\xC3"),
           text("x")}},
         1.0f,
         {press(KeyCode::KeyE, std::nullopt), press(KeyCode::KeyQ, std::nullopt)}},
        {"a character beyond ASCII and the ISO hash key",
         {{key(true, SDL_SCANCODE_SEMICOLON, 0xF6), text("\xC3\xB6"), key(true, SDL_SCANCODE_NONUSHASH, '#'),
           text("#")}},
         1.0f,
         {press(KeyCode::Semicolon, U'\u00F6'), press(KeyCode::Backslash, U'#')}},
        {"a modifier change once; the held key's repeats, in later batches too, not at all",
         {{key(true, SDL_SCANCODE_LSHIFT, SDLK_LSHIFT, KMOD_LSHIFT),
           key(true, SDL_SCANCODE_LSHIFT, SDLK_LSHIFT, KMOD_LSHIFT, true)},
          {key(true, SDL_SCANCODE_LSHIFT, SDLK_LSHIFT, KMOD_LSHIFT, true)}},
         1.0f,
         {press(KeyCode::ShiftLeft, std::nullopt), Modifiers{shift}, press(KeyCode::ShiftLeft, std::nullopt, true),
          press(KeyCode::ShiftLeft, std::nullopt, true)}},
        {"the right-hand modifiers count as the same modifiers",
         {{key(true, SDL_SCANCODE_RGUI, SDLK_RGUI, KMOD_RGUI),
           key(true, SDL_SCANCODE_RALT, SDLK_RALT, KMOD_RGUI | KMOD_RALT)}},
         1.0f,
         {press(KeyCode::SuperRight, std::nullopt), Modifiers{Mods{.super_key = true}},
          press(KeyCode::AltRight, std::nullopt), Modifiers{Mods{.alt = true, .super_key = true}}}},
        {"drop begin, two files, complete",
         {{plain(SDL_DROPBEGIN), drop_file(first_path), drop_file(second_path), plain(SDL_DROPCOMPLETE)}},
         1.0f,
         {DropBegin{}, DropFile{first_path}, DropFile{second_path}, DropComplete{}}},
        {"positions are scaled to pixels, the raw delta is not",
         {{motion(10, 20, 3, -2), motion(10, 20, 0, 0)}},
         2.0f,
         {CursorMoved{20.0f, 40.0f}, RawMotion{3.0f, -2.0f}, CursorMoved{20.0f, 40.0f}}},
        {"buttons by SDL's numbers",
         {{button(true, SDL_BUTTON_LEFT), button(false, SDL_BUTTON_RIGHT), button(true, SDL_BUTTON_MIDDLE),
           button(true, SDL_BUTTON_X1), button(true, SDL_BUTTON_X2), button(true, 7)}},
         1.0f,
         {Button{MouseButton::left(), true}, Button{MouseButton::right(), false}, Button{MouseButton::middle(), true},
          Button{MouseButton::back(), true}, Button{MouseButton::forward(), true},
          Button{MouseButton::other(7), true}}},
        {"a pinch; a rotation without spreading is none", {{pinch(0.01f), pinch(0.0f)}}, 1.0f, {Pinch{0.01f}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh translator for each case: a Shift left down by one case would otherwise hide the
        // Modifiers event that the next expects.
        Translator translator(kWindow);
        std::vector<WindowEvent> got;
        for (const auto& batch : c.batches) {
            auto events = translator.translate(batch, c.scale);
            // Batches are joined into one list, so the expected events do not show where a batch
            // ended.
            got.insert(got.end(), events.begin(), events.end());
        }
        // Order and count are compared too, so an extra event or a Modifiers ahead of its key
        // fails. PrintTo above makes the difference readable.
        EXPECT_EQ(got, c.expected);
    }
}

// The filter looks at one translated event at a time and knows nothing of the quit itself, so its
// caller has to keep track of that. Here it drops the Quit, the input, the occlusion, the close
// and the file.
TEST(SdlTranslation, AfterAQuitOnlyResizesAndRedrawsPass) {
    char path[] = "/tmp/x.wav";
    Translator translator(kWindow);
    const auto events = translator.translate(
        std::vector<SDL_Event>{plain(SDL_QUIT), key(true, SDL_SCANCODE_A, SDLK_a), text("a"), button(true, 1),
                               motion(1, 2, 1, 1), wheel(0, 1), window(SDL_WINDOWEVENT_SIZE_CHANGED, 300, 200),
                               window(SDL_WINDOWEVENT_HIDDEN), window(SDL_WINDOWEVENT_CLOSE), drop_file(path),
                               window(SDL_WINDOWEVENT_EXPOSED)},
        1.0f);
    std::vector<WindowEvent> passed;
    for (const auto& e : events)
        if (handled_while_quitting(e)) passed.push_back(e);
    // The two survivors keep the order in which SDL reported them.
    EXPECT_EQ(passed, (std::vector<WindowEvent>{Resized{300, 200}, Redraw{}}));
}

TEST(SdlTranslation, ALockedPointerMovesByTheRawDeltaInPixels) {
    using vantel::graphics::Point;
    // The held point goes to pixels first and the delta is added: 100 * 2 + 3 = 203 and 50 * 2 - 2
    // = 98. At a factor of 1.5 the delta becomes (4.5, -3).
    EXPECT_EQ(locked_pointer_position({100.0f, 50.0f}, 2.0f, {3.0f, -2.0f}, 1.0f), (Point{203.0f, 98.0f}));
    // The zoom scales the held pointer only, the scale factor the delta only.
    EXPECT_EQ(locked_pointer_position({100.0f, 50.0f}, 2.0f, {3.0f, -2.0f}, 1.5f), (Point{204.5f, 97.0f}));
}

TEST(SdlTranslation, TranslatedEventsLogAtDebugUnderTheWindowTarget) {
    // The environment variable and the logger belong to the whole process. A child keeps both away
    // from the other tests and lets its output be captured.
    auto outcome = vantel_test::run_in_child([] {
        ::setenv("VANTEL_LOG", "vantel::window=debug", 1);
        // The variable is set before this call so that the filter is in place when logging starts.
        vantel::logging::start();
        Translator translator(kWindow);
        translator.translate(std::vector<SDL_Event>{wheel(0, 1), key(true, SDL_SCANCODE_A, SDLK_a), text("a")}, 1.0f);
    });
    // Checked first, with the child's error output, so that a crash is not mistaken for a missing
    // log line.
    ASSERT_TRUE(outcome.exited(0)) << outcome.err;
    EXPECT_THAT(outcome.out, HasSubstr("vantel::window"));
    // dy is -1 for a turn of +1: the log shows the translated event, not SDL's.
    EXPECT_THAT(outcome.out, HasSubstr("Window event Wheel { kind: Notches, dx: 0, dy: -1 }"));
    // The character is already in the line, so a key is logged after its text has been joined to
    // it.
    EXPECT_THAT(outcome.out,
                HasSubstr("Window event Key { code: Some(KeyA), character: Some('a'), pressed: true, repeat: false }"));
}

}  // namespace
