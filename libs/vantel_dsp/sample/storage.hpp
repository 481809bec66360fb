#pragma once
// How the next save stores a sample (per entry, not a program setting), and the save and load
// of stored entries that the "Tasks" thread runs: codec and stored form by the preferences, the
// project's samples folder, and the decode of each saved entry back into sample data.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "vantel_core/notation/notation.hpp"
#include "vantel_core/result.hpp"
#include "vantel_dsp/sample/data.hpp"

namespace vantel_dsp::sample::registry {
struct SampleEntry;
struct SampleCodec;
}  // namespace vantel_dsp::sample::registry

namespace vantel_dsp::sample::storage {

enum class StorageMode : std::uint8_t { Embed, Unpack, External, Absolute };
enum class CodecPref : std::uint8_t { Auto, Wav, Zstd, Flac, OggVorbis };

using registry::SampleEntry;

// The log target of the save and load of samples.
inline constexpr std::string_view kTarget = "vantel::tasks";
// The largest file a FileRef or External entry reads, and the largest base64 text decoded.
inline constexpr std::uint64_t kStoredLimit = 536870912;

// One sample of a save: the entry and its shared data, or no data for an entry whose audio did
// not load (it is written back as it was read, its file kept).
using SaveItem = std::pair<SampleEntry, data::SharedSample>;

// Stores every sample of a save of the project whose data folder is `data_dir`, in order: the
// bytes by `codec_pref`, the stored form by `storage_mode` (sample files written under
// "samples"). Failures to make the folder or write a file are logged and the sample embedded.
// Nothing is removed here: see `remove_orphans`.
std::vector<SampleEntry> store_samples(const std::filesystem::path& data_dir, std::vector<SaveItem> items);

// Once the project that holds `saved` is in place: removes the files of the samples folder that
// `previous` (the entries of the project file it replaced) stored there and `saved` no longer
// names. Only those: a file is this program's because a project named it, never by the shape
// of its name, so a user's own file in the folder is never touched. Answers how many went.
std::size_t remove_orphans(const std::filesystem::path& data_dir, const std::vector<SampleEntry>& previous,
                           const std::vector<SampleEntry>& saved);

// The file a saved entry's audio is read from: an External entry's file in the samples folder,
// a FileRef's file; nothing for an embedded entry (or an External path outside the folder).
std::optional<std::filesystem::path> stored_file(const SampleEntry& entry, const std::filesystem::path& data_dir);

// Whether a file name has the form of the sample files this program writes:
// stem, "_", eight lower-case hex digits, "." and a codec's extension.
bool is_sample_file_name(std::string_view name);

struct Decoded {
    data::SampleData data;
    // The stored bytes of an Ogg Vorbis entry, kept so a save need not encode it again.
    std::optional<std::vector<std::uint8_t>> ogg_bytes;
};

// Decodes an entry's stored bytes by its codec, cuts the result to the entry's frames and sets
// its loops (a loop past the end is dropped with a warning) and their windows.
vantel_core::Result<Decoded> decode_with_entry(std::span<const std::uint8_t> bytes, const registry::SampleCodec& codec,
                                               const SampleEntry& entry);

// Loads one saved entry of the project whose data folder is `data_dir`: checks the entry, reads
// its bytes by its storage (base64, a file under the samples folder, or the referenced file
// through the loader) and decodes them. `progress` hears 0.4 after the base64 decode, 0.2 before
// a file is read, and the loader's own fractions for a referenced file.
vantel_core::Result<Decoded> load_entry(const SampleEntry& entry, const std::filesystem::path& data_dir,
                                        const std::function<void(float)>& progress);

}  // namespace vantel_dsp::sample::storage

template <>
struct vantel_core::notation::EnumNames<vantel_dsp::sample::storage::StorageMode> {
    static constexpr std::string_view name = "StorageMode";
    static constexpr std::array<std::string_view, 4> variants{"Embed", "Unpack", "External", "Absolute"};
};
template <>
struct vantel_core::notation::EnumNames<vantel_dsp::sample::storage::CodecPref> {
    static constexpr std::string_view name = "CodecPref";
    static constexpr std::array<std::string_view, 5> variants{"Auto", "Wav", "Zstd", "Flac", "OggVorbis"};
};
