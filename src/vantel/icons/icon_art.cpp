/*
 * Turns catalogue icons into parsed paths on demand and caches them in one static slot per icon. A
 * request picks the slot by icon number and parses under its once flag, so concurrent first
 * requests do the work once and later ones get the same reference.
 */
#include "vantel/icons/icon_art.hpp"

#include <array>
#include <atomic>
#include <mutex>

#include "vantel/icons/svg_path.hpp"
#include "vantel_core/fatal.hpp"

namespace vantel::icons {

namespace {

struct Cell {
    std::once_flag once;
    IconArt art;
};

// Built on the first call and never resized, so references into it stay valid; a once_flag can be
// neither copied nor moved.
std::array<Cell, vantel_icons::kCount>& cells() {
    static std::array<Cell, vantel_icons::kCount> all;
    return all;
}

// Relaxed order is enough for a plain tally; call_once is what makes the parsed art visible to
// other threads.
std::atomic<std::size_t> g_parsed{0};

}  // namespace

IconArt parse_fills(std::span<const vantel_icons::Fill> fills) {
    IconArt art;
    art.reserve(fills.size());
    for (const vantel_icons::Fill& f : fills) {
        std::string_view text = f.path;
        // Only one trailing carriage return is removed, and a fill consisting of just that becomes
        // empty text.
        if (!text.empty() && text.back() == '\r') text.remove_suffix(1);
        auto path = parse_svg_path(text);
        if (!path) vantel_core::fatal("catalogue path data failed to parse");
        art.push_back(ArtFill{std::move(*path), f.primary});
    }
    return art;
}

const IconArt& IconExt::art(vantel_icons::Icon icon) {
    // The number must be below kCount, as this indexing is not range-checked.
    Cell& cell = cells()[icon.number()];
    std::call_once(cell.once, [&] {
        cell.art = parse_fills(icon.fills());
        g_parsed.fetch_add(1, std::memory_order_relaxed);
    });
    return cell.art;
}

std::size_t parsed_icons() { return g_parsed.load(std::memory_order_relaxed); }

}  // namespace vantel::icons
