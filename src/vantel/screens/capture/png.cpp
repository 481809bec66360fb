#include "vantel/screens/capture/png.hpp"

#include <algorithm>
#include <cstddef>
#include <limits>

#include <fmt/format.h>

#include "vantel_core/fatal.hpp"
#include "vantel_core/temp_files.hpp"

namespace vantel::screens::capture {

namespace {

constexpr std::array<std::uint8_t, 8> signature = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};
constexpr std::size_t max_stored_block = 0xFFFF;
constexpr std::uint32_t adler_modulus = 65521;
// PNG chunk lengths are 31-bit.
constexpr std::uint64_t max_chunk_data = 0x7FFFFFFF;
// The zlib header (32 K window, no dictionary, fastest level) and the checksum after the blocks.
constexpr std::size_t zlib_header = 2;
constexpr std::size_t zlib_trailer = 4;
constexpr std::size_t block_header = 5;

void store_u32(std::uint8_t* p, std::uint32_t v) {
    p[0] = static_cast<std::uint8_t>(v >> 24);
    p[1] = static_cast<std::uint8_t>(v >> 16);
    p[2] = static_cast<std::uint8_t>(v >> 8);
    p[3] = static_cast<std::uint8_t>(v);
}

void put_u32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    std::uint8_t b[4];
    store_u32(b, v);
    out.insert(out.end(), b, b + 4);
}

// The zlib stream of stored blocks, fed the filtered bytes in order: the blocks' lengths follow
// from the total alone, so each header goes out before its bytes arrive, and no second copy of
// the image is made.
class StoredStream {
public:
    StoredStream(std::vector<std::uint8_t>& out, std::uint64_t total) : out_(out), left_(total) {
        out_.push_back(0x78);
        out_.push_back(0x01);
        if (total == 0) start_block(0);
    }

    void put(std::span<const std::uint8_t> bytes) {
        VANTEL_ASSERT(bytes.size() <= left_, "a stored zlib stream is given no more bytes than it announced");
        adler_ = adler32(adler_, bytes);
        while (!bytes.empty()) {
            if (in_block_ == 0) start_block(static_cast<std::size_t>(std::min<std::uint64_t>(left_, max_stored_block)));
            const std::size_t n = std::min(bytes.size(), in_block_);
            out_.insert(out_.end(), bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(n));
            bytes = bytes.subspan(n);
            in_block_ -= n;
            left_ -= n;
        }
    }

    void finish() {
        VANTEL_ASSERT(left_ == 0 && in_block_ == 0, "a stored zlib stream is given all the bytes it announced");
        put_u32(out_, adler_);
    }

private:
    void start_block(std::size_t length) {
        const bool last = left_ == length;
        const auto len = static_cast<std::uint16_t>(length);
        const auto nlen = static_cast<std::uint16_t>(~len);
        out_.push_back(last ? 0x01 : 0x00);
        out_.push_back(static_cast<std::uint8_t>(len));
        out_.push_back(static_cast<std::uint8_t>(len >> 8));
        out_.push_back(static_cast<std::uint8_t>(nlen));
        out_.push_back(static_cast<std::uint8_t>(nlen >> 8));
        in_block_ = length;
    }

    std::vector<std::uint8_t>& out_;
    std::uint64_t left_;
    std::size_t in_block_ = 0;
    std::uint32_t adler_ = 1;
};

}  // namespace

std::uint32_t crc32(std::span<const std::uint8_t> bytes) { return crc32(0, bytes); }

namespace {

// Slicing by eight: table k holds the CRC of a byte followed by k zero bytes, so eight bytes are
// folded in with eight look-ups and no loop over bits.
using CrcTables = std::array<std::array<std::uint32_t, 256>, 8>;

constexpr CrcTables make_crc_tables() {
    CrcTables t{};
    for (std::uint32_t n = 0; n < 256; ++n) {
        std::uint32_t c = n;
        for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1u)));
        t[0][n] = c;
    }
    for (std::size_t k = 1; k < 8; ++k)
        for (std::size_t n = 0; n < 256; ++n) t[k][n] = (t[k - 1][n] >> 8) ^ t[0][t[k - 1][n] & 0xFF];
    return t;
}

constexpr CrcTables crc_tables = make_crc_tables();

std::uint32_t load_le32(const std::uint8_t* p) {
    return std::uint32_t{p[0]} | (std::uint32_t{p[1]} << 8) | (std::uint32_t{p[2]} << 16) | (std::uint32_t{p[3]} << 24);
}

// The most bytes whose sums stay below 2^32 before a reduction: b grows by at most 255 n (n + 1) / 2
// plus (n + 1)(modulus - 1) over n bytes.
constexpr std::size_t adler_run = 5552;

}  // namespace

std::uint32_t crc32(std::uint32_t running, std::span<const std::uint8_t> bytes) {
    const auto& t = crc_tables;
    std::uint32_t c = ~running;
    const std::uint8_t* p = bytes.data();
    std::size_t n = bytes.size();
    for (; n >= 8; n -= 8, p += 8) {
        const std::uint32_t lo = c ^ load_le32(p);
        const std::uint32_t hi = load_le32(p + 4);
        c = t[7][lo & 0xFF] ^ t[6][(lo >> 8) & 0xFF] ^ t[5][(lo >> 16) & 0xFF] ^ t[4][lo >> 24] ^ t[3][hi & 0xFF] ^
            t[2][(hi >> 8) & 0xFF] ^ t[1][(hi >> 16) & 0xFF] ^ t[0][hi >> 24];
    }
    for (; n > 0; --n, ++p) c = (c >> 8) ^ t[0][(c ^ *p) & 0xFF];
    return ~c;
}

std::uint32_t adler32(std::span<const std::uint8_t> bytes) { return adler32(1, bytes); }

std::uint32_t adler32(std::uint32_t running, std::span<const std::uint8_t> bytes) {
    // The sums are reduced once a run, not once a byte: the same values, as the modulus is a
    // homomorphism of the additions.
    std::uint32_t a = running & 0xFFFF;
    std::uint32_t b = running >> 16;
    const std::uint8_t* p = bytes.data();
    std::size_t n = bytes.size();
    while (n > 0) {
        const std::size_t run = std::min(n, adler_run);
        n -= run;
        for (std::size_t i = 0; i < run; ++i) {
            a += p[i];
            b += a;
        }
        p += run;
        a %= adler_modulus;
        b %= adler_modulus;
    }
    return (b << 16) | a;
}

void write_chunk(std::vector<std::uint8_t>& out, std::array<char, 4> type, std::span<const std::uint8_t> data) {
    VANTEL_ASSERT(data.size() <= max_chunk_data, "a PNG chunk holds at most 2^31 - 1 bytes");
    const std::span<const std::uint8_t> type_bytes(reinterpret_cast<const std::uint8_t*>(type.data()), type.size());
    put_u32(out, static_cast<std::uint32_t>(data.size()));
    out.insert(out.end(), type_bytes.begin(), type_bytes.end());
    out.insert(out.end(), data.begin(), data.end());
    put_u32(out, crc32(crc32(type_bytes), data));
}

std::vector<std::uint8_t> encode_png(std::uint32_t width, std::uint32_t height, std::span<const std::uint8_t> rgba) {
    const std::uint64_t row = 4 * std::uint64_t{width};
    VANTEL_ASSERT(rgba.size() == row * height, "a frame to encode holds 4 x width x height bytes");
    const std::uint64_t filtered = (row + 1) * height;
    const std::uint64_t blocks = std::max<std::uint64_t>(1, (filtered + max_stored_block - 1) / max_stored_block);
    // Kept below the chunk limit, this cannot overflow: filtered is then below 2^31.
    const std::uint64_t stream = filtered <= max_chunk_data
                                     ? zlib_header + block_header * blocks + filtered + zlib_trailer
                                     : std::numeric_limits<std::uint64_t>::max();
    VANTEL_ASSERT(stream <= max_chunk_data, "a captured frame fits one IDAT chunk of at most 2^31 - 1 bytes");

    std::vector<std::uint8_t> zlib;
    zlib.reserve(static_cast<std::size_t>(stream));
    StoredStream blocks_out(zlib, filtered);
    constexpr std::uint8_t no_filter[1] = {0};
    for (std::uint32_t y = 0; y < height; ++y) {
        blocks_out.put(no_filter);
        blocks_out.put(rgba.subspan(static_cast<std::size_t>(row * y), static_cast<std::size_t>(row)));
    }
    blocks_out.finish();

    // Width, height, bit depth 8, truecolour with alpha, deflate, the adaptive filters, no interlace.
    std::array<std::uint8_t, 13> header = {0, 0, 0, 0, 0, 0, 0, 0, 8, 6, 0, 0, 0};
    store_u32(&header[0], width);
    store_u32(&header[4], height);

    std::vector<std::uint8_t> file(signature.begin(), signature.end());
    // Three chunks of 12 framing bytes each around the header and the stream.
    file.reserve(signature.size() + 3 * 12 + header.size() + zlib.size());
    write_chunk(file, {'I', 'H', 'D', 'R'}, header);
    write_chunk(file, {'I', 'D', 'A', 'T'}, zlib);
    write_chunk(file, {'I', 'E', 'N', 'D'}, {});
    return file;
}

vantel_core::Status<> write_file(const std::filesystem::path& path, std::span<const std::uint8_t> bytes) {
    // Temporaries of captures that were killed mid-write would otherwise pile up beside it.
    vantel_core::temp_files::remove_stale(path);
    const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    if (auto failed = vantel_core::temp_files::replace_file(path, text))
        return vantel_core::err(fmt::format("writing {}: {}", path.string(), *failed));
    return vantel_core::ok();
}

}  // namespace vantel::screens::capture
