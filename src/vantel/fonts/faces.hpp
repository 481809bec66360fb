#pragma once
// The eight embedded faces, registered once with FreeType, HarfBuzz and Cairo over the same
// bytes. Faces live for the whole run, so layouts and scenes refer to them by pointer.
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

typedef struct FT_FaceRec_* FT_Face;
typedef struct hb_font_t hb_font_t;
typedef struct _cairo_font_face cairo_font_face_t;

namespace vantel::fonts {

enum class Family : std::uint8_t { Mono, Display };

struct Face {
    std::uint64_t id = 0;     // identity number, one per font file
    std::uint32_t index = 0;  // the face within its file
    Family family = Family::Display;
    int weight = 400;
    std::span<const unsigned char> data;
    FT_Face ft = nullptr;
    hb_font_t* hb = nullptr;
    cairo_font_face_t* cairo = nullptr;
    // Font units; the descender counts downwards (positive).
    float units_per_em = 1000.0f;
    float ascender = 0.0f, descender = 0.0f, line_gap = 0.0f;
    std::optional<float> cap_height;
};

// All eight, made on the first call.
std::span<const Face> faces();

// The face of the family that CSS weight matching picks among 200, 300, 400 and 500: 700 takes
// 500, 250 takes 200, 450 takes 500.
const Face& match(Family family, int weight);

// "Iosevka" is the mono family, "Inter Display" the display family; any other name is none.
std::optional<Family> family_named(std::string_view name);

}  // namespace vantel::fonts
