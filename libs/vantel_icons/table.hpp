#pragma once
// The generated catalogue tables: three texts and one record per icon, in icon-number order.
#include <cstdint>

#include "vantel_icons/icon.hpp"

namespace vantel_icons::table {

struct Range {
    std::uint32_t start = 0;
    std::uint32_t end = 0;
};

struct Entry {
    Range secondary;
    bool has_secondary = false;
    Range name;
    Range tags;     // comma-separated words, each followed by a comma
    Range primary;  // one path a line, every line ended by a line feed
    Category category;
};

extern const char NAMES[];
extern const char TAGS[];
extern const char PATHS[];
extern const Entry ENTRIES[kCount];

}  // namespace vantel_icons::table
