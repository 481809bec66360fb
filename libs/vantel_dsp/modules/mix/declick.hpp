#pragma once
// The Declick kind: turns each voice's gate edges into a gain ramp, in at a note's start and
// out at its kill, and keeps fading voices held so that their source does not reuse them.
#include <array>
#include <cmath>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "vantel_dsp/module/io.hpp"
#include "vantel_dsp/module/module_pack.hpp"
#include "vantel_dsp/module/settings.hpp"
#include "vantel_dsp/modules/module_discriminants.hpp"

namespace vantel_core::notation {
template <class E>
struct EnumNames;
}

namespace vantel_dsp::modules::declick {

using vantel_core::param::ClampedF32;
using vantel_core::param::ClampedU16;
using vantel_core::param::ClampedU8;
using vantel_core::param::ParamId;
using vantel_core::param::ParamValue;
using vantel_core::param::ToggleId;

// The fade-in and fade-out times, in this order.
enum class FadeTime : std::uint8_t { Sharp, OpenMPT, Soft, Softest };

// The two fade times in milliseconds, as held in single precision.
struct FadeMs {
    float in = 0.0f;
    float out = 0.0f;
};
FadeMs fade_ms(FadeTime fade);
// A fade of `ms` in samples of `dt` seconds: rounded half away from zero, at least one.
std::uint32_t fade_samples(float ms, float dt);
// The wide rows' compares by their AVX encoding from now on where `wanted` and the processor has
// it; answers whether it is taken. Both answer alike; a test takes each in turn.
bool take_avx_kernels(bool wanted) noexcept;

struct DeclickVoice {
    struct Open {};
    struct FadingIn {
        std::uint32_t remaining = 0;
        std::uint32_t length = 0;
    };
    struct FadingOut {
        std::uint32_t remaining = 0;
        std::uint32_t length = 0;
    };
    struct Closed {};
    std::variant<Open, FadingIn, FadingOut, Closed> phase{Open{}};
    float last_gate = 0.0f;

    // One sample of gate g; the gain.
    float step(float g, std::uint32_t in, std::uint32_t out, bool& edge);
    bool fading() const { return std::holds_alternative<FadingIn>(phase) || std::holds_alternative<FadingOut>(phase); }
};

struct State final : module::settings::Settings<State> {
    FadeTime fade = FadeTime::OpenMPT;

    template <class V>
    void fields(V& v) {
        v.required("fade", fade);
    }
    template <class V>
    void each_param(V&& v) {
        using namespace module::settings;
        v(0, choice<4>(fade));
    }
    bool operator==(const State&) const = default;
};

struct Declick {
    static constexpr ModuleDiscriminants KIND = ModuleDiscriminants::Declick;
    static constexpr module::Hooks HOOKS{module::Hook::PreBlock,        module::Hook::ShapeRule,
                                         module::Hook::VoiceHoldWriter, module::Hook::LanesResized,
                                         module::Hook::FixedPoint,      module::Hook::SkippedBlock};
    // Its outputs' rows that repeat its block before are left where the memory keeps them.
    static constexpr bool READS_KEPT_ROWS = true;
    // Most of its blocks find a steady gate over calm voices and memory already holding their
    // gains: such a block is published from the sockets alone (`publish_kept_block`).
    static constexpr bool PUBLISHES_KEPT_BLOCKS = true;
    // It reads its gate's further word (a voice from 64 up that the gate routes no note needs no
    // look); it publishes every voice sounding, its gains being 1 where no note was ever struck.
    static constexpr bool FOLLOWS_VOICES_PAST_64 = true;
    using State = ::vantel_dsp::modules::declick::State;
    using LaneState = DeclickVoice;

    State state;
    voice_hold::VoiceHoldWriter hold_writer;
    // The fades' lengths in samples, worked out again only when the setting or the period moves.
    struct FadeLengths {
        FadeTime fade = FadeTime::OpenMPT;
        std::uint32_t dt_bits = 0;
        std::uint32_t in = 0;
        std::uint32_t out = 0;
        bool known = false;
    };
    FadeLengths lengths;
    // The voices of the first 64 that the next block start holds (gate up or fading out), kept
    // as each block leaves them so that a block start need not look at every voice. Only
    // `process_wide` changes the voices between resizes; a resize makes the set unknown.
    struct HeldVoices {
        std::uint64_t mask = 0;
        bool known = false;
    };
    HeldVoices held;
    // The gate row of the last block that found every voice calm (open or closed, its gate one
    // row throughout) and the gains that row gave. A later steady block whose gate row holds the
    // same bits finds its voices as that block left them, so its row is the kept gains and no
    // voice need be looked at. A block that steps any voice, or a resize, forgets the row.
    struct CalmRow {
        // As many lanes as the voice masks name: a track of 128 voices keeps its row too.
        static constexpr std::size_t kLanes = 128;
        std::array<float, kLanes> gates{};
        std::array<float, kLanes> gains{};
        // The block's lanes and its gate's width; 0 lanes: no row kept.
        std::size_t lanes = 0;
        std::size_t width = 0;
    };
    CalmRow calm;
    // The lanes the last block that wrote the output walked row by row, whose columns may move
    // before the repeat record it published; every other lane holds one value down the block.
    // The next block's memory, where it keeps that block, differs from the last row only there.
    // Unknown after a resize, after a block that wrote nothing and past 128 lanes.
    struct WalkedLanes {
        std::array<std::uint64_t, 2> lanes{};
        bool known = false;
    };
    WalkedLanes walked;
    // Whether the last block was published from the sockets alone (`publish_kept_block`).
    bool kept_unwritten = false;

    // Inside a feedback group the fades do not advance: the kind works only on whole blocks.
    module::processor::Outputs<1> tick(const module::processor::Inputs<1>&, float) const { return {0.0f}; }
    std::optional<std::uint64_t> process_wide(module::io::WideContext<1, 1>& ctx, std::span<DeclickVoice> voices);
    // A whole block of `rows` rows whose gate holds the kept calm row to its end, over the lanes
    // that row was kept for, the output's memory holding that row's gains in every row: writes
    // nothing, changes nothing, and publishes the output as the block's loops would publish what
    // `process_wide` answers for it. False: the block is not such a one (or its fade lengths are
    // to be worked out again), and nothing was changed or published.
    bool publish_kept_block(const module::cordman::Cordman<1, 1>& cords, buffer::BufferPool& pool, std::size_t rows,
                            float dt, const stream::StreamShape& shape, std::size_t capacity);
    // Voices of the first 64 whose gate is up or that fade out are held.
    void pre_block(std::span<DeclickVoice> voices);
    // A block skipped after a kept one: that block wrote the hold in its `pre_block` alone (its
    // edges were none), with the voices as the kept block left them.
    void skipped_block(std::span<DeclickVoice> voices, std::size_t) { write_hold(voices); }
    // Run again on the same gate, setting and period, over the output's memory as it left it, a
    // kept block finds the same calm row, fade lengths and gains, changes no voice, mask or row
    // and publishes the same words: it is a fixed point. A block `process_wide` ran is not taken
    // for one, even a calm one: it wrote rows, and whether the lanes, calm row and memory it left
    // pass the kept block's tests is what the kept block after it finds out.
    bool fixed_point() const { return kept_unwritten; }
    void lanes_resized(std::span<DeclickVoice>, stream::StreamShape, stream::StreamShape) {
        held.known = false;
        calm.lanes = 0;
        walked.known = false;
    }
    std::uint64_t live_voices(const stream::StreamShape&) const {
        // Busy only through its inputs.
        return 0;
    }
    ::vantel_dsp::shape_rule::ShapeRule shape_rule() const {
        using R = ::vantel_dsp::shape_rule::AxisRule;
        return ::vantel_dsp::shape_rule::ShapeRule{R::Fixed{1}, R::Keep{}, R::Keep{}};
    }
    voice_hold::VoiceHoldWriter* voice_hold_writer() { return &hold_writer; }
    // Every gain a block writes is 1, +0, r / n or 1 - r / n with 0 < r <= n (both converted to
    // float, which keeps r <= n, so r / n rounds to at most 1), and the rows its memory keeps
    // repeat the row just written: within [+0, 1] whatever the gates hold, NaN and -0 among
    // them. Asked only of a block `process_wide` wrote; the feedback ticks promise nothing.
    bool output_within_unit(std::size_t) const { return true; }

private:
    void write_hold(std::span<const DeclickVoice> voices);
};

}  // namespace vantel_dsp::modules::declick

template <>
struct vantel_core::notation::EnumNames<vantel_dsp::modules::declick::FadeTime> {
    static constexpr std::string_view name = "FadeTime";
    static constexpr std::array<std::string_view, 4> variants{"Sharp", "OpenMPT", "Soft", "Softest"};
};

extern template class VANTEL_PACK_OF(vantel_dsp::modules::declick::Declick);
