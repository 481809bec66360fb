// The present pass: rectangles of the target that lay the renderer's frame over the canvas
// backdrop and write 8-bit levels through a threshold tile. The program compiles this text
// twice, after "#version 330 core" and a "#define VANTEL_VERTEX" or "#define VANTEL_FRAGMENT",
// the fragment stage also after "#define VANTEL_FLAGS n" (the backdrop's flags it is made for)
// and, for a spotlight that falls off as the square, "#define VANTEL_SQUARE_FALLOFF".

#ifdef VANTEL_VERTEX

// Where a fragment lies on the target, 0 to 1 from the bottom-left corner.
out vec2 on_target;
// A corner of the rectangles drawn, in the same measure.
layout(location = 0) in vec2 corner;

void main() {
    on_target = corner;
    gl_Position = vec4(corner * 2.0 - 1.0, 0.0, 1.0);
}

#endif

#ifdef VANTEL_FRAGMENT

// ---- The backdrop: the canvas colour and its lattice, per pixel -----------------------------

// Laid out field for field as the program's BackdropUniform (112 bytes).
layout(std140) uniform Backdrop {
    vec4 bg;
    vec4 ink;
    vec2 camera;
    float scale;
    float pitch;
    float origin;
    float fine_alpha;
    int step;
    int stride;
    float line_half;
    float line_opacity;
    float dot_radius;
    float dot_opacity;
    float knockout_half;
    float spot_radius;
    vec2 spot_centre;
    float spot_falloff;
    uint flags;
    uvec2 pad;
} u;

const uint LINES = 1u;
const uint DOTS = 2u;
const uint KNOCKOUT = 4u;
const uint ROUND = 8u;
const uint SPOTLIGHT = 16u;
const float MAJOR_BOOST = 2.0;
const int MAJOR_EVERY = 8;

// The flags are the program's, not the block's: a software renderer runs both sides of every
// branch for every pixel, so the marks a backdrop does not show must not be in its code at all.
bool has(uint flag) { return (uint(VANTEL_FLAGS) & flag) != 0u; }

// The remainder of a by n taken towards minus infinity, 0 to n - 1. GLSL leaves % undefined for
// a negative operand, and a software renderer runs an integer division a lane at a time: the
// quotient comes from the float one (exact but for a step either way, put right after).
int rem_euclid(int a, int n) {
    int m = a - int(floor(float(a) / float(n))) * n;
    m += m < 0 ? n : 0;
    return m >= n ? m - n : m;
}

int lattice_step() { return max(u.step, 1); }

// The exact coverage of the pixel p - 1/2 .. p + 1/2 by the band c - h .. c + h.
float band(float c, float h, float p) { return clamp(min(c + h, p + 0.5) - max(c - h, p - 0.5), 0.0, 1.0); }

float presence(int i) { return rem_euclid(i, lattice_step()) == 0 ? 1.0 : u.fine_alpha; }

float strength(int i, float opacity) {
    float boost = rem_euclid(i, MAJOR_EVERY * lattice_step()) == 0 ? MAJOR_BOOST : 1.0;
    return min(presence(i) * opacity * boost, 1.0);
}

// Premultiplied source-over of `colour` (straight alpha) at `coverage` onto `layer`.
vec4 over(vec4 layer, vec4 colour, float coverage) {
    float a = colour.a * coverage;
    return vec4(colour.rgb * a, a) + layer * (1.0 - a);
}

// p: a pixel centre in physical pixels, top-left origin. Premultiplied.
vec4 backdrop_at(vec2 p) {
    vec4 canvas = vec4(u.bg.rgb * u.bg.a, u.bg.a);
    if (!has(LINES) && !has(DOTS)) return canvas;
    float fade = 1.0;
    if (has(SPOTLIGHT)) {
        float base = max(1.0 - distance(p, u.spot_centre) / u.spot_radius, 0.0);
        // pow(0, y) is undefined here; outside the light it is 0, or 1 for a flat falloff.
        // The default falloff squares, which a software renderer does in one multiply where pow
        // takes a logarithm and an exponential.
#ifdef VANTEL_SQUARE_FALLOFF
        float lit = base * base;
#else
        float lit = pow(base, u.spot_falloff);
#endif
        fade = base > 0.0 ? lit : (u.spot_falloff > 0.0 ? 0.0 : 1.0);
        // Outside the light the marks weigh nothing: the canvas, exactly as the sum below gives it.
        if (fade == 0.0) return canvas;
    }
    int stride = max(u.stride, 1);
    vec2 world = u.camera + p / u.scale;
    // Only the nearest mark on each axis counts; a point halfway goes to the even cell.
    vec2 cell = roundEven((world - u.origin) / (u.pitch * float(stride))) * float(stride);
    ivec2 index = ivec2(cell);
    vec2 mark = (cell * u.pitch + u.origin - u.camera) * u.scale;

    // The marks are a layer of their own, so the spotlight fades them as one.
    vec4 layer = vec4(0.0);
    if (has(LINES)) {
        float h = u.line_half * u.scale;
        layer = over(layer, u.ink, band(mark.x, h, p.x) * strength(index.x, u.line_opacity));
        layer = over(layer, u.ink, band(mark.y, h, p.y) * strength(index.y, u.line_opacity));
    }
    if (has(DOTS)) {
        float alpha = min(strength(index.x, u.dot_opacity), strength(index.y, u.dot_opacity));
        if (alpha > 0.0) {
            if (has(KNOCKOUT)) {
                float k = u.knockout_half * u.scale;
                float hole = band(mark.x, k, p.x) * band(mark.y, k, p.y);
                layer = over(layer, u.bg, hole * min(presence(index.x), presence(index.y)));
            }
            float r = u.dot_radius * u.scale;
            float cover = has(ROUND) ? clamp(r - distance(p, mark) + 0.5, 0.0, 1.0)
                                     : band(mark.x, r, p.x) * band(mark.y, r, p.y);
            layer = over(layer, u.ink, cover * alpha);
        }
    }
    return canvas * (1.0 - layer.a * fade) + layer * fade;
}

// ---- The presentation -------------------------------------------------------------------------

uniform sampler2D frame_texture;  // the renderer's frame, premultiplied, row 0 on top
uniform usampler2D tile_texture;  // threshold bytes, b standing for b / 256
uniform int target_height;

in vec2 on_target;
out vec4 colour;

// A channel this near a level is taken as that level, so flat fills stay flat.
const float DEADBAND = 0.1;

void main() {
    // GL counts rows from the bottom; the frame, the tile and the backdrop from the top. The row
    // comes from the interpolated position, not gl_FragCoord: llvmpipe keeps the window's
    // flipped fragment rows for a framebuffer object drawn to after the window, and a capture
    // then came out upside down.
    int row_from_bottom = int(floor(on_target.y * float(target_height)));
    ivec2 px = ivec2(int(gl_FragCoord.x), target_height - 1 - row_from_bottom);
    vec2 pos = vec2(px) + 0.5;
    vec4 v = texelFetch(frame_texture, px, 0);
    // An opaque texel hides the backdrop wholly: the sum below would give its own colour.
    vec3 rgb = v.a >= 1.0 ? v.rgb : backdrop_at(pos).rgb * (1.0 - v.a) + v.rgb;
    // The tile's side is a power of two (the tiles are made so).
    int s = textureSize(tile_texture, 0).x;
    float t = float(texelFetch(tile_texture, px & ivec2(s - 1), 0).r) / 256.0;
    vec3 c = rgb * 255.0;
    vec3 n = roundEven(c);
    c = mix(c, n, lessThan(abs(c - n), vec3(DEADBAND)));
    colour = vec4(clamp(floor(c + t), 0.0, 255.0) / 255.0, 1.0);
}

#endif
