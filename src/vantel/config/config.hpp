/*
 * Defines the settings as nested plain records and ties their value types to the steppers and the
 * saved notation. Each record lists its keys once in `fields`, which hands a visitor the saved
 * name and a reference to the member, and `Config` passes its sections on in the same way. Small
 * types such as `NonZeroU8` and `BadgeTextSize` bring their own range check, and the codecs at the
 * end route saved numbers through it. Those codecs must be declared before anything reads or
 * writes a record that uses them.
 */
#pragma once
// The settings record: nine sections of keys, kept in "vantel-config.vset".
//
// Every key's one default is its member initialiser here. That value is the default record's,
// a missing section's, a missing key's and the catalogue row's reset and default test, so the
// four can never disagree. Reading starts from the default record; a record name before a
// parenthesis must be the record's own (`Config`, `General`, ...); unknown keys are skipped, a
// key given twice fails the read, and nothing read is clamped: only the checks the keys name
// (worker count, buffer size, badge size, a non-zero fade) refuse a value. Loaded from its file,
// a refused value resets only its own key. Writing gives every key in declared order.
#include <cstdint>
#include <set>
#include <string>
#include <string_view>

#include "vantel/config/browser_body.hpp"
#include "vantel/config/browser_spawns.hpp"
#include "vantel/config/collision_policy.hpp"
#include "vantel/config/dither.hpp"
#include "vantel/config/dock.hpp"
#include "vantel/config/gpu_api.hpp"
#include "vantel/config/panel_depth.hpp"
#include "vantel/config/preview_mode.hpp"
#include "vantel/config/preview_pack.hpp"
#include "vantel/config/setting.hpp"
#include "vantel/config/spawn_card.hpp"
#include "vantel/config/spawner.hpp"
#include "vantel/engine/buffer_frames.hpp"
#include "vantel/engine/run/count.hpp"
#include "vantel/engine/run/oversampling.hpp"
#include "vantel/engine/run/sync.hpp"
#include "vantel/fonts/embolden.hpp"
#include "vantel_core/notation/notation.hpp"
#include "vantel_core/result.hpp"
#include "vantel_dsp/buffer.hpp"
#include "vantel_dsp/formats/extract.hpp"
#include "vantel_dsp/formats/import.hpp"

namespace vantel::graphics::outline {
// A declaration is enough here, because `PanelCorners::outline` is only declared in this header;
// its definition needs the full type.
struct Outline;
}

namespace vantel::config {

// The saved names near the end of this header are a bare list of strings, tied to these values by
// position alone. A value added or moved here needs the same change there, as with the other enums
// below.
enum class FrameRateLimit : std::uint8_t { Fps30, Fps60, Fps90, Fps120, Fps144, Fps165, Fps240, Unlimited };
enum class ZoomDirection : std::uint8_t { ZoomsIn, ZoomsOut };
enum class ControlWheel : std::uint8_t { PassesThrough, Adjusts };
enum class GridShape : std::uint8_t { None, Dots, Lines, LinesAndDots };
enum class DotShape : std::uint8_t { Round, Square };
enum class MarkScale : std::uint8_t { Canvas, Screen };
enum class OpensOn : std::uint8_t { Used, Typical, Last };

// An unsigned byte that is never 0.
struct NonZeroU8 {
    // Starts at 1, so a default-constructed value already keeps the rule. The member is public,
    // and `NonZeroU8{3}` is built without a check; numbers from outside have to come through
    // `make`.
    std::uint8_t value = 1;
    static vantel_core::Result<NonZeroU8> make(std::uint32_t n);
    bool operator==(const NonZeroU8&) const = default;
};

// The text size of an attenuator badge's value, 11 to 16 pt.
class BadgeTextSize {
public:
    // `make` uses these two bounds both for its test and for its message, so changing them here
    // changes both.
    static constexpr std::uint8_t kMin = 11;
    static constexpr std::uint8_t kMax = 16;
    // Gives 11 pt, the lower bound, through the initialiser of `points_`.
    constexpr BadgeTextSize() = default;
    // Refuses any other number: "a badge's value is 11 to 16 pt, not {n}".
    static vantel_core::Result<BadgeTextSize> make(std::uint32_t points);
    constexpr std::uint8_t points() const { return points_; }
    bool operator==(const BadgeTextSize&) const = default;

private:
    // Private and unchecked: outside code gets a value only from the default constructor, from
    // `make` or by copying, so `points()` stays within the bounds.
    constexpr explicit BadgeTextSize(std::uint8_t p) : points_(p) {}
    std::uint8_t points_ = kMin;
};

struct General {
    static constexpr std::string_view notation_name = "General";
    bool autosave = true;
    std::uint32_t autosave_debounce_s = 2;
    bool show_hints = false;
    std::uint32_t hint_delay_ms = 400;
    FrameRateLimit frame_rate_limit = FrameRateLimit::Fps60;
    dock::DockSide prefs_dock = dock::DockSide::Left;
    gpu::Api graphics = gpu::Api::Auto;

    // The visitor is called with each key's saved name and its member. A member left out of this
    // list would still take part in `==` but would not reach the file.
    template <class V>
    void fields(V& v) {
        // The string is what the file holds, not the member's name. Renaming the string makes the
        // old key an unknown one, so its saved value is skipped and the default applies.
        v("autosave", autosave);
        v("autosave_debounce_s", autosave_debounce_s);
        v("show_hints", show_hints);
        v("hint_delay_ms", hint_delay_ms);
        v("frame_rate_limit", frame_rate_limit);
        v("prefs_dock", prefs_dock);
        v("graphics", graphics);
    }
    bool operator==(const General&) const = default;
};

struct Pointer {
    static constexpr std::string_view notation_name = "Pointer";
    std::uint32_t double_click_ms = 400;
    // A plain float without a check of its own: a number read from the file is kept as it is, and
    // whoever uses it must cope with values far from the default.
    float knob_sensitivity = 0.5f;
    float slider_sensitivity = 0.5f;
    float selector_sensitivity = 0.5f;
    float spinner_sensitivity = 1.0f;
    ZoomDirection zoom_direction = ZoomDirection::ZoomsIn;
    std::uint32_t zoom_speed = 70;
    std::uint32_t wheel_step = 48;
    ControlWheel control_wheel = ControlWheel::PassesThrough;
    std::uint32_t control_wheel_step = 12;

    template <class V>
    void fields(V& v) {
        v("double_click_ms", double_click_ms);
        v("knob_sensitivity", knob_sensitivity);
        v("slider_sensitivity", slider_sensitivity);
        v("selector_sensitivity", selector_sensitivity);
        v("spinner_sensitivity", spinner_sensitivity);
        v("zoom_direction", zoom_direction);
        v("zoom_speed", zoom_speed);
        v("wheel_step", wheel_step);
        v("control_wheel", control_wheel);
        v("control_wheel_step", control_wheel_step);
    }
    bool operator==(const Pointer&) const = default;
};

struct PanelCorners {
    static constexpr std::string_view notation_name = "PanelCorners";
    float radius = 12.0f;
    // May hold a number outside 0..1, since reading does not clamp: a saved 1.5 stays 1.5 in the
    // record and is limited to 1.0 only when the outline is made.
    float smoothing = 0.85f;

    // The panel outline: all four corners of `radius`, the profile of `smoothing` (clamped to
    // 0..1 by the profile).
    graphics::outline::Outline outline() const;

    template <class V>
    void fields(V& v) {
        v("radius", radius);
        v("smoothing", smoothing);
    }
    bool operator==(const PanelCorners&) const = default;
};

struct PanelBorder {
    static constexpr std::string_view notation_name = "PanelBorder";
    // A flag of its own, separate from the two numbers: hiding the border changes neither, so
    // showing it again brings back the same thickness and opacity.
    bool shown = false;
    float thickness = 2.0f;
    float opacity = 0.5f;

    template <class V>
    void fields(V& v) {
        v("shown", shown);
        v("thickness", thickness);
        v("opacity", opacity);
    }
    bool operator==(const PanelBorder&) const = default;
};

struct SelectorScale {
    static constexpr std::string_view notation_name = "SelectorScale";
    bool shown = true;
    // A plain byte, where 0 is a valid value, unlike `fade`.
    std::uint8_t clear = 2;
    // Built directly, without `make`, which is fine for a constant that is visibly not 0. A saved
    // `fade` of 0 is refused and falls back to this 3, while `shown` and `clear` keep what they
    // read.
    NonZeroU8 fade{3};

    template <class V>
    void fields(V& v) {
        v("shown", shown);
        v("clear", clear);
        v("fade", fade);
    }
    bool operator==(const SelectorScale&) const = default;
};

struct Look {
    static constexpr std::string_view notation_name = "Look";
    std::string theme = "Aura";
    // The order does not depend on how names were added, so equal sets compare equal and are
    // written alike: adding "b", "a", "b" holds "a", "b". Byte order puts capitals first, "Zed"
    // before "aura".
    std::set<std::string> hidden_themes;  // ascending byte order, no duplicates
    bool font_hinting = false;
    fonts::EmboldenConfig stem_darkening;
    present::DitherPattern dither = present::DitherPattern::BlueNoise;
    // The nested records below bring their own defaults: without a `corners` key the radius is
    // 12.0 and the smoothing 0.85.
    PanelCorners corners;
    PanelBorder border;
    SelectorScale selector_scale;
    BadgeTextSize atten_badge;

    template <class V>
    void fields(V& v) {
        v("theme", theme);
        v("hidden_themes", hidden_themes);
        v("font_hinting", font_hinting);
        v("stem_darkening", stem_darkening);
        v("dither", dither);
        v("corners", corners);
        v("border", border);
        v("selector_scale", selector_scale);
        v("atten_badge", atten_badge);
    }
    bool operator==(const Look&) const = default;
};

struct Canvas {
    static constexpr std::string_view notation_name = "Canvas";
    GridShape grid = GridShape::Dots;
    DotShape dot_shape = DotShape::Round;
    float dot_size = 2.2f;
    float line_thickness = 1.0f;
    MarkScale mark_scale = MarkScale::Canvas;
    float line_opacity = 0.4f;
    float dot_opacity = 0.7f;
    float min_screen_pitch = 12.0f;
    bool spotlight = true;
    float spotlight_radius = 560.0f;
    float spotlight_falloff = 2.0f;
    placement::CollisionPolicy collision = placement::CollisionPolicy::FindFree;

    // The keys are visited whatever the others hold. With `grid` set to `None` the dot and line
    // numbers are still saved, so choosing a shape again finds them unchanged.
    template <class V>
    void fields(V& v) {
        v("grid", grid);
        v("dot_shape", dot_shape);
        v("dot_size", dot_size);
        v("line_thickness", line_thickness);
        v("mark_scale", mark_scale);
        v("line_opacity", line_opacity);
        v("dot_opacity", dot_opacity);
        v("min_screen_pitch", min_screen_pitch);
        v("spotlight", spotlight);
        v("spotlight_radius", spotlight_radius);
        v("spotlight_falloff", spotlight_falloff);
        v("collision", collision);
    }
    bool operator==(const Canvas&) const = default;
};

struct Cords {
    static constexpr std::string_view notation_name = "Cords";
    // Held within 0..1 by `step_cord_opacity`, not by this record. From 0.5, five steps up reach
    // 1.0; a saved 1.7 stays until the next step, which brings it to 1.0 in either direction.
    float opacity = 0.5f;
    bool debug = false;

    template <class V>
    void fields(V& v) {
        v("opacity", opacity);
        v("debug", debug);
    }
    bool operator==(const Cords&) const = default;
};

// What a browser does while and after a module is taken from it. No default of its own: the
// holder gives it one, and a written record must hold every key.
struct BrowserSpawns {
    static constexpr std::string_view notation_name = "BrowserSpawns";
    // These three initialisers fill only a bare `BrowserSpawns{}`; both members of this type in
    // `Spawning` spell out their own values.
    browser::OnDrag drag = browser::OnDrag::Close;
    browser::OnPlace double_click = browser::OnPlace::Close;
    browser::OnPlace enter = browser::OnPlace::Close;

    template <class V>
    void fields(V& v) {
        // `required` instead of a plain call, because no single default fits both holders: a
        // missing `enter` would mean `Close` for the floating browser but `Stay` for the sidebar.
        v.required("drag", drag);
        v.required("double_click", double_click);
        v.required("enter", enter);
    }
    bool operator==(const BrowserSpawns&) const = default;
};

struct PreviewStyle {
    static constexpr std::string_view notation_name = "PreviewStyle";
    float spacing = 0.0f;  // in cells
    bool labels = true;
    previews::pack::Packing packing = previews::pack::Packing::Shelves;

    template <class V>
    void fields(V& v) {
        v("spacing", spacing);
        v("labels", labels);
        v("packing", packing);
    }
    bool operator==(const PreviewStyle&) const = default;
};

struct CardStyle {
    static constexpr std::string_view notation_name = "CardStyle";
    spawn_card::CardLayout layout = spawn_card::CardLayout::Horizontal;
    previews::Mode mode = previews::Mode::Previews;
    // Not the first enumerator: a zeroed `OpensOn` would be `Used`, so this initialiser is needed
    // for the default to be `Last`.
    OpensOn opens_on = OpensOn::Last;
    float scale = 1.0f;

    template <class V>
    void fields(V& v) {
        v("layout", layout);
        v("mode", mode);
        v("opens_on", opens_on);
        v("scale", scale);
    }
    bool operator==(const CardStyle&) const = default;
};

struct Spawning {
    static constexpr std::string_view notation_name = "Spawning";
    dock::DockSide browser_dock = dock::DockSide::Left;
    // Filled by position: drag, double click, enter. The last two share a type, so swapping them
    // would compile without a word.
    BrowserSpawns floating{browser::OnDrag::Close, browser::OnPlace::Close, browser::OnPlace::Close};
    browser::Pin floating_pin = browser::Pin::Loose;
    // Differs from the floating browser in all three values: the sidebar steps aside during a drag
    // and stays open after a module is placed.
    BrowserSpawns sidebar{browser::OnDrag::StepAside, browser::OnPlace::Stay, browser::OnPlace::Stay};
    browser::body::Focus sidebar_focus = browser::body::Focus::Canvas;
    bool select_spawned = true;
    PreviewStyle previews;
    // The key is `in_place`, but the record name in front of its parenthesis is `CardStyle`, as
    // the type declares it.
    CardStyle in_place;
    spawner::Stickiness palette = spawner::Stickiness::Lands;

    template <class V>
    void fields(V& v) {
        v("browser_dock", browser_dock);
        v("floating", floating);
        v("floating_pin", floating_pin);
        v("sidebar", sidebar);
        v("sidebar_focus", sidebar_focus);
        v("select_spawned", select_spawned);
        v("previews", previews);
        v("in_place", in_place);
        v("palette", palette);
    }
    bool operator==(const Spawning&) const = default;
};

struct Tracker {
    static constexpr std::string_view notation_name = "Tracker";
    std::uint16_t page_step = 16;
    bool cursor_wrap = true;
    // `step_octave` keeps this within 0..7, but reading accepts any byte. A saved 200 becomes 7 at
    // the next step, up or down.
    std::uint8_t octave = 4;
    // `set_edit_step` limits this to 64 and lets 0 through, which is why it is a plain byte and
    // not a `NonZeroU8`.
    std::uint8_t edit_step = 1;

    template <class V>
    void fields(V& v) {
        v("page_step", page_step);
        v("cursor_wrap", cursor_wrap);
        v("octave", octave);
        v("edit_step", edit_step);
    }
    bool operator==(const Tracker&) const = default;
};

struct Engine {
    static constexpr std::string_view notation_name = "Engine";
    // The braces take the type's own default, so changing the number of workers a new user gets
    // means changing `WorkerCount`, not this line.
    engine::count::WorkerCount threads{};  // four workers
    engine::sync::SyncMode sync = engine::sync::SyncMode::Calm;
    engine::BufferFrames buffer_frames = engine::BufferFrames::N1024;
    vantel_dsp::buffer::SubBlockPreset sub_block = vantel_dsp::buffer::SubBlockPreset::Samples64;
    engine::Oversampling oversampling = engine::Oversampling::Off;
    vantel_dsp::formats::import::MasterHighPass master_high_pass = vantel_dsp::formats::import::MasterHighPass::Guarded;
    vantel_dsp::formats::extract::TrackAxis track_axis = vantel_dsp::formats::extract::TrackAxis::Instrument;
    // Turned into bytes at 64 bits: the default 512 gives 536,870,912, and even the largest 32-bit
    // number stays below 2^52, so the product cannot overflow.
    std::uint32_t max_sample_mb = 512;  // units of 2^20 bytes

    // The largest sample file a load accepts, in bytes (4096 MB is 2^32, kept whole).
    std::uint64_t max_sample_bytes() const { return std::uint64_t{max_sample_mb} * 1'048'576u; }

    // `threads`, `sync`, `buffer_frames` and `oversampling` are saved through the codecs at the
    // end of this header. As a template, this body is compiled only when a visitor is used, by
    // which time they are declared.
    template <class V>
    void fields(V& v) {
        v("threads", threads);
        v("sync", sync);
        v("buffer_frames", buffer_frames);
        v("sub_block", sub_block);
        v("oversampling", oversampling);
        v("master_high_pass", master_high_pass);
        v("track_axis", track_axis);
        v("max_sample_mb", max_sample_mb);
    }
    bool operator==(const Engine&) const = default;
};

struct Debug {
    static constexpr std::string_view notation_name = "Debug";
    // This flag, `stats` and `layout` are each flipped by an action of their own in `perform`, so
    // they can be on in any combination.
    bool show_jobs = false;
    bool stats = false;
    bool layout = false;
    module_panel::PanelDepth panel_depth = module_panel::PanelDepth::Everything;
    // `step_lod_waveforms` doubles or halves this: from 2.0, two steps up reach its limit of 8.0
    // and three steps down (1.0, 0.5, 0.25) reach the lower one.
    float lod_waveforms = 2.0f;

    template <class V>
    void fields(V& v) {
        v("show_jobs", show_jobs);
        v("stats", stats);
        v("layout", layout);
        v("panel_depth", panel_depth);
        v("lod_waveforms", lod_waveforms);
    }
    bool operator==(const Debug&) const = default;
};

namespace legacy {
// Only named here, which is enough for the reference that `Config::from` takes; callers that build
// one need its definition.
struct LegacyConfig;
}

struct Config {
    static constexpr std::string_view notation_name = "Config";
    // A key whose value does not read takes its default, told in the log; the other keys of the
    // file are kept (one mistyped number does not reset every setting).
    static constexpr bool keeps_readable_fields = true;
    // The sections have no initialisers here, so `Config{}` is put together from the defaults each
    // section declares.
    General general;
    Pointer pointer;
    Look look;
    Canvas canvas;
    Cords cords;
    Spawning spawning;
    Tracker tracker;
    Engine engine;
    Debug debug;

    // The older flat layout converted key by key; what it lacks takes its default. Never fails.
    static Config from(legacy::LegacyConfig&& older);

    template <class V>
    void fields(V& v) {
        v("general", general);
        v("pointer", pointer);
        v("look", look);
        v("canvas", canvas);
        v("cords", cords);
        v("spawning", spawning);
        v("tracker", tracker);
        v("engine", engine);
        // This key names a whole section. `cords` has a flag that is also called `debug`, and the
        // two are separate settings.
        v("debug", debug);
    }
    // Compares through all sections down to the single keys. Floats compare by value, so a NaN in
    // a float key makes a record unequal even to its own copy.
    bool operator==(const Config&) const = default;
};

}  // namespace vantel::config

// ---- stepper values ----

template <>
struct vantel::config::setting::Stepped<vantel::config::BadgeTextSize> {
    // The step is the point size itself, not an index: 14 gives 14 pt. A stepper must stay within
    // 11 to 16, since any other number ends in `stepper_out_of_range`, which must not return
    // because the value is taken right after.
    static BadgeTextSize from_step(std::uint32_t step) {
        auto made = BadgeTextSize::make(step);
        if (!made) stepper_out_of_range();
        return *made;
    }
};

template <>
struct vantel::config::setting::Stepped<vantel::config::NonZeroU8> {
    // Here too the step is the number itself, from 1 to 255; 0 ends in `stepper_out_of_range`.
    static NonZeroU8 from_step(std::uint32_t step) {
        auto made = NonZeroU8::make(step);
        if (!made) stepper_out_of_range();
        return *made;
    }
};

template <>
struct vantel::config::setting::Stepped<vantel::engine::count::WorkerCount> {
    // Outside 1..16: "worker stepper stays in 1..=16".
    static engine::count::WorkerCount from_step(std::uint32_t step) {
        // Gives the count directly, with no result to unwrap: the range check belongs to
        // `WorkerCount` itself.
        return engine::count::WorkerCount::from_step(step);
    }
};

// ---- saved forms ----

#define VANTEL_CONFIG_ENUM(T, N, ...)                                           \
    template <>                                                                 \
    struct vantel_core::notation::EnumNames<vantel::config::T> {                \
        static constexpr std::string_view name = #T;                            \
        static constexpr std::array<std::string_view, N> variants{__VA_ARGS__}; \
    };
// The number must match the count of names: with more names than that the array does not compile,
// with fewer it ends in empty ones. The names follow the order in which the enumerators are
// declared.
VANTEL_CONFIG_ENUM(FrameRateLimit, 8, "Fps30", "Fps60", "Fps90", "Fps120", "Fps144", "Fps165", "Fps240", "Unlimited")
VANTEL_CONFIG_ENUM(ZoomDirection, 2, "ZoomsIn", "ZoomsOut")
VANTEL_CONFIG_ENUM(ControlWheel, 2, "PassesThrough", "Adjusts")
VANTEL_CONFIG_ENUM(GridShape, 4, "None", "Dots", "Lines", "LinesAndDots")
VANTEL_CONFIG_ENUM(DotShape, 2, "Round", "Square")
VANTEL_CONFIG_ENUM(MarkScale, 2, "Canvas", "Screen")
VANTEL_CONFIG_ENUM(OpensOn, 3, "Used", "Typical", "Last")
#undef VANTEL_CONFIG_ENUM

template <>
struct vantel_core::notation::Codec<vantel::config::NonZeroU8> {
    // Saved as a bare number, `3`, with no record name or parentheses around it.
    static void write(Writer& w, const vantel::config::NonZeroU8& v) { w.write_uint(v.value); }
    static void read(Reader& r, vantel::config::NonZeroU8& v);
};

template <>
struct vantel_core::notation::Codec<vantel::config::BadgeTextSize> {
    static void write(Writer& w, const vantel::config::BadgeTextSize& v) { w.write_uint(v.points()); }
    // Defined in the source file, where the number goes through `make`, so a saved 17 is refused
    // with that function's message.
    static void read(Reader& r, vantel::config::BadgeTextSize& v);
};

// The engine's values as the settings file holds them: the worker count and the buffer size by
// their numbers, the sync mode with its two older names, oversampling by name.
template <>
struct vantel_core::notation::Codec<vantel::engine::count::WorkerCount> {
    // The number comes from `to_saved` and is read back by `from_saved`; the two must stay a pair,
    // or a saved count would not return as itself.
    static void write(Writer& w, const vantel::engine::count::WorkerCount& v) { w.write_uint(v.to_saved()); }
    static void read(Reader& r, vantel::engine::count::WorkerCount& v);
};

template <>
struct vantel_core::notation::Codec<vantel::engine::BufferFrames> {
    static void write(Writer& w, const vantel::engine::BufferFrames& v) { w.write_uint(vantel::engine::to_saved(v)); }
    static void read(Reader& r, vantel::engine::BufferFrames& v);
};

template <>
struct vantel_core::notation::Codec<vantel::engine::sync::SyncMode> {
    // The name comes from the engine's `to_saved`, not from a list in this header, so a new mode
    // needs its saved name there and in the matching `sync_mode_from_saved`.
    static void write(Writer& w, const vantel::engine::sync::SyncMode& v) { w.name(vantel::engine::sync::to_saved(v)); }
    static void read(Reader& r, vantel::engine::sync::SyncMode& v);
};

template <>
struct vantel_core::notation::Codec<vantel::engine::Oversampling> {
    // Written as a bare name, which the reader takes back as an identifier, so saved names have to
    // be valid identifiers.
    static void write(Writer& w, const vantel::engine::Oversampling& v) { w.name(vantel::engine::to_saved(v)); }
    static void read(Reader& r, vantel::engine::Oversampling& v);
};
