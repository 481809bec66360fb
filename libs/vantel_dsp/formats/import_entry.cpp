#include "vantel_dsp/formats/import_entry.hpp"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <type_traits>

#include "vantel_dsp/formats/tracker_file.hpp"

namespace vantel_dsp::formats::import {

using vantel_core::err;

namespace {

bool starts_with(Bytes file, std::string_view s) {
    return file.size() >= s.size() && std::equal(s.begin(), s.end(), file.begin());
}

// The system's text first and the file after it; a refusal of this program's own is its sentence
// about the file ("{path} is not a regular file").
std::string read_reason(const vantel_core::files::ReadError& e, const std::filesystem::path& path) {
    if (e.error == 0) return e.message;
    return std::string(std::strerror(e.error)) + " (" + path.string() + ")";
}

// S3M and IT orders up to the end marker, 254 a skip.
bool names_a_pattern(const std::vector<std::uint8_t>& orders, std::size_t length, std::size_t patterns) {
    for (std::size_t i = 0; i < length && i < orders.size() && orders[i] != 255; ++i)
        if (orders[i] != 254 && orders[i] < patterns) return true;
    return false;
}

// The failure line of `entry` ("MOD" stands as "tracker"): "Failed to import IT file: ...".
std::string failure(std::string_view entry, const std::string& why) {
    return "Failed to import " + std::string(entry == "MOD" ? "tracker" : entry) + " file: " + why;
}

// A refusal of the reader's own, or of a file that its end cuts short, which the file's name says.
template <class Wrap, class E>
std::string refusal(const E& e, std::string_view entry, const std::string& file) {
    if (e.kind == E::Kind::CutShort) return failure(entry, e.cut.sentence(file));
    if constexpr (std::is_same_v<Wrap, E>)
        return failure(entry, e.message());
    else
        return failure(entry, Wrap{e}.message());
}

template <class Wrap, class R>
vantel_core::Result<ParsedTrackerFile> parsed(R&& r, std::string_view entry, const std::filesystem::path& path) {
    const std::string file = path.filename().string();
    if (!r) return err(refusal<Wrap>(r.error(), entry, file));
    std::string warning = r->samples_cut ? r->samples_cut.sentence(file) : std::string();
    ParsedTrackerFile out{RawTrackerFile(std::move(*r)), path.stem().string(), std::move(warning)};
    if (!plays_a_pattern(out.raw)) return err(failure(entry, file + " has no pattern to play"));
    return out;
}

}  // namespace

Entry pick_entry(std::string_view extension, Bytes file) noexcept {
    std::string ext(extension);
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (ext == "it" || starts_with(file, "IMPM")) return Entry::It;
    if (ext == "xm" || (file.size() > 16 && starts_with(file, "Extended Module: "))) return Entry::Xm;
    if (ext == "s3m" ||
        (file.size() >= 48 && std::string_view(reinterpret_cast<const char*>(file.data()) + 44, 4) == "SCRM"))
        return Entry::S3m;
    return Entry::Mod;
}

bool plays_a_pattern(const RawTrackerFile& raw) noexcept {
    return std::visit(
        [](const auto& f) {
            using T = std::decay_t<decltype(f)>;
            if constexpr (std::is_same_v<T, mod_parser::RawModFile>) {
                const std::size_t length = std::min<std::size_t>(f.song_length, f.orders.size());
                return std::any_of(f.orders.begin(), f.orders.begin() + static_cast<std::ptrdiff_t>(length),
                                   [&](std::uint8_t o) { return o < f.patterns.size(); });
            } else if constexpr (std::is_same_v<T, xm_parser::RawXmFile>) {
                // An order past the stored patterns plays an empty one.
                return !f.orders.empty();
            } else {
                return names_a_pattern(f.orders, f.song_length, f.patterns.size());
            }
        },
        raw);
}

vantel_core::Result<ParsedTrackerFile> parse_tracker_file(const std::filesystem::path& path) {
    auto read = read_tracker_file(path);
    if (!read) return err("Failed to read tracker file: " + read_reason(read.error(), path));
    const Bytes bytes = as_bytes(*read);
    std::string extension = path.extension().string();
    if (!extension.empty()) extension.erase(0, 1);
    switch (pick_entry(extension, bytes)) {
        case Entry::It: return parsed<ItImportError>(it_parser::parse_it(bytes), "IT", path);
        case Entry::Xm: return parsed<XmImportError>(xm_parser::parse_xm(bytes), "XM", path);
        case Entry::S3m: return parsed<S3mImportError>(s3m_parser::parse_s3m(bytes), "S3M", path);
        case Entry::Mod: break;
    }
    return parsed<mod_parser::ModError>(mod_parser::parse_mod(bytes), "MOD", path);
}

}  // namespace vantel_dsp::formats::import
