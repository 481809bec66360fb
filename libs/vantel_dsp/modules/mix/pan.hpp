#pragma once
// The Pan kind: each voice placed in the stereo field (a mono voice) or re-balanced across it (a
// stereo voice) by the position knob plus the CV cords, which add.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "vantel_dsp/module/module_pack.hpp"
#include "vantel_dsp/module/settings.hpp"
#include "vantel_dsp/modules/mix/pan_law.hpp"
#include "vantel_dsp/modules/module_discriminants.hpp"
#include "vantel_dsp/stream.hpp"

namespace vantel_dsp::module {
template <std::size_t IN>
struct GatheredInputs;
struct QuietBlock;
}  // namespace vantel_dsp::module

namespace vantel_dsp::module::policy_lane {
struct CombineAsk;
}  // namespace vantel_dsp::module::policy_lane

namespace vantel_dsp::modules::pan {

using vantel_core::param::ClampedF32;
using vantel_core::param::ParamId;
using vantel_core::param::ParamValue;
using utils::PanLaw;

struct State final : module::settings::Settings<State> {
    ClampedF32 balance = ClampedF32::make(0.0f, -1.0f, 1.0f);
    PanLaw law = PanLaw::EqualPower;

    template <class V>
    void fields(V& v) {
        v.required("balance", balance);
        v.required("law", law);
    }
    template <class V>
    void each_param(V&& v) {
        using namespace module::settings;
        v(0, balance);
        v(1, choice<2>(law));
    }
    bool operator==(const State&) const = default;
};

// Where the processor has AVX a voice at a moving position takes the AVX encoding of its walk down
// the rows, else the SSE2 one; both give the same bits. The tests check each against the gains of
// every row, so they choose here: answers whether the AVX encoding is taken from now on (never
// where the processor lacks it).
bool take_avx_kernels(bool wanted) noexcept;

// A standing cord's term in a Pan's summed position: c x of voice v's lane of the cord's values x,
// lane v & `lane_mask` (all ones for a cord as wide as the port, 0 for a cord of one lane).
struct StandingTerm {
    const float* x;
    std::size_t lane_mask;
    float coef;
};

struct Pan {
    static constexpr ModuleDiscriminants KIND = ModuleDiscriminants::Pan;
    static constexpr module::Hooks HOOKS{module::Hook::ShapeRule, module::Hook::FixedPoint, module::Hook::QuietPoint};
    static constexpr bool COMBINING = true;
    // It reads and publishes the voice masks' further word (voices 64 to 127).
    static constexpr bool FOLLOWS_VOICES_PAST_64 = true;
    using State = ::vantel_dsp::modules::pan::State;

    State state;

    // Inside a feedback loop the lanes keep their count, so the signal passes unpanned.
    module::processor::Outputs<1> tick(const module::processor::Inputs<2>& in, float) const {
        return {in[0].value_or(0.0f)};
    }
    std::uint64_t live_voices(const stream::StreamShape&) const {
        // Busy only through its inputs.
        return 0;
    }
    std::optional<std::uint64_t> process_wide(module::io::WideContext<2, 1>& ctx) const;
    // A block whose signal sounds none of its voices (at most 64), placed where a +0 stays +0
    // (a position known to be a number under the linear law, or the knob's alone): what that
    // block writes and publishes, told before its position is combined. None otherwise.
    std::optional<module::QuietBlock> quiet_block(const module::GatheredInputs<2>& in) const;
    // A block is its inputs and settings alone: every block is its own fixed point.
    bool fixed_point() const { return true; }
    // A quiet block that read none of the CV's values (no CV live, or one its writers promise a
    // number) publishes what the signal alone and the CV's live counts and promises give: a moving
    // CV leaves the next block's publication as it is. A block that reaches neither the quiet test
    // nor `process_wide` (no input live) keeps the answer before it; it publishes no lane, which
    // the CV's words, standing, keep too.
    static constexpr std::size_t QUIET_PORT = 0;
    bool quiet_point() const { return quiet_point_; }
    module::QuietWords quiet_words;
    // The CV lanes read for their values: under the linear law a silent voice at any position but
    // NaN is placed as +0, so its lane is needed only where the sum could be NaN.
    module::io::VoiceMask combined_voices(const module::policy_lane::CombineAsk& ask) const;
    // The same of the CV lanes 64 to 127.
    module::io::VoiceMask combined_voices_high(const module::policy_lane::CombineAsk& ask) const;
    ::vantel_dsp::shape_rule::ShapeRule shape_rule() const {
        using R = ::vantel_dsp::shape_rule::AxisRule;
        return ::vantel_dsp::shape_rule::ShapeRule{R::Fixed{2}, R::Keep{}, R::Keep{}};
    }

private:
    // Set by the quiet test, cleared by every block that runs.
    mutable bool quiet_point_ = false;
    // A position of up to three cords, at most two of them moving, summed by the block as it
    // places its sounding voices (`take_moving_sum`): voice v's position is ((pre + coef m) + post)
    // + post2 of the moving cord's value m in its lane, or where a second moves, (((pre + coef m) +
    // post) + coef2 m2) + post2 of its value m2 too (`rows2`, of as many lanes), the standing terms
    // on the side of the moving ones they were corded on; pre alone in every row where every cord
    // stands (`rows` none). Each standing term is c x of its cord's lane (`terms`): pre is +0 plus
    // terms 0 to 2 in turn, post term 3 and post2 term 4, a term where no cord is 0 x +0. Taken by
    // the next block alone.
    struct MovingSum {
        std::array<StandingTerm, 5> terms{};
        const float* rows = nullptr;
        const float* rows2 = nullptr;
        std::size_t lanes = 1;
        float coef = 0.0f;
        float coef2 = 0.0f;
        // The standing sums a cord stands in: bit 0 pre, 1 post, 2 post2.
        unsigned adds = 0;
        bool held = false;
    };
    mutable MovingSum moving_sum_;
    void take_moving_sum(const module::GatheredInputs<2>& in, std::size_t voices) const;
};

}  // namespace vantel_dsp::modules::pan

extern template class VANTEL_PACK_OF(vantel_dsp::modules::pan::Pan);
