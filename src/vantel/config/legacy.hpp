#pragma once
// The older flat layout of the settings file: one record of 24 keys with three small nested
// records, recognised by its top-level `threads`. Read and converted (`Config::from`), never
// written.
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "vantel/config/config.hpp"

namespace vantel::config::legacy {

struct LegacyGrid {
    static constexpr std::string_view notation_name = "LegacyGrid";
    GridShape shape = GridShape::Dots;
    placement::CollisionPolicy collision = placement::CollisionPolicy::FindFree;
    float line_opacity = 0.4f;
    float dot_opacity = 0.7f;
    float min_screen_pitch = 12.0f;
    // Missing is a radius of 560; an explicit `None` is no spotlight.
    std::optional<float> spotlight_screen_radius = 560.0f;
    float spotlight_falloff = 2.0f;

    template <class V>
    void fields(V& v) {
        v("shape", shape);
        v("collision", collision);
        v("line_opacity", line_opacity);
        v("dot_opacity", dot_opacity);
        v("min_screen_pitch", min_screen_pitch);
        v("spotlight_screen_radius", spotlight_screen_radius);
        v("spotlight_falloff", spotlight_falloff);
    }
};

struct LegacySidebar {
    static constexpr std::string_view notation_name = "LegacySidebar";
    dock::DockSide side = dock::DockSide::Left;

    template <class V>
    void fields(V& v) {
        v("side", side);
    }
};

struct LegacyFamilyEmbolden {
    static constexpr std::string_view notation_name = "LegacyFamilyEmbolden";
    std::optional<fonts::EmboldenProfile> extra_light;
    std::optional<fonts::EmboldenProfile> light;
    std::optional<fonts::EmboldenProfile> regular;
    std::optional<fonts::EmboldenProfile> medium;

    template <class V>
    void fields(V& v) {
        v("extra_light", extra_light);
        v("light", light);
        v("regular", regular);
        v("medium", medium);
    }
};

struct LegacyEmbolden {
    static constexpr std::string_view notation_name = "LegacyEmbolden";
    LegacyFamilyEmbolden mono;
    LegacyFamilyEmbolden display;

    template <class V>
    void fields(V& v) {
        v("mono", mono);
        v("display", display);
    }
};

struct LegacyConfig {
    static constexpr std::string_view notation_name = "LegacyConfig";
    std::optional<std::string> theme;
    std::set<std::string> hidden_themes;
    std::optional<bool> debug;
    std::optional<bool> cord_debug;
    std::optional<float> cord_opacity;
    std::optional<bool> show_jobs;
    engine::count::WorkerCount threads{};
    engine::sync::SyncMode sync = engine::sync::SyncMode::Calm;
    engine::BufferFrames buffer_frames = engine::BufferFrames::N1024;
    vantel_dsp::formats::import::MasterHighPass master_high_pass = vantel_dsp::formats::import::MasterHighPass::Guarded;
    std::optional<float> max_sample_mb;
    std::optional<bool> hints_enabled;
    std::optional<std::uint32_t> hints_delay_ms;
    std::optional<float> lod_divisor;
    std::optional<bool> layout_debug;
    std::optional<bool> font_hinting;
    std::optional<LegacyEmbolden> font_embolden;
    std::optional<present::DitherPattern> dither;
    std::optional<std::uint16_t> tracker_page_step;
    std::optional<bool> tracker_cursor_wrap;
    bool autosave = true;
    LegacyGrid grid;
    CardStyle spawn_card;
    LegacySidebar sidebar_browser;

    template <class V>
    void fields(V& v) {
        v("theme", theme);
        v("hidden_themes", hidden_themes);
        v("debug", debug);
        v("cord_debug", cord_debug);
        v("cord_opacity", cord_opacity);
        v("show_jobs", show_jobs);
        v.required("threads", threads);
        v("sync", sync);
        v("buffer_frames", buffer_frames);
        v("master_high_pass", master_high_pass);
        v("max_sample_mb", max_sample_mb);
        v("hints_enabled", hints_enabled);
        v("hints_delay_ms", hints_delay_ms);
        v("lod_divisor", lod_divisor);
        v("layout_debug", layout_debug);
        v("font_hinting", font_hinting);
        v("font_embolden", font_embolden);
        v("dither", dither);
        v("tracker_page_step", tracker_page_step);
        v("tracker_cursor_wrap", tracker_cursor_wrap);
        v("autosave", autosave);
        v("grid", grid);
        v("spawn_card", spawn_card);
        v("sidebar_browser", sidebar_browser);
    }

    // Whether a settings text is in this layout: its top level holds `threads` and none of the
    // current sections that the older layout never had (a stray `threads` beside them loses no
    // section). A text that does not parse at all is not.
    static bool claims(std::string_view text);
};

// The older `max_sample_mb` (a float of megabytes) as a whole number: halves away from zero,
// negative or NaN to 0, past the 32-bit range to its largest value.
std::uint32_t whole_megabytes(float mb);

}  // namespace vantel::config::legacy
