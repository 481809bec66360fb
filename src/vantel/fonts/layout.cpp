/*
 * Shapes text with HarfBuzz and places its glyphs in lines and runs. The text is split at
 * newlines; each paragraph is shaped whole, cut into segments at the break opportunities, and the
 * segments are packed greedily into lines. Each line then becomes one or more runs, split where
 * the opacity changes. Clusters are byte offsets into the whole text throughout, which is what
 * ties glyphs to break flags, emphasis ranges and white space. The HarfBuzz font belongs to the
 * face and has its scale changed by each call, so two layouts with one face must not overlap.
 */
#include "vantel/fonts/layout.hpp"

#include <hb.h>
#include <linebreak.h>

#include <algorithm>
#include <cmath>

#include "vantel_core/fatal.hpp"

namespace vantel::fonts {

namespace {

struct Shaped {
    std::uint32_t id;
    std::uint32_t cluster;  // byte offset of its character in the whole text
    float advance;
    float dx, dy;
};

// Newline is not in the list because paragraphs are cut there before shaping. Other Unicode
// spaces, such as the no-break space, count as ink.
bool is_space_byte(char c) { return c == ' ' || c == '\t' || c == '\r'; }

// Ranges may come in any order and may overlap. The end is outside: a range 1 to 3 covers bytes 1
// and 2.
bool emphasised(std::span<const ByteRange> ranges, std::uint32_t at) {
    for (const ByteRange& r : ranges)
        if (at >= r.start && at < r.end) return true;
    return false;
}

// libunibreak has to be initialised before it is asked for breaks. The static local does this
// once, even when threads arrive together.
void init_breaks() {
    static const bool once = [] {
        init_linebreak();
        return true;
    }();
    (void)once;
}

}  // namespace

// A line of nothing but white space counts as 0. With advances of 10, "ab " has advance 30 and
// trailing 10, so it measures 20.
float Layout::width() const {
    float w = 0.0f;
    for (const LayoutLine& l : lines) w = std::max(w, l.advance - l.trailing);
    return w;
}

float Layout::height() const {
    float h = 0.0f;
    for (const LayoutLine& l : lines) h += l.height;
    return h;
}

Layout lay_out(std::string_view text, const LayoutRequest& rq) {
    VANTEL_ASSERT(rq.face != nullptr, "a layout names its face");
    init_breaks();
    const Face& face = *rq.face;
    // A size that is zero, negative, infinite or not a number becomes 0, so the metrics below
    // collapse to 0 and no bad value reaches the rounding to an integer.
    const float px = std::isfinite(rq.px) && rq.px > 0.0f ? rq.px : 0.0f;
    // Pixels per font unit: at 16 pixels and 1000 units per em it is 0.016, so an ascender of 950
    // becomes 15.2.
    const float k = px / face.units_per_em;
    const float ascent = face.ascender * k, descent = face.descender * k, gap = face.line_gap * k;
    const float line_height = ascent + descent + gap;
    const std::optional<float> cap = face.cap_height ? std::optional<float>(*face.cap_height * k) : std::nullopt;

    // Break opportunities: brks[i] tells whether a line may end after byte i.
    std::vector<char> brks(text.size());
    if (!text.empty())
        set_linebreaks_utf8(reinterpret_cast<const utf8_t*>(text.data()), text.size(), "en", brks.data());

    hb_font_t* font = face.hb;
    // HarfBuzz works in integers, so sizes go in as 64ths of a pixel and positions are divided by
    // 64 on the way out. 13.3 pixels become 851. The scale is set each time because the last
    // layout with this face may have left another.
    const int scale = static_cast<int>(std::lround(px * 64.0f));
    hb_font_set_scale(font, scale, scale);
    hb_buffer_t* buf = hb_buffer_create();

    Layout out;
    float top = 0.0f;
    std::size_t para_start = 0;
    while (true) {
        const std::size_t nl = text.find('\n', para_start);
        const std::size_t para_end = nl == std::string_view::npos ? text.size() : nl;

        // Shape the paragraph in the context of the whole text.
        std::vector<Shaped> glyphs;
        if (para_end > para_start) {
            hb_buffer_clear_contents(buf);
            hb_buffer_add_utf8(buf, text.data(), int(text.size()), unsigned(para_start), int(para_end - para_start));
            // Clearing the buffer also drops its direction, so it is set for each paragraph. Left
            // to right keeps clusters rising along the glyphs, which the line breaking relies on;
            // the guess then fills in what is still unset.
            hb_buffer_set_direction(buf, HB_DIRECTION_LTR);
            hb_buffer_guess_segment_properties(buf);
            hb_shape(font, buf, nullptr, 0);
            unsigned n = 0;
            const hb_glyph_info_t* info = hb_buffer_get_glyph_infos(buf, &n);
            const hb_glyph_position_t* pos = hb_buffer_get_glyph_positions(buf, &n);
            glyphs.reserve(n);
            for (unsigned i = 0; i < n; ++i) {
                Shaped g{info[i].codepoint, info[i].cluster, pos[i].x_advance / 64.0f, pos[i].x_offset / 64.0f,
                         pos[i].y_offset / 64.0f};
                // Letter spacing follows every character: the last glyph of each cluster.
                if (i + 1 == n || info[i + 1].cluster != info[i].cluster) g.advance += rq.letter_spacing;
                glyphs.push_back(g);
            }
        }

        // Greedy breaking: segments end at break opportunities; a segment's trailing white
        // space hangs past the limit.
        struct Piece {
            std::size_t first, last;  // glyph indices [first, last)
        };
        std::vector<Piece> lines;
        {
            std::size_t line_first = 0, seg_first = 0;
            float line_w = 0.0f;  // advance of the accepted segments
            float seg_w = 0.0f, seg_ink_w = 0.0f;
            for (std::size_t i = 0; i < glyphs.size(); ++i) {
                seg_w += glyphs[i].advance;
                const std::uint32_t c = glyphs[i].cluster;
                // Width up to the last visible glyph of the segment. Spaces after it raise seg_w
                // alone, so they never push a word to the next line.
                if (!is_space_byte(text[c])) seg_ink_w = seg_w;
                const bool cluster_end = i + 1 == glyphs.size() || glyphs[i + 1].cluster != c;
                // The byte before the next cluster decides whether a break may follow.
                const std::size_t next = i + 1 < glyphs.size() ? glyphs[i + 1].cluster : para_end;
                // A break needs a finished cluster, as one character may yield several glyphs. The
                // paragraph's end is left out here because the last glyph closes its segment
                // anyway.
                const bool may_break =
                    cluster_end && next > 0 && next < para_end &&
                    (brks[next - 1] == LINEBREAK_ALLOWBREAK || brks[next - 1] == LINEBREAK_MUSTBREAK);
                if (!may_break && i + 1 != glyphs.size()) continue;
                // A segment is tested before it joins the line. With advances of 10 and a limit of
                // 50, "aa bb cc" takes "aa " (30), then "bb " since 30 + 20 fits, and now stands
                // at 60; "cc" starts a new line. The first segment of a line is accepted at any
                // width, so an overlong word stays whole and runs past the limit.
                if (rq.max_advance && seg_first > line_first && line_w + seg_ink_w > *rq.max_advance) {
                    lines.push_back({line_first, seg_first});
                    line_first = seg_first;
                    line_w = 0.0f;
                }
                line_w += seg_w;
                seg_first = i + 1;
                seg_w = seg_ink_w = 0.0f;
            }
            // Pushed even when there are no glyphs, so an empty paragraph still gets a line with
            // its full height and no runs.
            lines.push_back({line_first, glyphs.size()});
        }

        for (const Piece& p : lines) {
            LayoutLine line;
            line.top = top;
            line.height = line_height;
            // Half the line gap goes above the ascent: ascent 15, descent 4 and gap 2 give a line
            // of 21 with its baseline 16 below the top.
            line.baseline = top + gap / 2.0f + ascent;
            line.text_start = std::uint32_t(p.first < glyphs.size() ? glyphs[p.first].cluster : para_start);
            // A wrapped line ends where the next begins, so its range includes the hanging spaces.
            // The newline itself belongs to no line.
            line.text_end = std::uint32_t(p.last < glyphs.size() ? glyphs[p.last].cluster : para_end);
            line.first_run = std::uint32_t(out.runs.size());
            float x = 0.0f;
            for (std::size_t i = p.first; i < p.last; ++i) {
                const Shaped& g = glyphs[i];
                const float alpha = emphasised(rq.emphasis, g.cluster) ? 1.0f : rq.opacity;
                // A new line opens its own run even at the same opacity, so that first_run and
                // run_count describe that line alone. With "abcd" and bytes 1 to 3 emphasised at
                // base opacity 0.5, the runs are "a", "bc" and "d".
                if (out.runs.size() == line.first_run || out.runs.back().opacity != alpha) {
                    out.runs.push_back(LayoutRun{&face, px, alpha, cap, {}});
                }
                // The offset is subtracted because HarfBuzz counts y upwards and the layout counts
                // it downwards.
                out.runs.back().glyphs.push_back(Glyph{g.id, x + g.dx, line.baseline - g.dy});
                x += g.advance;
            }
            line.advance = x;
            for (std::size_t i = p.last; i > p.first && is_space_byte(text[glyphs[i - 1].cluster]); --i)
                line.trailing += glyphs[i - 1].advance;
            line.run_count = std::uint32_t(out.runs.size()) - line.first_run;
            out.lines.push_back(line);
            top += line_height;
        }
        // Tested after the paragraph is laid out, so empty text gives one line and "a\n" gives
        // two, the second empty.
        if (nl == std::string_view::npos) break;
        para_start = nl + 1;
    }
    hb_buffer_destroy(buf);
    return out;
}

}  // namespace vantel::fonts
