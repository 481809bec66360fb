/*
 * Decides what a dropped file is and where it lands. route_dropped sorts a path by its extension
 * alone, without opening the file. For audio, audio_drop_target turns the pointer position into a
 * target on a panel, and dropped_table later places the loaded samples, named by file_name, into a
 * copy of the module's slots. song_anchor serves drops that are laid out on the canvas grid
 * instead.
 */
#include "vantel/file_drop/file_drop.hpp"

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <string_view>

#include "vantel/layout/panel_map.hpp"
#include "vantel_core/log.hpp"
#include "vantel_core/notation/reader.hpp"

namespace vantel::file_drop {

std::array<std::int32_t, 2> song_anchor(graphics::Point point) {
    const auto cell = [](float units) -> std::int32_t {
        // Halves round away from zero: 48 / 32 = 1.5 gives cell 2, and -16 / 32 = -0.5 gives cell
        // -1.
        const double c = std::round(static_cast<double>(units) / 32.0);
        // NaN has to be caught before the clamp, which would pass it through to an integer cast
        // with undefined behaviour.
        if (std::isnan(c)) return 0;
        return static_cast<std::int32_t>(std::clamp(c, static_cast<double>(INT32_MIN), static_cast<double>(INT32_MAX)));
    };
    return {cell(point.x), cell(point.y)};
}

namespace {

constexpr const char* kTarget = "vantel::file_drop";

bool valid_text(std::string_view s) { return vantel_core::notation::find_invalid_utf8(s) == std::string_view::npos; }

}  // namespace

Route route_dropped(const std::filesystem::path& path) {
    std::string ext = path.extension().string();
    // Drops the leading dot, so "take.v2.WAV" leaves "WAV". A name such as ".vntl" counts as a
    // stem with no extension and ends up as Other.
    if (!ext.empty()) ext.erase(0, 1);
    if (!valid_text(ext)) return Route::Other;
    // Lowers only A to Z, so the result does not depend on the locale and the bytes of other UTF-8
    // characters stay intact.
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) {
        return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : static_cast<char>(c);
    });
    constexpr std::array<std::string_view, 4> tracker{"xm", "it", "mod", "s3m"};
    constexpr std::array<std::string_view, 5> audio{"wav", "ogg", "mp3", "flac", "aiff"};
    if (std::find(tracker.begin(), tracker.end(), ext) != tracker.end()) return Route::Tracker;
    if (ext == "vntl") return Route::Project;
    if (std::find(audio.begin(), audio.end(), ext) != audio.end()) return Route::Audio;
    return Route::Other;
}

std::string file_name(const std::filesystem::path& path) {
    const std::string name = path.filename().string();
    // The extension stays in the name: "kick.wav" is kept whole. A path ending in a slash has an
    // empty file name and gives "sample".
    if (name.empty() || !valid_text(name)) return "sample";
    return name;
}

std::optional<AudioDropTarget> audio_drop_target(const layout::module_panel::ModulePanel& panel,
                                                 graphics::Point point) {
    using K = vantel_dsp::modules::ModuleDiscriminants;
    const std::optional<graphics::Rect> r = panel.rect();
    if (!r || !panel.kind) return std::nullopt;
    // Both edges count as inside: with x = 10 and w = 100, every x from 10 to 110 is accepted.
    if (point.x < r->x || point.x > r->x + r->w || point.y < r->y || point.y > r->y + r->h) return std::nullopt;
    switch (*panel.kind) {
        // Beside the cells, or on a panel that has none, the files go after the last slot.
        case K::Machine:
        case K::Roller:
            if (const auto cell = panel.machine_cell_at(point)) return AudioDropTarget{AudioDropTarget::Cell{*cell}};
            return AudioDropTarget{AudioDropTarget::Append{}};
        case K::KeyzoneSampler: return AudioDropTarget{AudioDropTarget::Keyzone{}};
        case K::Sampler: return AudioDropTarget{AudioDropTarget::Sampler{}};
        default: return std::nullopt;
    }
}

vantel_dsp::sample::slot_table::SlotTable dropped_table(
    const vantel_dsp::sample::slot_table::SlotTable* current, bool append, std::size_t first,
    std::vector<std::pair<std::string, vantel_dsp::sample::data::SharedSample>> samples) {
    // Works on a copy, since the caller's table may be shared and must not change under its other
    // holders.
    vantel_dsp::sample::slot_table::SlotTable table = current ? *current : vantel_dsp::sample::slot_table::SlotTable{};
    std::size_t at = append ? table.slots.size() : first;
    for (auto& [name, data] : samples) {
        // With 4 slots and first = 6, the table grows to 7 and slots 4 and 5 stay default. With
        // append, the first sample lands in slot 4.
        if (at >= table.slots.size()) table.slots.resize(at + 1);
        // Only the name and sample are replaced, also in filled slots that follow the first one.
        table.slots[at].name = std::move(name);
        table.slots[at].sample = std::move(data);
        ++at;
    }
    return table;
}

void log_over_nothing(const std::filesystem::path& path, float x, float y) {
    VANTEL_INFO(kTarget, "Dropped {} over nothing at [{}, {}]", path.string(), x, y);
}

void log_not_audio(const std::filesystem::path& path) {
    VANTEL_INFO(kTarget, "Dropped file is not audio Vantel reads: {}", path.string());
}

}  // namespace vantel::file_drop
