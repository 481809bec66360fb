/*
 * Checks how a tracker file is matched to its reader and what the caller gets back. Reader choice
 * is tested on bytes in memory, while parsing goes through real files in a temporary directory of
 * its own. The expected failures are whole messages: a prefix that depends on the chosen reader,
 * then the reason. A file that lacks pattern data or has nothing to play is refused, but one that
 * lacks only sample data is read and carries a warning.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <fstream>

#include "vantel_dsp/formats/import_entry.hpp"

namespace {
using namespace vantel_dsp::formats;
using namespace vantel_dsp::formats::import;

TEST(ImportEntry, ReaderByExtensionThenSignature) {
    // The S3M signature fills bytes 44 to 47, so 48 bytes are the shortest that hold it; the
    // 47-byte case below loses its last letter and falls back to the extension.
    std::string s3m(48, '\0');
    s3m.replace(44, 4, "SCRM");
    struct Case {
        const char* extension;
        std::string bytes;
        Entry entry;
    };
    // Extensions match in either case, and an unknown or empty one falls to the MOD reader when no
    // signature is found.
    const Case cases[] = {
        {"mod", "IMPM", Entry::It},  // the signature wins over another extension
        {"IT", "", Entry::It},
        {"xm", "", Entry::Xm},
        {"", "Extended Module: x", Entry::Xm},
        {"", "Extended Module:", Entry::Mod},  // 16 bytes
        {"S3M", "", Entry::S3m},
        {"mod", s3m, Entry::S3m},
        {"mod", s3m.substr(0, 47), Entry::Mod},
        {"wav", "anything", Entry::Mod},
        {"xm", "IMPM", Entry::It},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.extension) + " " + c.bytes.substr(0, 20));
        EXPECT_EQ(pick_entry(c.extension, as_bytes(c.bytes)), c.entry);
    }
}

TEST(ImportEntry, FailuresAreTheLogLines) {
    // The process id keeps test runs at the same time out of each other's files.
    const auto dir = std::filesystem::temp_directory_path() / ("vantel-import-entry-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    // The stream is a temporary that closes at the end of its statement, so the bytes are on file
    // before the path is returned.
    auto write = [&](const std::string& name, const std::string& bytes) {
        std::ofstream(dir / name, std::ios::binary) << bytes;
        return dir / name;
    };
    // The version follows at byte 17 + 20 + 1 + 20 = 58, low byte first: 03 01 reads as 0x0103,
    // version 1.03.
    std::string xm = "Extended Module: " + std::string(20, 'a') + "\x1A" + std::string(20, ' ') + "\x03\x01";
    struct Case {
        std::filesystem::path path;
        std::string message;
    };
    const Case cases[] = {
        {write("old.xm", xm), "Failed to import XM file: XM parse error: unsupported XM version: 1.03"},
        {write("short.it", "IMPM"), "Failed to import IT file: IT parse error: file too small for IT format"},
        {write("short.s3m", "x"), "Failed to import S3M file: S3M parse error: file too small for S3M format"},
        {write("song.txt", "x"), "Failed to import tracker file: file too small for MOD format"},
        // A file cut short, and a song with nothing to play, are named.
        {write("cut.mod", std::string(1080, '\0') + "M.K."),
         "Failed to import tracker file: cut.mod ends before pattern 1 of 1"},
        {write("empty.it", "IMPM" + std::string(188, '\0')),
         "Failed to import IT file: empty.it has no pattern to play"},
        {write("empty.mod", std::string(1080, '\0') + "M.K." + std::string(1024, '\0')),
         "Failed to import tracker file: empty.mod has no pattern to play"},
    };
    for (const auto& c : cases) {
        auto r = parse_tracker_file(c.path);
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error().message, c.message);
    }
    // The system's text comes first, and the file after it.
    auto missing = parse_tracker_file(dir / "none.mod");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().message,
              "Failed to read tracker file: No such file or directory (" + (dir / "none.mod").string() + ")");

    // 1084 bytes of header and one pattern of 64 rows * 4 channels * 4 bytes = 1024. The same
    // bytes without the order count at 950 are the empty.mod refused above.
    std::string mod(1084 + 1024, '\0');
    mod.replace(1080, 4, "M.K.");
    mod.replace(0, 4, "tune");
    mod[950] = 1;  // one order to play
    auto ok = parse_tracker_file(write("tune.MOD", mod));
    ASSERT_TRUE(ok) << ok.error().message;
    EXPECT_EQ(ok->stem, "tune");
    ASSERT_TRUE(std::holds_alternative<mod_parser::RawModFile>(ok->raw));
    EXPECT_EQ(std::get<mod_parser::RawModFile>(ok->raw).title, "tune");
    EXPECT_EQ(ok->warning, "");

    // Short only of sample bytes: it reads, with the one warning to log.
    mod[20 + 22] = 0, mod[20 + 23] = 8;  // sample 1: 16 bytes, none in the file
    // Missing sample bytes leave the parse a success, unlike the missing pattern of cut.mod.
    auto short_samples = parse_tracker_file(write("tune.mod", mod));
    ASSERT_TRUE(short_samples) << short_samples.error().message;
    EXPECT_EQ(short_samples->warning,
              "tune.mod ends before the data of sample 1 of 31: the sample keeps only the frames the file holds");
    std::filesystem::remove_all(dir);
}

}  // namespace
