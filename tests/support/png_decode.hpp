/*
 * Decodes in two steps, header first and pixels second, so the buffer can be sized between them.
 * The path overload loads the whole file and hands its bytes to the span overload, and both report
 * failure as nullopt.
 */
#pragma once
// PNG files decoded by libpng, an independent reader, into tight RGBA rows (top row first).
#include <png.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace vantel::test {

struct DecodedPng {
    std::uint32_t width = 0, height = 0;
    std::vector<std::uint8_t> rgba;
};

// None when libpng refuses the bytes; `why` then says why.
inline std::optional<DecodedPng> decode_png(std::span<const std::uint8_t> file, std::string* why = nullptr) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, file.data(), file.size())) {
        if (why) *why = image.message;
        return std::nullopt;
    }
    image.format = PNG_FORMAT_RGBA;
    // The size macro reads `format`, so that must be set first: at 4 bytes a pixel, a 3 x 2 image
    // gets 24 bytes.
    DecodedPng out{image.width, image.height, std::vector<std::uint8_t>(PNG_IMAGE_SIZE(image))};
    if (!png_image_finish_read(&image, nullptr, out.rgba.data(), 0, nullptr)) {
        if (why) *why = image.message;
        png_image_free(&image);
        return std::nullopt;
    }
    return out;
}

inline std::optional<DecodedPng> decode_png(const std::filesystem::path& path, std::string* why = nullptr) {
    std::ifstream in(path, std::ios::binary);
    const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    // A failed open leaves the fail bit without the end-of-file bit; an empty file passes here and
    // is left to libpng.
    if (!in.eof() && !in.good()) {
        if (why) *why = "cannot read " + path.string();
        return std::nullopt;
    }
    return decode_png(std::span<const std::uint8_t>(bytes), why);
}

}  // namespace vantel::test
