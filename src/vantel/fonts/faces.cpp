/*
 * Opens the embedded fonts once, on the first call that needs a face, and picks among them by
 * family and weight. Each face is set up for FreeType, HarfBuzz and cairo over the same bytes. A
 * face's place in the array decides its family and weight, and matching relies on that order to
 * find it again.
 */
#include "vantel/fonts/faces.hpp"

#include <cairo-ft.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include <hb-ot.h>
#include <hb.h>

#include <array>

#include "vantel/fonts/embedded.hpp"
#include "vantel/fonts/embolden.hpp"
#include "vantel_core/fatal.hpp"

namespace vantel::fonts {

namespace {

constexpr std::array<int, 4> kWeights{200, 300, 400, 500};

struct Registry {
    FT_Library library = nullptr;
    std::array<Face, kEmbeddedFaces> all{};

    Registry() {
        VANTEL_ASSERT(FT_Init_FreeType(&library) == 0, "FreeType starts");
        for (std::size_t i = 0; i < kEmbeddedFaces; ++i) {
            Face& f = all[i];
            // Ids run from 1, so 0 is never the id of a face here.
            f.id = i + 1;
            f.family = i < 4 ? Family::Mono : Family::Display;
            f.weight = kWeights[i % 4];
            f.data = embedded_face(i);
            // FreeType reads from these bytes without copying them, so they must outlive the face.
            VANTEL_ASSERT(FT_New_Memory_Face(library, f.data.data(), FT_Long(f.data.size()), 0, &f.ft) == 0,
                          "an embedded font file opens");
            hb_blob_t* blob = hb_blob_create(reinterpret_cast<const char*>(f.data.data()), unsigned(f.data.size()),
                                             HB_MEMORY_MODE_READONLY, nullptr, nullptr);
            hb_face_t* face = hb_face_create(blob, 0);
            // The HarfBuzz face keeps its own reference to the blob, as the font does to the face;
            // the two destroy calls drop only the local ones.
            hb_blob_destroy(blob);
            f.hb = hb_font_create(face);
            hb_face_destroy(face);
            f.cairo = cairo_ft_font_face_create_for_ft_face(f.ft, 0);
            f.units_per_em = float(hb_face_get_upem(hb_font_get_face(f.hb)));
            hb_position_t v = 0;
            // With the scale at units per em, the metrics below come out in font units, so it must
            // be set before they are read.
            hb_font_set_scale(f.hb, int(f.units_per_em), int(f.units_per_em));
            if (hb_ot_metrics_get_position(f.hb, HB_OT_METRICS_TAG_HORIZONTAL_ASCENDER, &v)) f.ascender = float(v);
            // HarfBuzz gives a descender below the baseline as negative; the sign is turned, so
            // -250 is stored as 250.
            if (hb_ot_metrics_get_position(f.hb, HB_OT_METRICS_TAG_HORIZONTAL_DESCENDER, &v)) f.descender = -float(v);
            if (hb_ot_metrics_get_position(f.hb, HB_OT_METRICS_TAG_HORIZONTAL_LINE_GAP, &v)) f.line_gap = float(v);
            if (hb_ot_metrics_get_position(f.hb, HB_OT_METRICS_TAG_CAP_HEIGHT, &v) && v > 0) f.cap_height = float(v);
        }
    }
};

}  // namespace

std::span<const Face> faces() {
    static const Registry registry;
    return registry.all;
}

const Face& match(Family family, int weight) {
    // CSS font matching over the four weights: from 400 to 500 look up to 500 first, then down;
    // below 400 look down first, then up; above 500 look up, then down.
    auto has = [](int w) { return w == 200 || w == 300 || w == 400 || w == 500; };
    int chosen = 400;
    if (has(weight)) {
        chosen = weight;
    } else if (weight >= 400 && weight <= 500) {
        chosen = 500;
    } else if (weight < 400) {
        // 100 and 250 both give 200, and 350 gives 300.
        chosen = weight < 200 ? 200 : (weight < 300 ? 200 : 300);
    } else {
        chosen = 500;
    }
    // The display face at weight 300 is found at 4 + 1 = 5.
    const std::size_t base = family == Family::Mono ? 0 : 4;
    for (std::size_t i = 0; i < 4; ++i)
        if (kWeights[i] == chosen) return faces()[base + i];
    vantel_core::fatal("a matched weight is embedded");
}

std::optional<Family> family_named(std::string_view name) {
    if (name == kMonoFamily) return Family::Mono;
    if (name == kDisplayFamily) return Family::Display;
    return std::nullopt;
}

}  // namespace vantel::fonts
