// The PNG files of frame captures: their bytes, their checksums, what libpng reads back from them,
// and how they reach the disk.
#include "vantel/screens/capture/png.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <string_view>

#include "support/png_decode.hpp"
#include "support/temp_dir.hpp"

namespace {

namespace fs = std::filesystem;
using namespace vantel::screens::capture;
using Bytes = std::vector<std::uint8_t>;

// The span only points into the text, so the text must outlive it; the string literals passed here
// do.
std::span<const std::uint8_t> bytes_of(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// Pixels in which every byte differs from its neighbours, alpha included.
Bytes pattern(std::uint32_t width, std::uint32_t height) {
    // Widening the 4 first makes the whole product std::size_t instead of 32-bit.
    Bytes px(std::size_t{4} * width * height);
    // The i / 7 term keeps the pattern from repeating every 256 bytes, so data taken from the
    // wrong offset is more likely to show up.
    for (std::size_t i = 0; i < px.size(); ++i) px[i] = static_cast<std::uint8_t>((i * 131 + i / 7 + 11) & 0xFF);
    return px;
}

// Reads four bytes, most significant first, so 00 00 00 0D gives 13. The caller must make sure
// that four bytes are there. Widening before the shift keeps a high first byte out of the sign bit
// of an int.
std::uint32_t be32(const std::uint8_t* p) {
    return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | p[3];
}

// One chunk without its framing: the four-letter type and the data, with length and CRC already
// taken off.
struct Chunk {
    std::string type;
    Bytes data;
};

// The chunks of a file, each checked against the CRC it carries.
std::vector<Chunk> chunks_of(const Bytes& file) {
    std::vector<Chunk> out;
    // Skips the eight-byte PNG signature.
    std::size_t at = 8;
    // Length, type and CRC take four bytes each, so 12 bytes is the smallest chunk there can be.
    while (at + 12 <= file.size()) {
        const std::size_t length = be32(&file[at]);
        EXPECT_LE(at + 12 + length, file.size());
        // EXPECT_LE records the failure but carries on, so this break is what stops the reads
        // below from running past the end.
        if (at + 12 + length > file.size()) break;
        Chunk c{std::string(file.begin() + at + 4, file.begin() + at + 8),
                Bytes(file.begin() + at + 8, file.begin() + at + 8 + length)};
        const std::uint32_t stored = be32(&file[at + 8 + length]);
        // The CRC covers the type and the data but not the length field, hence the start at + 4
        // and the size of length + 4.
        EXPECT_EQ(stored, crc32(std::span(file).subspan(at + 4, length + 4))) << "CRC of " << c.type;
        out.push_back(std::move(c));
        at += 12 + length;
    }
    // Catches leftover bytes too few to form a chunk, as well as a chunk that was cut short above.
    EXPECT_EQ(at, file.size()) << "the chunks fill the file";
    return out;
}

// What a stored-block zlib stream holds, read with no help from the encoder.
struct Stored {
    // One entry for each block in file order, so a test can see where the data was cut; payload
    // joins the blocks back together.
    std::vector<std::size_t> lengths;
    Bytes payload;
    std::uint32_t adler = 0;
};

// Walks the stream block by block. On damage it records a failure and returns what it has read so
// far, so callers get a partial result and not a crash.
Stored read_stored(const Bytes& zlib) {
    Stored s;
    // The smallest stream has a 2-byte header, one 5-byte block header and a 4-byte checksum.
    EXPECT_GE(zlib.size(), 2u + 5u + 4u);
    if (zlib.size() < 11) return s;
    EXPECT_EQ(zlib[0], 0x78);
    EXPECT_EQ(zlib[1], 0x01);
    // The two header bytes read as one big-endian number must divide by 31: 0x7801 is 30721, or 31
    // * 991.
    EXPECT_EQ((zlib[0] * 256 + zlib[1]) % 31, 0) << "the header check bits";
    std::size_t at = 2;
    for (bool last = false; !last;) {
        if (at + 5 > zlib.size()) {
            ADD_FAILURE() << "the stream ends inside a block header at " << at;
            return s;
        }
        // Stored blocks start on a byte boundary, so the final flag and the type fill a whole
        // byte: 1 for the last block, 0 for the others. Any other value counts as not last, and
        // the loop still ends because the position grows on each pass.
        EXPECT_TRUE(zlib[at] == 0x00 || zlib[at] == 0x01) << "a stored block header at " << at;
        last = zlib[at] == 0x01;
        // Block lengths are little-endian, unlike the chunk lengths: 05 00 means 5, and its
        // complement is stored as FA FF.
        const std::size_t len = zlib[at + 1] | zlib[at + 2] << 8;
        const std::size_t nlen = zlib[at + 3] | zlib[at + 4] << 8;
        EXPECT_EQ(len ^ nlen, 0xFFFFu) << "NLEN is the ones' complement of LEN";
        at += 5;
        // Must come before the insert, which would otherwise copy from beyond the end of the
        // stream.
        if (at + len > zlib.size()) {
            ADD_FAILURE() << "a block runs past the stream";
            return s;
        }
        s.lengths.push_back(len);
        s.payload.insert(s.payload.end(), zlib.begin() + at, zlib.begin() + at + len);
        at += len;
    }
    EXPECT_EQ(at + 4, zlib.size()) << "only the checksum follows the final block";
    if (at + 4 <= zlib.size()) s.adler = be32(&zlib[at]);
    return s;
}

// Adler-32 from its closed form: a = 1 + the sum of the bytes, b = n + the sum of each byte
// times the number of bytes from it to the end, both mod 65521.
std::uint32_t adler_by_sums(std::span<const std::uint8_t> bytes) {
    // The starting 1 of the first sum is counted once per byte in the second, which is why b
    // begins at n. For the single byte 0x61, a = 1 + 97 = 98 and b = 1 + 97 = 98.
    std::uint64_t a = 1, b = bytes.size();
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        // No reduction is needed on the way: even the largest inputs in these tests keep b near
        // 10^13, far within 64 bits.
        a += bytes[i];
        b += std::uint64_t{bytes[i]} * (bytes.size() - i);
    }
    return static_cast<std::uint32_t>((b % 65521) << 16 | (a % 65521));
}

// The CRC-32 a bit at a time, as the standard defines it.
std::uint32_t crc_by_bits(std::span<const std::uint8_t> bytes) {
    // Starts from all ones and inverts at the end. Working without a table or wider steps makes
    // this a separate check on crc32().
    std::uint32_t c = 0xFFFFFFFFu;
    for (std::uint8_t byte : bytes) {
        c ^= byte;
        for (int k = 0; k < 8; ++k) c = (c & 1u) ? (c >> 1) ^ 0xEDB88320u : c >> 1;
    }
    return ~c;
}

// Builds the data the encoder should compress: a filter byte 0, then the row's pixels. A row of 64
// pixels takes 1 + 4 * 64 = 257 bytes, and a row of width 0 is the filter byte alone.
Bytes filtered_of(std::uint32_t width, std::uint32_t height, const Bytes& rgba) {
    Bytes out;
    for (std::uint32_t y = 0; y < height; ++y) {
        out.push_back(0);
        out.insert(out.end(), rgba.begin() + 4 * width * y, rgba.begin() + 4 * width * (y + 1));
    }
    return out;
}

// The whole end chunk: length 0, the type, and a CRC that covers just the type because there is no
// data.
const Bytes iend = {0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4E, 0x44, 0xAE, 0x42, 0x60, 0x82};

TEST(CapturePng, OnePixelIsExactlyTheseBytes) {
    // The filtered row is 00 11 22 33 FF. Its Adler-32 sums are 1 + 0 + 17 + 34 + 51 + 255 = 358
    // (0x0166) and 5 + 68 + 102 + 102 + 255 = 532 (0x0214), stored as 02 14 01 66. The IDAT length
    // of 16 is 2 + 5 + 5 + 4.
    const Bytes pixel = {0x11, 0x22, 0x33, 0xFF};
    Bytes expected = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A,
                      // IHDR
                      0x00, 0x00, 0x00, 0x0D, 'I', 'H', 'D', 'R', 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x08,
                      0x06, 0x00, 0x00, 0x00, 0x1F, 0x15, 0xC4, 0x89,
                      // IDAT: the zlib header, one final stored block of 5 bytes, the Adler-32
                      0x00, 0x00, 0x00, 0x10, 'I', 'D', 'A', 'T', 0x78, 0x01, 0x01, 0x05, 0x00, 0xFA, 0xFF, 0x00, 0x11,
                      0x22, 0x33, 0xFF, 0x02, 0x14, 0x01, 0x66, 0xB9, 0xE1, 0xFA, 0xC1};
    expected.insert(expected.end(), iend.begin(), iend.end());
    EXPECT_EQ(encode_png(1, 1, pixel), expected);
}

TEST(CapturePng, HeaderAndEndChunks) {
    const Bytes file = encode_png(2, 3, pattern(2, 3));
    const auto chunks = chunks_of(file);
    ASSERT_EQ(chunks.size(), 3u);
    EXPECT_EQ(chunks[0].type, "IHDR");
    // Width and height differ, so swapping them would fail. After them come a bit depth of 8 and
    // colour type 6, which is RGB with alpha.
    EXPECT_EQ(chunks[0].data, (Bytes{0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0x03, 0x08, 0x06, 0x00, 0x00, 0x00}));
    EXPECT_EQ(chunks[1].type, "IDAT");
    EXPECT_EQ(chunks[2].type, "IEND");
    EXPECT_EQ(Bytes(file.end() - 12, file.end()), iend);

    // A chunk as the encoder frames one, empty data included.
    Bytes out = {0xAA};
    // The byte already in the buffer must stay out of the CRC, which has to start at this chunk's
    // own type.
    write_chunk(out, {'I', 'E', 'N', 'D'}, {});
    Bytes expected = {0xAA};
    expected.insert(expected.end(), iend.begin(), iend.end());
    EXPECT_EQ(out, expected) << "appended after what was there";
}

TEST(CapturePng, FilteredDataIsCutIntoStoredBlocksOfAtMost65535Bytes) {
    struct Case {
        std::uint32_t width, height;
        // Expected block lengths. For 65 x 1100, rows of 261 bytes make 287,100, which is four
        // full blocks and 24,960 left over.
        std::vector<std::size_t> blocks;
    };
    const Case cases[] = {
        {1, 1, {5}},
        {64, 255, {65535}},         // 255 rows of 257 bytes: one full block, final
        {0, 65536, {65535, 1}},     // 65,536 filter bytes: a second block of one byte
        {64, 510, {65535, 65535}},  // two full blocks and no empty one after them
        {65, 1100, {65535, 65535, 65535, 65535, 24960}},
        {0, 0, {0}},  // nothing to store: the one final empty block 01 00 00 FF FF
        {7, 0, {0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
        const Bytes rgba = pattern(c.width, c.height);
        const Bytes file = encode_png(c.width, c.height, rgba);
        const auto chunks = chunks_of(file);
        ASSERT_EQ(chunks.size(), 3u);
        const Stored s = read_stored(chunks[1].data);
        EXPECT_EQ(s.lengths, c.blocks);
        const Bytes filtered = filtered_of(c.width, c.height, rgba);
        EXPECT_TRUE(s.payload == filtered) << "the blocks carry each row after a filter byte 0";
        EXPECT_EQ(s.adler, adler_by_sums(filtered));
        // Six bytes are the zlib header and the Adler-32, and each block adds a 5-byte header. The
        // 57 are the signature (8), the IHDR chunk (25), the framing of IDAT (12) and IEND (12).
        EXPECT_EQ(file.size(), filtered.size() + 6 + 5 * c.blocks.size() + 57);
    }
    // Even empty data needs one final block, and the Adler-32 of nothing is its starting value, 1.
    const Bytes empty = chunks_of(encode_png(0, 0, {}))[1].data;
    EXPECT_EQ(empty, (Bytes{0x78, 0x01, 0x01, 0x00, 0x00, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x01}));
}

TEST(CapturePng, ChecksumsMatchKnownValues) {
    EXPECT_EQ(crc32(bytes_of("123456789")), 0xCBF43926u);
    EXPECT_EQ(crc32(bytes_of("The quick brown fox jumps over the lazy dog")), 0x414FA339u);
    EXPECT_EQ(crc32(bytes_of("")), 0u);
    // The two-argument form takes an earlier result, so data can be checked in pieces and give the
    // same value as in one go.
    EXPECT_EQ(crc32(crc32(bytes_of("12345")), bytes_of("6789")), 0xCBF43926u) << "a CRC goes on from the one before";
    EXPECT_EQ(adler32(bytes_of("123456789")), 0x091E01DEu);
    EXPECT_EQ(adler32(bytes_of("Wikipedia")), 0x11E60398u);
    EXPECT_EQ(adler32(bytes_of("")), 1u);
    EXPECT_EQ(adler32(adler32(bytes_of("1234")), bytes_of("56789")), 0x091E01DEu);
    // Both sums wrap past 65521 many times over.
    const Bytes high(300'000, 0xFE);
    // The bytes alone add up to 300,000 * 254 = 76,200,000, more than 1,100 times the modulus.
    EXPECT_EQ(adler32(high), adler_by_sums(high));
    const Bytes mixed = pattern(100, 1000);
    EXPECT_EQ(adler32(mixed), adler_by_sums(mixed));
    // All 0xFF, from sums just short of the modulus: the worst case for sums that are reduced
    // only now and then.
    const Bytes ones(70'001, 0xFF);
    // After 65,519 and 65,520 bytes of 0xFF the first sum stands at 65,012 and 65,267, close under
    // 65,521. The other two lie on either side of 5,552, the longest run of such bytes that 32-bit
    // sums can take before they must be reduced.
    for (std::size_t split : {std::size_t{65'519}, std::size_t{65'520}, std::size_t{5'551}, std::size_t{5'553}})
        EXPECT_EQ(adler32(adler32(std::span(ones).first(split)), std::span(ones).subspan(split)), adler_by_sums(ones))
            << "split at " << split;
    // Every length around the eight-byte steps, whole and split at every place in the step.
    const Bytes long_run = pattern(1000, 1);
    for (std::size_t n = 0; n <= 40; ++n) {
        const auto head = std::span(long_run).first(n);
        EXPECT_EQ(crc32(head), crc_by_bits(head)) << n << " bytes";
        // Both ends are included, so an empty first or second piece must leave the CRC unchanged.
        for (std::size_t k = 0; k <= n; ++k)
            ASSERT_EQ(crc32(crc32(head.first(k)), head.subspan(k)), crc_by_bits(head)) << n << " bytes split at " << k;
    }
    EXPECT_EQ(crc32(long_run), crc_by_bits(long_run));
    EXPECT_EQ(crc32(ones), crc_by_bits(ones));
}

TEST(CapturePng, LibpngReadsBackTheExactPixels) {
    // In 65 x 1100 the blocks cut through rows: 65,535 bytes hold 251 rows of 261 bytes and 24
    // bytes of the next. In 64 x 510 the data ends exactly with a block.
    const std::pair<std::uint32_t, std::uint32_t> sizes[] = {{1, 1}, {65, 40}, {65, 1100}, {64, 510}, {1, 70'000}};
    for (auto [width, height] : sizes) {
        SCOPED_TRACE(std::to_string(width) + " x " + std::to_string(height));
        const Bytes rgba = pattern(width, height);
        std::string why;
        const auto d = vantel::test::decode_png(encode_png(width, height, rgba), &why);
        // Has to be an ASSERT, as the lines below read through the result.
        ASSERT_TRUE(d) << why;
        EXPECT_EQ(d->width, width);
        EXPECT_EQ(d->height, height);
        EXPECT_TRUE(d->rgba == rgba);
    }
}

// Googletest builds a new fixture for each test, so each one works in its own temporary folder.
class CaptureFile : public ::testing::Test {
protected:
    static Bytes slurp(const fs::path& p) {
        const std::string text = vantel_test::read_file(p);
        return {text.begin(), text.end()};
    }
    std::vector<std::string> names() const {
        std::vector<std::string> out;
        for (const auto& e : fs::directory_iterator(dir_)) out.push_back(e.path().filename().string());
        // A directory iterator gives entries in no set order, so sorting makes the lists
        // comparable.
        std::sort(out.begin(), out.end());
        return out;
    }
    vantel_test::TempDir tmp_;
    // Refers to the path held by tmp_, so tmp_ must stay declared above it: members are
    // initialised in the order of declaration.
    const fs::path& dir_ = tmp_.path();
};

TEST_F(CaptureFile, WritesAndReplacesTheWholeFile) {
    const fs::path target = dir_ / "frame.png";
    const Bytes first = encode_png(65, 40, pattern(65, 40));
    ASSERT_TRUE(write_file(target, first).ok());
    EXPECT_TRUE(slurp(target) == first);
    const Bytes second = encode_png(1, 1, Bytes{1, 2, 3, 4});
    ASSERT_TRUE(write_file(target, second).ok());
    EXPECT_EQ(slurp(target), second) << "a shorter file leaves nothing of the longer one";
    EXPECT_EQ(names(), std::vector<std::string>{"frame.png"}) << "no temporary remains";
}

TEST_F(CaptureFile, AMissingFolderFailsWithTheSystemTextAndIsNotMade) {
    const fs::path target = dir_ / "no" / "dir" / "x.png";
    const auto wrote = write_file(target, encode_png(1, 1, Bytes{1, 2, 3, 4}));
    ASSERT_FALSE(wrote.ok());
    EXPECT_EQ(wrote.error().message, "writing " + target.string() + ": No such file or directory");
    // An empty folder shows that neither the missing parents nor a temporary file was left behind.
    EXPECT_TRUE(names().empty());
}

TEST_F(CaptureFile, AFolderInTheWayFailsAndItsTemporaryIsRemoved) {
    // The temporary is written in full before the rename meets the folder.
    const fs::path target = dir_ / "x.png";
    // Makes the target a folder with something in it, which a rename cannot replace with a file.
    fs::create_directories(target / "inside");
    const auto wrote = write_file(target, encode_png(65, 40, pattern(65, 40)));
    ASSERT_FALSE(wrote.ok());
    EXPECT_EQ(wrote.error().message, "writing " + target.string() + ": Is a directory");
    // Only the folder itself may remain; a second name here would be the temporary.
    EXPECT_EQ(names(), std::vector<std::string>{"x.png"});
    EXPECT_TRUE(fs::exists(target / "inside"));
}

TEST_F(CaptureFile, AnEarlierFileStaysWhenTheFolderIsReadOnly) {
    if (::geteuid() == 0) GTEST_SKIP() << "root writes into read-only folders";
    const fs::path target = dir_ / "x.png";
    const Bytes earlier = encode_png(2, 3, pattern(2, 3));
    ASSERT_TRUE(write_file(target, earlier).ok());
    // Without write permission on the folder no entry can be created or renamed, though files in
    // it can still be read. The target itself stays writable, so writing over it in place would
    // succeed and fail this test.
    fs::permissions(dir_, fs::perms::owner_read | fs::perms::owner_exec);
    const auto wrote = write_file(target, encode_png(1, 1, Bytes{1, 2, 3, 4}));
    // Restored before the first ASSERT, which could leave the test early with a folder whose
    // contents cannot be deleted.
    fs::permissions(dir_, fs::perms::owner_all);
    ASSERT_FALSE(wrote.ok());
    EXPECT_EQ(wrote.error().message, "writing " + target.string() + ": Permission denied");
    EXPECT_TRUE(slurp(target) == earlier);
    EXPECT_EQ(names(), std::vector<std::string>{"x.png"});
}

}  // namespace
