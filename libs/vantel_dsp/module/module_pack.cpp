/*
 * Reports a bad index by formatting what was indexed, the index and the count into one fatal
 * message.
 */
#include <fmt/format.h>

#include "vantel_core/fatal.hpp"
#include "vantel_dsp/module/module_pack_impl.hpp"

namespace vantel_dsp::module::pack_detail {

void index_out_of_range(const char* what, std::uint64_t index, std::uint64_t count) {
    vantel_core::fatal(fmt::format("index out of range: {} {} where there are {}", what, index, count));
}

}  // namespace vantel_dsp::module::pack_detail
