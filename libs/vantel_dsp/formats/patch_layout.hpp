#pragma once
// Where an imported song's panels go on the canvas grid: a column per track's sequencer at the
// left, a row of sound modules per track to their right, stacked downwards.
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "vantel_dsp/modules/module_discriminants.hpp"
#include "vantel_panel_decl/grid.hpp"

namespace vantel_dsp::formats::import {

using vantel_panel_decl::grid::GridPos;

// A kind's fixed panel width or height in cells; a kind without one breaks `invariant` (fatal).
std::int32_t panel_width(modules::ModuleDiscriminants kind, const char* invariant);
std::int32_t panel_height(modules::ModuleDiscriminants kind, const char* invariant);

// The smallest number of grid cells (at least 1) whose span of 24-unit panels and 8-unit gaps
// covers `units` canvas units.
std::int32_t cells_for(double units) noexcept;

// What a track's sequencer panel needs: wide tracks carry a volume column (every format but MOD).
struct SequencerFacts {
    bool wide = true;
    std::size_t lanes = 0;
    std::size_t longest_rows = 0;  // 0: the track has no patterns
};

// The sequencer panel's width and height in canvas units.
std::pair<double, double> sequencer_size(const SequencerFacts& track) noexcept;

struct SequencerPlace {
    std::uint32_t x = 0;  // from the first sequencer column
    std::uint16_t width = 0;
    std::uint16_t height = 0;
};

struct ChainCells {
    GridPos sampler, gain, pan, volume_envelope, declick, volume_ticks, pan_envelope, pan_ticks, pan_headroom,
        pan_swing, pitch_pan, tail;
};

struct RowCells {
    std::vector<ChainCells> chains;
    GridPos hub;
    GridPos fold;
    GridPos scope;
    std::optional<GridPos> demux;
    std::optional<GridPos> collector;
};

struct PatchLayout {
    std::vector<SequencerPlace> sequencers;
    GridPos origin;
    std::int32_t next_row = 0;
    std::int32_t widest_row = 0;
    std::uint32_t sequencer_span = 0;

    // `sizes` in track order, as `sequencer_size` gives them.
    static PatchLayout make(const std::vector<std::pair<double, double>>& sizes, std::int32_t ox, std::int32_t oy);

    // The next row, with `chains` chains (at least 1); moves the rows after it down.
    RowCells row(std::size_t chains);

    // The left edge of the rows.
    std::int32_t rows_x() const noexcept { return origin.x + static_cast<std::int32_t>(sequencer_span) + 7; }
};

}  // namespace vantel_dsp::formats::import
