#pragma once
// Reads an audio file a user drops or chooses into a sample: any format the general audio
// decoder recognises, at most two channels, within a byte limit, with progress as a fraction.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

#include "vantel_core/result.hpp"
#include "vantel_dsp/sample/data.hpp"

namespace vantel_dsp::sample::loader {

struct SampleError {
    enum class Kind : std::uint8_t { Io, FileTooLarge, UnsupportedFormat, Decode, NoAudioTrack, TooManyChannels };
    Kind kind = Kind::Io;
    // The system's or the decoder's text; an I/O error's names the file after it:
    // "No such file or directory (/songs/kick.wav)".
    std::string detail;
    std::uint64_t size = 0;
    std::uint64_t limit = 0;
    std::uint32_t channels = 0;

    // "I/O error: ...", "File too large: {} bytes (max {})", "Unsupported format: ...",
    // "Decode error: ...", "No audio track found", "Too many channels: {} (max 2)".
    std::string message() const;
};

// `progress` hears non-decreasing fractions of the file's bytes decoded, at most 1.
vantel_core::Result<data::SampleData, SampleError> load_sample_with_progress(
    const std::filesystem::path& path, std::uint64_t byte_limit, const std::function<void(float)>& progress);
vantel_core::Result<data::SampleData, SampleError> load_sample(const std::filesystem::path& path,
                                                               std::uint64_t byte_limit);

}  // namespace vantel_dsp::sample::loader
