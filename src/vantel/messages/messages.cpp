/*
 * Lays out each new line once when it is said, then draws the stack and ages it by one frame per
 * `draw`. The front line's opacity also sets the offset of the whole stack, so the others don't
 * jump when it goes.
 */
#include "vantel/messages/messages.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "vantel/fonts/fonts.hpp"
#include "vantel/surface/scaled.hpp"
#include "vantel/theme/theme.hpp"
#include "vantel_core/log.hpp"

namespace vantel::messages {

void Messages::say(std::string text, Tone tone, fonts::Fonts& fonts) {
    if (tone == Tone::Error)
        VANTEL_WARN("vantel::messages", "{}", text);
    else
        VANTEL_INFO("vantel::messages", "{}", text);
    lines_.push_back({fonts.layout_light_uncached(text, kTextSize, 1.0f), tone, 1.0f});
}

void Messages::draw(surface::ScaledGraphics& g, const theme::Theme& theme, float frame_time, graphics::Rect area) {
    const std::size_t n = lines_.size();
    if (n == 0) return;
    // At opacity 0.25 the stack starts at 50 - 0.75 * 32 = 26.
    const float top = kTopMargin - (1.0f - std::clamp(lines_.front().opacity, 0.0f, 1.0f)) * kTextSize;
    const float bottom = area.bottom() - kTopMargin;
    std::size_t overflowing = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const Line& line = lines_[i];
        const float y = top + float(i) * kTextSize;
        const graphics::Color ink = line.tone == Tone::Error ? theme.current.red : theme.current.foreground;
        g.draw_raw_text(area.x + kLeftMargin, y, ink.with_alpha(std::clamp(line.opacity, 0.0f, 1.0f)), line.block);
        if (y > bottom) ++overflowing;
    }
    // `y` grows with the index, so the lines counted lie at the end, but as many go from the
    // front.
    lines_.erase(lines_.begin(), lines_.begin() + std::ptrdiff_t(overflowing));
    if (lines_.empty()) return;
    Line& oldest = lines_.front();
    // `n` still counts the lines just dropped.
    oldest.opacity -= frame_time * float(n);
    if (oldest.opacity <= 0.0f) lines_.pop_front();
}

std::string counted(std::uint64_t count, std::string_view noun) {
    return fmt::format("{} {}{}", count, noun, count == 1 ? "" : "s");
}

}  // namespace vantel::messages
