/*
 * Hashes the raw bytes of the floats in one pass; refusing big-endian targets at compile time
 * keeps stored hashes portable.
 */
#include "vantel_dsp/sample/content_hash.hpp"

#include <bit>

#define XXH_INLINE_ALL
#include <xxhash.h>

namespace vantel_dsp::sample::registry {

static_assert(std::endian::native == std::endian::little, "the content hash reads the floats as they lie");

ContentHash hash_sample_data(std::span<const float> samples) noexcept {
    return ContentHash{XXH3_64bits(samples.data(), samples.size_bytes())};
}

}  // namespace vantel_dsp::sample::registry
