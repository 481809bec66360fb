// libFuzzer over the WAV reader, base64 and the decode of stored entries.
#include <cstddef>
#include <cstdint>

#include "vantel_dsp/sample/sample_fuzz_body.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    sample_fuzz::one(data, size);
    return 0;
}
