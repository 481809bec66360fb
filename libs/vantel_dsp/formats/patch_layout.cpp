/*
 * Works out where an imported song's panels go on a cell grid: sequencer panels side by side
 * first, then rows of sampler chains stacked downward. Track facts become unit sizes, unit sizes
 * become cells, and PatchLayout::make places the sequencers from those. Each later
 * PatchLayout::row call takes the next free band and advances next_row and widest_row, so the
 * order of calls is the order of rows down the patch.
 */
#include "vantel_dsp/formats/patch_layout.hpp"

#include <algorithm>
#include <cmath>
#include <initializer_list>

#include "vantel_core/fatal.hpp"
#include "vantel_dsp/modules/layouts.hpp"

namespace vantel_dsp::formats::import {

using modules::ModuleDiscriminants;
using K = ModuleDiscriminants;

namespace {

// Passed along with every size lookup, so a failed assertion tells which placement rule needed the
// fixed size.
constexpr const char* fixed_height = "a lane clears panels of a fixed height";
constexpr const char* fixed_step = "a chain steps past panels of a fixed width";
constexpr const char* fixed_chain = "a chain is built from panels of a fixed width";

// The sampler kinds share one slot in a chain, so the slot is sized for the largest and any of
// them fits without moving its neighbours.
std::int32_t widest(std::initializer_list<K> kinds, bool height, const char* invariant) {
    std::int32_t most = 0;
    for (K k : kinds) most = std::max(most, height ? panel_height(k, invariant) : panel_width(k, invariant));
    return most;
}

}  // namespace

// The layout adds these widths up directly, so a kind that reports no width stops at the assertion
// instead of yielding a position.
std::int32_t panel_width(K kind, const char* invariant) {
    const auto w = modules::layouts::panel_main_cells(kind);
    VANTEL_ASSERT(w.has_value(), invariant);
    return *w;
}

std::int32_t panel_height(K kind, const char* invariant) {
    const auto h = modules::layouts::panel_cross_cells(kind);
    VANTEL_ASSERT(h.has_value(), invariant);
    return *h;
}

// Rounds up, so a panel is never given less room than it asks for: 142.8 units give 150.8 / 32 =
// 4.7, hence 5 cells.
std::int32_t cells_for(double units) noexcept {
    // 24n + 8(n - 1) >= units
    const double n = std::ceil((units + 8.0) / 32.0);
    return n < 1.0 ? 1 : static_cast<std::int32_t>(n);
}

std::pair<double, double> sequencer_size(const SequencerFacts& t) noexcept {
    // An unknown length of 0 gets the height of 64 rows: 24 * 64 + 104 = 1640.
    const double height = t.longest_rows == 0 ? 1640.0 : 24.0 * static_cast<double>(t.longest_rows) + 104.0;
    if (t.lanes <= 1) return {t.wide ? 181.2 : 142.8, height};
    const double per_lane = t.wide ? 15.0 : 11.0;
    return {(4.0 + static_cast<double>(t.lanes) * per_lane) * 16.0 * 0.6 + 16.0, height};
}

PatchLayout PatchLayout::make(const std::vector<std::pair<double, double>>& sizes, std::int32_t ox, std::int32_t oy) {
    PatchLayout l;
    l.origin = {ox, oy};
    std::uint32_t x = 0;
    for (const auto& [w, h] : sizes) {
        const std::int32_t wc = cells_for(w), hc = cells_for(h);
        // x counts from 0 and leaves out the origin. The stored width is at least 3 cells while
        // the step below is at least 5, so a narrow sequencer leaves a gap after it.
        l.sequencers.push_back({x, static_cast<std::uint16_t>(std::max(wc, 3)), static_cast<std::uint16_t>(hc)});
        x += static_cast<std::uint32_t>(std::max(wc, 5));
    }
    l.sequencer_span = x;
    return l;
}

// Not repeatable: each call claims a new band, even for the same n.
RowCells PatchLayout::row(std::size_t n) {
    VANTEL_ASSERT(n >= 1, "a row plays through at least one chain");
    const std::int32_t sampler_h = widest({K::Sampler, K::Roller, K::KeyzoneSampler}, true, fixed_height);
    const std::int32_t mseg_h = panel_height(K::RetroMseg, fixed_height);
    const std::int32_t lane = sampler_h + 2 * mseg_h;
    const std::int32_t dispatcher_w = panel_width(K::Dispatcher, fixed_step);
    const std::int32_t mseg_w = panel_width(K::RetroMseg, fixed_step);
    const std::int32_t value_w = panel_width(K::Value, fixed_step);
    const std::int32_t sampler_w = widest({K::Sampler, K::Roller, K::KeyzoneSampler}, false, fixed_chain);
    const std::int32_t vca_w = panel_width(K::Vca, fixed_chain);
    const std::int32_t pan_w = panel_width(K::Pan, fixed_chain);
    const std::int32_t declick_w = panel_width(K::Declick, fixed_chain);
    const std::int32_t headroom_w = panel_width(K::Headroom, fixed_chain);
    const std::int32_t noise_w = panel_width(K::Noise, fixed_chain);
    const std::int32_t mixer_w = panel_width(K::Mixer, fixed_chain);

    const std::int32_t xs = rows_x();
    const std::int32_t base = origin.y + next_row;
    const auto chains = static_cast<std::int32_t>(n);
    // base is read before this advance. The 2 extra cells hold the next row's hub, which sits 2
    // above its first chain and so lands just below this row's last lane.
    next_row += lane * chains + 2;
    const std::int32_t y0 = base + 11;

    RowCells r;
    std::int32_t x0 = xs;
    if (n > 1) {
        r.demux = GridPos{xs, y0};
        r.hub = {xs, y0 - 2};
        x0 = xs + dispatcher_w;
    } else {
        r.hub = {x0 + sampler_w, y0 - 2};
    }
    // A lone chain has its hub just past the sampler, so gain, pan and tail shift 5 cells right;
    // with several chains the hub sits over the demux and no shift is needed.
    const std::int32_t k = sampler_w + (n == 1 ? 5 : 0);
    std::int32_t right_most = 0;
    for (std::int32_t i = 0; i < chains; ++i) {
        const std::int32_t y = y0 + lane * i;
        ChainCells c;
        c.sampler = {x0, y};
        c.gain = {x0 + k, y};
        c.pan = {x0 + k + vca_w, y};
        c.tail = {x0 + k + vca_w + pan_w, y};
        c.volume_envelope = {x0, y + sampler_h};
        const std::int32_t bottom = y + sampler_h + mseg_h;
        c.declick = {x0, bottom};
        c.volume_ticks = {x0 + declick_w, bottom};
        c.pan_envelope = {x0 + declick_w + 5, bottom};
        c.pan_ticks = {x0 + declick_w + mseg_w + 5, bottom};
        c.pan_headroom = {x0 + declick_w + mseg_w + 10, bottom};
        c.pan_swing = {x0 + declick_w + mseg_w + headroom_w + 10, bottom};
        c.pitch_pan = {x0 + declick_w + mseg_w + headroom_w + 10 + noise_w, bottom};
        // The tail adds no width because it marks where the next panel goes: the fold takes that
        // very cell when there is one chain.
        const std::int32_t right =
            std::max({c.volume_envelope.x + mseg_w, c.tail.x, c.pan_ticks.x + 5, c.pitch_pan.x + value_w});
        right_most = std::max(right_most, right);
        widest_row = std::max(widest_row, right - xs);
        r.chains.push_back(c);
    }
    // Halfway between the first and last chain's tops: 3 chains with a lane of 10 give y0 + 10.
    const std::int32_t ym = y0 + (chains - 1) * lane / 2;
    const std::int32_t fold_w = panel_width(K::VoiceFold, fixed_chain);
    const std::int32_t scope_w = panel_width(K::Scope, fixed_chain);
    if (n > 1) {
        VANTEL_ASSERT(!r.chains.empty(), "a row has a chain");
        r.collector = GridPos{right_most, ym};
        r.fold = {right_most + mixer_w, ym};
        r.scope = {right_most + mixer_w, ym + sampler_h};
    } else {
        r.fold = {r.chains[0].tail.x, ym};
        r.scope = {r.chains[0].pan.x, ym + sampler_h};
    }
    widest_row = std::max({widest_row, r.fold.x - xs + fold_w, r.scope.x - xs + scope_w});
    return r;
}

}  // namespace vantel_dsp::formats::import
