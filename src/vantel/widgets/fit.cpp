/*
 * Shortens UTF-8 text to a width, cutting only where a character starts. One function estimates
 * the room from the font size alone; the other asks a caller's measuring function and searches for
 * the longest cut that fits.
 */
#include "vantel/widgets/fit.hpp"

#include <cmath>
#include <cstdint>
#include <vector>

namespace vantel::widgets {

namespace {

// The byte index where each character of the UTF-8 text starts.
std::vector<std::size_t> char_starts(std::string_view text) {
    std::vector<std::size_t> starts;
    for (std::size_t i = 0; i < text.size(); ++i)
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) starts.push_back(i);
    return starts;
}

}  // namespace

std::string truncate_to(std::string_view text, float width, float size) {
    // Takes a character as half the font size wide: width 60 at size 12 holds 10, so a text of 12
    // characters keeps 8 and gains two dots.
    const float q = std::trunc(width / (size * 0.5f));
    // A negative or not-a-number quotient fits nothing; a huge one everything.
    const std::size_t n = !(q > 0.0f) ? 0 : q >= 1e18f ? SIZE_MAX : static_cast<std::size_t>(q);
    const std::vector<std::size_t> starts = char_starts(text);
    if (n > 2 && n < starts.size()) return std::string(text.substr(0, starts[n - 2])) + "..";
    return std::string(text);
}

std::string fit_measured(std::string_view text, float max_width,
                         const std::function<float(std::string_view)>& measure) {
    if (measure(text) <= max_width) return std::string(text);
    const std::vector<std::size_t> starts = char_starts(text);
    const std::size_t n = starts.size();
    auto shortened = [&](std::size_t k) {
        std::string s(text.substr(0, k < n ? starts[k] : text.size()));
        while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\n' || s.back() == '\r'))
            s.pop_back();
        return s + "...";
    };
    if (n < 2) return shortened(0);
    std::size_t lo = 0, hi = n;
    // Keeps lo as a cut that fits and hi as one that does not, assuming width grows with length. A
    // cut of 0 is never measured, so a bare "..." can come back wider than max_width.
    while (hi - lo > 1) {
        const std::size_t mid = (lo + hi) / 2;
        if (measure(shortened(mid)) <= max_width)
            lo = mid;
        else
            hi = mid;
    }
    return shortened(lo);
}

}  // namespace vantel::widgets
