#pragma once
// The engine-fed state of a panel's display and of its arrangement matrix, as a new panel starts
// with it. Readings land here and are released when heard; the displays draw from it.
#include <array>
#include <cstdint>
#include <deque>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "vantel/widgets/arrangement_matrix.hpp"
#include "vantel/widgets/clipper_display.hpp"
#include "vantel/widgets/display_ctx.hpp"
#include "vantel/widgets/keyzone_display.hpp"
#include "vantel/widgets/machine.hpp"
#include "vantel/widgets/retro_mseg_display.hpp"
#include "vantel/widgets/roller_display.hpp"
#include "vantel/widgets/sampler.hpp"
#include "vantel/widgets/scope.hpp"
#include "vantel/widgets/spectrum.hpp"
#include "vantel/widgets/staging.hpp"
#include "vantel/widgets/tracker_pattern.hpp"
#include "vantel_core/ids.hpp"
#include "vantel_core/param.hpp"
#include "vantel_dsp/view_buffer.hpp"
#include "vantel_dsp/view_readings.hpp"

namespace vantel_dsp {
struct DisplayPayload;
struct EnvelopeRows;
}
namespace vantel_dsp::modules {
enum class ModuleDiscriminants : std::uint8_t;
}

namespace vantel::widgets::display {

using scope::ScopeView;

using spectrum::FftSize;
using spectrum::SpectrumView;

using clipper_display::ClipperView;

// The voices' envelope reports, one lane a voice, of the AD (form 0) or the ADSR (form 1) family.
struct EnvelopeView {
    using Falls = vantel_dsp::modules::envelope::LaneReport<vantel_dsp::modules::envelope::Falls>;
    using Holds = vantel_dsp::modules::envelope::LaneReport<vantel_dsp::modules::envelope::Holds>;
    std::uint8_t form = 0;
    staging::LanePlayheads<std::optional<Falls>> falls{};
    staging::LanePlayheads<std::optional<Holds>> holds{};

    void push(vantel_dsp::EnvelopeRows&& rows);
    void service(const ViewServiceCtx& ctx);
};

using retro_mseg::RetroMsegView;

using sampler::SamplerView;

using keyzone_sampler::KeyzoneView;
using roller::RollerView;

using machine::MachineView;

using tracker_pattern::TrackerView;

// What a view names for its panel to show: a kind byte (2 an order position of the tracker's
// song, 3 a slot of the roller's table) and the index.
struct NamedItem {
    std::uint8_t kind = 0;
    std::uint16_t index = 0;
    bool operator==(const NamedItem&) const = default;
};

// One display view, of one of ten kinds; every operation is a switch over the kind.
struct DisplayViewKind {
    std::variant<ScopeView, SpectrumView, ClipperView, EnvelopeView, RetroMsegView, SamplerView, KeyzoneView,
                 RollerView, MachineView, TrackerView>
        v;

    // The view's name in messages: "Scope", "Spectrum", ...
    std::string_view name() const noexcept;

    // Hands one payload to the view; a payload of another kind than the view's is fatal.
    void receive(vantel_core::ids::ModuleId module, vantel_dsp::DisplayPayload&& payload);
    // Releases what has become audible into what is shown.
    void service(const ViewServiceCtx& ctx);
    std::optional<NamedItem> names(const DisplayKind* display) const;
    void on_param(vantel_core::param::ParamId id, const vantel_core::param::ParamValue& value);
};

using MatrixView = arrangement_matrix::MatrixView;

// What a new panel of the kind starts its display view with; none for kinds without a display.
std::optional<DisplayViewKind> display_view(vantel_dsp::modules::ModuleDiscriminants kind);
// The arranger's matrix view (its flag set) and the tracker sequencer's; none for the others.
std::optional<MatrixView> matrix_view(vantel_dsp::modules::ModuleDiscriminants kind);

}  // namespace vantel::widgets::display
