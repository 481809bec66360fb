#pragma once
// The Roller's panel display: one slot's waveform and name. It follows the slot the module
// reports playing, and stays on one slot while the panel is selected, so the user can look at a
// slot without the display jumping away. The slots are given when the panel is built; what
// plays lives in the view.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "vantel/fonts/fonts.hpp"
#include "vantel/widgets/display_ctx.hpp"
#include "vantel/widgets/display_info.hpp"
#include "vantel/widgets/sampler.hpp"
#include "vantel/widgets/staging.hpp"
#include "vantel_dsp/view_readings.hpp"

namespace vantel::widgets::roller {

// The slot a table of `slots` shows: the pinned one, else the followed one, else the first,
// never past the last. A table has at least one slot.
std::size_t displayed_slot(std::size_t slots, std::optional<std::uint64_t> followed,
                           std::optional<std::uint64_t> shown);

struct RollerView {
    std::optional<std::uint64_t> followed{};
    std::optional<std::uint64_t> shown{};
    staging::AudibleReadings<std::optional<vantel_dsp::modules::roller::Followed>> staged{};
    std::optional<float> playhead{};

    void push_playheads(const vantel_dsp::BlockRows<std::optional<vantel_dsp::modules::roller::Followed>>& rows) {
        staged.push(rows);
    }
    // `selected`: the panel's module is selected, which pins the display to its slot.
    void service(const display::ViewServiceCtx& ctx, bool selected);
};

struct RollerDisplay {
    float width = 0.0f;
    float height = 0.0f;
    std::vector<SlotDisplayInfo> slots;
    sampler::WaveformView waveform{};
    fonts::TextCache prompt{};
    fonts::TextCache label{};

    void draw(const display::DisplayDrawCtx& ctx);
};

}  // namespace vantel::widgets::roller
