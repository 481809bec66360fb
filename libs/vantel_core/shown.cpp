#include "vantel_core/shown.hpp"

#include <cmath>
#include <cstdlib>

namespace vantel_core {

std::string debug_f32(float value) {
    if (std::isnan(value)) return "NaN";
    if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
    if (value == 0.0f) return std::signbit(value) ? "-0.0" : "0.0";

    // fmt gives the shortest round-trip digits; take them apart into sign, digits and exponent
    // and lay them out again the way the debugging form wants.
    std::string text = fmt::format("{}", value);
    bool negative = text[0] == '-';
    if (negative) text.erase(0, 1);
    std::size_t e = text.find('e');
    int exp10 = e == std::string::npos ? 0 : std::atoi(text.c_str() + e + 1);
    std::string mantissa = text.substr(0, e);
    std::size_t dot = mantissa.find('.');
    int point = static_cast<int>(dot == std::string::npos ? mantissa.size() : dot);
    std::string digits;
    for (char c : mantissa)
        if (c != '.') digits += c;
    std::size_t lead = digits.find_first_not_of('0');
    digits.erase(0, lead);
    point -= static_cast<int>(lead);
    exp10 += point - 1;  // the power of ten of the first digit
    while (digits.size() > 1 && digits.back() == '0') digits.pop_back();

    std::string out = negative ? "-" : "";
    float magnitude = std::fabs(value);
    if (magnitude < 1e-4f || magnitude >= 1e16f) {
        out += digits[0];
        if (digits.size() > 1) {
            out += '.';
            out += digits.substr(1);
        }
        out += 'e';
        out += std::to_string(exp10);
        return out;
    }
    point = exp10 + 1;  // digits before the decimal point
    if (point <= 0) {
        out += "0.";
        out.append(static_cast<std::size_t>(-point), '0');
        out += digits;
    } else if (static_cast<std::size_t>(point) >= digits.size()) {
        out += digits;
        out.append(static_cast<std::size_t>(point) - digits.size(), '0');
        out += ".0";
    } else {
        out += digits.substr(0, static_cast<std::size_t>(point));
        out += '.';
        out += digits.substr(static_cast<std::size_t>(point));
    }
    return out;
}

}  // namespace vantel_core
