// Any bytes: each tracker reader answers a file or an error sentence, and never reads outside
// the bytes it was given.
#include <cstdint>
#include <cstdlib>

#include "vantel_dsp/formats/mod_parser.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    namespace f = vantel_dsp::formats;
    const f::Bytes bytes(data, size);
    auto mod = f::mod_parser::parse_mod(bytes);
    if (!mod.ok()) {
        if (mod.error().message().empty()) std::abort();
        return 0;
    }
    for (const auto& s : mod->samples)
        if (s.loop_start + s.loop_length > s.data.size()) std::abort();
    return 0;
}
