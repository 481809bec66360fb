/*
 * Converts the oversampling choice to its saved text and back; the spellings must agree in both
 * directions, and reading matches them exactly, case included.
 */
#include "vantel/engine/run/oversampling.hpp"

#include <fmt/format.h>

namespace vantel::engine {

std::string_view to_saved(Oversampling o) noexcept { return o == Oversampling::Off ? "Off" : "X2"; }

vantel_core::Result<Oversampling> oversampling_from_saved(std::string_view identifier) {
    if (identifier == "Off") return Oversampling::Off;
    if (identifier == "X2") return Oversampling::X2;
    return vantel_core::err(fmt::format("unknown variant `{}`, expected one of `Off`, `X2`", identifier));
}

}  // namespace vantel::engine
