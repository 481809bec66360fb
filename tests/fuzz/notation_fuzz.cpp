// Any text: the reader answers a value or a located sentence; a value it answers writes and
// reads back to the same value.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "vantel_core/notation_types.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    namespace n = vantel_core::notation;
    std::string_view text(reinterpret_cast<const char*>(data), size);
    auto value = n::from_text<notation_test::Every>(text);
    if (!value.ok()) return 0;
    // NaN never equals itself; compare such values through their text.
    auto written = n::to_text(*value);
    if (!written.ok()) std::abort();
    auto back = n::from_text<notation_test::Every>(*written);
    if (!back.ok() || n::to_text(*back).value() != *written) std::abort();
    return 0;
}
