/*
 * Checks the reading of whole regular files under a byte limit, the wording of file sizes and the
 * comparison of files by identity. Tests that touch the disk build their files in a temporary
 * directory of their own. Refusals in the table are compared by kind and by whole message, so a
 * change of wording breaks them too.
 */
#include "vantel_core/read_file.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include "support/temp_dir.hpp"

namespace files = vantel_core::files;
using Kind = files::ReadError::Kind;

TEST(ReadRegular, ReadsRegularFilesWithinTheLimitAndRefusesTheRest) {
    vantel_test::TempDir dir;
    const auto text = dir.path() / "text";
    { std::ofstream(text) << "twelve bytes"; }
    ASSERT_EQ(::mkfifo((dir.path() / "fifo").c_str(), 0600), 0);

    // The limit is inclusive: the text is 12 bytes, so 12 admits it, while 11 in the table below
    // refuses it.
    EXPECT_EQ(files::read_regular(text, 12).value(), "twelve bytes");
    EXPECT_EQ(files::read_regular(dir.path() / "empty-missing", 12).error().kind, Kind::Missing);
    // Going on below a regular file fails with ENOTDIR instead of ENOENT; both must come out as
    // Missing.
    EXPECT_EQ(files::read_regular(text / "below-a-file", 12).error().kind, Kind::Missing);

    const struct {
        std::filesystem::path path;
        std::uint64_t limit;
        Kind kind;
        std::string message;
    } refused[] = {
        {text, 11, Kind::TooLarge, text.string() + " is 12 bytes, more than the 11 bytes such a file may hold"},
        // Opening a FIFO for reading would wait for a writer; it is refused at once.
        {dir.path() / "fifo", 100, Kind::NotRegular, (dir.path() / "fifo").string() + " is not a regular file"},
        {"/dev/zero", files::text_limit, Kind::NotRegular, "/dev/zero is not a regular file"},
        {dir.path(), 100, Kind::NotRegular, dir.path().string() + " is not a regular file"},
    };
    for (const auto& r : refused) {
        SCOPED_TRACE(r.path);
        auto read = files::read_regular(r.path, r.limit);
        ASSERT_FALSE(read.ok());
        EXPECT_EQ(read.error().kind, r.kind);
        EXPECT_EQ(read.error().message, r.message);
    }
}

TEST(ReadRegular, SizesAndIdentities) {
    EXPECT_EQ(files::size_text(12), "12 bytes");
    EXPECT_EQ(files::size_text(16 * files::MiB), "16 MiB");
    // One byte over 300 MiB is no whole count, so a decimal appears, where the exact 16 MiB above
    // has none.
    EXPECT_EQ(files::size_text(300 * files::MiB + 1), "300.0 MiB");
    EXPECT_EQ(files::size_text(1536), "1.5 KiB");

    vantel_test::TempDir dir;
    const auto a = dir.path() / "a";
    { std::ofstream(a) << "a"; }
    std::filesystem::create_symlink(a, dir.path() / "link");
    std::filesystem::create_hard_link(a, dir.path() / "hard");
    { std::ofstream(dir.path() / "b") << "b"; }
    EXPECT_TRUE(files::identity_of(a));
    // A symbolic link is followed to its target, and a hard link is the same file under another
    // name.
    EXPECT_EQ(files::identity_of(dir.path() / "link"), files::identity_of(a));
    EXPECT_EQ(files::identity_of(dir.path() / "hard"), files::identity_of(a));
    EXPECT_NE(files::identity_of(dir.path() / "b"), files::identity_of(a));
    EXPECT_FALSE(files::identity_of(dir.path() / "missing"));
}

// A file is held in storage of its own size: finding its end must not grow the text, which would
// double what a large file costs (a 300 MB file that turned out to be no song took 650 MB).
TEST(ReadRegular, AFileIsHeldInStorageOfItsOwnSize) {
    vantel_test::TempDir dir;
    const auto file = dir.path() / "big.bin";
    const std::string body(3 * 1024 * 1024 + 17, 'x');
    // The temporary stream closes at the end of this statement, so the bytes are written out
    // before the read.
    std::ofstream(file, std::ios::binary) << body;
    auto read = files::read_regular(file, 16 * 1024 * 1024);
    ASSERT_TRUE(read.ok());
    EXPECT_EQ(*read, body);
    // Leaves 15 bytes for rounding up an allocation; a string that had doubled would be megabytes
    // over.
    EXPECT_LE(read->capacity(), body.size() + 15);
}
