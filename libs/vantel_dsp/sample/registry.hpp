#pragma once
// The open project's book of samples (UI thread only): one stored entry per sample, the decoded
// data once per distinct content, and which modules use which entry. Also the entry record with
// its saved form and the naming of the sample files in a project's samples folder.
//
// A content's hash is taken once, when its data first enters the registry, and kept beside the
// data: every later use (a module joining, a slot saved) takes that hash, so a sample stored
// lossily keeps the hash its entry and slots name.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <variant>
#include <vector>

#include "vantel_core/ids.hpp"
#include "vantel_core/notation/notation.hpp"
#include "vantel_dsp/sample/content_hash.hpp"
#include "vantel_dsp/sample/data.hpp"
#include "vantel_dsp/sample/storage.hpp"

namespace vantel_dsp::sample::registry {

using data::BitDepth;
using data::LoopMode;
using data::SampleData;
using data::SharedSample;
using storage::CodecPref;
using storage::StorageMode;
using vantel_core::ids::ModuleId;

struct SampleCodec {
    struct RawWav {
        static constexpr std::string_view variant_name = "RawWav";
        bool operator==(const RawWav&) const = default;
    };
    struct Flac {
        static constexpr std::string_view variant_name = "Flac";
        BitDepth stored_bits = BitDepth::I16;
        template <class V>
        void fields(V& v) {
            v.required("stored_bits", stored_bits);
        }
        bool operator==(const Flac&) const = default;
    };
    struct Zstd {
        static constexpr std::string_view variant_name = "Zstd";
        std::uint8_t level = 3;
        template <class V>
        void fields(V& v) {
            v.required("level", level);
        }
        bool operator==(const Zstd&) const = default;
    };
    struct OggVorbis {
        static constexpr std::string_view variant_name = "OggVorbis";
        std::uint8_t quality = 5;
        template <class V>
        void fields(V& v) {
            v.required("quality", quality);
        }
        bool operator==(const OggVorbis&) const = default;
    };
    std::variant<RawWav, Flac, Zstd, OggVorbis> v;
    bool operator==(const SampleCodec&) const = default;

    // "wav", "flac", "zst", "ogg".
    std::string_view extension() const noexcept;
};

struct SampleStorage {
    struct Embedded {
        static constexpr std::string_view variant_name = "Embedded";
        SampleCodec codec;
        std::string data;  // standard base64
        template <class V>
        void fields(V& v) {
            v.required("codec", codec);
            v.required("data", data);
        }
        bool operator==(const Embedded&) const = default;
    };
    struct External {
        static constexpr std::string_view variant_name = "External";
        SampleCodec codec;
        std::string path;  // "samples/" and the file name, relative to the data folder
        template <class V>
        void fields(V& v) {
            v.required("codec", codec);
            v.required("path", path);
        }
        bool operator==(const External&) const = default;
    };
    struct FileRef {
        static constexpr std::string_view variant_name = "FileRef";
        std::string path;  // the source file, absolute or relative to the data folder
        template <class V>
        void fields(V& v) {
            v.required("path", path);
        }
        bool operator==(const FileRef&) const = default;
    };
    std::variant<Embedded, External, FileRef> v;
    bool operator==(const SampleStorage&) const = default;
};

struct SampleEntry {
    EntryId entry_id;
    ContentHash hash;
    std::string name;
    std::uint32_t sample_rate = 0;
    std::uint64_t frames = 0;
    std::uint8_t channels = 0;
    BitDepth source_bit_depth = BitDepth::I16;
    LoopMode loop_mode = LoopMode::None;
    std::uint64_t loop_start = 0;
    std::uint64_t loop_end = 0;
    LoopMode sustain_loop_mode = LoopMode::None;
    std::uint64_t sustain_loop_start = 0;
    std::uint64_t sustain_loop_end = 0;
    SampleStorage storage;
    std::vector<ModuleId> consumers;
    StorageMode storage_mode = StorageMode::Unpack;
    std::optional<std::string> source_path;
    CodecPref codec_pref = CodecPref::Auto;
    // Never written: the stored bytes of an entry loaded from Ogg Vorbis.
    std::optional<std::vector<std::uint8_t>> ogg_bytes;

    template <class V>
    void fields(V& v) {
        v.required("entry_id", entry_id);
        v.required("hash", hash);
        v.required("name", name);
        v.required("sample_rate", sample_rate);
        v.required("frames", frames);
        v.required("channels", channels);
        v.required("source_bit_depth", source_bit_depth);
        v.required("loop_mode", loop_mode);
        v.required("loop_start", loop_start);
        v.required("loop_end", loop_end);
        v("sustain_loop_mode", sustain_loop_mode);
        v("sustain_loop_start", sustain_loop_start);
        v("sustain_loop_end", sustain_loop_end);
        v.required("storage", storage);
        v.required("consumers", consumers);
        v("storage_mode", storage_mode);
        v("source_path", source_path);
        v("codec_pref", codec_pref);
    }
    bool operator==(const SampleEntry&) const = default;

    // A new entry: the sample's facts and loops, a placeholder storage (every save computes the
    // real one), no consumers, Unpack and Auto.
    static SampleEntry from_sample(EntryId id, ContentHash hash, std::string name, const SampleData& data);
};

// A file-name stem: letters and digits of any script and "-" kept, every other character an
// underscore, runs of underscores one, none at the ends, "sample" when nothing is left, at most
// 50 bytes (a character that byte 50 would split is dropped).
std::string sanitize_sample_name(std::string_view name);
// "{stem}_{value as 8 lower-case hex digits}.{extension}".
std::string sample_filename(std::string_view name, std::uint32_t value, std::string_view extension);
// "samples/" and the file name, with a forward slash on every platform.
std::string sample_rel_path(std::string_view name, std::uint32_t value, std::string_view extension);
std::filesystem::path sample_full_path(const std::filesystem::path& data_dir, std::string_view name,
                                       std::uint32_t value, std::string_view extension);

class SampleRegistry {
public:
    SampleRegistry() = default;
    static SampleRegistry make() { return SampleRegistry{}; }

    void register_sample(ModuleId module, const SharedSample& data, std::string name,
                         std::optional<std::string> source_path);
    ContentHash register_slot(ModuleId module, const SharedSample& data, std::string name);
    // Takes a decoded entry of a project being loaded; its saved hash is trusted.
    void restore_entry(SampleEntry entry, SharedSample data);
    // Keeps a saved entry whose audio did not load, so the next save writes it back unchanged;
    // it goes with its last consumer like any other.
    void keep_unloaded(SampleEntry entry);
    // Raises `next_id` above every id of a project being loaded, before its entries arrive.
    void reserve_ids(EntryId highest);
    void remove_consumer(ModuleId module);
    void make_unique(ModuleId module);
    void dedup(ModuleId module);
    std::uint64_t dedup_target_count(ModuleId module) const;
    std::uint64_t consumer_count(ModuleId module) const;
    SharedSample sample_by_hash(ContentHash hash) const;
    SharedSample sample_for_module(ModuleId module) const;
    const SampleEntry* get_entry_for_module(ModuleId module) const;
    void set_storage_mode(ModuleId module, StorageMode mode);
    void set_codec_pref(ModuleId module, CodecPref pref);
    // Every entry with a share of its data, by ascending id; an entry whose audio did not load
    // comes without data.
    std::vector<std::pair<SampleEntry, SharedSample>> entries_for_save() const;
    // The hash the registry took for this data, or (for data it never held) a fresh one.
    ContentHash hash_of(const SampleData& data) const;

    const std::unordered_map<EntryId, SampleEntry>& entries() const { return entries_; }
    EntryId next_id() const { return next_id_; }

private:
    ContentHash take_hash(const SharedSample& data);
    EntryId entry_for_content(ContentHash h, const SharedSample& data, std::string name);
    void drop_entry(EntryId id);

    std::unordered_map<EntryId, SampleEntry> entries_;
    std::unordered_map<ContentHash, SharedSample> data_by_hash_;
    std::unordered_map<ModuleId, EntryId> entry_of_module_;
    std::unordered_map<ContentHash, std::unordered_set<EntryId>> ids_by_hash_;
    // The hash taken for each data the registry holds.
    std::unordered_map<const SampleData*, ContentHash> hash_by_data_;
    // Entries whose audio did not load: written back as read.
    std::unordered_set<EntryId> unloaded_;
    EntryId next_id_{1};
};

}  // namespace vantel_dsp::sample::registry

template <>
struct vantel_core::notation::Codec<vantel_dsp::sample::registry::SampleCodec> {
    static void write(Writer& w, const vantel_dsp::sample::registry::SampleCodec& c) { write_value(w, c.v); }
    static void read(Reader& r, vantel_dsp::sample::registry::SampleCodec& c) { read_value(r, c.v); }
};
template <>
struct vantel_core::notation::Codec<vantel_dsp::sample::registry::SampleStorage> {
    static void write(Writer& w, const vantel_dsp::sample::registry::SampleStorage& s) { write_value(w, s.v); }
    static void read(Reader& r, vantel_dsp::sample::registry::SampleStorage& s) { read_value(r, s.v); }
};
