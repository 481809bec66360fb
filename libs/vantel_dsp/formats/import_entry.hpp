#pragma once
// The first steps of importing a tracker file: reading it off the disk, choosing the reader by
// extension or signature, and parsing it, all before the open patch is touched, so that a file
// that fails to read or parse changes nothing.
#include <filesystem>
#include <string>
#include <string_view>
#include <variant>

#include "vantel_core/result.hpp"
#include "vantel_dsp/formats/it_parser.hpp"
#include "vantel_dsp/formats/mod_parser.hpp"
#include "vantel_dsp/formats/s3m_parser.hpp"
#include "vantel_dsp/formats/xm_parser.hpp"

namespace vantel_dsp::formats::import {

// The import entry a file goes to.
enum class Entry : std::uint8_t { It, Xm, S3m, Mod };

// IT for "it" or "IMPM" at the start, XM for "xm" or "Extended Module: ", S3M for "s3m" or "SCRM"
// at byte 44, MOD for everything else. `extension` without its dot, in any case.
Entry pick_entry(std::string_view extension, Bytes file) noexcept;

// The three readers' refusals as their entries report them; a MOD refusal stands as it is.
struct S3mImportError {
    s3m_parser::S3mError error;
    std::string message() const { return "S3M parse error: " + error.message(); }
};
struct XmImportError {
    xm_parser::XmError error;
    std::string message() const { return "XM parse error: " + error.message(); }
};
struct ItImportError {
    it_parser::ItError error;
    std::string message() const { return "IT parse error: " + error.message(); }
};

using RawTrackerFile =
    std::variant<mod_parser::RawModFile, s3m_parser::RawS3mFile, xm_parser::RawXmFile, it_parser::RawItFile>;

// A file read and parsed, ready for the rest of the import.
struct ParsedTrackerFile {
    RawTrackerFile raw;
    std::string stem;     // the window title's name
    std::string warning;  // what the import lets pass, to be logged once: sample data cut short
};

// Whether the song's order list names a pattern the file holds.
bool plays_a_pattern(const RawTrackerFile& raw) noexcept;

// The file read and parsed by its entry's reader. The error is the log line of the failure:
// "Failed to read tracker file: ...", "Failed to import XM file: XM parse error: ...", and
// "Failed to import tracker file: ..." for a MOD refusal. A file its end cuts short ("Failed to
// import IT file: song.it ends inside pattern 3 of 12") and a song with no pattern to play
// ("... song.it has no pattern to play") are refused with a sentence naming the file.
vantel_core::Result<ParsedTrackerFile> parse_tracker_file(const std::filesystem::path& path);

}  // namespace vantel_dsp::formats::import
