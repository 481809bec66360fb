/*
 * Fits the sort chips to the width the listing leaves them, by arithmetic alone once the labels
 * are measured. The overload taking fonts measures the three labels and the dropdown and hands
 * their widths to the other, which tries one bar, then chips on a second bar, then a dropdown
 * there. Positions and widths are pixels, so each unscaled constant is multiplied by `s`.
 */
#include "vantel/browser/body_bars.hpp"

#include <algorithm>
#include <string>

#include "vantel/browser/listing.hpp"
#include "vantel/widgets/spawner_chrome.hpp"

namespace vantel::browser::body {

namespace {

constexpr float kAfterChip = 8.0f;
constexpr float kAfterLead = 26.0f;
constexpr float kTrailing = 52.0f;
constexpr float kLeastLead = 96.0f;
constexpr float kBar = 24.0f;
constexpr float kSecondBar = 32.0f;

}  // namespace

Bars Bars::lay_out(std::array<float, 3> chips, float widest, float left, float right, float top, float s) {
    float t = 0.0f;
    for (const float w : chips) t += w + kAfterChip * s;
    const float a = right - left;
    const float rest = a - kAfterLead * s - t - kTrailing * s;
    const auto placed = [&](float x, float y) {
        std::array<graphics::Point, 3> at{};
        for (std::size_t i = 0; i < chips.size(); ++i) {
            at[i] = {x, y};
            x += chips[i] + kAfterChip * s;
        }
        return at;
    };
    Bars out;
    out.right = right;
    // With chips of 50, 60 and 45 at scale 1, `t` is 179 and `rest` is the width less 257: one bar
    // from a width of 353, chips on the second bar down to 231, the dropdown below that.
    if (rest >= kLeastLead * s) {
        out.keys = placed(left + rest + kAfterLead * s, top);
        out.lead = rest;
        out.keys_y = top;
        out.bottom = top + kBar * s;
        return out;
    }
    const float second = top + kSecondBar * s;
    if (t + kTrailing * s <= a)
        out.keys = placed(left, second);
    else
        out.keys = graphics::Rect{left, second, std::max(widest, 0.0f) + 32.0f * s, kBar * s};
    out.lead = a;
    out.keys_y = second;
    out.bottom = second + kBar * s;
    return out;
}

Bars Bars::lay_out(fonts::Fonts& fonts, float left, float right, float top, float s) {
    std::array<float, 3> chips{};
    std::array<std::string, 3> labels;
    for (std::size_t i = 0; i < listing::kSortKeys.size(); ++i) {
        labels[i] = std::string(listing::label(listing::kSortKeys[i]));
        chips[i] = widgets::spawner_chrome::chip_width(fonts, labels[i], s);
    }
    return lay_out(chips, widgets::spawner_chrome::dropdown_width(fonts, labels, s), left, right, top, s);
}

}  // namespace vantel::browser::body
