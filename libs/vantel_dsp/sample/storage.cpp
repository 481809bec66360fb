/*
 * Turns samples into their stored form for a save and back into audio for a load. On save,
 * store_samples has choose_bytes pick a codec and its bytes, then puts them in the entry as
 * base64, as a file under the samples folder or as a reference to the source. remove_orphans
 * belongs after that, once the new project is in place, because it compares the replaced entries
 * with the saved ones. On load, load_entry fetches bytes by storage kind and hands them to
 * decode_with_entry, while a referenced file goes through the loader. A sample file that cannot be
 * written is embedded instead, and load errors come back as results.
 */
#include "vantel_dsp/sample/storage.hpp"

#include <algorithm>
#include <cstring>
#include <set>

#include <fmt/format.h>

#include "vantel_core/log.hpp"
#include "vantel_core/read_file.hpp"
#include "vantel_core/temp_files.hpp"
#include "vantel_dsp/sample/base64.hpp"
#include "vantel_dsp/sample/codec.hpp"
#include "vantel_dsp/sample/loader.hpp"
#include "vantel_dsp/sample/registry.hpp"

namespace vantel_dsp::sample::storage {

namespace fs = std::filesystem;
using codec::Bytes;
using registry::SampleCodec;
using registry::SampleStorage;
using vantel_core::err;
using vantel_core::Result;

namespace {

constexpr std::string_view kSamples = "samples";

// The whole of a regular file of at most `limit` bytes.
Result<Bytes> read_file(const fs::path& path, std::uint64_t limit) {
    auto text = vantel_core::files::read_regular(path, limit);
    if (!text.ok()) {
        const auto& e = text.error();
        // A nonzero e.error is an errno value that strerror can word; at zero there is no system
        // error, so the reader's own message is used.
        const std::string why = e.error != 0 ? std::strerror(e.error) : e.message;
        return err(fmt::format("read {}: {}", path.string(), why));
    }
    const std::string& bytes = text.value();
    return Bytes(bytes.begin(), bytes.end());
}

// A file named by a path inside the project's folder is read only while it stays there once
// links are followed: a link in samples/ may point elsewhere in the folder, never out of it.
vantel_core::Status<> stays_inside(const fs::path& data_dir, const fs::path& file, std::string_view named) {
    std::error_code ec;
    // canonical resolves links and dot parts, so the comparison below sees where the file really
    // lies and not how it was named.
    const fs::path real = fs::canonical(file, ec);
    // Missing: the read says so in its own words.
    if (ec) return vantel_core::ok();
    const fs::path folder = fs::canonical(data_dir, ec);
    if (!ec) {
        // Compared component by component, not as text: for the folder /a/proj the file /a/proj2/x
        // differs at proj2 and is refused, where a text prefix would have matched. The
        // four-iterator form also stops at the end of the shorter path.
        auto [f, r] = std::mismatch(folder.begin(), folder.end(), real.begin(), real.end());
        if (f == folder.end()) return vantel_core::ok();
    }
    // Also reached when the data folder itself cannot be resolved: with nothing to compare
    // against, the file is refused.
    return err(fmt::format("the sample file '{}' leads outside the project's folder", named));
}

// Written under a temporary name first, so a failed write never leaves half a sample behind.
vantel_core::Status<> write_file(const fs::path& path, std::span<const std::uint8_t> bytes) {
    // The view carries its length, so zero bytes in the audio do not cut the write short.
    const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    if (auto failed = vantel_core::temp_files::replace_file(path, text)) return err(std::move(*failed));
    return vantel_core::ok();
}

// A FileRef's file: an absolute path that exists as it stands, anything else under the data folder.
fs::path resolve_file_ref(const fs::path& data_dir, const std::string& path) {
    const fs::path p(path);
    std::error_code ec;
    if (p.is_absolute() && fs::exists(p, ec)) return p;
    // operator/ yields p itself when p is absolute, so a missing absolute file keeps its own path
    // and the later read reports it.
    return data_dir / p;
}

// Accepts a single path component: no separator of either kind, no zero byte that would end the
// name early in a system call, and neither of the dot names. "kick_0a1b2c3d.wav" passes; "../x"
// and "a/b" do not.
bool plain_file_name(std::string_view name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos &&
           name.find('\\') == std::string_view::npos && name.find('\0') == std::string_view::npos;
}

// Returns the codec together with the bytes because the result can differ from the preference, and
// the entry must record what the bytes really are. The entry is not const since its kept Ogg bytes
// are moved out. `unpacking` is true when the samples folder can be used.
std::pair<SampleCodec, Bytes> choose_bytes(SampleEntry& entry, const data::SampleData& d, const fs::path& data_dir,
                                           bool unpacking) {
    switch (entry.codec_pref) {
        case CodecPref::Wav: return {SampleCodec{SampleCodec::RawWav{}}, codec::encode_wav(d)};
        case CodecPref::Zstd: return {SampleCodec{SampleCodec::Zstd{3}}, codec::encode_zstd(d, 3)};
        case CodecPref::Flac:
            if (codec::flac_can_encode(d))
                return {SampleCodec{SampleCodec::Flac{codec::stored_depth(d.source_bit_depth)}}, codec::encode_flac(d)};
            return codec::trial_encode(d);
        case CodecPref::OggVorbis: {
            const SampleCodec ogg{SampleCodec::OggVorbis{5}};
            // Vorbis is lossy, so the bytes already stored are used again; encoding the decoded
            // audio at each save would lose a little more every time.
            if (entry.ogg_bytes) {
                Bytes kept = std::move(*entry.ogg_bytes);
                // A moved-from optional still reports a value, so it is emptied by hand.
                entry.ogg_bytes.reset();
                return {ogg, std::move(kept)};
            }
            // With no kept bytes, an Ogg file already at this entry's own path is the next choice
            // before a fresh lossy encode.
            if (unpacking && entry.storage_mode == StorageMode::Unpack) {
                const fs::path unpacked = registry::sample_full_path(data_dir, entry.name, entry.hash.low32(), "ogg");
                // A file that leads outside the folder or cannot be read is no error here; the
                // fresh encode below takes over.
                if (stays_inside(data_dir, unpacked, unpacked.filename().string()).ok()) {
                    auto file = read_file(unpacked, kStoredLimit);
                    if (file.ok()) return {ogg, std::move(file).value()};
                }
            }
            // The encoder may refuse the channel count or rate. That costs the sample its
            // preferred format, not its place in the save.
            auto encoded = codec::try_encode_ogg_vorbis(d, 5);
            if (encoded.ok()) return {ogg, std::move(encoded).value()};
            VANTEL_WARN(kTarget, "Sample '{}' is stored losslessly: {}", entry.name, encoded.error().message);
            return codec::trial_encode(d);
        }
        case CodecPref::Auto: break;
    }
    return codec::trial_encode(d);
}

// Needs no file, which makes it the fallback of store_samples. Base64 spends four characters on
// three bytes, so 3000 bytes become 4000 characters of text.
SampleStorage embedded(SampleCodec c, const Bytes& bytes) {
    return SampleStorage{SampleStorage::Embedded{std::move(c), base64::encode(bytes)}};
}

}  // namespace

// Works from the right. "kick_0a1b2c3d.wav" splits at the last dot into a 13-character base; the
// "_" must stand at 13 - 9 = 4, the eight characters after it must be hex digits, and "kick" is
// left as the stem.
bool is_sample_file_name(std::string_view name) {
    const std::size_t dot = name.rfind('.');
    if (dot == std::string_view::npos) return false;
    const std::string_view ext = name.substr(dot + 1);
    if (ext != "wav" && ext != "flac" && ext != "zst" && ext != "ogg") return false;
    const std::string_view base = name.substr(0, dot);
    // Ten is the shortest base: one stem character, "_" and eight digits. The size test comes
    // first because base.size() - 9 would wrap around for a shorter one.
    if (base.size() < 10 || base[base.size() - 9] != '_') return false;
    for (char c : base.substr(base.size() - 8))
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    const std::string_view stem = base.substr(0, base.size() - 9);
    // A stem as `sanitize_sample_name` makes it: no separators, dots or blanks, no leading "_".
    return !stem.empty() && stem.front() != '_' && stem.find_first_of("./\\ \t") == std::string_view::npos;
}

// Takes the items by value since it moves the entries out and uses up their kept Ogg bytes; the
// audio itself is only read.
std::vector<SampleEntry> store_samples(const fs::path& data_dir, std::vector<SaveItem> items) {
    const fs::path folder = data_dir / kSamples;
    bool ready = false;
    if (!items.empty()) {
        std::error_code ec;
        fs::create_directories(folder, ec);
        if (ec) VANTEL_WARN(kTarget, "Failed to create samples dir: {}", ec.message());
        // `ready` guards the cleanup, the reuse of unpacked Ogg files and the writing of new ones.
        // While it is false, Unpack samples are embedded.
        ready = !ec && fs::is_directory(folder, ec);
    }

    // The temporaries of sample writes that a killed save left behind.
    if (ready) vantel_core::temp_files::remove_stale_in(folder, is_sample_file_name);

    std::vector<SampleEntry> out;
    out.reserve(items.size());
    for (auto& [entry, data] : items) {
        if (!data) {
            // Its audio never loaded: written back as read, and its file stays.
            out.push_back(std::move(entry));
            continue;
        }
        auto [c, bytes] = choose_bytes(entry, *data, data_dir, ready);
        switch (entry.storage_mode) {
            case StorageMode::External:
            case StorageMode::Absolute:
                // Both modes store source_path as it stands. A sample without one has no file to
                // refer to, so its audio goes into the entry.
                entry.storage =
                    entry.source_path ? SampleStorage{SampleStorage::FileRef{*entry.source_path}} : embedded(c, bytes);
                break;
            case StorageMode::Unpack: {
                // Only `storage` changes here; storage_mode stays Unpack, so a later save tries
                // the folder again.
                if (!ready) {
                    entry.storage = embedded(c, bytes);
                    break;
                }
                // The extension follows the codec really used, not codec_pref: an Ogg sample that
                // fell back to a lossless codec gets a name that fits its bytes.
                const std::string_view ext = c.extension();
                const fs::path full = registry::sample_full_path(data_dir, entry.name, entry.hash.low32(), ext);
                // The External form is recorded only after the write succeeded, so the entry does
                // not name a file that this call failed to produce. The full path is for the disk,
                // the relative one for the project.
                if (auto written = write_file(full, bytes); written.ok()) {
                    entry.storage = SampleStorage{
                        SampleStorage::External{c, registry::sample_rel_path(entry.name, entry.hash.low32(), ext)}};
                } else {
                    VANTEL_WARN(kTarget, "Failed to write sample '{}': {}", full.string(), written.error().message);
                    entry.storage = embedded(c, bytes);
                }
                break;
            }
            case StorageMode::Embed: entry.storage = embedded(c, bytes); break;
        }
        // choose_bytes leaves the kept Ogg bytes alone when another codec is preferred; they are
        // dropped here so the saved entry does not carry them along.
        entry.ogg_bytes.reset();
        out.push_back(std::move(entry));
    }

    return out;
}

namespace {

// The file of the samples folder an External entry names, or nothing when its path is no plain
// file name under "samples/".
std::optional<fs::path> unpacked_file(const fs::path& data_dir, const SampleEntry& e) {
    const auto* x = std::get_if<SampleStorage::External>(&e.storage.v);
    if (!x) return std::nullopt;
    const std::string_view path = x->path;
    const std::string_view prefix = "samples/";
    // "samples/kick_0a1b2c3d.wav" gives that file in the folder; "samples/../x.wav" gives nothing,
    // because what follows the prefix still holds a slash.
    if (path.substr(0, prefix.size()) != prefix || !plain_file_name(path.substr(prefix.size()))) return std::nullopt;
    return data_dir / kSamples / std::string(path.substr(prefix.size()));
}

}  // namespace

// The answer is a path, not a promise: the file may be missing, and links are not followed, which
// load_entry checks for itself.
std::optional<fs::path> stored_file(const SampleEntry& entry, const fs::path& data_dir) {
    if (const auto* ref = std::get_if<SampleStorage::FileRef>(&entry.storage.v))
        return resolve_file_ref(data_dir, ref->path);
    return unpacked_file(data_dir, entry);
}

std::size_t remove_orphans(const fs::path& data_dir, const std::vector<SampleEntry>& previous,
                           const std::vector<SampleEntry>& saved) {
    // Filled through stored_file, so a FileRef that points into the samples folder protects its
    // file too. Normalising makes spellings such as a/./b and a/b equal.
    std::set<fs::path> kept;
    for (const SampleEntry& e : saved)
        if (auto file = stored_file(e, data_dir)) kept.insert(file->lexically_normal());
    std::size_t removed = 0;
    for (const SampleEntry& e : previous) {
        // unpacked_file answers only for External entries, so a previous FileRef never makes the
        // user's file a candidate.
        auto file = unpacked_file(data_dir, e);
        if (!file || kept.contains(file->lexically_normal())) continue;
        // A folder or a link put in its place is the user's.
        std::error_code ec;
        // symlink_status looks at the link itself; plain status would follow it and take it for a
        // regular file.
        if (!fs::is_regular_file(fs::symlink_status(*file, ec))) continue;
        if (fs::remove(*file, ec)) {
            // Two previous entries may name the same file; once it is in `kept`, the second is
            // skipped.
            kept.insert(file->lexically_normal());
            ++removed;
        }
    }
    return removed;
}

namespace {

// load_entry calls this before it touches any file, and decode_with_entry calls it again because
// it can also be used on its own.
vantel_core::Status<> check_entry(const SampleEntry& e) {
    if (e.channels == 0) return err(std::string("the entry has no channels"));
    if (e.sample_rate == 0) return err(std::string("the entry's sample rate is 0"));
    if (!data::checked_values(e.frames, e.channels))
        return err(fmt::format("{} frames of {} channels are more than a sample may hold ({} values)", e.frames,
                               e.channels, data::kMaxValues));
    return vantel_core::ok();
}

// `end` may equal `frames` but not pass it. With 1000 frames, 200..1000 is kept, 200..1001 is
// dropped with a warning, and 500..500 quietly counts as no loop. A bad loop never fails the
// sample.
std::optional<data::SampleLoop> entry_loop(const SampleEntry& e, data::LoopMode mode, std::uint64_t start,
                                           std::uint64_t end, std::uint64_t frames, std::string_view which) {
    if (mode == data::LoopMode::None || start >= end) return std::nullopt;
    if (end > frames) {
        VANTEL_WARN(kTarget, "Sample '{}': its {} {}..{} ends past its {} frames; it is dropped", e.name, which, start,
                    end, frames);
        return std::nullopt;
    }
    return data::SampleLoop{start, end, 0, mode};
}

}  // namespace

Result<Decoded> decode_with_entry(std::span<const std::uint8_t> bytes, const SampleCodec& c, const SampleEntry& entry) {
    if (auto ok = check_entry(entry); !ok.ok()) return err(ok.error());
    Decoded out{};
    if (std::holds_alternative<SampleCodec::Flac>(c.v)) {
        auto d = codec::decode_flac(bytes);
        if (!d.ok()) return err(d.error());
        out.data = std::move(d).value();
    } else if (std::holds_alternative<SampleCodec::Zstd>(c.v)) {
        // The Zstd branch takes frames, channels, rate and depth from the entry; the other
        // branches use the sample data as their decoders return it.
        auto values = codec::decode_zstd(bytes, entry.frames, entry.channels);
        if (!values.ok()) return err(values.error());
        out.data = data::SampleData::from_values(std::move(values).value(), entry.channels, entry.sample_rate,
                                                 entry.source_bit_depth);
    } else if (std::holds_alternative<SampleCodec::OggVorbis>(c.v)) {
        auto d = codec::decode_ogg_vorbis(bytes);
        if (!d.ok()) return err(d.error());
        out.data = std::move(d).value();
        // Copied because the span belongs to the caller: load_entry passes a local buffer that
        // ends with its call.
        out.ogg_bytes.emplace(bytes.begin(), bytes.end());
    } else {
        auto d = codec::decode_wav(bytes);
        if (!d.ok()) return err(d.error());
        out.data = std::move(d).value();
    }
    // FLAC's padding and longer streams: the entry knows the sample's own length.
    if (out.data.frames > entry.frames) out.data.cut_to(entry.frames);
    // Read after the cut, so loops are measured against the audio that is really there. If an
    // entry of 1000 frames decodes to 900, nothing is padded and a loop ending at 950 is dropped.
    const std::uint64_t frames = out.data.frames;
    out.data.loop = entry_loop(entry, entry.loop_mode, entry.loop_start, entry.loop_end, frames, "loop");
    out.data.sustain_loop = entry_loop(entry, entry.sustain_loop_mode, entry.sustain_loop_start, entry.sustain_loop_end,
                                       frames, "sustain loop");
    out.data.add_loop_window();
    return out;
}

Result<Decoded> load_entry(const SampleEntry& entry, const fs::path& data_dir,
                           const std::function<void(float)>& progress) {
    if (auto ok = check_entry(entry); !ok.ok()) return err(ok.error());
    // Calling an empty std::function throws, so callers without a progress callback are served by
    // this check.
    auto report = [&](float f) {
        if (progress) progress(f);
    };
    if (const auto* e = std::get_if<SampleStorage::Embedded>(&entry.storage.v)) {
        // Tested before decoding, so overlong text is turned away without the memory for its bytes
        // being spent.
        if (e->data.size() > kStoredLimit)
            return err(
                fmt::format("base64 decode: the text of {} bytes is longer than {}", e->data.size(), kStoredLimit));
        auto bytes = base64::decode(e->data);
        if (!bytes.ok()) return err(fmt::format("base64 decode: {}", bytes.error().message));
        report(0.4f);
        return decode_with_entry(bytes.value(), e->codec, entry);
    }
    if (const auto* x = std::get_if<SampleStorage::External>(&entry.storage.v)) {
        // The name is judged first, then where its links lead; both checks come before the read.
        const auto full = unpacked_file(data_dir, entry);
        if (!full)
            return err(fmt::format("the sample file '{}' is not a file of the project's samples folder", x->path));
        if (auto inside = stays_inside(data_dir, *full, x->path); !inside.ok()) return err(inside.error());
        report(0.2f);
        auto bytes = read_file(*full, kStoredLimit);
        if (!bytes.ok()) return err(bytes.error());
        return decode_with_entry(bytes.value(), x->codec, entry);
    }
    // The last remaining kind. A new storage kind needs its own branch above, or std::get throws
    // here.
    const auto& ref = std::get<SampleStorage::FileRef>(entry.storage.v);
    const fs::path p(ref.path);
    // Joined to the data folder, an empty path would name the folder itself.
    if (p.empty()) return err(std::string("the referenced file has no path"));
    if (!p.is_absolute()) {
        // Dot parts are folded first: "a/../kick.wav" becomes "kick.wav" and passes,
        // "a/../../kick.wav" becomes "../kick.wav" and is refused. This judges the text alone;
        // links are left to stays_inside.
        const fs::path normal = p.lexically_normal();
        if (normal.empty() || *normal.begin() == "..")
            return err(fmt::format("the referenced file '{}' lies outside the project's folder", ref.path));
    }
    const fs::path full = resolve_file_ref(data_dir, ref.path);
    // A relative reference is inside the project's folder; an absolute one names the user's own file.
    if (auto inside = full == p ? vantel_core::ok() : stays_inside(data_dir, full, ref.path); !inside.ok())
        return err(inside.error());
    report(0.2f);
    auto loaded = loader::load_sample_with_progress(full, kStoredLimit, progress);
    if (!loaded.ok()) return err(loaded.error().message());
    // The loader returns audio only, so there are no stored bytes to keep, even for an Ogg file.
    // Length and loops are the loader's; the entry's are not applied on this path.
    return Decoded{std::move(loaded).value(), std::nullopt};
}

}  // namespace vantel_dsp::sample::storage
