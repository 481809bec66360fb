#pragma once
// The Machine kind: a drum machine over one flat table. Pad k plays slot k on its own voice and
// is struck by lane k of the gate and retrigger inputs (or held from the panel); pitch, level and
// start offset are spread over the pads. Pads whose slots share a choke group choke each other,
// and all pads are summed into one stereo pair.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "vantel_dsp/block_readings.hpp"
#include "vantel_dsp/module/module_pack.hpp"
#include "vantel_dsp/module/settings.hpp"
#include "vantel_dsp/modules/generator/machine_kit_room.hpp"
#include "vantel_dsp/modules/generator/sample_player.hpp"
#include "vantel_dsp/modules/module_discriminants.hpp"
#include "vantel_dsp/sample/slot_table.hpp"

namespace vantel_dsp::modules::machine {

using sampler::InterpMode;
using sampler::SamplerMode;
using sampler::SlotVoice;
using vantel_core::param::ParamId;
using vantel_core::param::ParamValue;

struct State final : module::settings::Settings<State> {
    SamplerMode mode = SamplerMode::Trig;
    InterpMode interp = InterpMode::Linear;
    std::uint16_t main_cells = 12;
    std::uint16_t cross_cells = 3;

    template <class V>
    void fields(V& v) {
        v.required("mode", mode);
        v.required("interp", interp);
        v.required("main_cells", main_cells);
        v.required("cross_cells", cross_cells);
    }
    template <class V>
    void each_param(V&& v) {
        using namespace module::settings;
        v(0, choice<2>(mode));
        v(1, choice<4>(interp));
    }
    static std::span<const vantel_core::param::LayoutParamSpec<State>> layout_params();
    bool operator==(const State&) const = default;
};

void apply_main_cells(State& s, const ParamValue& v);
ParamValue read_main_cells(const State& s);
void apply_cross_cells(State& s, const ParamValue& v);
ParamValue read_cross_cells(const State& s);

// The pad grid of a panel of those extents: columns and rows.
struct Grid {
    std::uint16_t columns = 0;
    std::uint16_t rows = 0;
    bool operator==(const Grid&) const = default;
};
Grid slot_grid(std::uint16_t main_cells, std::uint16_t cross_cells) noexcept;

// The kit's choke groups as the panel's readout sums them up.
struct ChokeSummary {
    enum class Kind : std::uint8_t { None, Empty, All, Count };
    Kind kind = Kind::None;
    std::size_t count = 0;
    bool operator==(const ChokeSummary&) const = default;
};
ChokeSummary choke_summary(const sample::slot_table::SlotTable& table) noexcept;
// "", "Choke: all" or "Choke: n", written into `buffer`.
std::string_view choke_text(const ChokeSummary& summary, std::span<char> buffer);

// What installing a kit replaced, for the caller to drop off the audio path.
struct KitLeftovers {
    sample::slot_table::SharedTable table;
    KitRoom lists;
};

struct Machine {
    static constexpr ModuleDiscriminants KIND = ModuleDiscriminants::Machine;
    static constexpr module::Hooks HOOKS{module::Hook::OnParamChanged, module::Hook::SetSampleRate,
                                         module::Hook::ShapeRule,      module::Hook::ReadBlock,
                                         module::Hook::SetWatch,       module::Hook::ServiceView,
                                         module::Hook::SizeView,       module::Hook::ReconfigureView};
    using State = ::vantel_dsp::modules::machine::State;

    // Pads whose readings the module makes room for whatever its kit.
    static constexpr std::size_t kReadingRoom = 64;

    Machine();

    State state;
    std::vector<SlotVoice> voices;  // voice k plays slot k
    std::vector<std::uint64_t> pad_frames;
    std::vector<std::optional<float>> row;  // the block's pad readings
    OwnReadings<std::optional<float>> readings;
    sample::slot_table::SharedTable table;
    std::uint64_t pressed = 0;  // pads held from the panel, a bit per pad
    float sample_rate = 44100.0f;
    ChokeSummary shown_choke;
    bool sounding = false;  // some pad voice was active after the last block

    // Installs a kit: pads that still exist keep their voices. With room made for the kit's pads
    // nothing is allocated; without, the lists are made here (off the audio path only).
    KitLeftovers set_table(sample::slot_table::SharedTable kit, std::optional<KitRoom> room = std::nullopt);
    // Ids 64 to 127 hold or release pad id - 64.
    void on_param_changed(ParamId id, const ParamValue& value) noexcept;

    std::optional<std::uint64_t> process_wide(module::io::WideContext<5, 1>& ctx);
    std::uint64_t live_voices(const stream::StreamShape& shape) const {
        return sounding || pressed != 0 ? shape.voices : 0;
    }
    ::vantel_dsp::shape_rule::ShapeRule shape_rule() const { return module::fixed_shape(2, 1, 1); }
    void set_sample_rate(float rate) { sample_rate = rate; }

    void read_block(const ReadingSpan& span, ViewBufferPool<float>&);
    void service_view(std::uint64_t, std::uint32_t, ViewSink& sink);
    void size_view(const CallbackSize& size);
    module::RetiredReadings reconfigure_view(const CallbackSize& size);
    void set_watch(bool unwatched) { readings.set_watch(unwatched); }

    module::processor::Outputs<1> tick(const module::processor::Inputs<5>&, float) const { return {}; }

private:
    void strike(std::size_t k, double offset);
};

}  // namespace vantel_dsp::modules::machine

extern template class VANTEL_PACK_OF(vantel_dsp::modules::machine::Machine);
