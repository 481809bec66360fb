/*
 * Performs the checked byte read and builds the failure message, whose non-empty text is itself
 * the failed state, so the first failure stays on record and later reads return an empty span.
 */
#include "vantel_dsp/formats/byte_reader.hpp"

namespace vantel_dsp::formats {

Bytes RecordReader::bytes(std::string_view field, std::uint64_t n) {
    if (failed()) return {};
    const std::uint64_t at = in_.offset();
    if (auto b = in_.bytes(n)) return *b;
    fail(field, n, at);
    return {};
}

void RecordReader::fail(std::string_view field, std::uint64_t n, std::uint64_t at) {
    error_ = "While parsing field '" + std::string(field) + "' in " + std::string(record_) + ": " + std::to_string(n) +
             " bytes at offset " + std::to_string(at) + " pass the end of " + std::to_string(in_.size()) + " bytes";
}

}  // namespace vantel_dsp::formats
