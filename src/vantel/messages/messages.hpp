#pragma once
// The short status lines over the top left of the canvas: what a command did, why it was refused,
// what failed. Lines stack downward, newest at the bottom; only the oldest fades, and the stack
// slides up by one line as it goes. Every line is also logged under `vantel::messages`. Main
// thread only.
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <utility>

#include "vantel/fonts/text.hpp"
#include "vantel/utils/geometry.hpp"

namespace vantel::fonts {
class Fonts;
}
namespace vantel::surface {
class ScaledGraphics;
}
namespace vantel::theme {
class Theme;
}

namespace vantel::messages {

enum class Tone : std::uint8_t { Plain, Error };

struct Line {
    fonts::ScaledTextBlock block;
    Tone tone = Tone::Plain;
    float opacity = 1.0f;
};

class Messages {
public:
    static constexpr float kLeftMargin = 50.0f;
    static constexpr float kTopMargin = 50.0f;  // also kept free at the bottom
    static constexpr float kTextSize = 32.0f;   // and the line pitch

    void say(std::string text, Tone tone, fonts::Fonts& fonts);
    void push(std::string text, fonts::Fonts& fonts) { say(std::move(text), Tone::Plain, fonts); }
    void push_error(std::string text, fonts::Fonts& fonts) { say(std::move(text), Tone::Error, fonts); }

    // Draws the lines over the canvas area (the drawing interface's units) and ages them by
    // `frame_time` seconds. The oldest of n lines fades n times
    // as fast as a lone line (one second), so a burst clears quickly; lines that would reach the
    // bottom margin are drawn once more and then dropped with as many of the oldest.
    void draw(surface::ScaledGraphics& g, const theme::Theme& theme, float frame_time, graphics::Rect area);

    // Oldest first.
    const std::deque<Line>& lines() const { return lines_; }

private:
    std::deque<Line> lines_;
};

// "1 file", "0 files", "2 rows": a plain "s" unless the count is 1, never an irregular plural.
std::string counted(std::uint64_t count, std::string_view noun);

}  // namespace vantel::messages
