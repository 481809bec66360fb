#include "vantel_dsp/formats/import_entry.hpp"

#include <algorithm>
#include <cctype>
#include <cstring>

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

template <class Wrap, class R>
vantel_core::Result<ParsedTrackerFile> parsed(R&& r, std::string_view entry, std::string stem) {
    if (!r) return err(std::string("Failed to import ") + std::string(entry) + " file: " + Wrap{r.error()}.message());
    return ParsedTrackerFile{RawTrackerFile(std::move(*r)), std::move(stem)};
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

vantel_core::Result<ParsedTrackerFile> parse_tracker_file(const std::filesystem::path& path) {
    auto read = read_tracker_file(path);
    if (!read) return err("Failed to read tracker file: " + read_reason(read.error(), path));
    const Bytes bytes = as_bytes(*read);
    std::string extension = path.extension().string();
    if (!extension.empty()) extension.erase(0, 1);
    std::string stem = path.stem().string();
    switch (pick_entry(extension, bytes)) {
        case Entry::It: return parsed<ItImportError>(it_parser::parse_it(bytes), "IT", std::move(stem));
        case Entry::Xm: return parsed<XmImportError>(xm_parser::parse_xm(bytes), "XM", std::move(stem));
        case Entry::S3m: return parsed<S3mImportError>(s3m_parser::parse_s3m(bytes), "S3M", std::move(stem));
        case Entry::Mod: break;
    }
    auto mod = mod_parser::parse_mod(bytes);
    if (!mod) return err("Failed to import tracker file: " + mod.error().message());
    return ParsedTrackerFile{RawTrackerFile(std::move(*mod)), std::move(stem)};
}

}  // namespace vantel_dsp::formats::import
