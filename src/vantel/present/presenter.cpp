#include "vantel/present/presenter.hpp"

#include <cairo.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>

#include "vantel/assets/assets.hpp"
#include "vantel/gpu/gl.hpp"
#include "vantel/present/backdrop.hpp"
#include "vantel_core/fatal.hpp"
#include "vantel_core/notation/enum_names.hpp"

namespace vantel::present {

namespace {

constexpr std::string_view kShaderPath = "shaders/present.glsl";
constexpr GLuint kBackdropBinding = 0;
// The pixels from which an area's plain canvas is drawn apart: 256 x 256.
constexpr std::int64_t kSplitFrom = 65536;

// Debug labels show in GL debuggers and driver messages; a context without KHR_debug goes unlabelled.
void label(GLenum kind, GLuint name, const std::string& text) {
    if (epoxy_gl_version() >= 43 || epoxy_has_gl_extension("GL_KHR_debug"))
        glObjectLabel(kind, name, static_cast<GLsizei>(text.size()), text.data());
}

std::string info_log(GLuint object, bool program) {
    GLint length = 0;
    if (program)
        glGetProgramiv(object, GL_INFO_LOG_LENGTH, &length);
    else
        glGetShaderiv(object, GL_INFO_LOG_LENGTH, &length);
    std::string log(static_cast<std::size_t>(length > 0 ? length : 0), '\0');
    GLsizei written = 0;
    if (length > 0) {
        if (program)
            glGetProgramInfoLog(object, length, &written, log.data());
        else
            glGetShaderInfoLog(object, length, &written, log.data());
    }
    log.resize(static_cast<std::size_t>(written));
    while (!log.empty() && (log.back() == '\n' || log.back() == ' ')) log.pop_back();
    return log;
}

GLuint compile(GLenum stage, const std::string& defines, std::string_view body) {
    const GLuint shader = glCreateShader(stage);
    // "#line 1" makes the compiler's line numbers those of the asset file.
    const std::string head = "#version 330 core\n" + defines + "#line 1\n";
    const GLchar* texts[] = {head.data(), body.data()};
    const GLint lengths[] = {static_cast<GLint>(head.size()), static_cast<GLint>(body.size())};
    glShaderSource(shader, 2, texts, lengths);
    glCompileShader(shader);
    GLint ok = GL_FALSE;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (ok != GL_TRUE)
        vantel_core::fatal(std::string("the present shader's ") + (stage == GL_VERTEX_SHADER ? "vertex" : "fragment") +
                           " stage does not compile: " + info_log(shader, false));
    return shader;
}

GLint uniform_location(GLuint program, const char* name) {
    const GLint at = glGetUniformLocation(program, name);
    if (at < 0) vantel_core::fatal(std::string("the present shader has no uniform ") + name);
    return at;
}

std::string gl_error_name(GLenum e) {
    switch (e) {
        case GL_INVALID_ENUM: return "GL_INVALID_ENUM";
        case GL_INVALID_VALUE: return "GL_INVALID_VALUE";
        case GL_INVALID_OPERATION: return "GL_INVALID_OPERATION";
        case GL_INVALID_FRAMEBUFFER_OPERATION: return "GL_INVALID_FRAMEBUFFER_OPERATION";
        case GL_OUT_OF_MEMORY: return "GL_OUT_OF_MEMORY";
        case GL_FRAMEBUFFER_UNDEFINED: return "GL_FRAMEBUFFER_UNDEFINED";
        case GL_FRAMEBUFFER_INCOMPLETE_ATTACHMENT: return "GL_FRAMEBUFFER_INCOMPLETE_ATTACHMENT";
        case GL_FRAMEBUFFER_INCOMPLETE_MISSING_ATTACHMENT: return "GL_FRAMEBUFFER_INCOMPLETE_MISSING_ATTACHMENT";
        case GL_FRAMEBUFFER_UNSUPPORTED: return "GL_FRAMEBUFFER_UNSUPPORTED";
        default: {
            char hex[16];
            std::snprintf(hex, sizeof hex, "0x%04X", e);
            return hex;
        }
    }
}

bool within(const graphics::Area& inner, const graphics::Area& outer) {
    return inner.rows.top >= outer.rows.top && inner.rows.end() <= outer.rows.end() && inner.left >= outer.left &&
           inner.right <= outer.right;
}

std::string_view pattern_name(DitherPattern p) {
    return vantel_core::notation::EnumNames<DitherPattern>::variants[static_cast<std::size_t>(p)];
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Presenter

std::size_t Presenter::variant(const BackdropUniform& backdrop) noexcept {
    const std::uint32_t flags = backdrop.flags & (kLines | kDots | kKnockout | kRound | kSpotlight);
    const bool square = (flags & kSpotlight) != 0 && backdrop.spot_falloff == 2.0f;
    return flags | (square ? 32u : 0u);
}

Presenter::Program& Presenter::program(std::size_t variant) {
    Program& p = programs_[variant];
    if (p.name != 0) return p;
    const auto source = assets::find(kShaderPath);
    if (!source) vantel_core::fatal("the present shader is missing from the embedded assets");
    const std::string fragment = "#define VANTEL_FRAGMENT\n#define VANTEL_FLAGS " + std::to_string(variant & 31u) +
                                 "\n" + ((variant & 32u) != 0 ? "#define VANTEL_SQUARE_FALLOFF\n" : "");
    const GLuint vs = compile(GL_VERTEX_SHADER, "#define VANTEL_VERTEX\n", *source);
    const GLuint fs = compile(GL_FRAGMENT_SHADER, fragment, *source);
    p.name = glCreateProgram();
    objects_made_ += 3;
    glAttachShader(p.name, vs);
    glAttachShader(p.name, fs);
    glLinkProgram(p.name);
    GLint linked = GL_FALSE;
    glGetProgramiv(p.name, GL_LINK_STATUS, &linked);
    if (linked != GL_TRUE) vantel_core::fatal("the present shader does not link: " + info_log(p.name, true));
    glDetachShader(p.name, vs);
    glDetachShader(p.name, fs);
    glDeleteShader(vs);
    glDeleteShader(fs);
    label(GL_PROGRAM, p.name, "vantel_present_" + std::to_string(variant));

    // The block must be the record the CPU writes, byte for byte.
    const GLuint block = glGetUniformBlockIndex(p.name, "Backdrop");
    if (block == GL_INVALID_INDEX) vantel_core::fatal("the present shader has no Backdrop block");
    GLint block_size = 0;
    glGetActiveUniformBlockiv(p.name, block, GL_UNIFORM_BLOCK_DATA_SIZE, &block_size);
    if (block_size != static_cast<GLint>(sizeof(BackdropUniform)))
        vantel_core::fatal("the present shader's Backdrop block is " + std::to_string(block_size) + " bytes, not " +
                           std::to_string(sizeof(BackdropUniform)));
    glUniformBlockBinding(p.name, block, kBackdropBinding);
    GLint previous = 0;
    glGetIntegerv(GL_CURRENT_PROGRAM, &previous);
    glUseProgram(p.name);
    glUniform1i(uniform_location(p.name, "frame_texture"), 0);
    glUniform1i(uniform_location(p.name, "tile_texture"), 1);
    p.height_location = uniform_location(p.name, "target_height");
    glUseProgram(static_cast<GLuint>(previous));
    return p;
}

Presenter::Presenter(bool split) : split_(split) {
    // Every mark and a falloff through pow: the whole shader compiles, or the program stops here.
    (void)program(kLines | kDots | kKnockout | kRound | kSpotlight);
    // The canvas alone, for what the marks leave plain.
    (void)program(0);

    glGenVertexArrays(1, &vertex_array_);
    glGenBuffers(1, &vertex_buffer_);
    objects_made_ += 2;
    glBindVertexArray(vertex_array_);
    glBindBuffer(GL_ARRAY_BUFFER, vertex_buffer_);
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, nullptr);
    glEnableVertexAttribArray(0);
    glBindVertexArray(0);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    label(GL_BUFFER, vertex_buffer_, "vantel_present_rectangles");

    for (DitherPattern p : {DitherPattern::Off, DitherPattern::Bayer, DitherPattern::BlueNoise}) {
        Tile& t = tile_bytes_[static_cast<std::size_t>(p)];
        t = tile(p);
        tiles_[static_cast<std::size_t>(p)] = upload_tile(p, t.side, t.bytes);
        ++objects_made_;
    }

    glGenBuffers(1, &uniform_buffer_);
    ++objects_made_;
    glBindBuffer(GL_UNIFORM_BUFFER, uniform_buffer_);
    glBufferData(GL_UNIFORM_BUFFER, sizeof(BackdropUniform), nullptr, GL_DYNAMIC_DRAW);
    glBindBuffer(GL_UNIFORM_BUFFER, 0);
    label(GL_BUFFER, uniform_buffer_, "vantel_backdrop");
}

Presenter::~Presenter() {
    glDeleteBuffers(1, &uniform_buffer_);
    glDeleteTextures(3, tiles_);
    glDeleteVertexArrays(1, &vertex_array_);
    glDeleteBuffers(1, &vertex_buffer_);
    for (const Program& p : programs_)
        if (p.name != 0) glDeleteProgram(p.name);
}

void Presenter::present(gpu::GlName frame, gpu::GlName target, std::uint32_t width, std::uint32_t height,
                        DitherPattern pattern, const BackdropUniform& backdrop) {
    const graphics::Area all{{0, static_cast<int>(height)}, 0, static_cast<int>(width)};
    present_areas(frame, target, width, height, pattern, backdrop, {&all, 1});
}

void Presenter::present_areas(gpu::GlName frame, gpu::GlName target, std::uint32_t width, std::uint32_t height,
                              DitherPattern pattern, const BackdropUniform& backdrop,
                              std::span<const graphics::Area> areas) {
    glBindFramebuffer(GL_FRAMEBUFFER, target);
    glViewport(0, 0, static_cast<GLsizei>(width), static_cast<GLsizei>(height));
    // The shader writes final levels: nothing may blend, convert or dither them further.
    glDisable(GL_BLEND);
    glDisable(GL_DITHER);
    glDisable(GL_FRAMEBUFFER_SRGB);
    glDisable(GL_SCISSOR_TEST);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_STENCIL_TEST);
    glDisable(GL_CULL_FACE);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);

    glBindBuffer(GL_UNIFORM_BUFFER, uniform_buffer_);
    glBufferSubData(GL_UNIFORM_BUFFER, 0, sizeof(BackdropUniform), &backdrop);
    glBindBuffer(GL_UNIFORM_BUFFER, 0);
    glBindBufferBase(GL_UNIFORM_BUFFER, kBackdropBinding, uniform_buffer_);

    const auto h = static_cast<int>(height), w = static_cast<int>(width);
    marked_.clear();
    plain_.clear();
    for (const graphics::Area& area : areas) {
        const graphics::Rows r = area.rows.cut({0, h});
        const int x0 = std::max(area.left, 0), x1 = std::min(area.right, w);
        if (r.empty() || x1 <= x0) continue;
        const bool whole = r.top == 0 && r.count == h && x0 == 0 && x1 == w;
        // The framebuffer counts rows from the bottom.
        if (!whole) {
            glEnable(GL_SCISSOR_TEST);
            glScissor(x0, h - r.end(), x1 - x0, r.count);
        }
        glClear(GL_COLOR_BUFFER_BIT);
        glDisable(GL_SCISSOR_TEST);
        ++draws_;
        const graphics::Area cut{r, x0, x1};
        // A small area (a knob, a readout, a display) is drawn in one pass: a second program's
        // draw costs about what the shading it would save does.
        if (!split_ || static_cast<std::int64_t>(r.count) * (x1 - x0) < kSplitFrom) {
            marked_.push_back(cut);
            continue;
        }
        split_marks(backdrop, cut, h, some_marked_, some_plain_);
        marked_.insert(marked_.end(), some_marked_.begin(), some_marked_.end());
        plain_.insert(plain_.end(), some_plain_.begin(), some_plain_.end());
    }
    if (marked_.empty() && plain_.empty()) return;

    // Two triangles a rectangle, the plain ones first.
    corners_.clear();
    const float fw = static_cast<float>(w), fh = static_cast<float>(h);
    for (const auto* list : {&plain_, &marked_})
        for (const graphics::Area& a : *list) {
            const float l = static_cast<float>(a.left) / fw, rt = static_cast<float>(a.right) / fw;
            const float b = static_cast<float>(h - a.rows.end()) / fh, t = static_cast<float>(h - a.rows.top) / fh;
            corners_.insert(corners_.end(), {l, b, rt, b, rt, t, l, b, rt, t, l, t});
        }
    glBindBuffer(GL_ARRAY_BUFFER, vertex_buffer_);
    const std::size_t bytes = corners_.size() * sizeof(float);
    // The buffer grows, and is otherwise written over, so that a present makes nothing anew.
    if (bytes > vertex_bytes_) {
        vertex_bytes_ = std::max(bytes, 2 * vertex_bytes_);
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(vertex_bytes_), nullptr, GL_DYNAMIC_DRAW);
    }
    glBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(bytes), corners_.data());
    glBindBuffer(GL_ARRAY_BUFFER, 0);

    glActiveTexture(GL_TEXTURE1);
    glBindTexture(GL_TEXTURE_2D, tiles_[static_cast<std::size_t>(pattern)]);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, frame);
    glBindVertexArray(vertex_array_);
    const auto draw = [&](const Program& p, std::size_t first, std::size_t count) {
        if (count == 0) return;
        glUseProgram(p.name);
        glUniform1i(p.height_location, static_cast<GLint>(height));
        glDrawArrays(GL_TRIANGLES, static_cast<GLint>(first * 6), static_cast<GLsizei>(count * 6));
    };
    draw(program(0), 0, plain_.size());
    draw(program(variant(backdrop)), plain_.size(), marked_.size());
    glBindVertexArray(0);
    glBindTexture(GL_TEXTURE_2D, 0);
    glUseProgram(0);
}

gpu::GlName upload_tile(DitherPattern pattern, std::uint32_t side, std::span<const std::uint8_t> bytes) {
    VANTEL_ASSERT(side > 0 && bytes.size() == static_cast<std::size_t>(side) * side,
                  "a threshold tile of side " + std::to_string(side) + " needs " +
                      std::to_string(static_cast<std::size_t>(side) * side) + " bytes, not " +
                      std::to_string(bytes.size()));
    // The pass finds a pixel's threshold by masking its coordinates with the side less one.
    VANTEL_ASSERT((side & (side - 1)) == 0, "a threshold tile's side is a power of two, not " + std::to_string(side));
    GLuint name = 0;
    glGenTextures(1, &name);
    glBindTexture(GL_TEXTURE_2D, name);
    // An integer texture is complete only unfiltered.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_R8UI, static_cast<GLsizei>(side), static_cast<GLsizei>(side), 0, GL_RED_INTEGER,
                 GL_UNSIGNED_BYTE, bytes.data());
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glBindTexture(GL_TEXTURE_2D, 0);
    label(GL_TEXTURE, name, "vantel_threshold_" + std::string(pattern_name(pattern)));
    return name;
}

// ---------------------------------------------------------------------------------------------
// Offscreen

// A size the driver refuses leaves the texture empty: the framebuffer is then incomplete and
// read_pixels says so.
Offscreen::Offscreen(std::uint32_t width, std::uint32_t height) : colour_(width, height) {
    GLint previous = 0;
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &previous);
    glGenFramebuffers(1, &framebuffer_);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, framebuffer_);
    glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, colour_.name(), 0);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(previous));
}

Offscreen::~Offscreen() {
    if (framebuffer_) glDeleteFramebuffers(1, &framebuffer_);
}

Offscreen::Offscreen(Offscreen&& o) noexcept
    : framebuffer_(std::exchange(o.framebuffer_, 0)), colour_(std::move(o.colour_)) {}

Offscreen& Offscreen::operator=(Offscreen&& o) noexcept {
    if (this != &o) {
        if (framebuffer_) glDeleteFramebuffers(1, &framebuffer_);
        framebuffer_ = std::exchange(o.framebuffer_, 0);
        colour_ = std::move(o.colour_);
    }
    return *this;
}

namespace {

// Sets of four slots, 3 MB in all: the rim of a display redrawn all day, with every texel its
// trace gives each of its pixels, fits in a small part of it.
constexpr std::size_t kShadeWays = 4;
constexpr std::size_t kShadeSlots = std::size_t{1} << 17;

}  // namespace

ShadedPixels::ShadedPixels() : slots_(kShadeSlots) {}

std::uint64_t ShadedPixels::key(int x, int y, std::uint32_t texel) noexcept {
    // Never 0, the key of a slot never taken; a window is far less than 32,768 pixels across.
    return std::uint64_t{1} << 63 | static_cast<std::uint64_t>(y & 0x7fff) << 47 |
           static_cast<std::uint64_t>(x & 0x7fff) << 32 | texel;
}

std::size_t ShadedPixels::set(std::uint64_t k) noexcept {
    return static_cast<std::size_t>((k * 0x9e3779b97f4a7c15ull) >> 49) * kShadeWays;
}

const ShadedPixels::Slot* ShadedPixels::find(std::uint64_t k) const noexcept {
    const Slot* ways = slots_.data() + set(k);
    for (std::size_t i = 0; i < kShadeWays; ++i)
        if (ways[i].key == k && ways[i].generation == generation_) return ways + i;
    return nullptr;
}

void ShadedPixels::keep(std::uint64_t k, std::uint32_t shown) noexcept {
    Slot* ways = slots_.data() + set(k);
    // The pixel's own slot, else one free or of another setting, else the one kept longest ago.
    Slot* into = ways;
    for (std::size_t i = 0; i < kShadeWays; ++i) {
        Slot& s = ways[i];
        if (s.key == k || s.generation != generation_) {
            into = &s;
            break;
        }
        if (s.stamp < into->stamp) into = &s;
    }
    *into = {k, shown, generation_, ++stamp_};
}

bool ShadedPixels::cover(const graphics::Image& image, const graphics::Area& area, std::vector<std::uint32_t>& words,
                         const PlainShades* shades, std::span<const graphics::Area> plain) const {
    const std::size_t start = words.size();
    const auto in_plain = [&](int x, int y) {
        for (const graphics::Area& p : plain)
            if (y >= p.rows.top && y < p.rows.end() && x >= p.left && x < p.right) return true;
        return false;
    };
    for (int y = area.rows.top; y < area.rows.end(); ++y) {
        const std::uint32_t* row = image.row_words(y);
        for (int x = area.left; x < area.right; ++x) {
            const std::uint32_t texel = row[x];
            if ((texel >> 24) == 0xffu) {
                words.push_back(texel);
                continue;
            }
            if (const Slot* s = find(key(x, y, texel))) {
                words.push_back(s->shown);
                continue;
            }
            std::uint32_t shown = 0;
            if (!shades || !in_plain(x, y) || !shades->shade(texel, x, y, shown)) {
                words.resize(start);
                return false;
            }
            words.push_back(shown);
        }
    }
    return true;
}

namespace {

// Every alpha below opaque with every level up to it: a premultiplied channel is never above its alpha.
constexpr std::uint32_t kPlainPairs = 255 * 256 / 2;
// A part of the measurement: 2,048 pixels across (a multiple of every tile's side), up to 1,024 rows.
constexpr std::uint32_t kPartWidth = 2048, kPartRows = 1024;

}  // namespace

bool PlainShades::measured(const BackdropUniform& backdrop, DitherPattern pattern) const noexcept {
    return pattern == pattern_ && std::memcmp(bg_, backdrop.bg, sizeof bg_) == 0 && (broken_ || known_ == kPlainPairs);
}

void PlainShades::measure(Presenter& presenter, const BackdropUniform& backdrop, DitherPattern pattern) {
    if (pattern != pattern_ || std::memcmp(bg_, backdrop.bg, sizeof bg_) != 0 || tile_.side == 0) {
        std::memcpy(bg_, backdrop.bg, sizeof bg_);
        pattern_ = pattern;
        tile_ = presenter.tile_of(pattern);
        known_ = 0;
        broken_ = false;
        steps_.assign(3 * std::size_t{kPlainPairs}, Step{});
    }
    if (tile_.side == 0 || tile_.side > kPartWidth) broken_ = true;
    while (!broken_ && known_ < kPlainPairs) measure_part(presenter, backdrop, pattern);
}

void PlainShades::measure_part(Presenter& presenter, const BackdropUniform& backdrop, DitherPattern pattern) {
    // The tile's cells by threshold: a block of the tile's side measures as many pairs as the
    // rarest threshold has cells, each pair at every threshold.
    const std::uint32_t side = tile_.side;
    std::array<std::vector<std::uint32_t>, 256> cells;
    for (std::uint32_t i = 0; i < side * side; ++i) cells[tile_.bytes[i]].push_back(i);
    std::size_t per_block = side * side;
    for (const auto& c : cells)
        if (!c.empty()) per_block = std::min(per_block, c.size());
    const std::uint32_t across = kPartWidth / side;
    const std::size_t per_row = across * per_block;
    const std::size_t first = known_;
    const std::size_t rows = std::min<std::size_t>((kPlainPairs - first + per_row - 1) / per_row, kPartRows / side);
    const std::size_t last = std::min<std::size_t>(kPlainPairs, first + rows * per_row);
    const auto w = kPartWidth, h = static_cast<std::uint32_t>(rows * side);
    // Each pixel of the part with its pair and its threshold, each pair's thresholds rising.
    const auto each = [&](auto&& f) {
        for (std::uint32_t by = 0; by < rows; ++by)
            for (std::uint32_t bx = 0; bx < across; ++bx) {
                const std::size_t base = first + (static_cast<std::size_t>(by) * across + bx) * per_block;
                for (std::uint32_t t = 0; t < 256; ++t)
                    for (std::size_t j = 0; j < cells[t].size(); ++j) {
                        const std::size_t p = base + std::min(j, per_block - 1);
                        if (p >= last) continue;
                        f(bx * side + cells[t][j] % side, by * side + cells[t][j] / side, p, t);
                    }
            }
    };
    std::vector<std::uint32_t> texel_of(last - first);
    for (std::uint32_t a = 0, p = 0; a < 255; ++a)
        for (std::uint32_t l = 0; l <= a; ++l, ++p)
            if (p >= first && p < last) texel_of[p - first] = a << 24 | l << 16 | l << 8 | l;
    // Cairo's words, B, G, R, A in memory, as the frame's texture is filled.
    std::vector<std::uint32_t> texels(static_cast<std::size_t>(w) * h, 0);
    each([&](std::uint32_t x, std::uint32_t y, std::size_t p, std::uint32_t) {
        texels[static_cast<std::size_t>(y) * w + x] = texel_of[p - first];
    });
    gpu::FrameTexture texture(w, h);
    glBindTexture(GL_TEXTURE_2D, texture.name());
    glPixelStorei(GL_UNPACK_ROW_LENGTH, static_cast<GLint>(w));
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, static_cast<GLsizei>(w), static_cast<GLsizei>(h), GL_BGRA, GL_UNSIGNED_BYTE,
                    texels.data());
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glBindTexture(GL_TEXTURE_2D, 0);
    Offscreen target(w, h);
    // The canvas alone: the pass's plain program, whatever marks the window's backdrop shows.
    BackdropUniform plain = backdrop;
    plain.flags = 0;
    presenter.present(texture.name(), target.framebuffer(), w, h, pattern, plain);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    const auto read = target.read_pixels();
    if (!read.ok()) {
        broken_ = true;
        return;
    }
    const std::uint8_t* out = read->data();
    // A pair's first threshold gives its lower level; the higher one, a level more, starts at the
    // first threshold that gives it. A level that falls as the threshold rises, or steps by more
    // than one, is not the pass's rounding: the part was read back wrong somehow, and nothing of
    // the measurement is taken.
    std::vector<std::uint8_t> met(last - first, 0);
    each([&](std::uint32_t x, std::uint32_t y, std::size_t p, std::uint32_t t) {
        const std::uint8_t* px = out + (static_cast<std::size_t>(y) * w + x) * 4;
        const bool again = std::exchange(met[p - first], 1) != 0;
        for (std::size_t c = 0; c < 3; ++c) {
            Step& s = steps_[c * kPlainPairs + p];
            const std::uint8_t v = px[c];
            if (!again) {
                s = {v, v, 256};
            } else if (v != s.high) {
                if (s.high != s.low || v != s.low + 1) broken_ = true;
                s.high = v;
                s.from = static_cast<std::uint16_t>(t);
            }
        }
    });
    if (!broken_) known_ = last;
}

bool PlainShades::shade(std::uint32_t texel, int x, int y, std::uint32_t& shown) const noexcept {
    const std::uint32_t a = texel >> 24;
    if (broken_ || a == 255 || tile_.side == 0 || x < 0 || y < 0) return false;
    const std::uint32_t levels[3] = {(texel >> 16) & 0xffu, (texel >> 8) & 0xffu, texel & 0xffu};
    const std::uint32_t m = tile_.side - 1;
    const std::uint32_t t =
        tile_.bytes[(static_cast<std::uint32_t>(y) & m) * tile_.side + (static_cast<std::uint32_t>(x) & m)];
    shown = 0xff000000u;
    for (std::size_t c = 0; c < 3; ++c) {
        if (levels[c] > a) return false;
        const std::size_t p = pair(a, levels[c]);
        if (p >= known_) return false;
        const Step& s = steps_[c * kPlainPairs + p];
        shown |= std::uint32_t{t >= s.from ? s.high : s.low} << (16 - 8 * c);
    }
    return true;
}

void ShadedPixels::learn(const graphics::Image& image, std::span<const graphics::Area> areas, int height) {
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    glReadBuffer(GL_BACK);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glPixelStorei(GL_PACK_ROW_LENGTH, 0);
    for (const graphics::Area& a : areas) {
        const graphics::Area c = a.cut(image.width(), std::min(image.height(), height));
        if (c.empty()) continue;
        const auto w = static_cast<std::size_t>(c.width());
        read_.resize(w * 4 * static_cast<std::size_t>(c.rows.count));
        // GL's rows run bottom up.
        glReadPixels(c.left, height - c.rows.end(), c.width(), c.rows.count, GL_RGBA, GL_UNSIGNED_BYTE, read_.data());
        for (int y = c.rows.top; y < c.rows.end(); ++y) {
            const std::uint32_t* row = image.row_words(y);
            const std::uint8_t* out = read_.data() + static_cast<std::size_t>(c.rows.end() - 1 - y) * w * 4;
            for (int x = c.left; x < c.right; ++x, out += 4) {
                const std::uint32_t texel = row[x];
                if ((texel >> 24) == 0xffu) continue;
                keep(key(x, y, texel), 0xff000000u | std::uint32_t{out[0]} << 16 | std::uint32_t{out[1]} << 8 | out[2]);
            }
        }
    }
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
}

bool WindowPicture::same_setting(const Inputs& a, const Inputs& b) noexcept {
    // Bytes, not values: a NaN in the block is as steady as any number, and the padding is zero.
    return a.frame == b.frame && a.width == b.width && a.height == b.height && a.pattern == b.pattern &&
           std::memcmp(&a.backdrop, &b.backdrop, sizeof(BackdropUniform)) == 0;
}

WindowPicture::Shown WindowPicture::present(Presenter& presenter, const gpu::FrameTexture& frame,
                                            std::span<const graphics::Area> damage, std::uint64_t damage_from,
                                            std::uint32_t width, std::uint32_t height, DitherPattern pattern,
                                            const BackdropUniform& backdrop, bool rows_alone,
                                            const Straight* straight) {
    const Inputs now{frame.name(), frame.content(), width, height, pattern, backdrop};
    const bool setting = kept_ && same_setting(now, last_);
    // A texture that no upload has filled yet is never taken for the one shown.
    if (shown_ && setting && now.content != 0 && now.content == last_.content) {
        last_rows_ = 0;
        last_pixels_ = 0;
        return Shown::Nothing;
    }
    if (rows_alone) return present_in_window(presenter, frame, damage, damage_from, now, setting, straight);
    if (straight && straight->owed) straight->owed();
    if (!picture_ || picture_->width() != width || picture_->height() != height) {
        picture_ = std::make_unique<Offscreen>(width, height);
        kept_ = back_kept_ = false;
    }
    // The picture holds the last present: only the bands whose texels changed since are drawn.
    const bool bands = kept_ && setting && now.content != 0 && damage_from != 0 && damage_from == last_.content;
    if (bands) {
        presenter.present_areas(frame.name(), picture_->framebuffer(), width, height, pattern, backdrop, damage);
        last_rows_ = 0;
        last_pixels_ = 0;
        for (const graphics::Area& a : damage) {
            last_rows_ += a.rows.count;
            last_pixels_ += static_cast<std::int64_t>(a.rows.count) * a.width();
        }
    } else {
        presenter.present(frame.name(), picture_->framebuffer(), width, height, pattern, backdrop);
        last_rows_ = static_cast<int>(height);
        last_pixels_ = static_cast<std::int64_t>(width) * height;
    }
    last_ = now;
    kept_ = true;
    // The window shows the last present outside the bands: they alone need showing. A swap, which
    // a whole present takes, leaves the back buffer undefined; rows shown alone leave it as drawn.
    const bool alone = rows_alone && bands && shown_;
    const auto w = static_cast<GLint>(width), h = static_cast<GLint>(height);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, picture_->framebuffer());
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    shown_areas_.clear();
    if (alone) {
        for (const graphics::Area& area : damage) {
            const graphics::Rows r = area.rows.cut({0, h});
            const GLint x0 = std::max(area.left, 0), x1 = std::min(area.right, w);
            if (r.empty() || x1 <= x0) continue;
            if (back_kept_)
                glBlitFramebuffer(x0, h - r.end(), x1, h - r.top, x0, h - r.end(), x1, h - r.top, GL_COLOR_BUFFER_BIT,
                                  GL_NEAREST);
            shown_areas_.push_back({r, x0, x1});
        }
    }
    if (!alone || !back_kept_) glBlitFramebuffer(0, 0, w, h, 0, 0, w, h, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    shown_ = true;
    back_kept_ = alone;
    return alone ? Shown::Rows : Shown::Whole;
}

// Where the window shows areas alone its back buffer keeps the picture from one frame to the
// next: the pass draws there, whole or in the damaged areas, and no offscreen copy is kept or
// blitted across (on a software renderer each pass wakes all its threads, and the blit of a
// whole picture costs as much as the pass). The first frame, and the first at a new size, is
// swapped: a swap is where the drivers take the window's new buffers, and the frame after it
// draws the whole back buffer, which the swap left undefined.
WindowPicture::Shown WindowPicture::present_in_window(Presenter& presenter, const gpu::FrameTexture& frame,
                                                      std::span<const graphics::Area> damage, std::uint64_t damage_from,
                                                      const Inputs& now, bool setting, const Straight* straight) {
    picture_.reset();
    const auto w = static_cast<int>(now.width), h = static_cast<int>(now.height);
    const bool swap = !kept_ || now.width != last_.width || now.height != last_.height;
    const bool bands = !swap && shown_ && back_kept_ && setting && now.content != 0 && damage_from != 0 &&
                       damage_from == last_.content;
    shown_areas_.clear();
    put_areas_.clear();
    known_areas_.clear();
    known_words_.clear();
    put_image_ = nullptr;
    last_rows_ = 0;
    last_pixels_ = 0;
    // What the pass drew under other inputs says nothing of what it draws under these.
    if (!setting || swap) shades_.clear();
    const bool puts = straight && straight->image && straight->image->width() == w && straight->image->height() == h;
    std::span<const graphics::Area> changes = puts ? straight->changes : std::span<const graphics::Area>{};
    // The plain canvas's shades are the reference's only where it draws the plain canvas apart.
    const bool plain_shades = puts && presenter.splits() && plain_shades_.measured(now.backdrop, now.pattern);
    if (bands) {
        for (const graphics::Area& area : damage) {
            const graphics::Area cut = area.cut(w, h);
            if (cut.empty()) continue;
            // This area's changes: the runs that lie in it, which come first.
            std::size_t n = 0;
            while (n < changes.size() && within(changes[n], area)) ++n;
            const auto mine = changes.first(n);
            changes = changes.subspan(n);
            if (!puts) {
                shown_areas_.push_back(cut);
                continue;
            }
            split_opaque(*straight->image, mine, drawn_, put_);
            for (const graphics::Area& d : drawn_) {
                plain_.clear();
                if (plain_shades) split_marks(now.backdrop, d, h, marked_, plain_);
                if (shades_.cover(*straight->image, d, known_words_, plain_shades ? &plain_shades_ : nullptr, plain_))
                    known_areas_.push_back(d);
                else
                    shown_areas_.push_back(d);
            }
            put_areas_.insert(put_areas_.end(), put_.begin(), put_.end());
        }
        for (const auto* list : {&shown_areas_, &put_areas_, &known_areas_})
            for (const graphics::Area& a : *list) {
                last_rows_ += a.rows.count;
                last_pixels_ += static_cast<std::int64_t>(a.rows.count) * a.width();
            }
        if (!put_areas_.empty()) put_image_ = straight->image;
        if (!shown_areas_.empty()) {
            if (straight && straight->owed) straight->owed();
            presenter.present_areas(frame.name(), 0, now.width, now.height, now.pattern, now.backdrop, shown_areas_);
            if (puts) shades_.learn(*straight->image, shown_areas_, h);
        }
        // A display moving over its panel's rim keeps giving its pixels texels not met before:
        // where the canvas is plain, measuring them all once spares the passes that would learn
        // them one by one.
        if (puts && presenter.splits() && !shown_areas_.empty() && !plain_shades_.measured(now.backdrop, now.pattern))
            plain_shades_.measure(presenter, now.backdrop, now.pattern);
    } else {
        if (straight && straight->owed) straight->owed();
        presenter.present(frame.name(), 0, now.width, now.height, now.pattern, now.backdrop);
        shown_areas_.push_back({{0, h}, 0, w});
        last_rows_ = h;
        last_pixels_ = static_cast<std::int64_t>(w) * h;
    }
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    last_ = now;
    kept_ = shown_ = true;
    back_kept_ = !swap;
    if (swap) return Shown::Whole;
    // Damage that changed no pixel: the window shows this picture already.
    return shown_areas_.empty() && put_areas_.empty() && known_areas_.empty() ? Shown::Nothing : Shown::Rows;
}

bool show(gpu::Surface& surface, const WindowPicture& picture, WindowPicture::Shown shown, std::uint32_t height) {
    switch (shown) {
        case WindowPicture::Shown::Nothing: return false;
        case WindowPicture::Shown::Whole: surface.swap(); return true;
        case WindowPicture::Shown::Rows:
            if (!picture.shown_areas().empty()) surface.show_areas(picture.shown_areas(), height);
            if (!picture.put_areas().empty()) surface.put_areas(*picture.put_image(), picture.put_areas());
            if (!picture.known_areas().empty()) surface.put_words(picture.known_words(), picture.known_areas());
            return true;
    }
    return false;
}

void split_opaque(const graphics::Image& image, std::span<const graphics::Area> changes,
                  std::vector<graphics::Area>& drawn, std::vector<graphics::Area>& put) {
    drawn.clear();
    put.clear();
    cairo_surface_t* s = image.surface();
    cairo_surface_flush(s);
    const unsigned char* data = cairo_image_surface_get_data(s);
    const auto stride = static_cast<std::ptrdiff_t>(cairo_image_surface_get_stride(s));
    // The drawn rectangle still growing: the runs of rows next to one another that hold pixels
    // not opaque.
    bool growing = false;
    for (const graphics::Area& change : changes) {
        const graphics::Area c = change.cut(image.width(), image.height());
        if (c.empty()) continue;
        const graphics::Rows r = c.rows;
        const int x0 = c.left, x1 = c.right;
        if (!data) {
            drawn.push_back(c);
            growing = false;
            continue;
        }
        // The run's first and last pixels not opaque, over all its rows (Cairo's ARGB32 words,
        // alpha in the top byte).
        int first = x1, last = x0 - 1;
        for (int y = r.top; y < r.end(); ++y) {
            const auto* row = reinterpret_cast<const std::uint32_t*>(data + y * stride);
            for (int x = x0; x < std::min(first, x1); ++x)
                if ((row[x] >> 24) != 0xffu) {
                    first = x;
                    break;
                }
            for (int x = x1 - 1; x > std::max(last, first - 1); --x)
                if ((row[x] >> 24) != 0xffu) {
                    last = x;
                    break;
                }
            if (first < x1) last = std::max(last, first);
        }
        if (first > last) {
            put.push_back(c);
            growing = false;
            continue;
        }
        if (x0 < first) put.push_back({r, x0, first});
        if (last + 1 < x1) put.push_back({r, last + 1, x1});
        graphics::Area* d = growing ? &drawn.back() : nullptr;
        if (d && d->rows.end() == r.top) {
            d->rows.count += r.count;
            d->left = std::min(d->left, first);
            d->right = std::max(d->right, last + 1);
        } else {
            drawn.push_back({r, first, last + 1});
        }
        growing = true;
    }
}

vantel_core::Result<std::vector<std::uint8_t>> Offscreen::read_pixels() const {
    if (framebuffer_ == 0) return vantel_core::err("the offscreen framebuffer has been moved away");
    GLint previous = 0;
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &previous);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer_);
    const GLenum status = glCheckFramebufferStatus(GL_READ_FRAMEBUFFER);
    if (status != GL_FRAMEBUFFER_COMPLETE) {
        glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(previous));
        return vantel_core::err("the offscreen framebuffer of " + std::to_string(width()) + " × " +
                                std::to_string(height()) + " pixels is incomplete (" + gl_error_name(status) + ")");
    }
    const std::size_t row = static_cast<std::size_t>(width()) * 4;
    std::vector<std::uint8_t> bottom_up(row * height());
    glReadBuffer(GL_COLOR_ATTACHMENT0);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glPixelStorei(GL_PACK_ROW_LENGTH, 0);
    glReadPixels(0, 0, static_cast<GLsizei>(width()), static_cast<GLsizei>(height()), GL_RGBA, GL_UNSIGNED_BYTE,
                 bottom_up.data());
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(previous));
    // Any error still flagged, this read's or a pass's before it, leaves the pixels in doubt.
    const GLenum error = glGetError();
    if (error != GL_NO_ERROR) {
        while (glGetError() != GL_NO_ERROR) {}
        return vantel_core::err("GL reported " + gl_error_name(error) + " by the time the pixels were read");
    }
    // GL's rows run bottom up.
    std::vector<std::uint8_t> top_down(bottom_up.size());
    for (std::uint32_t y = 0; y < height(); ++y)
        std::memcpy(top_down.data() + y * row, bottom_up.data() + (height() - 1 - y) * row, row);
    return top_down;
}

}  // namespace vantel::present
