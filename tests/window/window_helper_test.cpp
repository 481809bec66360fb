// The window helper on a real window of the virtual display: where a warp puts the pointer, the
// modifier keys read from the server while another client holds them, and a helper without a
// window leaving the real one alone.
#include "vantel/window_helper_shim/window_helper.hpp"

#include <SDL.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "support/x11_video.hpp"

namespace {

using vantel::window_helper_shim::CursorIcon;
using vantel::window_helper_shim::ResizeDirection;
using vantel::window_helper_shim::SdlWindowHelper;

class ShownWindow : public ::testing::Test {
protected:
    void SetUp() override {
        vantel::test::open_x11_video("no display (run under xvfb-run)");
        window_ = SDL_CreateWindow("vantel helper test", 0, 0, 320, 200, SDL_WINDOW_SHOWN | SDL_WINDOW_BORDERLESS);
        ASSERT_NE(window_, nullptr) << SDL_GetError();
        SDL_PumpEvents();
    }
    void TearDown() override {
        if (window_) SDL_DestroyWindow(window_);
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }
    SDL_Window* window_ = nullptr;
};

// Holds a key down through the XTEST extension, as another program would, until destroyed.
class HeldKey {
public:
    explicit HeldKey(std::string key) : key_(std::move(key)) {
        held_ = std::system(("xdotool keydown " + key_).c_str()) == 0;
    }
    ~HeldKey() {
        if (held_) (void)std::system(("xdotool keyup " + key_).c_str());
    }
    bool held() const { return held_; }

private:
    std::string key_;
    bool held_ = false;
};

// The modifiers once Shift reads `shift`, or as they are after two seconds.
vantel::keymap::chord::Mods settled(const SdlWindowHelper& helper, bool shift) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    auto mods = helper.modifiers_now();
    while (mods.shift != shift && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        mods = helper.modifiers_now();
    }
    return mods;
}

TEST_F(ShownWindow, ACursorPositionLandsOnTheNearestPixel) {
    SdlWindowHelper helper(window_);
    struct Case {
        float x, y;
        double px, py;
    } cases[] = {{10.4f, 10.6f, 10, 11}, {20.5f, 30.5f, 21, 31}, {0.2f, 199.4f, 0, 199}};
    for (const Case& c : cases) {
        EXPECT_TRUE(helper.set_cursor_position(c.x, c.y));
        const auto at = helper.pointer_in_window();
        ASSERT_TRUE(at) << c.x << ", " << c.y;
        EXPECT_EQ(at->first, c.px) << c.x;
        EXPECT_EQ(at->second, c.py) << c.y;
    }
}

TEST_F(ShownWindow, ModifiersAreReadFromTheKeyboardWithoutAnyKeyEvent) {
    SdlWindowHelper helper(window_);
    EXPECT_FALSE(helper.modifiers_now().shift);
    {
        HeldKey shift("shift");
        ASSERT_TRUE(shift.held()) << "xdotool could not press Shift";
        // xdotool is another client of the server: its press is taken in its own time.
        const auto mods = settled(helper, true);
        EXPECT_TRUE(mods.shift);
        EXPECT_FALSE(mods.ctrl);
        EXPECT_FALSE(mods.alt);
        EXPECT_FALSE(mods.super_key);
    }
    EXPECT_FALSE(settled(helper, false).shift);
}

TEST_F(ShownWindow, WithoutAWindowNothingIsTouched) {
    SdlWindowHelper real(window_);
    ASSERT_TRUE(real.set_cursor_position(40, 50));
    // What the null helper could have changed; focus comes and goes with the pointer.
    constexpr Uint32 kState = SDL_WINDOW_SHOWN | SDL_WINDOW_HIDDEN | SDL_WINDOW_MAXIMIZED | SDL_WINDOW_MINIMIZED;
    SDL_PumpEvents();
    const Uint32 flags = SDL_GetWindowFlags(window_) & kState;

    auto none = vantel::window_helper_shim::no_window();
    none->drag_window();
    none->drag_resize_window(ResizeDirection::SouthEast);
    none->toggle_maximized();
    EXPECT_FALSE(none->is_maximized());
    none->minimize();
    none->set_cursor_icon(CursorIcon::Crosshair);
    none->set_cursor_visible(false);
    EXPECT_FALSE(none->set_cursor_position(100, 100));
    EXPECT_FALSE(none->grab_cursor());
    none->release_cursor();
    EXPECT_EQ(none->scale_factor(), 1.0f);
    EXPECT_EQ(none->modifiers_now(), vantel::keymap::chord::Mods{});
    EXPECT_FALSE(none->pointer_in_window());

    SDL_PumpEvents();
    const auto at = real.pointer_in_window();
    ASSERT_TRUE(at);
    EXPECT_EQ(*at, (std::pair<double, double>{40, 50}));
    EXPECT_EQ(SDL_GetWindowFlags(window_) & kState, flags);
    EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_ENABLE);
    EXPECT_EQ(SDL_GetRelativeMouseMode(), SDL_FALSE);
}

}  // namespace
