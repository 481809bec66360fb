/*
 * Draws small scenes through gpu::render_to_texture into the frame texture of a GL window, then
 * checks the bytes read back and the renderer's own record of its work. Each test makes its window
 * first, since the GL calls after it need a current context. One renderer and one texture serve
 * all the frames of a test, so what a later call draws depends on what the earlier ones left
 * behind. Resizing the surface is how the tests make the renderer start over.
 */
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "support/gl_window.hpp"
#include "vantel/gpu/gl.hpp"
#include "vantel/gpu/renderer.hpp"
#include "vantel/graphics/raster.hpp"
#include "vantel/graphics/scene.hpp"

namespace vantel {
namespace {

TEST(GpuSurface, DrawsWithACoreContextAndNamesTheAdapter) {
    test::GlWindow w(64, 32);
    const auto& a = w.surface().adapter();
    EXPECT_EQ(a.backend, "Gl");
    EXPECT_FALSE(a.name.empty());
    // The adapter's name decides the expected type, so the test holds both on a software
    // rasteriser and on real hardware.
    EXPECT_EQ(a.device_type, a.name.find("llvmpipe") != std::string::npos ? "Cpu" : "Other");
    GLint major = 0, minor = 0;
    glGetIntegerv(GL_MAJOR_VERSION, &major);
    glGetIntegerv(GL_MINOR_VERSION, &minor);
    // Folds the version into one number, so 3.3 gives 33 and 4.6 gives 46; anything from 3.3 up
    // passes.
    EXPECT_GE(major * 10 + minor, 33);
    EXPECT_EQ(w.surface().frame().width(), 64u);
    EXPECT_EQ(w.surface().frame().height(), 32u);
    w.surface().resize(20, 10);
    EXPECT_EQ(w.surface().frame().width(), 20u);
    EXPECT_EQ(w.surface().frame().height(), 10u);
}

// The frame reaches the texture as Cairo drew it, row 0 on top, and the tail runs once after it.
TEST(GpuSurface, RenderToTextureUploadsTheSceneThenCallsTheTailOnce) {
    test::GlWindow w(8, 4);
    gpu::Renderer renderer;
    graphics::Scene scene;
    const auto mark = scene.mark();
    // The two points are opposite corners: this covers the full width of row 0 and leaves rows 1
    // to 3 empty.
    scene.rect({0, 0}, {8, 1});
    scene.fill(scene.since(mark), graphics::Color{1.0f, 0.0f, 0.0f, 1.0f});
    int tails = 0;
    gpu::FrameTexture& frame = w.surface().frame();
    auto done =
        gpu::render_to_texture(renderer, scene, frame, gpu::RenderParams{.width = 8, .height = 4}, [&] { ++tails; });
    ASSERT_TRUE(done.ok()) << done.error().message;
    EXPECT_EQ(tails, 1);

    std::vector<unsigned char> px(8 * 4 * 4);
    glBindTexture(GL_TEXTURE_2D, frame.name());
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
    EXPECT_EQ(px[0], 255);  // the top row, red
    EXPECT_EQ(px[3], 255);
    // Eight pixels of four bytes make a 32-byte row, so byte 64 starts row 2, and adding 3 reaches
    // the alpha of its first pixel.
    const std::size_t below = 8 * 4 * 2;
    EXPECT_EQ(px[below + 3], 0);  // transparent where nothing is drawn

    // A zero width is refused with an error, and the tail must not run: the count stays at the 1
    // left by the good frame.
    auto empty =
        gpu::render_to_texture(renderer, scene, frame, gpu::RenderParams{.width = 0, .height = 4}, [&] { ++tails; });
    ASSERT_FALSE(empty.ok());
    EXPECT_EQ(empty.error().message, "the frame is 0 × 4 pixels");
    EXPECT_EQ(tails, 1);
}

// A frame whose scene is the one the texture holds is neither replayed nor uploaded, but its tail
// still runs; another scene, another base colour or a texture made anew draws again.
TEST(GpuSurface, ASteadyFrameOnlyRunsTheTail) {
    test::GlWindow w(8, 4);
    gpu::Renderer renderer;
    // Fills one full-width row: y = 0 gives the top row and y = 3 the bottom row of the four.
    auto red_row = [](float y) {
        graphics::Scene scene;
        const auto mark = scene.mark();
        scene.rect({0, y}, {8, y + 1});
        scene.fill(scene.since(mark), graphics::Color{1.0f, 0.0f, 0.0f, 1.0f});
        return scene;
    };
    const graphics::Scene top = red_row(0), bottom = red_row(3);
    int tails = 0;
    // Draws one frame and returns whether the renderer took it as steady. The tail is counted
    // whether or not anything was drawn.
    auto render = [&](const graphics::Scene& scene, graphics::Color base = {0, 0, 0, 0}) {
        const auto params = gpu::RenderParams{.base = base, .width = 8, .height = 4};
        EXPECT_TRUE(gpu::render_to_texture(renderer, scene, w.surface().frame(), params, [&] { ++tails; }).ok());
        return renderer.last_steady();
    };
    // The steps share one renderer and texture, so their order is part of the test: each
    // expectation is relative to the step before. Going back to the first scene draws again
    // because the texture holds the other one by then.
    struct Step {
        const char* what;
        std::function<bool()> frame;
        bool steady;
    };
    const Step steps[] = {
        {"the first frame", [&] { return render(top); }, false},
        {"the same scene", [&] { return render(top); }, true},
        {"another scene", [&] { return render(bottom); }, false},
        {"the first scene again", [&] { return render(top); }, false},
        {"another base",
         [&] {
             return render(top, {0, 0, 0, 1});
         },
         false},
        {"a texture made anew at the same size",
         [&] {
             // Goes through another size so that the return to 8 by 4 makes a new texture. Scene
             // and base equal those of the previous step, leaving the texture as the only reason
             // to draw.
             w.surface().resize(4, 2);
             w.surface().resize(8, 4);
             return render(top, {0, 0, 0, 1});
         },
         false},
        {"steady again",
         [&] {
             return render(top, {0, 0, 0, 1});
         },
         true},
    };
    int expected_tails = 0;
    for (const Step& step : steps) {
        EXPECT_EQ(step.frame(), step.steady) << step.what;
        EXPECT_EQ(tails, ++expected_tails) << step.what;
    }
    // Of the seven steps two are steady, which leaves five that rasterise.
    EXPECT_EQ(renderer.rasterised(), 5u);
    // What a steady frame shows is still the scene's.
    std::vector<unsigned char> px(8 * 4 * 4);
    glBindTexture(GL_TEXTURE_2D, w.surface().frame().name());
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
    EXPECT_EQ(px[0], 255);
}

// A frame that changed one stripe replays and uploads the rows it touches only, and the texture
// then holds what drawing the whole frame anew gives.
TEST(GpuSurface, AFrameThatChangedAStripeUploadsOnlyItsRows) {
    test::GlWindow w(64, 64);
    gpu::Renderer renderer;
    auto stripes = [](float green) {
        graphics::Scene scene;
        for (int i = 0; i < 8; ++i) {
            const auto mark = scene.mark();
            // The half-pixel edges leave border pixels partly covered. Together with the 0.9
            // alpha, this makes the result depend on what lies beneath, so painting a stripe over
            // its old pixels without clearing them would show in the comparison below.
            scene.rect({2.5, i * 8.0 + 0.5}, {61.5, i * 8.0 + 4.5});
            // Only stripe 4, from y = 32.5 to 36.5, takes the argument; two scenes with different
            // greens differ nowhere else.
            scene.fill(scene.since(mark), graphics::Color{0.8f, i == 4 ? green : 0.2f, 0.1f, 0.9f});
        }
        return scene;
    };
    const auto params = gpu::RenderParams{.width = 64, .height = 64};
    auto texture = [&] {
        std::vector<unsigned char> px(64 * 64 * 4);
        glBindTexture(GL_TEXTURE_2D, w.surface().frame().name());
        glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
        return px;
    };
    ASSERT_TRUE(gpu::render_to_texture(renderer, stripes(0.2f), w.surface().frame(), params, {}).ok());
    EXPECT_EQ(renderer.last_rows(), 64);
    ASSERT_TRUE(gpu::render_to_texture(renderer, stripes(0.9f), w.surface().frame(), params, {}).ok());
    // More than zero rows shows that the change was noticed. The stripe touches five rows, 32 to
    // 36, and the limit of 8 leaves room for a small margin.
    EXPECT_GT(renderer.last_rows(), 0);
    EXPECT_LE(renderer.last_rows(), 8) << "the stripe at rows 32 to 37";
    // Copied before the resizes, which discard the partly updated texture.
    const auto kept = texture();
    w.surface().resize(4, 2);
    w.surface().resize(64, 64);
    ASSERT_TRUE(gpu::render_to_texture(renderer, stripes(0.9f), w.surface().frame(), params, {}).ok());
    EXPECT_EQ(renderer.last_rows(), 64);
    // Every byte must match, both in the rows replaced and in those left from the first frame.
    EXPECT_EQ(texture(), kept);
}

}  // namespace
}  // namespace vantel
