#pragma once
// One panel's share of what the window gathers for panel drawing each frame: the arranger labels
// it shows, whether it is selected, the part of it whose name is being typed, the tracker
// editor's state while it is a selected tracker, and what its arrangement matrix reads.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "vantel/widgets/widget_key.hpp"

namespace vantel::widgets::panel_context {

// An arranger's track labels, in link order, and its sections in their text form.
struct ArrangerLabels {
    std::vector<std::string> labels;
    std::string sections;
    bool operator==(const ArrangerLabels&) const = default;
};

// The tracker editor's block, first corner before last on both axes.
struct TrackerBlock {
    std::uint16_t first_row = 0;
    std::uint16_t last_row = 0;
    std::uint8_t first_lane = 0;
    std::uint8_t last_lane = 0;
    bool operator==(const TrackerBlock&) const = default;
};

struct TrackerCursor {
    std::uint16_t row = 0;
    std::uint8_t lane = 0;
    std::uint8_t column = 0;
    bool operator==(const TrackerCursor&) const = default;
};

struct TrackerEntry {
    std::uint8_t write_mode = 0;
    std::uint8_t octave = 0;
    std::uint8_t edit_step = 0;
    std::uint8_t instrument = 1;
    bool operator==(const TrackerEntry&) const = default;
};

// What every selected tracker's panel is drawn with.
struct TrackerShare {
    std::optional<TrackerBlock> block{};
    TrackerCursor cursor{};
    TrackerEntry entry{};
    bool operator==(const TrackerShare&) const = default;
};

// A block of matrix cells, both ranges inclusive.
struct MatrixRect {
    std::uint16_t first_position = 0;
    std::uint16_t last_position = 0;
    std::uint16_t first_track = 0;
    std::uint16_t last_track = 0;
    bool holds(std::uint16_t position, std::uint16_t track) const {
        return position >= first_position && position <= last_position && track >= first_track && track <= last_track;
    }
    bool operator==(const MatrixRect&) const = default;
};

struct MatrixCursor {
    bool on_track = false;
    std::uint16_t track = 0;
    std::uint16_t position = 0;
    bool operator==(const MatrixCursor&) const = default;
};

// What an arrangement matrix reads from its arranger and the matrix editing state: the
// selection to draw and press into, the cursor, the write flag, the loop range, and the
// arranger's loop switch, absent for a matrix that is not an arranger's own.
struct MatrixReads {
    std::optional<MatrixRect> selection{};
    std::optional<MatrixCursor> cursor{};
    bool write = false;
    std::uint16_t loop_start = 0;
    std::uint16_t loop_end = 0;
    std::optional<bool> loop_switch{};
    bool looping() const { return loop_switch.value_or(false); }
    bool operator==(const MatrixReads&) const = default;
};

struct PanelContext {
    const ArrangerLabels& arranger;
    bool selected = false;
    // The widget whose name the open text entry edits, when it is on this panel.
    std::optional<WidgetKey> text_target{};
    // Present while this panel is a selected tracker's.
    const TrackerShare* tracker = nullptr;
    const MatrixReads* matrix = nullptr;
};

}  // namespace vantel::widgets::panel_context
