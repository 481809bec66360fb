#pragma once
// The Clipper kind: a transfer curve in the log-log plane that passes a signal unchanged under
// a knee, bends quadratically around 0 dB and follows a line of adjustable angle above it. While
// its panel is watched it measures each lane's peak per block and reports the spread of them.
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "vantel_dsp/module/module_pack.hpp"
#include "vantel_dsp/module/settings.hpp"
#include "vantel_dsp/modules/module_discriminants.hpp"
#include "vantel_dsp/panel.hpp"

namespace vantel_dsp {
class ViewSink;
struct ReadingSpan;
struct CallbackSize;
template <class T>
class ViewBufferPool;
template <class T>
class BlockReadings;
}

namespace vantel_dsp::modules::clipper {

using vantel_core::param::ClampedF32;
using vantel_core::param::ParamValue;

struct State final : module::settings::Settings<State> {
    ClampedF32 knee = ClampedF32::make(1.0f, 0.0f, 1.0f);
    ClampedF32 softness = ClampedF32::make(0.5f, 0.0f, 1.0f);
    panel::SectionPlacement section{};

    template <class V>
    void fields(V& v) {
        v.required("knee", knee);
        v.required("softness", softness);
        v.required("section", section);
    }
    template <class V>
    void each_param(V&& v) {
        v(0, knee);
        v(1, softness);
    }
    static std::span<const vantel_core::param::LayoutParamSpec<State>> layout_params();
    bool operator==(const State&) const = default;
};

void apply_section(State& s, const ParamValue& v);
ParamValue read_section(const State& s);

struct Curve {
    float slope = 1.0f;
    // Half the width of the bend, in octaves of amplitude.
    float depth = 0.0f;
    // Inputs no louder than this pass unchanged.
    float knee_start = std::numeric_limits<float>::infinity();

    static Curve of(float knee, float softness) noexcept;
    float apply(float x) const noexcept;
    bool operator==(const Curve&) const = default;
};

// The rows of (low, high) peak pairs recorded for the display.
struct PeakReadings {
    PeakReadings();
    ~PeakReadings();
    PeakReadings(PeakReadings&&) noexcept;
    PeakReadings& operator=(PeakReadings&&) noexcept;
    std::unique_ptr<BlockReadings<float>> rows;
};

struct Clipper {
    static constexpr ModuleDiscriminants KIND = ModuleDiscriminants::Clipper;
    static constexpr module::Hooks HOOKS{module::Hook::PreBlock, module::Hook::LanesResized, module::Hook::ReadBlock,
                                         module::Hook::SetWatch, module::Hook::ServiceView,  module::Hook::SizeView};
    using State = ::vantel_dsp::modules::clipper::State;

    State state;
    Curve curve{};
    std::vector<float> peaks;
    PeakReadings readings;
    std::uint64_t lanes_measured = 0;
    bool unwatched = false;

    module::processor::Outputs<1> tick(const module::processor::Inputs<1>& in, float) const {
        return {curve.apply(in[0].value_or(0.0f))};
    }
    std::optional<std::uint64_t> process_wide(module::io::WideContext<1, 1>& ctx);
    std::uint64_t live_voices(const stream::StreamShape&) const { return 0; }
    void pre_block(std::span<module::processor::NoLaneState>);
    // The peak list is made room for with the lanes, so that a block never grows it.
    void lanes_resized(std::span<module::processor::NoLaneState> lanes, stream::StreamShape, stream::StreamShape) {
        peaks.reserve(lanes.size());
    }
    // (low, high) of the peaks measured in the block just run.
    std::array<float, 2> spread() const noexcept;
    void read_block(ReadingSpan span, ViewBufferPool<float>& pool);
    void service_view(ViewSink& sink);
    void service_view(std::uint64_t, std::uint32_t, ViewSink& sink) { service_view(sink); }
    void size_view();
    void size_view(const CallbackSize&) { size_view(); }
    void set_watch(bool quiet);
};

}  // namespace vantel_dsp::modules::clipper

extern template class VANTEL_PACK_OF(vantel_dsp::modules::clipper::Clipper);
