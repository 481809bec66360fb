#include "vantel_dsp/modules/function/headroom.hpp"

#include <algorithm>
#include <bit>

#include "vantel_dsp/module/module_pack_impl.hpp"

namespace vantel_dsp::modules::headroom {

namespace {

using module::io::PortBuf;
using module::io::VoiceMask;

using Reach = module::io::InputReach;

constexpr float kZero = 0.0f;

// One input's value at a row and lane, +0 past its live lanes as for an absent one.
struct Reader {
    const float* samples = nullptr;
    std::size_t stride = 0;
    std::size_t live = 0;
    Reach reach = Reach::Absent;

    float at(std::size_t row, std::size_t lane) const noexcept {
        if (reach == Reach::Absent) return 0.0f;
        const std::size_t l = reach == Reach::Broadcast ? 0 : lane;
        return l < live ? samples[row * stride + l] : 0.0f;
    }
    // Where lanes `from` to `to` - 1 of a row are read as a run, when they are all live: the
    // first lane's value at row 0, the step from row to row and from lane to lane.
    struct Run {
        const float* first;
        std::size_t row_step, lane_step;
    };
    std::optional<Run> run(std::size_t from, std::size_t to) const noexcept {
        switch (reach) {
            case Reach::Absent: return Run{&kZero, 0, 0};
            case Reach::Broadcast: return live != 0 ? Run{samples, stride, 0} : Run{&kZero, 0, 0};
            case Reach::Direct: break;
        }
        if (to > live) return std::nullopt;
        return Run{samples + from, stride, 1};
    }
};

// `Headroom::combined_voices`; `HIGH`: of lanes 64 to 127.
template <bool HIGH>
VoiceMask position_wanted(const module::policy_lane::CombineAsk& ask) {
    if (ask.input != 0 || ask.made == nullptr || !ask.made[1]) return module::io::ALL_VOICES;
    const stream::StreamShape& shape = ask.shape;
    // A lane a voice, the position read lane for lane (`Reach::Direct`) as the block reads it.
    if (shape.lanes_per_voice() != 1 || ask.width != shape.lanes() || !(ask.combined_shape == shape))
        return module::io::ALL_VOICES;
    const PortBuf& modulation = *ask.made[1];
    // One value for every lane: all of them read, or none.
    if (modulation.stride == 1) return (modulation.sounding & 1) != 0 ? module::io::ALL_VOICES : 0;
    if (modulation.stride != shape.lanes() || !(ask.made_shapes[1] == shape)) return module::io::ALL_VOICES;
    const auto voices = static_cast<std::size_t>(ask.lanes);
    if constexpr (HIGH) return modulation.sounding_high & module::io::voices_below_high(voices);
    return modulation.sounding & module::io::voices_below(std::min<std::size_t>(voices, 64));
}

}  // namespace

VoiceMask Headroom::combined_voices(const module::policy_lane::CombineAsk& ask) const {
    return position_wanted<false>(ask);
}

VoiceMask Headroom::combined_voices_high(const module::policy_lane::CombineAsk& ask) const {
    return position_wanted<true>(ask);
}

std::optional<std::uint64_t> Headroom::process_wide(module::io::WideContext<2, 1>& ctx) const {
    // Nothing to write: the position's lanes left uncombined are not read for nothing either.
    if (!ctx.outputs[0]) return 0;
    Reader in[2];
    // Lanes left uncombined hold no value to read: only the position's may be, below.
    if (const auto& m = ctx.inputs[1]; m && (m->unit_left | m->unit_left_high) != 0) return std::nullopt;
    for (std::size_t i = 0; i < 2; ++i) {
        const auto reach = module::io::input_reach(ctx, i);
        if (!reach) return std::nullopt;
        in[i].reach = *reach;
        if (*reach == Reach::Absent) continue;
        in[i].samples = ctx.inputs[i]->samples;
        in[i].stride = ctx.inputs[i]->stride;
        in[i].live = ctx.input_live[i];
    }
    block_bounded_ = in[1].reach == Reach::Absent || ctx.inputs[1]->bounded;
    const module::io::PortBufMut& out = *ctx.outputs[0];
    const std::size_t lanes = ctx.lanes;
    const std::size_t rows = ctx.rows;
    const std::size_t per_voice = ctx.shape.lanes_per_voice();
    const std::size_t voices = (lanes + per_voice - 1) / per_voice;
    // The voices whose modulation may hold anything but +0: room is never negative, infinite or
    // NaN, so the others give +0. The masks' two words name the first 128 voices; those from 128
    // up are computed whatever they say.
    VoiceMask sounding = module::io::ALL_VOICES;
    VoiceMask sounding_high = module::io::ALL_VOICES;
    switch (in[1].reach) {
        case Reach::Absent:
            sounding = 0;
            sounding_high = 0;
            break;
        case Reach::Broadcast:
            if (in[1].live == 0 || (ctx.inputs[1]->sounding & 1) == 0) {
                sounding = 0;
                sounding_high = 0;
            }
            break;
        case Reach::Direct:
            sounding = ctx.inputs[1]->sounding;
            sounding_high = ctx.inputs[1]->sounding_high;
            break;
    }
    // The position's lanes left uncombined are those of voices whose modulation is silent
    // (`combined_voices`), which are not read.
    if (const auto& p = ctx.inputs[0]; p && (p->unit_left | p->unit_left_high) != 0 &&
                                       (in[0].reach != Reach::Direct || per_voice != 1 ||
                                        (p->unit_left & sounding) != 0 || (p->unit_left_high & sounding_high) != 0))
        return std::nullopt;
    const float ceiling = state.ceiling.value;
    // A silent voice the block before left something in is written +0.
    const auto clear_voices = [&](VoiceMask clear, std::size_t base) {
        for (; clear != 0; clear &= clear - 1) {
            const std::size_t v = base + static_cast<std::size_t>(std::countr_zero(clear));
            const std::size_t from = v * per_voice;
            const std::size_t to = std::min(lanes, from + per_voice);
            for (std::size_t r = 0; r < rows; ++r)
                std::fill(out.samples + r * out.stride + from, out.samples + r * out.stride + to, 0.0f);
        }
    };
    clear_voices(out.held & ~sounding & module::io::voices_below(std::min<std::size_t>(voices, 64)), 0);
    clear_voices(out.held_high & ~sounding_high & module::io::voices_below_high(voices), 64);
    // The sounding voices in runs of neighbours, each row of a run one loop over its lanes: a
    // voice of a lane walked down its rows alone had cost a value a step. Each value is still
    // `scaled` of its own lane's two values.
    module::io::LaneRuns runs;
    runs.cut(sounding, voices, per_voice, sounding_high);
    for (const auto& run : runs.view()) {
        const std::size_t from = run.first;
        const std::size_t to = std::min(lanes, run.end);
        if (from >= to) continue;
        const auto a = in[0].run(from, to);
        const auto b = in[1].run(from, to);
        if (a && b) {
            const std::size_t n = to - from;
            for (std::size_t r = 0; r < rows; ++r) {
                float* dst = out.samples + r * out.stride + from;
                const float* x = a->first + r * a->row_step;
                const float* y = b->first + r * b->row_step;
                if (a->lane_step == 1 && b->lane_step == 1) {
                    for (std::size_t l = 0; l < n; ++l) dst[l] = scaled(ceiling, x[l], y[l]);
                } else if (a->lane_step == 0 && b->lane_step == 1) {
                    for (std::size_t l = 0; l < n; ++l) dst[l] = scaled(ceiling, x[0], y[l]);
                } else {
                    for (std::size_t l = 0; l < n; ++l)
                        dst[l] = scaled(ceiling, x[l * a->lane_step], y[l * b->lane_step]);
                }
            }
            continue;
        }
        for (std::size_t r = 0; r < rows; ++r) {
            float* dst = out.samples + r * out.stride;
            for (std::size_t l = from; l < to; ++l) dst[l] = scaled(ceiling, in[0].at(r, l), in[1].at(r, l));
        }
    }
    ctx.output_sounding[0] = sounding;
    ctx.output_sounding_high = sounding_high;
    return lanes;
}

}  // namespace vantel_dsp::modules::headroom

template class VANTEL_PACK_OF(vantel_dsp::modules::headroom::Headroom);
