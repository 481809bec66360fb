/*
 * Turns the launch arguments into a filled Cli, or into a ParseExit with the text and status to
 * end on. One table, indexed by Id, drives the registration with CLI11, the help text and the
 * wording of errors. CLI11 splits the arguments and keeps their value texts; Cli::parse then walks
 * them in command-line order and hands each to apply, which runs the matching value parser and
 * stores the result. Help and version are answered before a value text is interpreted, and the
 * clash of `--input` with other options is checked last.
 */
#include "vantel/cli/cli.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <limits>

#include <CLI/CLI.hpp>
#include <fmt/format.h>

#include "vantel/cli/input_notation.hpp"
#include "vantel/keymap/action_notation.hpp"
#include "vantel/render/render.hpp"
#include "vantel_core/notation/notation.hpp"

namespace vantel::cli {

using vantel_core::err;
using vantel_core::Result;

namespace {

constexpr std::string_view whitespace = " \t\n\r\f\v";

// The result is a view into the same characters, so it lives no longer than the text passed in.
// Blank text gives an empty view, which parse_f32 then refuses.
std::string_view trim(std::string_view s) {
    auto first = s.find_first_not_of(whitespace);
    if (first == std::string_view::npos) return {};
    auto last = s.find_last_not_of(whitespace);
    return s.substr(first, last - first + 1);
}

// Empty text passes, as with std::all_of, so a caller that needs at least one character must test
// for that itself.
bool all_of(std::string_view s, bool (*pred)(char)) { return std::all_of(s.begin(), s.end(), pred); }

// A 32-bit float as a number's text gives it: sign, digits, point, exponent, inf or NaN.
std::optional<float> parse_f32(std::string_view s) {
    // from_chars takes a minus but no plus; a plus may lead only a number without a sign.
    if (!s.empty() && s.front() == '+') {
        s.remove_prefix(1);
        // Without this test `+-5` would lose its plus and then read as -5.
        if (!s.empty() && (s.front() == '+' || s.front() == '-')) return std::nullopt;
    }
    float value = 0.0f;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
    // The float read reports the same error for too large and too small, so the text is read again
    // as a double to tell them apart. `1e39` is above the float maximum of about 3.4e38 and
    // becomes infinity; `1e-50` fits a double and rounds to the float 0. `1e400` is out of range
    // for the double too and gives no value.
    if (ec == std::errc::result_out_of_range) {
        double wide = 0.0;
        auto [wend, wec] = std::from_chars(s.data(), s.data() + s.size(), wide);
        if (wend != s.data() + s.size()) return std::nullopt;
        if (wec == std::errc::result_out_of_range) return std::nullopt;
        if (std::fabs(wide) > static_cast<double>(std::numeric_limits<float>::max()))
            return wide < 0 ? -std::numeric_limits<float>::infinity() : std::numeric_limits<float>::infinity();
        return static_cast<float>(wide);
    }
    // The number must use up the whole text: `12px` stops at the `p` and is refused. Empty text
    // fails too, since from_chars finds no number in it.
    if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
    return value;
}

}  // namespace

// Splits at the last colon only when digits alone follow it: `shot.png:500` gives the path
// `shot.png` and a settle of 500 ms, while `a:b.png` and `shot.png:` are paths as a whole and keep
// the default delay. `:500` leaves no path and fails with EmptyPath.
Result<Capture, CaptureParseError> Capture::from_text(std::string_view text) {
    Capture capture;
    std::string_view path = text;
    if (auto colon = text.rfind(':'); colon != std::string_view::npos) {
        std::string_view tail = text.substr(colon + 1);
        std::uint64_t ms = 0;
        if (!tail.empty() && all_of(tail, [](char c) { return c >= '0' && c <= '9'; })) {
            auto [end, ec] = std::from_chars(tail.data(), tail.data() + tail.size(), ms);
            // A run of digits too large for 64 bits fails here, so it stays part of the path.
            if (ec == std::errc() && end == tail.data() + tail.size()) {
                path = text.substr(0, colon);
                capture.settle = Milliseconds(ms);
            }
        }
    }
    if (path.empty()) return err(CaptureParseError::EmptyPath);
    capture.path = std::filesystem::path(std::string(path));
    return capture;
}

// Stricter than Capture::from_text about the tail: `out.wav:2.5` gives 2.5 seconds, but
// `out.wav:abc` and `out.wav:` are BadSeconds and do not fall back to a path. Text without a colon
// keeps the default length.
Result<Render, CaptureParseError> Render::from_text(std::string_view text) {
    Render render;
    std::string_view path = text;
    // After the last colon come the seconds, unless what follows it names a folder: then the
    // colon is the path's own.
    if (auto colon = text.rfind(':'); colon != std::string_view::npos) {
        std::string_view tail = text.substr(colon + 1);
        if (tail.find('/') == std::string_view::npos) {
            double seconds = 0.0;
            auto [end, ec] = std::from_chars(tail.data(), tail.data() + tail.size(), seconds);
            // `!(seconds > 0.0)` also catches NaN, for which a plain `seconds <= 0.0` would be
            // false. Infinity is greater than zero, so it needs the separate finite test.
            if (tail.empty() || ec != std::errc() || end != tail.data() + tail.size() || !(seconds > 0.0) ||
                !std::isfinite(seconds))
                return err(CaptureParseError::BadSeconds);
            path = text.substr(0, colon);
            render.seconds = seconds;
        }
    }
    if (path.empty()) return err(CaptureParseError::EmptyPath);
    render.path = std::filesystem::path(std::string(path));
    return render;
}

// Splits at the first comma, with blanks allowed around both numbers. In `1,2,3` the second part
// is `2,3`, which parse_f32 refuses because it does not end after the 2. Infinity and NaN, which
// parse_f32 can return, are refused here.
Result<Hover, HoverParseError> Hover::from_text(std::string_view text) {
    auto comma = text.find(',');
    if (comma == std::string_view::npos) return err(HoverParseError{});
    auto x = parse_f32(trim(text.substr(0, comma)));
    auto y = parse_f32(trim(text.substr(comma + 1)));
    if (!x || !y || !std::isfinite(*x) || !std::isfinite(*y)) return err(HoverParseError{});
    return Hover{*x, *y};
}

// The word before the first comma picks the unit and the rest is read as a Hover point, so the
// deltas follow the same number rules. `notches,0,1` gives Notches with the point 0,1, stored
// negated with a vertical delta of -1. Each failure gives the same message, whichever part was
// wrong.
Result<vantel::input::wheel::Wheel> parse_wheel(std::string_view text) {
    using vantel::input::wheel::WheelKind;
    static constexpr std::string_view message = "expected `notches,DX,DY` or `pixels,DX,DY`";
    auto comma = text.find(',');
    if (comma == std::string_view::npos) return err(std::string(message));
    std::string_view kind_word = trim(text.substr(0, comma));
    WheelKind kind;
    if (kind_word == "notches") {
        kind = WheelKind::Notches;
    } else if (kind_word == "pixels") {
        kind = WheelKind::Pixels;
    } else {
        return err(std::string(message));
    }
    auto delta = Hover::from_text(text.substr(comma + 1));
    if (!delta) return err(std::string(message));
    // A real scroll event arrives with both signs inverted; the scripted one must match it.
    return vantel::input::wheel::Wheel{kind, -delta->x, -delta->y};
}

Result<keymap::action::Action> parse_action(std::string_view text) {
    // read_into fills an existing object, so this starting value is only a placeholder: a failed
    // read returns before it can be used.
    keymap::action::Action action = keymap::action::Tag::ShowHelp;
    if (auto read = vantel_core::notation::read_into(text, action); !read)
        return err("not an action the keymap knows: " + read.error().message);
    return action;
}

Result<input::InputStep> parse_step(std::string_view text) {
    auto step = vantel_core::notation::from_text<input::InputStep>(text);
    if (!step) return err("invalid input step: " + step.error().message);
    // Only a Move carries coordinates, so the finite test looks through the step to that one case.
    // Waits and the other inputs pass unchanged.
    if (auto* event = std::get_if<input::InputStep::Event>(&step->value)) {
        if (auto* move = std::get_if<input::Input::Move>(&event->input.value);
            move && !(std::isfinite(move->x) && std::isfinite(move->y)))
            return err("input coordinates must be finite");
    }
    return std::move(*step);
}

// ---- The command line ----

namespace {

constexpr std::string_view about = "The general purpose modular environment";
constexpr std::string_view usage = "Usage: vantel [OPTIONS] [PROJECT]";

// Each value doubles as an index into args_table and into the per-argument arrays of Cli::parse. A
// new argument needs its row at the same position and the array sizes of 12 raised with it; a row
// out of place would give one argument the name and rules of another.
enum class Id {
    Project,
    AppDir,
    Capture,
    Import,
    Render,
    TrackAxis,
    Extract,
    Hover,
    Perform,
    Wheel,
    Input,
    CrashReport
};

// One row of the table behind parsing, help and errors. The texts are views, so what they point at
// must live as long as the table. For an argument with a value, `display` must hold a `<` or `[`
// and end in the closing bracket, because Cli::parse cuts the value name out of it.
struct Arg {
    Id id;
    std::string_view name;     // how CLI11 knows it
    std::string_view display;  // how help and errors name it
    std::string_view help;
    std::string_view long_help;  // empty: the help text
    // Without this, Cli::parse answers a second occurrence with an error.
    bool repeatable = false;
    // Takes no value, so apply is called with an empty text.
    bool flag = false;
    // Left out of the help but parsed like the rest.
    bool hidden = false;
};

constexpr std::string_view track_axis_help =
    "What an imported track is cut along for this run, over the preferences' answer: `instrument`, one track per "
    "group of instruments with its lanes packed to the group's peak, or `channel`, one track per source channel. "
    "See `docs/instrument-extraction.md`";
constexpr std::string_view extract_help =
    "Run the re-cut operation on the patch's song once it is standing, the same one the `ExtractByInstrument` chord "
    "runs, and log what it says";

// The joined texts are named objects because the table keeps only views of them; a temporary
// string in the row would leave its view dangling.
const std::string track_axis_long =
    std::string(track_axis_help) +
    ".\n\nInstrument is a request and not a promise -- the partitioner declines 720 of 4,609 corpus files, and a "
    "decline keeps the channel reading. Holding Shift over a dropped file asks for the channel reading outright.";
const std::string extract_long =
    std::string(extract_help) +
    ".\n\nIt does not quit: what to do afterwards is what `--capture` and `--render` are for. Distinct from "
    "`--track-axis instrument`, which cuts a song as it is imported -- this asks the patch, so it reads whatever "
    "the patch has become.";

// Made at the first call and shared from then on, so references into it stay valid and two of them
// can be compared by address. The rows stand in the order of Id.
const std::array<Arg, 12>& args_table() {
    static const std::array<Arg, 12> table = {{
        {Id::Project,
         "PROJECT",
         "[PROJECT]",
         "Open this project instead of the last session's. Saves go back to it, as they do for a project opened from "
         "the menu",
         {}},
        {Id::AppDir,
         "--app-dir",
         "--app-dir <DIR>",
         "Keep config, keymap, project and samples in DIR instead of the platform locations. Lets a second instance "
         "run without touching the first one's files",
         {}},
        {Id::Capture,
         "--capture",
         "--capture <PATH[:MS]>",
         "Write one PNG of the rendered frame once the app has settled, then quit. Optionally set the settle delay in "
         "milliseconds",
         {}},
        {Id::Import,
         "--import",
         "--import <FILE>",
         "Import a tracker module (.mod/.s3m/.xm/.it) on launch, replacing whatever project would otherwise be "
         "loaded. The same path a file dropped on the window takes",
         {}},
        {Id::Render,
         "--render",
         "--render <PATH[:SECONDS]>",
         "Play the patch into a wav instead of into the audio device, then quit. Optionally set how many seconds to "
         "render",
         {}},
        {Id::TrackAxis, "--track-axis", "--track-axis <AXIS>", track_axis_help, track_axis_long},
        {Id::Extract, "--extract", "--extract", extract_help, extract_long, false, true},
        {Id::Hover,
         "--hover",
         "--hover <X,Y>",
         "Rest the pointer at X,Y from the first frame on, as if the mouse were held there. In the pixels of the "
         "frame `--capture` writes, so a point read off one capture aims the next. Pairs with `--capture` to "
         "photograph what hangs off the pointer: a hint or a hover state",
         {}},
        {Id::Perform,
         "--perform",
         "--perform <ACTION>",
         "Run a keymap action some UI updates after launch, as if its chord had been pressed with the pointer where "
         "`--hover` rests it. Spelled as the keymap file spells it: `ShowBrowser`, `ShowHelp`, `SpawnModule(Vca)`. "
         "What only a keystroke opens can be photographed this way. Repeated, the actions run in order on the same "
         "frame",
         {},
         true},
        {Id::Wheel,
         "--wheel",
         "--wheel <notches|pixels,DX,DY>",
         "Turn the wheel once, some frames in, with the pointer where `--hover` rests it: `notches,DX,DY` as a mouse "
         "wheel reports it, or `pixels,DX,DY` as a trackpad does, in capture pixels. The sign is the windowing "
         "layer's, so `notches,0,1` is the wheel turned away from the hand, which zooms the canvas in",
         {}},
        {Id::Input,
         "--input",
         "--input <STEP>",
         "Feed window input after the launch actions. Repeat for a sequence: `Event(Move(500.0,400.0))`, "
         "`Event(Mouse(Left,Pressed))`, `Event(Mouse(Left,Released))`, `Wait(100)`, "
         "`Event(Key(Enter,None,Pressed))`. Delays are milliseconds from the preceding dispatched step. Coordinates "
         "use capture pixels. Events use the same handlers as window input",
         {},
         true},
        {Id::CrashReport,
         "--crash-report",
         "--crash-report <FILE>",
         "Show the crash report saved as FILE, and do nothing else. What a run that crashed starts to tell the user; "
         "see `crash`",
         {},
         false,
         false,
         true},
    }};
    return table;
}

const Arg& arg(Id id) { return args_table()[static_cast<std::size_t>(id)]; }

// Builds the `-h` summary, or the `--help` text when long_form is set. Both use the same rows; the
// long form takes an argument's long help where it has one and falls back to the short one.
std::string help_text(bool long_form) {
    struct Row {
        std::string names;
        std::string help;
    };
    std::vector<Row> options;
    const Arg& project = arg(Id::Project);
    for (const Arg& a : args_table()) {
        // PROJECT is positional and gets its own section above the options.
        if (a.id == Id::Project || a.hidden) continue;
        options.push_back(
            {"      " + std::string(a.display), std::string(long_form && !a.long_help.empty() ? a.long_help : a.help)});
    }
    // These flags are registered directly in Cli::parse and have no row in the table, so their
    // help is added by hand.
    options.push_back(
        {"  -h, --help", long_form ? "Print help (see a summary with '-h')" : "Print help (see more with '--help')"});
    options.push_back({"  -V, --version", "Print version"});

    std::string out = fmt::format("{}\n\n{}\n\nArguments:\n", about, usage);
    if (long_form) {
        // Puts ten spaces before each line of a help text, including those after its own line
        // breaks, so later paragraphs line up with the first.
        auto indent = [](std::string_view text) {
            std::string o = "          ";
            for (char c : text) {
                o += c;
                if (c == '\n') o += "          ";
            }
            // No trailing blanks on the empty lines between paragraphs.
            std::string cleaned;
            std::size_t start = 0;
            // Copies line by line without trailing spaces. A line of only spaces finds no last
            // character and is written empty.
            while (start <= o.size()) {
                auto nl = o.find('\n', start);
                std::string_view line(o.data() + start, (nl == std::string::npos ? o.size() : nl) - start);
                auto last = line.find_last_not_of(' ');
                cleaned += last == std::string_view::npos ? "" : std::string(line.substr(0, last + 1));
                if (nl == std::string::npos) break;
                cleaned += '\n';
                start = nl + 1;
            }
            return cleaned;
        };
        out += fmt::format("  {}\n{}\n\nOptions:\n", project.display, indent(project.help));
        // Options are set apart by a blank line; the last one gets only its own line end, so the
        // text does not finish on an empty line.
        for (std::size_t i = 0; i < options.size(); ++i)
            out += fmt::format("{}\n{}\n{}", options[i].names, indent(options[i].help),
                               i + 1 < options.size() ? "\n" : "");
        return out;
    }
    // The summary is two columns, and the longest name sets the width of the first for both
    // sections. The 2 is the indent put before the project's name below. The `--wheel` row is the
    // longest, with 6 blanks and 30 characters, which makes the column 36 wide.
    std::size_t width = project.display.size() + 2;
    for (const Row& r : options) width = std::max(width, r.names.size());
    out += fmt::format("{:<{}}  {}\n\nOptions:\n", "  " + std::string(project.display), width, project.help);
    for (const Row& r : options) out += fmt::format("{:<{}}  {}\n", r.names, width, r.help);
    return out;
}

// The error form of ParseExit: status 2, nothing for the standard output, and the message followed
// by the usage line.
ParseExit parse_error(std::string_view message) {
    return ParseExit{2, {}, fmt::format("vantel: {}\n\n{}\n\nFor more information, try '--help'.\n", message, usage)};
}

std::string invalid_value(const Arg& a, std::string_view value, std::string_view message) {
    return fmt::format("invalid value '{}' for '{}': {}", value, a.display, message);
}

// Decodes each character to its code point rather than only checking byte patterns, since overlong
// forms and surrogates show only in the value. Empty text is valid.
bool valid_utf8(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size()) {
        auto b = static_cast<unsigned char>(s[i]);
        // The top bits of the first byte give the length: 0 is one byte, 110 two, 1110 three,
        // 11110 four. A continuation byte in first place matches none and gives 0, which is
        // refused below along with a sequence cut off by the end.
        std::size_t n = b < 0x80 ? 1 : (b >> 5) == 0x6 ? 2 : (b >> 4) == 0xE ? 3 : (b >> 3) == 0x1E ? 4 : 0;
        if (n == 0 || i + n > s.size()) return false;
        // Keeps only the payload bits of the first byte; the loop adds six more from each
        // following byte. For C3 A9 this starts at 3, and 3 * 64 + 0x29 gives 0xE9.
        std::uint32_t c = n == 1 ? b : n == 2 ? (b & 0x1F) : n == 3 ? (b & 0x0F) : (b & 0x07);
        for (std::size_t k = 1; k < n; ++k) {
            auto t = static_cast<unsigned char>(s[i + k]);
            if ((t & 0xC0) != 0x80) return false;
            c = (c << 6) | (t & 0x3F);
        }
        // The smallest code point that needs n bytes, indexed by n. C0 80 decodes to 0, below the
        // 0x80 that two bytes require, so it is refused as overlong.
        static constexpr std::uint32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
        if (c < least[n] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return false;
        i += n;
    }
    return true;
}

// Applies one occurrence of an argument with its value text; answers the error sentence.
std::optional<std::string> apply(Cli& cli, const Arg& a, const std::string& value) {
    // Shared by the arguments that are a bare path. An explicitly empty value, as in `--import
    // \"\"`, reaches this point as empty text and is refused.
    auto path_value = [&](std::optional<std::filesystem::path>& field) -> std::optional<std::string> {
        if (value.empty()) return fmt::format("a value is required for '{}' but none was supplied", a.display);
        field = std::filesystem::path(value);
        return std::nullopt;
    };
    switch (a.id) {
        case Id::Project: return path_value(cli.project);
        case Id::AppDir: return path_value(cli.app_dir);
        case Id::Import: return path_value(cli.import);
        case Id::CrashReport: return path_value(cli.crash_report);
        case Id::Capture: {
            auto capture = Capture::from_text(value);
            if (!capture)
                return invalid_value(a, value, "expected a file path, optionally followed by `:<milliseconds>`");
            cli.capture = std::move(*capture);
            return std::nullopt;
        }
        case Id::Render: {
            auto render = Render::from_text(value);
            // BadSeconds arises only when a colon was found, so the text after the last one is the
            // part to quote. It is tested ahead of the general failure, which is left with the
            // empty path.
            if (!render && render.error() == CaptureParseError::BadSeconds)
                return fmt::format("--render seconds must be a positive number, not '{}'",
                                   value.substr(value.rfind(':') + 1));
            if (!render) return invalid_value(a, value, "expected a file path, optionally followed by `:<seconds>`");
            // A length shorter than one frame would give a file of nothing but its header.
            if (render->seconds * render::sample_rate < 1.0)
                return fmt::format("--render seconds must be at least one sample frame (1/44100 s), not '{}'",
                                   value.substr(value.rfind(':') + 1));
            // Refused here, before any file is touched: the file's 32-bit size fields cannot
            // describe a longer render.
            if (render::frame_count(render->seconds) > render::max_wav_frames)
                return invalid_value(a, value,
                                     fmt::format("a WAV file holds at most {} seconds at 44,100 Hz",
                                                 render::max_wav_frames / render::sample_rate));
            cli.render = std::move(*render);
            return std::nullopt;
        }
        case Id::TrackAxis:
            if (auto axis = vantel_dsp::formats::extract::parse_track_axis(value)) {
                cli.track_axis = *axis;
            } else {
                return invalid_value(a, value, axis.error().message);
            }
            return std::nullopt;
        // A flag has no value to read; being present is enough.
        case Id::Extract: cli.extract = true; return std::nullopt;
        case Id::Hover: {
            auto hover = Hover::from_text(value);
            if (!hover) return invalid_value(a, value, "expected `X,Y` in capture pixels");
            cli.hover = *hover;
            return std::nullopt;
        }
        case Id::Perform: {
            auto action = parse_action(value);
            if (!action) return invalid_value(a, value, action.error().message);
            // Appended, not assigned: Cli::parse calls apply in command-line order, so repeated
            // actions keep the order they were typed in.
            cli.perform.push_back(*action);
            return std::nullopt;
        }
        case Id::Wheel: {
            auto wheel = parse_wheel(value);
            if (!wheel) return invalid_value(a, value, wheel.error().message);
            cli.wheel = *wheel;
            return std::nullopt;
        }
        case Id::Input: {
            auto step = parse_step(value);
            if (!step) return invalid_value(a, value, step.error().message);
            // Steps are collected in typed order too, and that order is the sequence they
            // describe.
            cli.input.push_back(std::move(*step));
            return std::nullopt;
        }
    }
    // Each Id returns inside the switch; this only gives the function a result on the path after
    // it.
    return std::nullopt;
}

}  // namespace

// Works in stages: check the encoding, let CLI11 split the arguments, answer help or version,
// apply the values in order, then check for arguments that exclude each other. The first problem
// met ends the parse, and no partly filled Cli is returned.
Result<Cli, ParseExit> Cli::parse(std::span<const std::string> args) {
    for (const std::string& a : args)
        if (!valid_utf8(a)) return err(parse_error("invalid UTF-8 was detected in one or more arguments"));

    CLI::App app{std::string(about), "vantel"};
    // Called without a name, this removes CLI11's own help flag, which would otherwise clash with
    // the `-h` and `--help` registered below.
    app.set_help_flag();
    // These arrays are indexed by Id. CLI11 holds references to the elements of values and flags
    // and writes to them while parsing, so they must stay in place until app.parse has returned.
    std::array<CLI::Option*, 12> options{};
    std::array<std::vector<std::string>, 12> values;
    std::array<int, 12> flags{};
    for (const Arg& a : args_table()) {
        auto i = static_cast<std::size_t>(a.id);
        if (a.flag) {
            // Without the override ban CLI11 would accept `--extract=false`, and the walk below,
            // which looks only at presence, would still turn the flag on.
            options[i] = app.add_flag(std::string(a.name), flags[i])->disable_flag_override();
        } else {
            // Bound to a vector even for single-use options, so that repeats reach the walk below
            // and get this program's own wording.
            options[i] = app.add_option(std::string(a.name), values[i]);
            // The value name as the help shows it, for CLI11's own missing-value errors.
            std::string_view shown = a.display.substr(a.display.find_first_of("<[") + 1);
            // Cuts the value name from the display text: `--capture <PATH[:MS]>` is taken from
            // after the `<` and loses its last character, leaving `PATH[:MS]`.
            options[i]->type_name(std::string(shown.substr(0, shown.size() - 1)));
            // One value per occurrence. A vector option would otherwise go on taking words, and in
            // `--import a.xm song` the second word would never reach PROJECT.
            if (a.id != Id::Project) options[i]->allow_extra_args(false);
        }
    }
    // `-h` and `--help` are counted apart because they print different texts. When both are given,
    // the long one wins.
    int short_help = 0, long_help = 0, version = 0;
    app.add_flag("-h", short_help)->disable_flag_override();
    app.add_flag("--help", long_help)->disable_flag_override();
    app.add_flag("-V,--version", version)->disable_flag_override();

    // CLI11's vector overload takes its arguments from the back, so they must be handed over in
    // reverse.
    std::vector<std::string> reversed(args.rbegin(), args.rend());
    try {
        app.parse(reversed);
    } catch (const CLI::ParseError& e) {
        return err(parse_error(e.what()));
    }
    // Not failures, but there is no Cli to return, so they leave through the error side with
    // status 0. Value texts have not been interpreted yet, so `--hover junk --help` still prints
    // the help.
    if (short_help || long_help) return err(ParseExit{0, help_text(long_help > 0), {}});
    if (version) return err(ParseExit{0, std::string(VANTEL_VERSION) + "\n", {}});

    Cli cli;
    // How often each argument has been met so far in the walk.
    std::array<std::size_t, 12> seen{};
    // The position in the command line of each argument's first occurrence.
    std::array<std::size_t, 12> first_at{};
    std::size_t position = 0;
    // parse_order lists an option once per occurrence, so repeatable arguments come up where they
    // were typed, mixed with the others.
    for (CLI::Option* option : app.parse_order()) {
        auto found = std::find(options.begin(), options.end(), option);
        if (found == options.end()) continue;
        auto i = static_cast<std::size_t>(found - options.begin());
        const Arg& a = args_table()[i];
        // The count before this occurrence is also the index of its text in the option's results:
        // the second `--perform` has occurrence 1 and reads results[1].
        std::size_t occurrence = seen[i]++;
        if (occurrence == 0) first_at[i] = position;
        ++position;
        if (occurrence > 0 && !a.repeatable) {
            // A second positional word is reported by its own text, since to the user it is a
            // stray word and not a repeated option.
            if (a.id == Id::Project) {
                const auto& results = option->results();
                std::string extra = occurrence < results.size() ? results[occurrence] : std::string();
                return err(parse_error(fmt::format("unexpected argument '{}' found", extra)));
            }
            return err(parse_error(fmt::format("the argument '{}' cannot be used multiple times", a.display)));
        }
        std::string value;
        if (!a.flag) {
            const auto& results = option->results();
            if (occurrence < results.size()) value = results[occurrence];
        }
        // Stops at the first bad value, so of two wrong values the one typed earlier is reported.
        if (auto problem = apply(cli, a, value)) return err(parse_error(*problem));
    }

    auto given = [&](Id id) { return seen[static_cast<std::size_t>(id)] > 0; };
    // Runs after the walk, when each argument's presence and first position are known. A malformed
    // value is therefore reported ahead of a clash.
    if (given(Id::Input)) {
        for (Id other : {Id::Hover, Id::Wheel, Id::Render}) {
            if (!given(other)) continue;
            // The message names the two in the order they were typed: with `--hover 1,2 --input
            // Wait(1)` the positions are 0 and 1, so `--hover` comes first.
            const Arg& first = first_at[static_cast<std::size_t>(Id::Input)] < first_at[static_cast<std::size_t>(other)]
                                   ? arg(Id::Input)
                                   : arg(other);
            // Comparing addresses works because arg returns references into the one shared table.
            const Arg& second = &first == &arg(Id::Input) ? arg(other) : arg(Id::Input);
            return err(
                parse_error(fmt::format("the argument '{}' cannot be used with '{}'", first.display, second.display)));
        }
    }
    return cli;
}

// Skips argv[0], the program name. With no further arguments the span is empty and the parse gives
// a Cli with its defaults.
Result<Cli, ParseExit> Cli::parse(int argc, const char* const* argv) {
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
    return parse(std::span<const std::string>(args));
}

vantel_core::paths::Paths Cli::paths() const {
    return app_dir ? vantel_core::paths::Paths::rooted(*app_dir) : vantel_core::paths::Paths::platform();
}

}  // namespace vantel::cli
