/*
 * Hands out string views into two static tables, so a returned view stays valid for the life of
 * the program. Each lookup checks its number first and calls fatal when it is out of range.
 */
#include "vantel_dsp/modules/shared/numbered_texts.hpp"

#include "vantel_core/fatal.hpp"

namespace vantel_dsp::modules::numbered_texts {
namespace {
constexpr std::string_view kNumbers[] = {
    "0",  "1",  "2",  "3",  "4",  "5",  "6",  "7",  "8",  "9",  "10", "11", "12", "13", "14", "15",
    "16", "17", "18", "19", "20", "21", "22", "23", "24", "25", "26", "27", "28", "29", "30", "31",
};
constexpr std::string_view kGains[] = {
    "Gain 0",  "Gain 1",  "Gain 2",  "Gain 3",  "Gain 4",  "Gain 5",  "Gain 6",  "Gain 7",
    "Gain 8",  "Gain 9",  "Gain 10", "Gain 11", "Gain 12", "Gain 13", "Gain 14", "Gain 15",
    "Gain 16", "Gain 17", "Gain 18", "Gain 19", "Gain 20", "Gain 21", "Gain 22", "Gain 23",
    "Gain 24", "Gain 25", "Gain 26", "Gain 27", "Gain 28", "Gain 29", "Gain 30", "Gain 31",
};
// Bounds kGains as well, so both tables must keep the same length.
constexpr std::size_t kCount = std::size(kNumbers);
}  // namespace

std::string_view from_zero(std::size_t n) {
    if (n >= kCount) vantel_core::fatal("no numbered text past 31");
    return kNumbers[n];
}
// No offset is applied: from_one(1) reads entry 1, and 0 is refused.
std::string_view from_one(std::size_t n) {
    if (n == 0 || n >= kCount) vantel_core::fatal("no numbered text from one past 31");
    return kNumbers[n];
}
std::string_view gain(std::size_t n) {
    if (n >= kCount) vantel_core::fatal("no gain label past 31");
    return kGains[n];
}

}  // namespace vantel_dsp::modules::numbered_texts
