#pragma once
// The Vca kind: a signal scaled by a gain and by its CV cords, which multiply or add. Its fader
// doubles as a level meter: the processor records its own output while the panel is watched
// and hands the recording over once per sub-block.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>

#include "vantel_dsp/module/module_pack.hpp"
#include "vantel_dsp/module/settings.hpp"
#include "vantel_dsp/modules/module_discriminants.hpp"
#include "vantel_dsp/view_buffer.hpp"

namespace vantel_dsp::module {
template <std::size_t IN>
struct GatheredInputs;
struct QuietBlock;
}  // namespace vantel_dsp::module

namespace vantel_dsp::module::policy_lane {
struct CombineAsk;
}  // namespace vantel_dsp::module::policy_lane

namespace vantel_dsp::modules::vca {

// Of a signal read as it is (its lone cord in place, or its one live cord at 1.0), the fields a
// block's quiet and standing tests read.
struct SignalRead {
    std::size_t lanes = 1;
    stream::StreamShape shape{};
    module::io::VoiceMask sounding = module::io::ALL_VOICES;
    module::io::VoiceMask sounding_high = module::io::ALL_VOICES;
};

using vantel_core::param::ClampedF32;
using vantel_core::param::ParamId;
using vantel_core::param::ParamValue;
using vantel_core::param::ToggleId;

enum class CvCombine : std::uint8_t { Multiply, Add };

struct State final : module::settings::Settings<State> {
    ClampedF32 gain = ClampedF32::make(1.0f, 0.0f, 1.0f);
    CvCombine combine = CvCombine::Multiply;

    template <class V>
    void fields(V& v) {
        v.required("gain", gain);
        v.required("combine", combine);
    }
    template <class V>
    void each_param(V&& v) {
        using namespace module::settings;
        v(0, gain);
        v(1, choice<2>(combine));
    }
    bool operator==(const State&) const = default;
};

struct Vca {
    static constexpr ModuleDiscriminants KIND = ModuleDiscriminants::Vca;
    static constexpr module::Hooks HOOKS{
        module::Hook::PreBlock,   module::Hook::PostBlock,   module::Hook::LanesResized, module::Hook::SetSampleRate,
        module::Hook::SetWatch,   module::Hook::ServiceView, module::Hook::SizeView,     module::Hook::ReconfigureView,
        module::Hook::FixedPoint, module::Hook::QuietPoint};
    static constexpr bool COMBINING = true;
    // It reads and publishes the voice masks' further word (voices 64 to 127).
    static constexpr bool FOLLOWS_VOICES_PAST_64 = true;
    // The CV's combined rows are read only up to its repeat record; the signal's, every one.
    static constexpr std::uint64_t COMBINED_ROWS_PAST_RECORD_UNREAD = 0b10;
    using State = ::vantel_dsp::modules::vca::State;
    using Lane = module::processor::NoLaneState;

    State state;
    float sample_rate = 44100.0f;
    // Whether the module's lanes are a stereo pair; the level meter tells the panel so.
    bool stereo = false;

    Vca();

    // The CV input multiplies its cords while the setting says so; the signal input adds.
    bool multiply(std::size_t input) const { return input == 1 && state.combine == CvCombine::Multiply; }

    // The block reads the signal's lanes up to the block's and one CV lane per voice of the
    // signal, so the CV cords are multiplied for those voices alone.
    std::size_t combined_reach(std::size_t input, std::uint64_t lanes,
                               const std::array<stream::StreamShape, 2>& shapes) const {
        if (input == 0) return static_cast<std::size_t>(lanes);
        return cv_reach(lanes, std::max<std::uint64_t>(shapes[0].spatial, 1));
    }
    // The CV lanes a block of `lanes` signal lanes reads, one a voice of `spatial` lanes.
    // A stereo voice, most of them, is halved by a shift: every block that combines its CV had
    // paid a division.
    static std::size_t cv_reach(std::uint64_t lanes, std::uint64_t spatial) noexcept {
        if (spatial == 2) return static_cast<std::size_t>((lanes + 1) >> 1);
        return static_cast<std::size_t>((lanes + spatial - 1) / spatial);
    }
    // Of a multiplied CV, the lanes read for their values: those of the voices whose signal may
    // sound. A silent voice's product is left uncombined where it is known to lie within [+0, 1],
    // since +0 times it is +0.
    module::io::VoiceMask combined_voices(const module::policy_lane::CombineAsk& ask) const;
    // The same of the CV lanes 64 to 127.
    module::io::VoiceMask combined_voices_high(const module::policy_lane::CombineAsk& ask) const;
    // A missing signal is silence, a missing CV lets the signal through at the gain.
    module::processor::Outputs<1> tick(const module::processor::Inputs<2>& in, float) const {
        return {in[0].value_or(0.0f) * in[1].value_or(1.0f) * state.gain.value};
    }
    std::uint64_t live_voices(const stream::StreamShape&) const {
        // Busy only through its inputs.
        return 0;
    }
    void set_sample_rate(float rate) { sample_rate = rate; }

    // Both channels of a stereo voice share one CV lane; CV lanes wrap over the voices.
    std::optional<std::uint64_t> process_wide(module::io::WideContext<2, 1>& ctx) const;
    // A block whose signal sounds no voice, where its gathered inputs alone tell that
    // `process_wide` would leave every voice silent: what that block writes and publishes. None
    // where that takes the CV's combined values (or the block sounds).
    std::optional<module::QuietBlock> quiet_block(const module::GatheredInputs<2>& in) const;
    // A block is its inputs and settings alone, with nothing carried to the next (`standing_` is
    // set and taken within one): every block is its own fixed point while the meter records none.
    bool fixed_point() const { return unwatched_; }
    // A quiet block that read none of the CV's values (no CV live, or a product its sources'
    // promises keep within [+0, 1]) publishes what the signal alone and the CV's live counts and
    // promises give: a moving CV leaves the next block's publication as it is. A block that
    // reaches neither the quiet test nor `process_wide` (no input live) keeps the answer before
    // it; it publishes no lane, which the CV's words, standing, keep too.
    static constexpr std::size_t QUIET_PORT = 0;
    bool quiet_point() const { return quiet_point_; }
    module::QuietWords quiet_words;

    // ---- the level meter ----
    void pre_block(module::io::SubBlockValues stamp) { block_stamp_ = stamp; }
    // The block just written (rows of the module's lanes) and its live lanes; an empty block is
    // a block the engine skipped, whose length the meter does not know.
    // Inline up to the unwatched meter's return, a render's every block: the call had been most of
    // that block's cost of the hook.
    void post_block(std::span<const float> block, std::uint64_t live) {
        if (unwatched_ || block.empty()) return;
        record_block(block, live);
    }
    void service_view(std::uint64_t at_seconds, std::uint32_t at_nanos, ViewSink& sink);
    // Sizing makes room for the largest lane count the meter was sized for so far; it allocates,
    // so it runs on the UI side (when the module is made, shipped or its view sized).
    void size_view(const CallbackSize& size);
    void lanes_resized(std::span<Lane>, stream::StreamShape now, stream::StreamShape before);
    // The run must have been handed over; the old run and pool come back for the garbage thread.
    module::RetiredReadings reconfigure_view(const CallbackSize& size);
    void set_watch(bool quiet);
    void size_meter(std::size_t lanes);

    // What the meter holds, for the panel's tests and the kind's own.
    std::size_t meter_lanes() const { return meter_lanes_; }
    std::size_t run_room() const { return run_room_; }
    std::size_t recorded() const { return run_.buf.size(); }
    const std::shared_ptr<ViewBufferPool<float>>& meter_pool() const { return pool_; }

private:
    // The CV's product for the sounding voices of a block whose CV cords all stand, worked out by
    // `quiet_block` from the gathered cords; the block then asks the combination for no lane
    // (`combined_voices`) and `process_wide` reads these. `left`: the lanes a combination that
    // left every lane out names; `quiet`: the signal's silent voices, whose lanes the block
    // would have left uncombined. Set and taken within one block.
    // Where one cord moves (`moving` its rows, lane v of voice v or its one lane for all) and the
    // others stand, `values` holds each sounding voice's product of the standing factors before it
    // (the lead), and the block multiplies the moving cord's factor into it row by row as it scales
    // the signal (`rows` its moving rows, `mag` its coefficient's magnitude, `mirrored` below 0).
    // A standing cord after the moving one whose factor is not 1.0 in a voice's lane is that
    // voice's trail (`trails`, 1.0 where there is none; `trailed` where any voice has one),
    // multiplied into the lead's product with the moving factor as the combination multiplies it.
    // A second moving cord after the first (`second` its rows, null where there is none) has its
    // factor multiplied in after the first's; then no voice has a trail.
    struct StandingCv {
        std::array<float, stream::MASKED_VOICES> values;
        std::array<float, stream::MASKED_VOICES> trails;
        module::io::VoiceMask left = 0;
        module::io::VoiceMask quiet = 0;
        // `left` and `quiet` of lanes and voices 64 to 127.
        module::io::VoiceMask left_high = 0;
        module::io::VoiceMask quiet_high = 0;
        bool held = false;
        // The block's layout as the test read it (its lanes and voices, stereo or one lane a
        // voice), which the block then takes as it stands: its inputs are the test's.
        bool pairs = false;
        std::size_t lanes = 0;
        std::size_t voices = 0;
        const float* moving = nullptr;
        std::size_t moving_lanes = 1;
        std::size_t moving_rows = 1;
        float mag = 1.0f;
        bool mirrored = false;
        bool trailed = false;
        const float* second = nullptr;
        std::size_t second_lanes = 1;
        std::size_t second_rows = 1;
        float second_mag = 1.0f;
    };
    mutable StandingCv standing_;
    // Set by the quiet test, cleared by every block that runs.
    mutable bool quiet_point_ = false;
    // Sets `standing_` for a block whose signal, read as it is, sounds a voice.
    void take_standing_cv(const module::GatheredInputs<2>& in, const SignalRead& signal) const;
    // `post_block` of a watched meter.
    void record_block(std::span<const float> block, std::uint64_t live);

    TradeBuffer run_;
    std::size_t run_room_ = 0;
    std::optional<module::io::SubBlockValues> span_;
    module::io::SubBlockValues block_stamp_{};
    std::size_t meter_lanes_ = 1;
    std::size_t room_lanes_ = 1;
    std::size_t view_lanes_ = 1;
    std::uint64_t live_mark_ = 0;
    std::shared_ptr<ViewBufferPool<float>> pool_;
    CallbackSize callback_{};
    bool idle_sent_ = false;
    bool unwatched_ = false;
};

}  // namespace vantel_dsp::modules::vca

extern template class VANTEL_PACK_OF(vantel_dsp::modules::vca::Vca);
