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

#include "vantel/widgets/display_ctx.hpp"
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

// The Clipper's spread, low edge and high edge, held with a slow fall.
struct ClipperView {
    staging::Audible<std::array<float, 2>> spreads;
    std::array<float, 2> current{0.0f, 0.0f};
    std::array<std::optional<float>, 2> frame_peak{};
    std::array<float, 2> levels{-70.0f, -70.0f};  // dB, never below -70

    void push_spreads(const vantel_dsp::BlockRows<float>& rows);
    void service(const ViewServiceCtx& ctx);
};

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

struct RetroMsegView {
    bool heard = false;
    bool running = false;
    std::uint16_t shape = 0;
};

using sampler::SamplerView;

struct KeyzoneView {
    std::uint64_t latest = 0;
    std::uint64_t accumulated = 0;
    std::uint64_t shown = 0;
    std::uint16_t map = 0;
};

struct RollerView {
    std::optional<std::uint16_t> followed{};
    std::optional<std::uint16_t> shown{};
};

// Where each pad's voice plays, one lane a pad.
struct MachineView {
    staging::LanePlayheads<std::optional<float>> playheads{};
    std::size_t scroll = 0;

    void push(const vantel_dsp::BlockRows<std::optional<float>>& rows);
    std::span<const std::optional<float>> positions() const { return playheads.current(); }
};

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

struct MatrixView {
    bool arranger = false;
    float pulse_rate = 1.2f;
    float pulse_phase = 0.0f;
    std::uint16_t state = 2;
    std::optional<std::uint16_t> followed{};
    std::uint16_t playing = 0;
    std::uint16_t scroll_x = 0;
    std::uint16_t scroll_y = 0;

    static MatrixView make(bool arranger) { return MatrixView{arranger}; }
};

// What a new panel of the kind starts its display view with; none for kinds without a display.
std::optional<DisplayViewKind> display_view(vantel_dsp::modules::ModuleDiscriminants kind);
// The arranger's matrix view (its flag set) and the tracker sequencer's; none for the others.
std::optional<MatrixView> matrix_view(vantel_dsp::modules::ModuleDiscriminants kind);

}  // namespace vantel::widgets::display
