#pragma once
// What a panel keeps of its displays, its machine pads and its arrangement matrix until they
// draw: which one it is, the rectangle it was realised into, and the data it was declared with.
// They draw nothing and offer no grip yet.
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "vantel/widgets/display_info.hpp"
#include "vantel/widgets/widget_key.hpp"
#include "vantel_dsp/modules/envelope/envelope_bank.hpp"
#include "vantel_dsp/modules/envelope/handle.hpp"

namespace vantel_dsp::song_data {
struct SequencerPatternData;
}

namespace vantel::widgets::display {

struct DisplayKind {
    DisplayKindDiscriminant kind = DisplayKindDiscriminant::Scope;
    float width = 0.0f;
    float height = 0.0f;
    // A slider bank's lane count and its insets across and along.
    std::uint16_t lanes = 0;
    std::array<float, 2> insets{};
    std::array<float, 2> values{};  // a clipper's
    // An envelope's form (0 AD, 1 ADSR) and the handles of its plot.
    std::uint8_t form = 0;
    std::vector<vantel_dsp::modules::envelope::Handle> controls;
    std::vector<std::vector<keyzone_sampler::KeyzoneDisplayInfo>> zones;  // per key map
    std::vector<roller::SlotDisplayInfo> slots;
    // A breakpoint envelope's shapes and its role byte.
    std::vector<vantel_dsp::modules::retro_mseg::EnvelopeData> shapes;
    std::uint8_t companion = 0;
    // A tracker pattern's.
    std::uint32_t visible_rows = 0;
    std::uint64_t compact_lanes = 0;
    std::uint64_t solo_lanes = 0;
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
    std::vector<machine::PadDisplayInfo> pads;
    std::uint8_t group_display = 0;
    std::uint8_t group_count = 0;
    std::uint16_t columns = 1;
    std::uint16_t rows = 1;
};

// What a press on a display takes hold of; only the envelope displays and the slider bank will
// give one.
struct DisplayGrip {};

}  // namespace vantel::widgets::display
