#pragma once
// Reading the embedded theme list: a JSON array whose elements are theme records, each an object
// with the 20 fields (other keys skipped) or an array of the 20 texts in field order.
#include <string_view>
#include <vector>

#include "vantel/theme/colors.hpp"
#include "vantel_core/result.hpp"

namespace vantel::theme {

// The records in list order, or a sentence naming what is wrong (a missing or doubled field,
// a wrong count, nesting deeper than 128 levels, anything after the array).
vantel_core::Result<std::vector<GoghTheme>> read_theme_list(std::string_view json);

}  // namespace vantel::theme
