/*
 * Recognises a settings text in the older flat layout and turns the record read from it into a
 * current `Config`. `claims` looks at top-level key names alone, through the `TopLevel` reader, so
 * it judges the layout without decoding a value. `Config::from` then moves the flat keys into
 * their sections, with small helpers for the font weights and the sample limit.
 */
#include "vantel/config/legacy.hpp"

#include <cmath>

namespace vantel::config::legacy {

namespace {

// The top-level key names of a settings text, values skipped. Unlike a record reader it takes
// a name given twice, so an older file with a repeated key is still known for one.
struct TopLevel {
    std::set<std::string, std::less<>> names;
};

}  // namespace
}  // namespace vantel::config::legacy

// Stands outside the `legacy` namespace because a specialization must be declared in a namespace
// enclosing its template, and ahead of `claims`, whose `from_text<TopLevel>` needs it.
template <>
struct vantel_core::notation::Codec<vantel::config::legacy::TopLevel> {
    static void write(Writer&, const vantel::config::legacy::TopLevel&) {}
    static void read(Reader& r, vantel::config::legacy::TopLevel& v) {
        // The record name is optional, so both `Name(...)` and a bare `(...)` are read.
        if (r.peek() == Peek::Ident) r.ident("a record name");
        r.open('(', "to open a record");
        for (bool first = true; r.next_member(')', first); first = false) {
            v.names.emplace(r.ident("a field name"));
            r.expect(':', "after a field name");
            r.skip_value();
        }
        r.close(')');
    }
};

namespace vantel::config::legacy {
namespace {

fonts::EmboldenProfile profile_or(const std::optional<fonts::EmboldenProfile>& given,
                                  const fonts::EmboldenProfile& def) {
    return given ? *given : def;
}

// Each weight falls back by itself: with just `regular` given, the other three come from `def`.
fonts::FamilyEmbolden family_of(const LegacyFamilyEmbolden& older, const fonts::FamilyEmbolden& def) {
    return fonts::FamilyEmbolden{profile_or(older.extra_light, def.extra_light), profile_or(older.light, def.light),
                                 profile_or(older.regular, def.regular), profile_or(older.medium, def.medium)};
}

}  // namespace

bool LegacyConfig::claims(std::string_view text) {
    auto top = vantel_core::notation::from_text<TopLevel>(text);
    if (!top) return false;
    // `debug` is left out on purpose: the older layout has a top-level `debug` key too, so it
    // tells nothing. `threads` with `debug` is claimed, `threads` with `look` is not.
    constexpr std::string_view current[] = {"general", "pointer",  "look",    "canvas",
                                            "cords",   "spawning", "tracker", "engine"};
    for (std::string_view section : current)
        if (top->names.contains(section)) return false;
    return top->names.contains("threads");
}

std::uint32_t whole_megabytes(float mb) {
    // NaN needs its own test because each comparison with it is false. Both range checks come
    // before the cast, which is undefined for a value the target cannot hold.
    if (std::isnan(mb) || mb < 0.0f) return 0;
    // 4294967040 is the largest float below 2^32, so anything above it would overflow. Under the
    // limit, 512.5 gives 513.
    if (mb > 4294967040.0f) return 4294967295u;
    return static_cast<std::uint32_t>(std::round(mb));
}

}  // namespace vantel::config::legacy

namespace vantel::config {

Config Config::from(legacy::LegacyConfig&& older) {
    // Settings with no older counterpart keep the values `Config` starts with.
    Config c;
    const Config defaults;

    c.look.theme = older.theme ? std::move(*older.theme) : defaults.look.theme;
    c.look.hidden_themes = std::move(older.hidden_themes);
    c.look.font_hinting = older.font_hinting.value_or(defaults.look.font_hinting);
    // Without `font_embolden` the stem darkening stays as `Config` sets it; with it, missing
    // weights come from the `fonts` defaults.
    if (older.font_embolden) {
        c.look.stem_darkening.mono = legacy::family_of(older.font_embolden->mono, fonts::kDefaultMono);
        c.look.stem_darkening.display = legacy::family_of(older.font_embolden->display, fonts::kDefaultDisplay);
    }
    c.look.dither = older.dither.value_or(defaults.look.dither);

    c.cords.opacity = older.cord_opacity.value_or(defaults.cords.opacity);
    c.cords.debug = older.cord_debug.value_or(defaults.cords.debug);

    c.debug.lod_waveforms = older.lod_divisor.value_or(defaults.debug.lod_waveforms);
    c.debug.show_jobs = older.show_jobs.value_or(defaults.debug.show_jobs);
    c.debug.stats = older.debug.value_or(defaults.debug.stats);
    c.debug.layout = older.layout_debug.value_or(defaults.debug.layout);

    // Plain fields such as this one are copied without a fallback, since `LegacyConfig` already
    // holds its own default for a missing key.
    c.general.autosave = older.autosave;
    c.general.show_hints = older.hints_enabled.value_or(defaults.general.show_hints);
    c.general.hint_delay_ms = older.hints_delay_ms.value_or(defaults.general.hint_delay_ms);

    c.engine.max_sample_mb =
        older.max_sample_mb ? legacy::whole_megabytes(*older.max_sample_mb) : defaults.engine.max_sample_mb;
    c.engine.threads = older.threads;
    c.engine.buffer_frames = older.buffer_frames;
    c.engine.sync = older.sync;
    c.engine.master_high_pass = older.master_high_pass;

    c.canvas.grid = older.grid.shape;
    c.canvas.collision = older.grid.collision;
    c.canvas.line_opacity = older.grid.line_opacity;
    c.canvas.dot_opacity = older.grid.dot_opacity;
    c.canvas.min_screen_pitch = older.grid.min_screen_pitch;
    // One older optional becomes a switch and a radius. An explicit `None` turns the spotlight off
    // but still leaves the default radius for when it is turned on again.
    c.canvas.spotlight = older.grid.spotlight_screen_radius.has_value();
    c.canvas.spotlight_radius = older.grid.spotlight_screen_radius.value_or(defaults.canvas.spotlight_radius);
    c.canvas.spotlight_falloff = older.grid.spotlight_falloff;

    c.spawning.in_place = older.spawn_card;
    c.spawning.browser_dock = older.sidebar_browser.side;

    c.tracker.page_step = older.tracker_page_step.value_or(defaults.tracker.page_step);
    c.tracker.cursor_wrap = older.tracker_cursor_wrap.value_or(defaults.tracker.cursor_wrap);
    return c;
}

}  // namespace vantel::config
