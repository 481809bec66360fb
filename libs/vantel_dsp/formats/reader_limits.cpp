#include "vantel_dsp/formats/reader_limits.hpp"

namespace vantel_dsp::formats {

std::string too_many_cells(std::string_view format, std::uint64_t cells) {
    return std::string(format) + " patterns hold " + std::to_string(cells) + " cells; at most " +
           std::to_string(max_pattern_cells) + " are read";
}

}  // namespace vantel_dsp::formats
