#pragma once
// What a panel keeps of its displays, its machine pads and its arrangement matrix until they
// draw: which one it is, the rectangle it was realised into, and the data it was declared with.
// They draw nothing and offer no grip yet.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "vantel/widgets/widget_key.hpp"

namespace vantel_dsp::song_data {
struct SequencerPatternData;
}

namespace vantel::widgets::display {

struct DisplayKind {
    DisplayKindDiscriminant kind = DisplayKindDiscriminant::Scope;
    float width = 0.0f;
    float height = 0.0f;
    std::uint16_t lanes = 0;          // a slider bank's lane count
    std::vector<float> points;        // an envelope's shape, a breakpoint envelope's data
    bool flag = false;                // a breakpoint envelope's flag
    std::vector<std::string> slots;   // a roller's slot texts
    std::uint32_t visible_rows = 0;   // a tracker pattern's
    std::uint64_t compact_lanes = 0;  // a tracker pattern's
    std::uint64_t solo_lanes = 0;     // a tracker pattern's
    std::shared_ptr<const vantel_dsp::song_data::SequencerPatternData> song{};  // shared, never copied
};

struct ArrangementMatrixWidget {
    float width = 0.0f;
    float height = 0.0f;
    std::uint16_t columns = 0;
    std::optional<std::uint16_t> rows{};
    std::uint64_t value = 0;
    std::optional<std::string> text{};
};

struct MachineWidget {
    float width = 0.0f;
    float height = 0.0f;
    std::uint16_t main_cells = 0;
    std::uint16_t cross_cells = 0;
};

// What a press on a display takes hold of; only the envelope displays and the slider bank will
// give one.
struct DisplayGrip {};

}  // namespace vantel::widgets::display
