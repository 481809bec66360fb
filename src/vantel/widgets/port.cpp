#include "vantel/widgets/port.hpp"

#include <fmt/format.h>

namespace vantel::widgets::port {

std::string debug_string(const VisualRole& role) {
    return std::visit(
        [](const auto& r) -> std::string {
            using T = std::decay_t<decltype(r)>;
            if constexpr (std::is_same_v<T, ph::SignalOut>) {
                return "Signal(Out)";
            } else if constexpr (std::is_same_v<T, ph::SignalIn>) {
                if (const auto* m = std::get_if<ph::MultiSlot>(&r.slot))
                    return "Signal(In(MultiSlot { cord_src: " + vantel_core::ids::debug_string(m->source) + " }))";
                if (std::holds_alternative<ph::Vacancy>(r.slot)) return "Signal(In(MultiVacancy))";
                return "Signal(In(SingleSource))";
            } else {
                const char* name = std::is_same_v<T, ph::VoiceHold> ? "VoiceHold" : "SongData";
                return fmt::format("{} {{ dir: {}, channel: {} }}", name, vantel_core::ids::debug_string(r.direction),
                                   r.channel);
            }
        },
        role);
}

}  // namespace vantel::widgets::port
