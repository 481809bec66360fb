/*
 * Gives widget kinds their readable names and hashes widget keys. The name tables are read by
 * enumerator number, so they must keep the order of the enums. The hash takes in no field that key
 * equality ignores, so equal keys get equal hashes.
 */
#include "vantel/widgets/widget_key.hpp"

#include <fmt/format.h>

namespace vantel::widgets {

const char* kind_name(WidgetKindDiscriminant kind) noexcept {
    constexpr const char* names[] = {
        "Display", "ArrangementMatrix", "Button", "Knob",     "CycleSelector", "Machine", "Fader",
        "Icon",    "NumberSpinner",     "Led",    "MultiLed", "Readout",       "Range",   "Slider",
        "Title"};
    const auto i = static_cast<std::size_t>(kind);
    // A number outside the enum gives "?" instead of a read past the table.
    return i < kWidgetKindCount ? names[i] : "?";
}

const char* display_name(DisplayKindDiscriminant kind) noexcept {
    constexpr const char* names[] = {"Scope",      "Spectrum",       "ClipperDisplay", "EnvelopeDisplay",
                                     "Sampler",    "KeyzoneSampler", "Roller",         "RetroMseg",
                                     "SliderBank", "TrackerPattern"};
    const auto i = static_cast<std::size_t>(kind);
    return i < std::size(names) ? names[i] : "?";
}

std::string debug_string(Discriminant d) {
    if (d.kind == WidgetKindDiscriminant::Display) return fmt::format("Display({})", display_name(d.display));
    return kind_name(d.kind);
}

namespace {
std::size_t mix(std::size_t h, std::size_t v) noexcept { return h ^ (v + 0x9E3779B97F4A7C15ull + (h << 6) + (h >> 2)); }
}  // namespace

std::size_t hash_value(const WidgetKey& key) noexcept {
    // Starting from the alternative's index keeps ParamId 5 (start 0) and ToggleId 5 (start 1)
    // from mixing the same numbers.
    std::size_t h = key.v.index();
    if (const auto* p = std::get_if<ParamId>(&key.v)) return mix(h, p->value);
    if (const auto* t = std::get_if<ToggleId>(&key.v)) return mix(h, t->value);
    if (const auto* b = std::get_if<BeltSlotKey>(&key.v)) return mix(h, b->index);
    if (const auto* s = std::get_if<SlotKey>(&key.v)) {
        h = mix(h, s->x);
        h = mix(h, s->y);
        h = mix(h, static_cast<std::size_t>(s->kind));
        // Two Knob slots on one cell are equal even if their display fields differ, so mixing the
        // field in for them would break lookups.
        if (s->kind == WidgetKindDiscriminant::Display) h = mix(h, static_cast<std::size_t>(s->display));
        return h;
    }
    return h;
}

}  // namespace vantel::widgets
