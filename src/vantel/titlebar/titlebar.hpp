#pragma once
// The window's own title bar: its layout and drawing, what a point hits, which edge a press
// would resize, double clicks on the empty area, the output meter and the pulsing icons.
#include <array>
#include <chrono>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "vantel/fonts/fonts.hpp"
#include "vantel/surface/scaled.hpp"
#include "vantel/utils/geometry.hpp"
#include "vantel/widgets/meter.hpp"
#include "vantel/widgets/staging.hpp"

struct SDL_Window;

namespace vantel::drawing {
class DspPerformance;
}
namespace vantel::theme {
class Theme;
}

namespace vantel::titlebar {

using graphics::Color;
using graphics::Point;
using graphics::Rect;

inline constexpr float kHeight = 28.0f;

enum class HitCode : std::uint8_t {
    WindowButton = 1,
    MarkButton,
    TextButton,
    DocumentName,
    ThemeControl,
    DspLoad,
    ZoomValue,
    ZoomStep,
    OversamplingBadge,
    Mute,
    Empty,
};
struct TitlebarHit {
    HitCode code = HitCode::Empty;
    std::uint8_t payload = 0;  // WindowButton: Close 0, Maximise 1, Minimise 2; TextButton: 0 Preferences, 1 Modules;
                               // ZoomStep: 0 out, 1 in
    bool operator==(const TitlebarHit&) const = default;
};
inline constexpr std::uint8_t kClose = 0, kMaximise = 1, kMinimise = 2;

enum class ResizeDir : std::uint8_t { North, South, East, West, NorthEast, NorthWest, SouthEast, SouthWest };

struct OutputLevelSample {
    float peak_l = 0, peak_r = 0, rms_l = 0, rms_r = 0;
};

// The stereo output meter: readings held until audible, then the level ballistics and the clip
// lamps' hold.
class Meter {
public:
    void push(widgets::staging::Clock::time_point audible_at, OutputLevelSample s) { staged_.push(audible_at, s); }
    void advance(float dt, widgets::staging::Clock::time_point now, widgets::staging::Clock::duration delay);
    const widgets::meter::LevelBallistics& levels() const { return levels_; }
    float clip_hold(int channel) const { return clip_hold_[channel == 0 ? 0 : 1]; }

private:
    widgets::staging::Audible<OutputLevelSample> staged_;
    widgets::meter::LevelBallistics levels_;
    std::array<float, 2> clip_hold_{0.0f, 0.0f};
};

// The project name as last drawn, for the rename field to sit exactly over it.
struct TitleFit {
    float text_x = 0, text_y = 0, text_w = 0, text_h = 0;
    Rect box;
    float font_size = 12.0f;
    float scale = 1.0f;
};

struct TitlebarContext {
    const drawing::DspPerformance* performance = nullptr;
    // Draws the rename field over the name box while the name is edited.
    std::function<void(surface::ScaledGraphics&, Rect)> rename_field;
    const theme::Theme* theme = nullptr;
    std::string_view document_name = "Untitled";
    bool unsaved = false;
    float zoom = 1.0f;
    float menu_open = 0.0f;    // eased openness of a menu hanging under the bar
    float picker_open = 0.0f;  // and of the theme picker
    bool prefs_right = false, prefs_shown = false, sidebar_right = false, sidebar_shown = false;
};

// The laid-out elements of one draw, in window pixels.
struct Layout {
    Rect bar, mark, window_buttons, mute, meter, load, zoom, swatch, theme_name, theme_control, name_box;
    std::array<std::optional<Rect>, 2> text_buttons;  // Preferences, Modules
    std::optional<Rect> badge;
    float scale = 1.0f;
};

// What the title bar's readouts that move without a user draw: the meter's bar ends and clip
// lamps, the load's figure and outline, the pulses of the mute and the badge. Two frames drawn at
// the same layout with equal faces draw these readouts alike.
struct ReadoutFace {
    std::array<float, 4> bars{};  // peak, then RMS, of each channel, in whole pixels
    std::array<bool, 2> clips{};
    long load_percent = 0;
    bool overloaded = false;
    std::vector<Point> outline;  // empty when flat along the bottom
    std::optional<float> mute_pulse, badge_pulse;
    bool operator==(const ReadoutFace&) const = default;
};

class Titlebar {
public:
    explicit Titlebar(bool oversampling);

    void draw(surface::ScaledGraphics& g, fonts::Fonts& fonts, float width, float scale, const TitlebarContext& ctx);
    std::optional<TitlebarHit> hit(float x, float y) const;
    static std::optional<ResizeDir> resize_edge(float x, float y, float width, float height, float factor,
                                                bool maximised);
    bool take_double_click(float x, float y, widgets::staging::Clock::time_point now,
                           std::chrono::milliseconds interval, float scale);
    void push_levels(widgets::staging::Clock::time_point audible_at, OutputLevelSample s) {
        meter_.push(audible_at, s);
    }
    void advance(float dt, widgets::staging::Clock::time_point now, widgets::staging::Clock::duration delay);
    std::optional<TitlebarHit> hinted() const;
    void set_oversampling(bool on);
    // The face the next draw gives its readouts, at the layout drawn last, into `out` (its
    // storage reused); false before the first draw.
    bool readout_face(const drawing::DspPerformance* performance, ReadoutFace& out) const;

    const std::optional<Layout>& layout() const { return layout_; }
    const std::optional<TitleFit>& title_fit() const { return fit_; }
    const Meter& meter() const { return meter_; }
    float mute_phase() const { return mute_phase_; }
    float badge_phase() const { return badge_phase_; }
    bool oversampling() const { return oversampling_; }

    std::optional<TitlebarHit> hovered;
    std::optional<TitlebarHit> pressed;
    bool output_muted = false;

private:
    Layout lay_out(fonts::Fonts& fonts, float width, float s, const TitlebarContext& ctx);
    void draw_load(surface::ScaledGraphics& g, fonts::Fonts& fonts, const TitlebarContext& ctx, float s);
    void draw_meter(surface::ScaledGraphics& g, const TitlebarContext& ctx, float s);

    std::array<fonts::TextCache, 2> toggles_;
    fonts::TextCache name_cache_, theme_cache_, load_cache_, zoom_cache_;
    std::string fitted_from_, fitted_name_;
    std::uint32_t fitted_width_ = 0;
    bool have_fit_ = false;
    std::string load_text_;
    std::vector<Point> graph_;
    Meter meter_;
    std::optional<std::pair<Point, widgets::staging::Clock::time_point>> last_press_;
    std::optional<Layout> layout_;
    std::optional<TitleFit> fit_;
    float mute_phase_ = 0.0f, badge_phase_ = 0.0f;
    bool oversampling_ = false;
};

// The shadow around the borderless window. Linux desktops draw it (or not) by themselves; there
// is nothing to ask of them.
struct WindowChrome {
    static void cast_shadow(SDL_Window*) {}
};

// The opacity factor of a pulsing icon: 0.35 at phase 0, 1 at phase 0.5.
float pulse(float phase);

// Eight rounded squares in a 4 x 2 grid at a pitch of 6k, each 5k wide.
void draw_swatch_grid(surface::ScaledGraphics& g, float x, float y, std::span<const Color, 8> colors, float k);

// The mark's cord: 17 points from its right end to its left, on the cubic hanging between two
// jacks of a box of size S centred on `centre`, the ends on y0 - 0.42 x 0.276 S.
std::array<Point, 17> mark_points(float centre, float y0, float size);

// The load history's outline inside (left, top, right, bottom): 30 values oldest first, the
// newest `phase` of a step from the right edge; closed along the right and bottom edges.
void load_outline(std::span<const float> values, float phase, float right, float bottom, float step, float height,
                  std::vector<Point>& out);

}  // namespace vantel::titlebar
