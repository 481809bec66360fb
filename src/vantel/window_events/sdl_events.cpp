/*
 * Turns raw SDL events into the program's own window events and writes those events out as log
 * text. `translate` walks a batch once, asks the small helpers for the key, character, modifiers,
 * button or pixel size, and sends each result through `emit`, which logs it and then stores it.
 * The modifier state carries over from one batch to the next, so one translator should be given
 * the batches in the order they came. The scancode rows are checked at compile time and spread
 * into a lookup table on first use.
 */
#include "vantel/window_events/sdl_events.hpp"

#include <SDL_events.h>

#include <array>
#include <cmath>
#include <cstring>
#include <utility>

#include <fmt/format.h>

#include "vantel_core/log.hpp"
#include "vantel_core/utf8.hpp"

namespace vantel::window_events {

namespace {

using input::KeyCode;
using keymap::chord::Mods;

constexpr const char* kTarget = "vantel::window";

// SDL's scancodes name USB usages; `KeyCode` names the same positions as the web does. Several
// scancodes may give one key (the ISO keyboard's hash key sits where the US backslash is).
constexpr std::pair<SDL_Scancode, KeyCode> kScancodes[] = {
    {SDL_SCANCODE_A, KeyCode::KeyA},
    {SDL_SCANCODE_B, KeyCode::KeyB},
    {SDL_SCANCODE_C, KeyCode::KeyC},
    {SDL_SCANCODE_D, KeyCode::KeyD},
    {SDL_SCANCODE_E, KeyCode::KeyE},
    {SDL_SCANCODE_F, KeyCode::KeyF},
    {SDL_SCANCODE_G, KeyCode::KeyG},
    {SDL_SCANCODE_H, KeyCode::KeyH},
    {SDL_SCANCODE_I, KeyCode::KeyI},
    {SDL_SCANCODE_J, KeyCode::KeyJ},
    {SDL_SCANCODE_K, KeyCode::KeyK},
    {SDL_SCANCODE_L, KeyCode::KeyL},
    {SDL_SCANCODE_M, KeyCode::KeyM},
    {SDL_SCANCODE_N, KeyCode::KeyN},
    {SDL_SCANCODE_O, KeyCode::KeyO},
    {SDL_SCANCODE_P, KeyCode::KeyP},
    {SDL_SCANCODE_Q, KeyCode::KeyQ},
    {SDL_SCANCODE_R, KeyCode::KeyR},
    {SDL_SCANCODE_S, KeyCode::KeyS},
    {SDL_SCANCODE_T, KeyCode::KeyT},
    {SDL_SCANCODE_U, KeyCode::KeyU},
    {SDL_SCANCODE_V, KeyCode::KeyV},
    {SDL_SCANCODE_W, KeyCode::KeyW},
    {SDL_SCANCODE_X, KeyCode::KeyX},
    {SDL_SCANCODE_Y, KeyCode::KeyY},
    {SDL_SCANCODE_Z, KeyCode::KeyZ},
    {SDL_SCANCODE_1, KeyCode::Digit1},
    {SDL_SCANCODE_2, KeyCode::Digit2},
    {SDL_SCANCODE_3, KeyCode::Digit3},
    {SDL_SCANCODE_4, KeyCode::Digit4},
    {SDL_SCANCODE_5, KeyCode::Digit5},
    {SDL_SCANCODE_6, KeyCode::Digit6},
    {SDL_SCANCODE_7, KeyCode::Digit7},
    {SDL_SCANCODE_8, KeyCode::Digit8},
    {SDL_SCANCODE_9, KeyCode::Digit9},
    {SDL_SCANCODE_0, KeyCode::Digit0},
    {SDL_SCANCODE_RETURN, KeyCode::Enter},
    {SDL_SCANCODE_ESCAPE, KeyCode::Escape},
    {SDL_SCANCODE_BACKSPACE, KeyCode::Backspace},
    {SDL_SCANCODE_TAB, KeyCode::Tab},
    {SDL_SCANCODE_SPACE, KeyCode::Space},
    {SDL_SCANCODE_MINUS, KeyCode::Minus},
    {SDL_SCANCODE_EQUALS, KeyCode::Equal},
    {SDL_SCANCODE_LEFTBRACKET, KeyCode::BracketLeft},
    {SDL_SCANCODE_RIGHTBRACKET, KeyCode::BracketRight},
    {SDL_SCANCODE_BACKSLASH, KeyCode::Backslash},
    {SDL_SCANCODE_NONUSHASH, KeyCode::Backslash},
    {SDL_SCANCODE_SEMICOLON, KeyCode::Semicolon},
    {SDL_SCANCODE_APOSTROPHE, KeyCode::Quote},
    {SDL_SCANCODE_GRAVE, KeyCode::Backquote},
    {SDL_SCANCODE_COMMA, KeyCode::Comma},
    {SDL_SCANCODE_PERIOD, KeyCode::Period},
    {SDL_SCANCODE_SLASH, KeyCode::Slash},
    {SDL_SCANCODE_CAPSLOCK, KeyCode::CapsLock},
    {SDL_SCANCODE_F1, KeyCode::F1},
    {SDL_SCANCODE_F2, KeyCode::F2},
    {SDL_SCANCODE_F3, KeyCode::F3},
    {SDL_SCANCODE_F4, KeyCode::F4},
    {SDL_SCANCODE_F5, KeyCode::F5},
    {SDL_SCANCODE_F6, KeyCode::F6},
    {SDL_SCANCODE_F7, KeyCode::F7},
    {SDL_SCANCODE_F8, KeyCode::F8},
    {SDL_SCANCODE_F9, KeyCode::F9},
    {SDL_SCANCODE_F10, KeyCode::F10},
    {SDL_SCANCODE_F11, KeyCode::F11},
    {SDL_SCANCODE_F12, KeyCode::F12},
    {SDL_SCANCODE_PRINTSCREEN, KeyCode::PrintScreen},
    {SDL_SCANCODE_SCROLLLOCK, KeyCode::ScrollLock},
    {SDL_SCANCODE_PAUSE, KeyCode::Pause},
    {SDL_SCANCODE_INSERT, KeyCode::Insert},
    {SDL_SCANCODE_HOME, KeyCode::Home},
    {SDL_SCANCODE_PAGEUP, KeyCode::PageUp},
    {SDL_SCANCODE_DELETE, KeyCode::Delete},
    {SDL_SCANCODE_END, KeyCode::End},
    {SDL_SCANCODE_PAGEDOWN, KeyCode::PageDown},
    {SDL_SCANCODE_RIGHT, KeyCode::ArrowRight},
    {SDL_SCANCODE_LEFT, KeyCode::ArrowLeft},
    {SDL_SCANCODE_DOWN, KeyCode::ArrowDown},
    {SDL_SCANCODE_UP, KeyCode::ArrowUp},
    {SDL_SCANCODE_NUMLOCKCLEAR, KeyCode::NumLock},
    {SDL_SCANCODE_KP_DIVIDE, KeyCode::NumpadDivide},
    {SDL_SCANCODE_KP_MULTIPLY, KeyCode::NumpadMultiply},
    {SDL_SCANCODE_KP_MINUS, KeyCode::NumpadSubtract},
    {SDL_SCANCODE_KP_PLUS, KeyCode::NumpadAdd},
    {SDL_SCANCODE_KP_ENTER, KeyCode::NumpadEnter},
    {SDL_SCANCODE_KP_1, KeyCode::Numpad1},
    {SDL_SCANCODE_KP_2, KeyCode::Numpad2},
    {SDL_SCANCODE_KP_3, KeyCode::Numpad3},
    {SDL_SCANCODE_KP_4, KeyCode::Numpad4},
    {SDL_SCANCODE_KP_5, KeyCode::Numpad5},
    {SDL_SCANCODE_KP_6, KeyCode::Numpad6},
    {SDL_SCANCODE_KP_7, KeyCode::Numpad7},
    {SDL_SCANCODE_KP_8, KeyCode::Numpad8},
    {SDL_SCANCODE_KP_9, KeyCode::Numpad9},
    {SDL_SCANCODE_KP_0, KeyCode::Numpad0},
    {SDL_SCANCODE_KP_PERIOD, KeyCode::NumpadDecimal},
    {SDL_SCANCODE_NONUSBACKSLASH, KeyCode::IntlBackslash},
    {SDL_SCANCODE_APPLICATION, KeyCode::ContextMenu},
    {SDL_SCANCODE_POWER, KeyCode::Power},
    {SDL_SCANCODE_KP_EQUALS, KeyCode::NumpadEqual},
    {SDL_SCANCODE_F13, KeyCode::F13},
    {SDL_SCANCODE_F14, KeyCode::F14},
    {SDL_SCANCODE_F15, KeyCode::F15},
    {SDL_SCANCODE_F16, KeyCode::F16},
    {SDL_SCANCODE_F17, KeyCode::F17},
    {SDL_SCANCODE_F18, KeyCode::F18},
    {SDL_SCANCODE_F19, KeyCode::F19},
    {SDL_SCANCODE_F20, KeyCode::F20},
    {SDL_SCANCODE_F21, KeyCode::F21},
    {SDL_SCANCODE_F22, KeyCode::F22},
    {SDL_SCANCODE_F23, KeyCode::F23},
    {SDL_SCANCODE_F24, KeyCode::F24},
    {SDL_SCANCODE_EXECUTE, KeyCode::Open},
    {SDL_SCANCODE_HELP, KeyCode::Help},
    {SDL_SCANCODE_SELECT, KeyCode::Select},
    {SDL_SCANCODE_STOP, KeyCode::BrowserStop},
    {SDL_SCANCODE_AGAIN, KeyCode::Again},
    {SDL_SCANCODE_UNDO, KeyCode::Undo},
    {SDL_SCANCODE_CUT, KeyCode::Cut},
    {SDL_SCANCODE_COPY, KeyCode::Copy},
    {SDL_SCANCODE_PASTE, KeyCode::Paste},
    {SDL_SCANCODE_FIND, KeyCode::Find},
    {SDL_SCANCODE_MUTE, KeyCode::AudioVolumeMute},
    {SDL_SCANCODE_VOLUMEUP, KeyCode::AudioVolumeUp},
    {SDL_SCANCODE_VOLUMEDOWN, KeyCode::AudioVolumeDown},
    {SDL_SCANCODE_KP_COMMA, KeyCode::NumpadComma},
    {SDL_SCANCODE_INTERNATIONAL1, KeyCode::IntlRo},
    {SDL_SCANCODE_INTERNATIONAL2, KeyCode::KanaMode},
    {SDL_SCANCODE_INTERNATIONAL3, KeyCode::IntlYen},
    {SDL_SCANCODE_INTERNATIONAL4, KeyCode::Convert},
    {SDL_SCANCODE_INTERNATIONAL5, KeyCode::NonConvert},
    {SDL_SCANCODE_LANG1, KeyCode::Lang1},
    {SDL_SCANCODE_LANG2, KeyCode::Lang2},
    {SDL_SCANCODE_LANG3, KeyCode::Lang3},
    {SDL_SCANCODE_LANG4, KeyCode::Lang4},
    {SDL_SCANCODE_LANG5, KeyCode::Lang5},
    {SDL_SCANCODE_CANCEL, KeyCode::Abort},
    {SDL_SCANCODE_CRSEL, KeyCode::Props},
    {SDL_SCANCODE_KP_LEFTPAREN, KeyCode::NumpadParenLeft},
    {SDL_SCANCODE_KP_RIGHTPAREN, KeyCode::NumpadParenRight},
    {SDL_SCANCODE_KP_BACKSPACE, KeyCode::NumpadBackspace},
    {SDL_SCANCODE_KP_HASH, KeyCode::NumpadHash},
    {SDL_SCANCODE_KP_MEMSTORE, KeyCode::NumpadMemoryStore},
    {SDL_SCANCODE_KP_MEMRECALL, KeyCode::NumpadMemoryRecall},
    {SDL_SCANCODE_KP_MEMCLEAR, KeyCode::NumpadMemoryClear},
    {SDL_SCANCODE_KP_MEMADD, KeyCode::NumpadMemoryAdd},
    {SDL_SCANCODE_KP_MEMSUBTRACT, KeyCode::NumpadMemorySubtract},
    {SDL_SCANCODE_KP_CLEAR, KeyCode::NumpadClear},
    {SDL_SCANCODE_KP_CLEARENTRY, KeyCode::NumpadClearEntry},
    {SDL_SCANCODE_LCTRL, KeyCode::ControlLeft},
    {SDL_SCANCODE_LSHIFT, KeyCode::ShiftLeft},
    {SDL_SCANCODE_LALT, KeyCode::AltLeft},
    {SDL_SCANCODE_LGUI, KeyCode::SuperLeft},
    {SDL_SCANCODE_RCTRL, KeyCode::ControlRight},
    {SDL_SCANCODE_RSHIFT, KeyCode::ShiftRight},
    {SDL_SCANCODE_RALT, KeyCode::AltRight},
    {SDL_SCANCODE_RGUI, KeyCode::SuperRight},
    {SDL_SCANCODE_AUDIONEXT, KeyCode::MediaTrackNext},
    {SDL_SCANCODE_AUDIOPREV, KeyCode::MediaTrackPrevious},
    {SDL_SCANCODE_AUDIOSTOP, KeyCode::MediaStop},
    {SDL_SCANCODE_AUDIOPLAY, KeyCode::MediaPlayPause},
    {SDL_SCANCODE_AUDIOMUTE, KeyCode::AudioVolumeMute},
    {SDL_SCANCODE_MEDIASELECT, KeyCode::MediaSelect},
    {SDL_SCANCODE_MAIL, KeyCode::LaunchMail},
    {SDL_SCANCODE_CALCULATOR, KeyCode::LaunchApp2},
    {SDL_SCANCODE_COMPUTER, KeyCode::LaunchApp1},
    {SDL_SCANCODE_AC_SEARCH, KeyCode::BrowserSearch},
    {SDL_SCANCODE_AC_HOME, KeyCode::BrowserHome},
    {SDL_SCANCODE_AC_BACK, KeyCode::BrowserBack},
    {SDL_SCANCODE_AC_FORWARD, KeyCode::BrowserForward},
    {SDL_SCANCODE_AC_STOP, KeyCode::BrowserStop},
    {SDL_SCANCODE_AC_REFRESH, KeyCode::BrowserRefresh},
    {SDL_SCANCODE_AC_BOOKMARKS, KeyCode::BrowserFavorites},
    {SDL_SCANCODE_EJECT, KeyCode::Eject},
    {SDL_SCANCODE_SLEEP, KeyCode::Sleep},
};

// Compares each row with the one before it. Equal neighbours fail as well as falling ones, so a
// scancode listed twice stops the build; in the lookup table the later row would silently replace
// the earlier. Only scancodes must be unique: Backslash and AudioVolumeMute each appear as the key
// of two rows.
constexpr bool strictly_ascending() {
    for (std::size_t i = 1; i < std::size(kScancodes); ++i)
        if (kScancodes[i - 1].first >= kScancodes[i].first) return false;
    return true;
}
// A new row goes where its scancode's number puts it, not beside related keys, or this fails.
static_assert(strictly_ascending(), "one row a scancode, in SDL's order");

// Spreads the rows into an array with one place for each scancode, so that a key event costs one
// index and no search. The array is built on the first call, and the language makes that first
// build happen once even if threads race for it; later calls return the same array by reference.
const std::array<std::optional<KeyCode>, SDL_NUM_SCANCODES>& scancode_table() {
    static const auto table = [] {
        // Value initialisation leaves every place empty, so a scancode without a row reads as no
        // key.
        std::array<std::optional<KeyCode>, SDL_NUM_SCANCODES> t{};
        for (const auto& [scancode, code] : kScancodes) t[scancode] = code;
        return t;
    }();
    return table;
}

// The physical key at SDL's scancode; none for a scancode without a name.
std::optional<KeyCode> key_code_for_scancode(int scancode) noexcept {
    // The range is checked while the number is still signed: a negative one cast to size_t would
    // become a huge index. SDL_NUM_SCANCODES is itself out of range, being the array's length.
    if (scancode < 0 || scancode >= SDL_NUM_SCANCODES) return std::nullopt;
    return scancode_table()[static_cast<std::size_t>(scancode)];
}

// A character a key can stand for: no control character, no surrogate, within Unicode. SDL's
// symbols of keys without one (F1, the arrows) lie above Unicode.
bool printable(char32_t c) noexcept {
    // Drops the controls below space, and DEL with the block up to 0x9F. SDL's symbols for Enter,
    // Escape, Backspace, Tab and Delete are such controls (Enter is 0x0D), so those keys arrive
    // with a code but no character. Space, 0x20, passes.
    if (c < 0x20 || (c >= 0x7F && c < 0xA0)) return false;
    // Surrogates are halves of UTF-16 pairs and have no valid UTF-8 form, which `debug_char` would
    // need.
    if (c >= 0xD800 && c < 0xE000) return false;
    // SDL builds the symbols of keys without a character by setting bit 30 on the scancode, so F1
    // is above 0x40000000 and fails here.
    return c <= 0x10FFFF;
}

// The one code point of SDL's text, else none (two characters, none, or bytes that are not UTF-8).
std::optional<char32_t> single_code_point(const char* text, std::size_t capacity) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text);
    // The search for the end stops at the capacity, so text that fills its array without a
    // terminator is not read past.
    const std::size_t length = ::strnlen(text, capacity);
    const auto decoded = vantel_core::decode_lossy(std::span<const std::uint8_t>(bytes, length));
    // Counts code points, not bytes or visible letters: "é" as one code point in two bytes passes,
    // while "e" followed by a combining accent is two and gives none. Empty text gives none too.
    if (decoded.size() != 1) return std::nullopt;
    // The decoder reads damage as U+FFFD; only the real character's three bytes count.
    if (decoded[0] == 0xFFFD && !(length == 3 && std::memcmp(text, "\xEF\xBF\xBD", 3) == 0)) return std::nullopt;
    // Text goes through the same test as a key symbol, so a control character sent as text is no
    // character either.
    if (!printable(decoded[0])) return std::nullopt;
    return decoded[0];
}

// Each KMOD mask covers the left and the right key, so either one sets the flag. With both Ctrl
// keys down, letting one go leaves `ctrl` true, and `translate` sees no change. Caps Lock and Num
// Lock bits are not read, so toggling them does not count as a modifier change.
Mods mods_of(std::uint16_t sdl_mods) noexcept {
    return Mods{
        .shift = (sdl_mods & KMOD_SHIFT) != 0,
        .ctrl = (sdl_mods & KMOD_CTRL) != 0,
        .alt = (sdl_mods & KMOD_ALT) != 0,
        .super_key = (sdl_mods & KMOD_GUI) != 0,
    };
}

// Names the five buttons SDL has constants for; a further button keeps SDL's number, so two extra
// buttons stay distinct.
input::MouseButton button_of(std::uint8_t sdl_button) noexcept {
    switch (sdl_button) {
        case SDL_BUTTON_LEFT: return input::MouseButton::left();
        case SDL_BUTTON_MIDDLE: return input::MouseButton::middle();
        case SDL_BUTTON_RIGHT: return input::MouseButton::right();
        case SDL_BUTTON_X1: return input::MouseButton::back();
        case SDL_BUTTON_X2: return input::MouseButton::forward();
        default: return input::MouseButton::other(sdl_button);
    }
}

// SDL's window size times the scale factor, to whole pixels.
std::uint32_t physical(int size, float scale_factor) noexcept {
    // A zero or negative size becomes 0, which also keeps a negative number from wrapping to a
    // huge unsigned one.
    if (size <= 0) return 0;
    // Rounds to the nearest pixel, halves upwards, where a plain cast would cut off the fraction:
    // 803 at a scale of 1.5 is 1204.5 and gives 1205, while 801 at 1.25 is 1001.25 and gives 1001.
    return static_cast<std::uint32_t>(std::lround(static_cast<double>(size) * scale_factor));
}

std::string debug_char(const std::optional<char32_t>& c) {
    if (!c) return "None";
    std::string quoted = "'";
    // The quote and the backslash get a backslash in front, so the closing quote stays clear: an
    // apostrophe is shown as Some('\''). Other characters go in as plain UTF-8.
    if (*c == U'\'' || *c == U'\\') quoted += '\\';
    vantel_core::append_utf8(quoted, *c);
    return "Some(" + quoted + "')";
}

const char* yes_no(bool b) { return b ? "true" : "false"; }

void emit(std::vector<WindowEvent>& out, WindowEvent event) {
    // The log line must come first: the next line moves the event away, and a moved-from path may
    // be empty. Sending every event through here keeps the log in the order of the returned list.
    VANTEL_DEBUG(kTarget, "Window event {}", debug(event));
    out.push_back(std::move(event));
}

}  // namespace

// The visitor has one overload for each alternative of `WindowEvent`, so a new event type without
// one fails to compile here. In the format strings a doubled brace prints as a single one.
std::string debug(const WindowEvent& event) {
    struct Visitor {
        std::string operator()(const Resized& e) const {
            return fmt::format("Resized {{ width: {}, height: {} }}", e.width, e.height);
        }
        std::string operator()(const Occluded& e) const { return fmt::format("Occluded({})", yes_no(e.occluded)); }
        std::string operator()(const CloseRequested&) const { return "CloseRequested"; }
        std::string operator()(const Quit&) const { return "Quit"; }
        std::string operator()(const Redraw&) const { return "Redraw"; }
        std::string operator()(const Key& e) const {
            // A key that is not in the scancode table is shown as None, but the event is still
            // logged and delivered.
            const std::string code = e.code ? fmt::format("Some({})", input::name(*e.code)) : "None";
            return fmt::format("Key {{ code: {}, character: {}, pressed: {}, repeat: {} }}", code,
                               debug_char(e.character), yes_no(e.pressed), yes_no(e.repeat));
        }
        std::string operator()(const Modifiers& e) const {
            return fmt::format("Modifiers({})", keymap::chord::debug(e.mods));
        }
        std::string operator()(const CursorMoved& e) const {
            return fmt::format("CursorMoved {{ x: {}, y: {} }}", e.x, e.y);
        }
        std::string operator()(const Button& e) const {
            return fmt::format("Button {{ button: {}, pressed: {} }}", e.button.debug(), yes_no(e.pressed));
        }
        std::string operator()(const WheelTurned& e) const {
            // The label is Wheel, not the type's name `WheelTurned`; search the log for that word.
            // Every kind but Notches is shown as Pixels.
            return fmt::format("Wheel {{ kind: {}, dx: {}, dy: {} }}",
                               e.wheel.kind == input::wheel::WheelKind::Notches ? "Notches" : "Pixels", e.wheel.dx,
                               e.wheel.dy);
        }
        std::string operator()(const Pinch& e) const { return fmt::format("Pinch({})", e.delta); }
        std::string operator()(const DropBegin&) const { return "DropBegin"; }
        std::string operator()(const DropFile& e) const {
            // The path is quoted, so spaces at its ends can be seen in the log.
            return fmt::format("DropFile({})", keymap::chord::debug_quoted(e.path.string()));
        }
        std::string operator()(const DropComplete&) const { return "DropComplete"; }
        std::string operator()(const RawMotion& e) const {
            return fmt::format("RawMotion {{ dx: {}, dy: {} }}", e.dx, e.dy);
        }
        std::string operator()(const PointerLeft&) const { return "PointerLeft"; }
    };
    return std::visit(Visitor{}, event);
}

// Walks the batch by index, not by iterator value, because a key press may look at the event after
// it and consume it. One raw event can give none, one or two window events, and those of an
// earlier raw event always come before those of a later one.
std::vector<WindowEvent> Translator::translate(std::span<const SDL_Event> batch, float scale_factor) {
    std::vector<WindowEvent> out;
    // Only a first guess at the size: a key that changes the modifiers, or a mouse motion, can add
    // two events, and the list then grows.
    out.reserve(batch.size());
    for (std::size_t i = 0; i < batch.size(); ++i) {
        const SDL_Event& e = batch[i];
        switch (e.type) {
            // A quit belongs to no window, so it is passed on without comparing ids.
            case SDL_QUIT: emit(out, Quit{}); break;
            case SDL_WINDOWEVENT:
                // This break leaves the outer switch, so another window's event is dropped whole.
                // The id is compared for window events alone; the key, mouse and drop cases below
                // do not look at it.
                if (e.window.windowID != window_id_) break;
                switch (e.window.event) {
                    // SDL sends a size change for every resize, ours or the user's; its resize
                    // event only for the latter, which would make each one twice.
                    case SDL_WINDOWEVENT_SIZE_CHANGED:
                        // SDL puts the width in data1 and the height in data2, in its own window
                        // units. Each side is scaled and rounded by itself, so 801 × 603 at 1.25
                        // becomes 1001 × 754.
                        emit(out,
                             Resized{physical(e.window.data1, scale_factor), physical(e.window.data2, scale_factor)});
                        break;
                    case SDL_WINDOWEVENT_MINIMIZED:
                    // Each SDL event gives its own Occluded, with no memory of the last one, so a
                    // window that is minimised and then hidden reports true twice. The receiver
                    // must accept repeats.
                    case SDL_WINDOWEVENT_HIDDEN: emit(out, Occluded{true}); break;
                    // A minimised window can come back maximised without a restore in between.
                    case SDL_WINDOWEVENT_RESTORED:
                    case SDL_WINDOWEVENT_MAXIMIZED:
                    case SDL_WINDOWEVENT_SHOWN: emit(out, Occluded{false}); break;
                    case SDL_WINDOWEVENT_EXPOSED: emit(out, Redraw{}); break;
                    case SDL_WINDOWEVENT_CLOSE: emit(out, CloseRequested{}); break;
                    case SDL_WINDOWEVENT_LEAVE: emit(out, PointerLeft{}); break;
                    // Moves, focus changes and the other window events give nothing.
                    default: break;
                }
                break;
            case SDL_KEYDOWN:
            case SDL_KEYUP: {
                const SDL_KeyboardEvent& k = e.key;
                // The code comes from the position on the keyboard and the character from the
                // layout, so the two can differ: on a French AZERTY layout the key right of Tab
                // gives KeyQ with the character 'a'. An unknown scancode leaves the code empty,
                // yet the event is still sent.
                Key key{.code = key_code_for_scancode(k.keysym.scancode),
                        .character = std::nullopt,
                        .pressed = e.type == SDL_KEYDOWN,
                        .repeat = k.repeat != 0};
                // A press that types sends its text at once after it. SDL sends none while Ctrl
                // or Alt is held, and none for a release: then the layout's symbol of the key
                // stands, so Ctrl+S still reads as 's'.
                const bool typed = key.pressed && i + 1 < batch.size() && batch[i + 1].type == SDL_TEXTINPUT;
                // Text counts as typed by this press only if it is the very next event of the same
                // batch, so a press and its text must be handed over together. Once there is text,
                // it alone decides: if it holds two characters, the character is none and the
                // layout's symbol is not tried.
                if (typed) {
                    key.character = single_code_point(batch[i + 1].text.text, sizeof(batch[i + 1].text.text));
                    // Steps over the text event just used. Text that does not directly follow a
                    // press is never joined to a key; it falls to the outer default and gives no
                    // event.
                    ++i;
                } else if (k.keysym.sym >= 0 && printable(static_cast<char32_t>(k.keysym.sym))) {
                    // SDL's symbol ignores held modifiers, so Ctrl+Shift+S also gives 's', and
                    // releasing a key that typed 'S' gives 's'. Match a release to its press by
                    // the code, not by the character. The sign check above comes before the cast,
                    // which would turn a negative symbol into a large character number.
                    key.character = static_cast<char32_t>(k.keysym.sym);
                }
                // The key goes out before the modifiers it changes: pressing the left Shift gives
                // Key ShiftLeft, then Modifiers with shift set. A handler that keeps the last
                // Modifiers therefore still has the old state while it takes the Shift key itself.
                emit(out, key);
                const Mods now = mods_of(k.keysym.mod);
                // Compares with the state left by the last key event, perhaps from an earlier
                // batch. Holding Shift and typing three letters gives one Modifiers at the press
                // and one at the release. The state starts with nothing held, so a modifier
                // already down is first reported with the next key event of any kind.
                if (now != mods_) {
                    mods_ = now;
                    emit(out, Modifiers{now});
                }
                break;
            }
            case SDL_MOUSEMOTION:
                // SDL reports the pointer in window units; scaled, it matches the pixels of
                // Resized. At a scale of 2, x 100 becomes 200.
                emit(out, CursorMoved{static_cast<float>(e.motion.x) * scale_factor,
                                      static_cast<float>(e.motion.y) * scale_factor});
                // The relative motion follows the position and is left unscaled, because
                // `locked_pointer_position` applies the scale; scaling it here too would count it
                // twice. A motion event with no movement gives only the position.
                if (e.motion.xrel != 0 || e.motion.yrel != 0)
                    emit(out, RawMotion{static_cast<float>(e.motion.xrel), static_cast<float>(e.motion.yrel)});
                break;
            case SDL_MOUSEBUTTONDOWN:
            // Both directions share this case, and the event type tells a press from a release.
            case SDL_MOUSEBUTTONUP: emit(out, Button{button_of(e.button.button), e.type == SDL_MOUSEBUTTONDOWN}); break;
            case SDL_MOUSEWHEEL: {
                // A "natural scrolling" device reports the turn reversed; undone, a turn away from
                // the user is always +y, which the handler takes as −y.
                const float sign = e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -1.0f : 1.0f;
                // For one notch away from the user, an ordinary device reports preciseY 1 and sign
                // is 1, so dy is -1; a flipped device reports -1 and sign is -1, so dy is -1
                // again. The sideways turn has the flip undone but is not negated. The precise
                // fields keep the fractions of a notch that smooth wheels send.
                emit(out, WheelTurned{input::wheel::Wheel{input::wheel::WheelKind::Notches, sign * e.wheel.preciseX,
                                                          -sign * e.wheel.preciseY}});
                break;
            }
            case SDL_MULTIGESTURE:
                // A turn of the fingers without spreading them is a rotation, which nothing takes.
                if (e.mgesture.dDist != 0.0f) emit(out, Pinch{e.mgesture.dDist});
                break;
            case SDL_DROPBEGIN: emit(out, DropBegin{}); break;
            case SDL_DROPFILE:
                // A path cannot be built from a null pointer, so a drop event without a file name
                // gives no event; the begin and the end around it are still sent.
                if (e.drop.file != nullptr) emit(out, DropFile{std::filesystem::path(e.drop.file)});
                break;
            case SDL_DROPCOMPLETE: emit(out, DropComplete{}); break;
            // Event types not listed here are skipped in silence, without a log line.
            default: break;
        }
    }
    return out;
}

// Tests the type alone, not what it holds. A further Quit or CloseRequested answers false, as do
// keys and the mouse.
bool handled_while_quitting(const WindowEvent& event) noexcept {
    return std::holds_alternative<Resized>(event) || std::holds_alternative<Redraw>(event);
}

graphics::Point locked_pointer_position(graphics::Point pointer, float zoom, graphics::Point delta,
                                        float scale_factor) noexcept {
    // The zoom applies to the held pointer alone and the scale factor to the motion alone. With
    // the pointer at (100, 50), zoom 2, motion (3, -1) and scale 1.5, the result is (204.5, 98.5).
    // It is not clamped, so it can lie outside the window.
    return {pointer.x * zoom + delta.x * scale_factor, pointer.y * zoom + delta.y * scale_factor};
}

}  // namespace vantel::window_events
