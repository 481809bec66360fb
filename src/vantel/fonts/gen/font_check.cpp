// Build-time check of a monospaced face: the 95 printable ASCII characters shape to 95 glyphs,
// and each character written twice and three times shapes to two and three glyphs (a grid draws
// one glyph a cell). Prints each character that does not and exits 1; exits 0 when all hold.
#include <hb.h>

#include <cstdio>
#include <string>

namespace {

unsigned glyphs_of(hb_font_t* font, const std::string& text) {
    hb_buffer_t* buf = hb_buffer_create();
    hb_buffer_add_utf8(buf, text.data(), int(text.size()), 0, int(text.size()));
    hb_buffer_guess_segment_properties(buf);
    hb_shape(font, buf, nullptr, 0);
    const unsigned n = hb_buffer_get_length(buf);
    hb_buffer_destroy(buf);
    return n;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: font_check FONT\n");
        return 2;
    }
    hb_blob_t* blob = hb_blob_create_from_file_or_fail(argv[1]);
    if (!blob) {
        std::fprintf(stderr, "font_check: cannot read %s\n", argv[1]);
        return 2;
    }
    hb_face_t* face = hb_face_create(blob, 0);
    hb_font_t* font = hb_font_create(face);
    int bad = 0;
    std::string alphabet;
    for (char c = ' '; c <= '~'; ++c) alphabet += c;
    if (unsigned n = glyphs_of(font, alphabet); n != 95) {
        std::printf("alphabet %u\n", n);
        bad = 1;
    }
    for (char c = ' '; c <= '~'; ++c)
        for (int k = 2; k <= 3; ++k)
            if (unsigned n = glyphs_of(font, std::string(std::size_t(k), c)); n != unsigned(k)) {
                std::printf("'%c' x%d -> %u\n", c, k, n);
                bad = 1;
            }
    hb_font_destroy(font);
    hb_face_destroy(face);
    hb_blob_destroy(blob);
    return bad;
}
