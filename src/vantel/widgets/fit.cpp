#include "vantel/widgets/fit.hpp"

#include <vector>

namespace vantel::widgets {

std::string fit_measured(std::string_view text, float max_width,
                         const std::function<float(std::string_view)>& measure) {
    if (measure(text) <= max_width) return std::string(text);
    // Character starts of the UTF-8 text.
    std::vector<std::size_t> starts;
    for (std::size_t i = 0; i < text.size(); ++i)
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) starts.push_back(i);
    const std::size_t n = starts.size();
    auto shortened = [&](std::size_t k) {
        std::string s(text.substr(0, k < n ? starts[k] : text.size()));
        while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\n' || s.back() == '\r'))
            s.pop_back();
        return s + "...";
    };
    if (n < 2) return shortened(0);
    std::size_t lo = 0, hi = n;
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
