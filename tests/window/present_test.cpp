#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "support/gl_window.hpp"
#include "support/lattice_backdrop.hpp"
#include "support/splitmix.hpp"
#include "vantel/gpu/renderer.hpp"
#include "vantel/graphics/raster.hpp"
#include "vantel/graphics/scene.hpp"
#include "vantel/present/presenter.hpp"

namespace vantel {
namespace {

using graphics::Color;
using present::BackdropUniform;
using present::DitherPattern;

constexpr std::uint32_t kW = 150, kH = 90;  // neither a multiple of a tile's side

// Nothing in it is symmetric: an opaque red block top left, a translucent green band down the
// right, an antialiased triangle bottom left fading along a gradient.
graphics::Scene lopsided_scene() {
    graphics::Scene s;
    auto m = s.mark();
    s.rect({4, 3}, {40, 20});
    s.fill(s.since(m), Color{1.0f, 0.0f, 0.0f, 1.0f});
    m = s.mark();
    s.rect({110.5f, 0}, {131.25f, 90});
    s.fill(s.since(m), Color{0.1f, 0.8f, 0.3f, 0.45f});
    m = s.mark();
    s.move_to({8, 86});
    s.line_to({70.3f, 40.6f});
    s.line_to({95.7f, 88.2f});
    s.close();
    const graphics::GradientStop stops[] = {{0.0f, Color{0.9f, 0.6f, 0.1f, 1.0f}},
                                            {1.0f, Color{0.2f, 0.1f, 0.9f, 0.2f}}};
    s.fill(s.since(m), graphics::LinearGradient({8, 86}, {95, 40}, stops));
    return s;
}

graphics::Scene other_scene() {
    graphics::Scene s;
    const auto m = s.mark();
    s.rect({60, 50}, {140, 85});
    s.fill(s.since(m), Color{0.9f, 0.9f, 0.0f, 0.8f});
    return s;
}

BackdropUniform lattice(float scale, std::uint32_t flags) {
    return vantel_test_support::lattice_backdrop(scale, flags);
}

struct Named {
    const char* what;
    BackdropUniform u;
};

std::vector<Named> backdrops() {
    using namespace present;
    BackdropUniform thinned = lattice(0.5f, kLines | kDots | kKnockout);
    thinned.step = 2;  // every other line at half strength
    thinned.fine_alpha = 0.5f;
    thinned.stride = 1;
    // Every 32nd column and row of pixel centres lies exactly halfway between two marks: the
    // even one of the two must win on both sides, and lines this wide show which one did.
    BackdropUniform halfway = lattice(1.0f, kLines);
    halfway.camera[0] = halfway.camera[1] = 11.5f;
    halfway.line_half = 16.5f;
    // A falloff other than the default square goes through the power itself.
    BackdropUniform softer = lattice(1.0f, kLines | kDots | kSpotlight);
    softer.spot_falloff = 1.5f;
    softer.spot_radius = 300.0f;
    return {
        {"lines at scale 1", lattice(1.0f, kLines)},
        {"square dots at scale 2", lattice(2.0f, kDots)},
        {"lines, round dots and knockout at scale 2", lattice(2.0f, kLines | kDots | kKnockout | kRound)},
        {"lines and dots under the spotlight at scale 1", lattice(1.0f, kLines | kDots | kKnockout | kSpotlight)},
        {"a thinned lattice", thinned},
        {"a wider spotlight falling off more softly", softer},
        {"pixels halfway between marks", halfway},
        {"no lattice", lattice(1.0f, 0)},
    };
}

// The reference output of every target pixel, rows top first.
std::vector<std::uint8_t> expected(const BackdropUniform& u, const graphics::Image& frame, const present::Tile& tile) {
    std::vector<std::uint8_t> out;
    out.reserve(kW * kH * 4);
    for (std::uint32_t y = 0; y < kH; ++y)
        for (std::uint32_t x = 0; x < kW; ++x) {
            const auto px = present::fs_main(u, frame.pixel(static_cast<int>(x), static_cast<int>(y)), tile, x, y);
            out.insert(out.end(), px.begin(), px.end());
        }
    return out;
}

// At least 99.9 % of the pixels exactly as the reference, the rest within one level; alpha
// always full.
void expect_matches(const std::vector<std::uint8_t>& got, const std::vector<std::uint8_t>& want,
                    const std::string& what) {
    ASSERT_EQ(got.size(), want.size()) << what;
    std::size_t exact = 0, worst = 0;
    for (std::size_t p = 0; p < got.size(); p += 4) {
        bool same = true;
        for (std::size_t c = 0; c < 3; ++c) {
            const int d = std::abs(int(got[p + c]) - int(want[p + c]));
            worst = std::max<std::size_t>(worst, static_cast<std::size_t>(d));
            same = same && d == 0;
        }
        ASSERT_EQ(got[p + 3], 255) << what << " at pixel " << p / 4;
        exact += same;
    }
    const std::size_t pixels = got.size() / 4;
    EXPECT_GE(exact * 1000, pixels * 999) << what << ": " << pixels - exact << " of " << pixels << " pixels differ";
    EXPECT_LE(worst, 1u) << what;
}

std::array<std::uint8_t, 4> at(const std::vector<std::uint8_t>& rgba, std::uint32_t x, std::uint32_t y) {
    const std::size_t i = (static_cast<std::size_t>(y) * kW + x) * 4;
    return {rgba[i], rgba[i + 1], rgba[i + 2], rgba[i + 3]};
}

TEST(PresentPass, MatchesTheReferenceOverEveryBackdropAndPattern) {
    test::GlWindow window(kW, kH);
    gpu::Renderer renderer;
    gpu::FrameTexture& frame = window.surface().frame();
    auto drawn =
        gpu::render_to_texture(renderer, lopsided_scene(), frame, gpu::RenderParams{.width = kW, .height = kH}, {});
    ASSERT_TRUE(drawn.ok()) << drawn.error().message;
    const graphics::Image& image = *renderer.image();

    present::Presenter presenter;
    present::Offscreen target(kW, kH);
    for (DitherPattern pattern : {DitherPattern::Off, DitherPattern::Bayer, DitherPattern::BlueNoise}) {
        const present::Tile tile = present::tile(pattern);
        for (const Named& b : backdrops()) {
            const std::string what = std::string(b.what) + ", pattern " + std::to_string(int(pattern));
            presenter.present(frame.name(), target.framebuffer(), kW, kH, pattern, b.u);
            auto got = target.read_pixels();
            ASSERT_TRUE(got.ok()) << got.error().message;
            expect_matches(*got, expected(b.u, image, tile), what);
            // Right way up: the red block is at the top left, not the bottom left.
            EXPECT_EQ(at(*got, 20, 10), (std::array<std::uint8_t, 4>{255, 0, 0, 255})) << what;
            EXPECT_NE(at(*got, 20, kH - 1 - 10)[0], 255) << what;
        }
    }
}

// Each present shows the frame uploaded just before it; nothing is made per present, whatever
// the target, but the program of a backdrop's marks the first time they are shown.
TEST(PresentPass, EachFrameReadsBackItsOwnAndPresentsMakeNoObjects) {
    test::GlWindow window(kW, kH);
    gpu::Renderer renderer;
    gpu::FrameTexture& frame = window.surface().frame();
    present::Presenter presenter;
    const std::uint64_t made = presenter.objects_made();
    // Two programs of two shaders each (every mark, and the plain canvas), the vertex array and
    // buffer, the uniform buffer, three tiles.
    EXPECT_EQ(made, 12u);
    present::Offscreen first(kW, kH), second(kW, kH);
    const BackdropUniform u = backdrops()[2].u;
    const present::Tile tile = present::tile(DitherPattern::BlueNoise);

    std::vector<std::uint8_t> reads[2];
    const graphics::Scene scenes[2] = {lopsided_scene(), other_scene()};
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(
            gpu::render_to_texture(renderer, scenes[i], frame, gpu::RenderParams{.width = kW, .height = kH}, [&] {
                presenter.present(frame.name(), (i == 0 ? first : second).framebuffer(), kW, kH,
                                  DitherPattern::BlueNoise, u);
            }).ok());
        auto got = (i == 0 ? first : second).read_pixels();
        ASSERT_TRUE(got.ok()) << got.error().message;
        expect_matches(*got, expected(u, *renderer.image(), tile), "frame " + std::to_string(i));
        reads[i] = std::move(*got);
    }
    EXPECT_NE(reads[0], reads[1]);
    // The first target still holds the first frame.
    auto again = first.read_pixels();
    ASSERT_TRUE(again.ok());
    EXPECT_EQ(*again, reads[0]);
    presenter.present(frame.name(), first.framebuffer(), kW, kH, DitherPattern::Off, u);
    // The program of this backdrop's marks, made at its first present and kept for the others.
    EXPECT_EQ(presenter.objects_made(), made + 3);
}

// What the marks leave plain, drawn apart by the program of no marks, comes out byte for byte
// as every pixel drawn through the whole backdrop does, whole and in areas.
TEST(PresentPass, ThePlainCanvasDrawnApartIsTheSamePicture) {
    // Large enough for its areas to be split: a small one is drawn whole.
    constexpr std::uint32_t w = 640, h = 360;
    test::GlWindow window(w, h);
    gpu::Renderer renderer;
    gpu::FrameTexture& frame = window.surface().frame();
    ASSERT_TRUE(
        gpu::render_to_texture(renderer, lopsided_scene(), frame, gpu::RenderParams{.width = w, .height = h}, {}).ok());
    using namespace present;
    BackdropUniform fine = lattice(1.0f, kDots | kKnockout);
    fine.step = 4;
    fine.stride = 2;
    fine.fine_alpha = 0.4f;
    BackdropUniform cornered = lattice(0.75f, kDots | kSpotlight);
    cornered.spot_centre[0] = -30.0f;
    cornered.spot_centre[1] = 100.0f;
    cornered.spot_radius = 90.0f;
    cornered.spot_falloff = 1.5f;
    BackdropUniform wide = lattice(0.75f, kDots | kSpotlight);
    wide.spot_centre[0] = 320.0f;
    wide.spot_centre[1] = 180.0f;
    wide.spot_radius = 400.0f;
    const Named cases[] = {
        {"square dots under the light at scale 0.75", lattice(0.75f, kDots | kSpotlight)},
        {"round dots with knockout at scale 2", lattice(2.0f, kDots | kRound | kKnockout)},
        {"a thinned lattice", fine},
        {"a softer light off the corner", cornered},
        {"a light wider than the target", wide},
    };
    const graphics::Area areas[] = {{{7, 150}, 11, 600}, {{200, 120}, 0, static_cast<int>(w)}};
    Presenter split, whole(false);
    Offscreen a(w, h), b(w, h);
    for (const Named& c : cases)
        for (bool in_areas : {false, true}) {
            for (auto [presenter, target] : {std::pair{&split, &a}, std::pair{&whole, &b}}) {
                presenter->present(frame.name(), target->framebuffer(), w, h, DitherPattern::BlueNoise, c.u);
                // Drawn again in areas through another tile: outside them the first present stays.
                if (in_areas)
                    presenter->present_areas(frame.name(), target->framebuffer(), w, h, DitherPattern::Bayer, c.u,
                                             areas);
            }
            auto got = a.read_pixels(), want = b.read_pixels();
            ASSERT_TRUE(got.ok() && want.ok());
            EXPECT_EQ(*got, *want) << c.what << (in_areas ? ", in areas" : "");
        }
}

// Where the backdrop is the plain canvas, the shades measured once for every alpha and level at
// every threshold give each texel that is not opaque, at any pixel, what the pass itself draws
// there through the whole backdrop: a frame of random translucent texels is compared pixel for
// pixel over every part the marks leave plain.
TEST(PresentPass, ThePlainCanvasShadesAreThePassAtEveryPlainPixel) {
    constexpr std::uint32_t w = 640, h = 360;
    test::GlWindow window(w, h);
    using namespace present;
    BackdropUniform lit = lattice(0.75f, kDots | kKnockout | kSpotlight);
    lit.spot_centre[0] = 300.0f;
    lit.spot_centre[1] = 170.0f;
    lit.spot_radius = 150.0f;
    BackdropUniform tinted = lattice(1.0f, 0);
    tinted.bg[0] = 0.83f;
    tinted.bg[1] = 0.21f;
    tinted.bg[2] = 0.47f;
    tinted.bg[3] = 0.9f;
    const Named cases[] = {
        {"dots under the light at scale 0.75", lit},
        {"round dots at scale 2", lattice(2.0f, kDots | kRound)},
        {"a tinted canvas with no lattice", tinted},
    };
    graphics::Image image(static_cast<int>(w), static_cast<int>(h));
    vantel_test::SplitMix64 random(87);
    for (std::uint32_t y = 0; y < h; ++y)
        for (std::uint32_t x = 0; x < w; ++x) {
            const auto a = static_cast<std::uint8_t>(random() % 255);
            const auto level = [&] { return static_cast<std::uint8_t>(random() % (a + 1u)); };
            image.set_pixel(static_cast<int>(x), static_cast<int>(y), {level(), level(), level(), a});
        }
    gpu::FrameTexture frame(w, h);
    frame.upload(image);
    Presenter measuring, whole(false);
    Offscreen target(w, h);
    std::vector<graphics::Area> marked, plain;
    for (DitherPattern pattern : {DitherPattern::Off, DitherPattern::Bayer, DitherPattern::BlueNoise})
        for (const Named& c : cases) {
            const std::string what = std::string(c.what) + ", pattern " + std::to_string(int(pattern));
            PlainShades shades;
            shades.measure(measuring, c.u, pattern);
            ASSERT_TRUE(shades.measured(c.u, pattern)) << what;
            whole.present(frame.name(), target.framebuffer(), w, h, pattern, c.u);
            auto got = target.read_pixels();
            ASSERT_TRUE(got.ok()) << got.error().message;
            split_marks(c.u, {{0, static_cast<int>(h)}, 0, static_cast<int>(w)}, static_cast<int>(h), marked, plain);
            std::size_t compared = 0, differ = 0;
            for (const graphics::Area& p : plain)
                for (int y = p.rows.top; y < p.rows.end(); ++y)
                    for (int x = p.left; x < p.right; ++x) {
                        std::uint32_t shown = 0;
                        ASSERT_TRUE(shades.shade(image.row_words(y)[x], x, y, shown)) << what;
                        const std::uint8_t* px = got->data() + (static_cast<std::size_t>(y) * w + x) * 4;
                        const std::uint32_t want =
                            0xff000000u | std::uint32_t{px[0]} << 16 | std::uint32_t{px[1]} << 8 | px[2];
                        ++compared;
                        if (shown != want && differ++ == 0)
                            ADD_FAILURE() << what << ": the pass drew " << std::hex << want << " at " << std::dec << x
                                          << ", " << y << ", the shades give " << std::hex << shown;
                    }
            EXPECT_EQ(differ, 0u) << what << ", of " << compared;
            EXPECT_GE(compared * 2, static_cast<std::size_t>(w) * h) << what << ": most of the target is plain";
            // Shades of another canvas colour are not these.
            BackdropUniform other = c.u;
            other.bg[1] += 0.01f;
            EXPECT_FALSE(shades.measured(other, pattern)) << what;
            std::uint32_t shown = 0;
            EXPECT_FALSE(shades.shade(0xff102030u, 5, 5, shown)) << what << ": an opaque texel is no shade";
            EXPECT_FALSE(shades.shade(0x40ff0000u, 5, 5, shown)) << what << ": a level above its alpha is no texel";
        }
}

TEST(PresentPass, AnOffscreenTargetAfterTheWindowIsTheRightWayUp) {
    // The window's framebuffer counts its rows the other way inside the driver; a capture taken
    // after frames went to the window must still read top row first.
    test::GlWindow window(kW, kH);
    gpu::Renderer renderer;
    gpu::FrameTexture& frame = window.surface().frame();
    present::Presenter presenter;
    present::Offscreen target(kW, kH);
    const BackdropUniform u = backdrops()[0].u;
    const present::Tile tile = present::tile(DitherPattern::Bayer);
    for (int round = 0; round < 2; ++round) {
        // The window's back buffer, rows turned top first.
        std::vector<std::uint8_t> shown(static_cast<std::size_t>(kW) * kH * 4);
        ASSERT_TRUE(gpu::render_to_texture(
                        renderer, lopsided_scene(), frame, gpu::RenderParams{.width = kW, .height = kH},
                        [&] {
                            presenter.present(frame.name(), 0, kW, kH, DitherPattern::Bayer, u);
                            std::vector<std::uint8_t> rows(shown.size());
                            glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
                            glReadBuffer(GL_BACK);
                            glPixelStorei(GL_PACK_ALIGNMENT, 1);
                            glReadPixels(0, 0, kW, kH, GL_RGBA, GL_UNSIGNED_BYTE, rows.data());
                            const std::size_t stride = static_cast<std::size_t>(kW) * 4;
                            for (std::uint32_t y = 0; y < kH; ++y)
                                std::copy_n(rows.data() + (kH - 1 - y) * stride, stride, shown.data() + y * stride);
                            presenter.present(frame.name(), target.framebuffer(), kW, kH, DitherPattern::Bayer, u);
                        })
                        .ok());
        expect_matches(shown, expected(u, *renderer.image(), tile), "window, round " + std::to_string(round));
        auto got = target.read_pixels();
        ASSERT_TRUE(got.ok()) << got.error().message;
        expect_matches(*got, expected(u, *renderer.image(), tile), "round " + std::to_string(round));
        window.surface().swap();
    }
}

TEST(PresentPass, AnUnreadableTargetIsASentence) {
    test::GlWindow window(16, 16);
    present::Offscreen empty(0, 0);
    auto got = empty.read_pixels();
    ASSERT_FALSE(got.ok());
    EXPECT_NE(got.error().message.find("incomplete"), std::string::npos) << got.error().message;

    present::Offscreen kept(4, 2);
    present::Offscreen taken = std::move(kept);
    ASSERT_FALSE(kept.read_pixels().ok());
    auto fine = taken.read_pixels();
    ASSERT_TRUE(fine.ok()) << fine.error().message;
    EXPECT_EQ(fine->size(), 4u * 2u * 4u);
}

}  // namespace
}  // namespace vantel
