#include "vantel/cord/tuning.hpp"

#include <cmath>

#include "vantel/cord/tuning_notation.hpp"

namespace vantel::cord {

std::string tuning_to_text(const RouteTuning& tuning) {
    auto text = vantel_core::notation::to_text(tuning);
    // Names and numbers only: nothing here can fail to write.
    VANTEL_ASSERT(text.ok(), "the cord tuning always has a text form");
    return std::move(text).value();
}

vantel_core::Result<RouteTuning> tuning_from_text(std::string_view text) {
    auto read = vantel_core::notation::from_text<RouteTuning>(text);
    if (!read) return vantel_core::err(read.error().message);
    return std::move(read).value();
}

}  // namespace vantel::cord
