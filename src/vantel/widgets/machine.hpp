#pragma once
// The Machine's pad grid: one cell a pad of its slot table, each with its waveform, its name,
// its choke group when groups matter and, under the pointer, a play button that strikes the pad.
// A kit taller than the grid scrolls by whole rows. The pads are given when the panel is built;
// where each plays and the scroll live in the view, which survives rebuilds.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "vantel/fonts/fonts.hpp"
#include "vantel/graphics/art.hpp"
#include "vantel/utils/geometry.hpp"
#include "vantel/widgets/display_info.hpp"
#include "vantel/widgets/sampler.hpp"
#include "vantel/widgets/staging.hpp"
#include "vantel_dsp/view_buffer.hpp"

namespace vantel::surface {
class ScaledGraphics;
}
namespace vantel::theme {
class Theme;
}

namespace vantel::widgets::machine {

// Where each pad's voice plays, one lane a pad, and the grid's first visible row.
struct MachineView {
    staging::LanePlayheads<std::optional<float>> playheads{};
    std::size_t scroll = 0;

    void push_positions(const vantel_dsp::BlockRows<std::optional<float>>& rows);
    void service(staging::Clock::time_point now, staging::Clock::duration delay) { playheads.service(now, delay); }
    std::span<const std::optional<float>> positions() const { return playheads.current(); }
};

// What a press on the grid hits: a pad, or a chevron that reveals earlier or later rows.
struct PressTarget {
    struct Pad {
        std::size_t index = 0;
        bool operator==(const Pad&) const = default;
    };
    struct Earlier {
        bool operator==(const Earlier&) const = default;
    };
    struct Later {
        bool operator==(const Later&) const = default;
    };
    std::variant<Pad, Earlier, Later> v;
    bool operator==(const PressTarget&) const = default;
};

// What files dragged over the window are aimed at: the whole panel, or one pad of it.
struct DropMark {
    std::optional<std::size_t> pad{};
};

struct MachineDrawCtx {
    surface::ScaledGraphics& g;
    const theme::Theme& theme;
    fonts::Fonts& fonts;
    graphics::Point origin{};
    const MachineView& view;
    std::optional<graphics::Point> pointer{};
    std::optional<std::size_t> held_pad{};  // a press of this module holds that pad
    std::optional<DropMark> drop{};
};

class MachineWidget {
public:
    MachineWidget(std::vector<PadDisplayInfo> pads, float width, float height, std::uint8_t group_display,
                  std::uint8_t group_count, std::uint16_t columns, std::uint16_t rows);

    // The pad index of the cell under `point`, which may be a free cell past the last pad.
    std::optional<std::size_t> cell_at(graphics::Point point, graphics::Point origin, const MachineView& view) const;
    std::optional<PressTarget> press_target(graphics::Point point, graphics::Point origin,
                                            const MachineView& view) const;
    void scroll_by(MachineView& view, std::int64_t rows) const;
    void draw(const MachineDrawCtx& ctx);

    std::span<const PadDisplayInfo> pads() const { return pads_; }
    float width() const { return width_; }
    float height() const { return height_; }
    std::uint16_t columns() const { return columns_; }
    std::uint16_t rows() const { return rows_; }
    std::uint8_t group_display() const { return group_display_; }
    std::uint8_t group_count() const { return group_count_; }
    // All rows of the kit, and how far the grid can scroll.
    std::size_t total_rows() const;
    std::size_t max_scroll() const;

private:
    std::size_t scroll_of(const MachineView& view) const;
    float cell_width() const;
    float cell_height() const;
    float button_side() const;
    // The label's room in a pad's cell, before and after a group number takes its share.
    float full_room(std::size_t pad) const;
    float label_room(std::size_t pad) const;

    std::vector<PadDisplayInfo> pads_;
    std::vector<sampler::WaveformView> waveforms_;
    std::vector<fonts::TextCache> labels_;
    // Each pad's name cut to its cell's room, which lasts as long as the widget.
    std::vector<std::string> names_;
    fonts::TextCache prompt_{};
    float width_ = 0.0f;
    float height_ = 0.0f;
    std::uint8_t group_display_ = 0;
    std::uint8_t group_count_ = 0;
    std::uint16_t columns_ = 1;
    std::uint16_t rows_ = 1;
};

// A round button centred in the square: state 0 draws nothing, 1 the icon alone, 2 on a faint
// disc, 3 on a full one.
void draw_reveal_button(surface::ScaledGraphics& g, float left, float top, float width, float height,
                        const icons::IconArt& icon, float icon_size, std::uint8_t state, const theme::Theme& theme);

}  // namespace vantel::widgets::machine
