#pragma once
// The command line: the launch options, read once at the start of main.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "vantel/cli/input.hpp"
#include "vantel/input/wheel.hpp"
#include "vantel/keymap/action.hpp"
#include "vantel_core/paths.hpp"
#include "vantel_core/result.hpp"
#include "vantel_dsp/formats/extract.hpp"

namespace vantel::cli {

using vantel_dsp::formats::extract::TrackAxis;

using Milliseconds = std::chrono::duration<std::uint64_t, std::milli>;

// The error of the `--capture` and `--render` value texts: no path, or (`--render`) a tail after
// the last colon that is no positive finite number of seconds.
enum class CaptureParseError { EmptyPath, BadSeconds };

// The error of the `--hover` value text (and of the point part of `--wheel`).
struct HoverParseError {
    bool operator==(const HoverParseError&) const = default;
};

struct Capture {
    std::filesystem::path path;  // the PNG to write
    Milliseconds settle{2500};   // how long the window settles before the frame is taken
    // `PATH[:MS]`; a tail that is not all digits stays part of the path.
    static vantel_core::Result<Capture, CaptureParseError> from_text(std::string_view text);
    bool operator==(const Capture&) const = default;
};

struct Render {
    std::filesystem::path path;  // the WAV to write
    double seconds = 30.0;
    // `PATH[:SECONDS]`; a tail after the last colon is the seconds unless it holds a "/".
    static vantel_core::Result<Render, CaptureParseError> from_text(std::string_view text);
    bool operator==(const Render&) const = default;
};

// A point in capture pixels: the pixels of the frame `--capture` writes.
struct Hover {
    float x = 0.0f;
    float y = 0.0f;
    static vantel_core::Result<Hover, HoverParseError> from_text(std::string_view text);
    bool operator==(const Hover&) const = default;
};

// The value parsers of `--wheel`, `--perform` and `--input`; each error is the plain sentence
// that ends the parser's invalid-value error.
vantel_core::Result<vantel::input::wheel::Wheel> parse_wheel(std::string_view text);
vantel_core::Result<keymap::action::Action> parse_action(std::string_view text);
vantel_core::Result<input::InputStep> parse_step(std::string_view text);

// How a parse that does not yield a command line ends: help or version on the standard output
// with status 0, or an error with the usage on the error stream with status 2.
struct ParseExit {
    int status = 0;
    std::string out;
    std::string err;
};

struct Cli {
    std::optional<std::filesystem::path> project;
    std::optional<std::filesystem::path> app_dir;
    std::optional<Capture> capture;
    std::optional<std::filesystem::path> import;
    std::optional<Render> render;
    std::optional<TrackAxis> track_axis;
    bool extract = false;
    std::optional<Hover> hover;
    std::vector<keymap::action::Action> perform;
    std::optional<vantel::input::wheel::Wheel> wheel;
    std::vector<input::InputStep> input;
    std::optional<std::filesystem::path> crash_report;

    // The arguments after the program name.
    static vantel_core::Result<Cli, ParseExit> parse(std::span<const std::string> args);
    static vantel_core::Result<Cli, ParseExit> parse(int argc, const char* const* argv);

    // Every file under `--app-dir` when it is given, else in the per-user folders.
    vantel_core::paths::Paths paths() const;
};

}  // namespace vantel::cli
