// The Machine's block walked by its changes (note logic where a gate or retrigger moves, each
// sounding pad rendered in runs up to the next change) against the same block walked row by row,
// every pad's note logic then every pad's frame on every row, as the kind first rendered it.
#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

#include "envelope_rig.hpp"
#include "vantel_core/overload.hpp"
#include "vantel_dsp/module/io.hpp"
#include "vantel_dsp/modules/generator/machine.hpp"
#include "vantel_dsp/modules/generator/sample_tables.hpp"
#include "vantel_dsp/modules/module.hpp"

namespace {
using namespace vantel_dsp;
using module::io::LaneBuf;
using module::io::PortBuf;
using module::io::PortBufMut;
using module::io::WideContext;
using sample::data::BitDepth;
using sample::data::LoopMode;
using sample::data::SampleData;
using sample::data::SampleLoop;
using sample::data::SharedSample;
using sample::slot_table::ChokeAction;
using sample::slot_table::ChokeGroupDef;
using sample::slot_table::ChokeGroupId;
using sample::slot_table::InterpMode;
using sample::slot_table::Slot;
using sample::slot_table::SlotTable;
using sample::slot_table::SlotVoice;
using modules::sampler::SamplerMode;
namespace sampler = modules::sampler;
using Machine = modules::machine::Machine;
using Signal = std::function<float(std::size_t sample, std::size_t lane)>;

SharedSample wave(std::size_t frames, std::uint8_t channels, std::uint32_t rate, std::optional<LoopMode> loop,
                  float phase) {
    // The sine runs over the values and not over the frames, so the two channels of a stereo wave
    // differ and a mix-up between left and right would show.
    std::vector<float> v(frames * channels);
    for (std::size_t i = 0; i < v.size(); ++i) v[i] = 0.7f * std::sin(phase + 0.29f * static_cast<float>(i)) + 0.05f;
    SampleData s = SampleData::from_values(std::move(v), channels, rate, BitDepth::F32);
    if (loop) {
        // The loop covers the last two thirds: 300 frames loop from 100 to 300. It has to be set
        // before the loop window is added.
        s.loop = SampleLoop{frames / 3, frames, 0, *loop};
        s.add_loop_window();
    }
    return std::move(s).into_arc();
}

// The sample may be null, which makes a slot that cannot play.
Slot pad(SharedSample s, float volume = 1.0f, float pan = 0.0f) {
    Slot out = Slot::make("pad", std::move(s));
    out.volume = volume;
    out.pan = pan;
    return out;
}

// The block as the Machine rendered it before it walked its changes.
void one_row_at_a_time(Machine& m, WideContext<5, 1>& ctx) {
    const SlotTable& t = *m.table;
    // Gates and retriggers belong to one pad each: a pad past the port's lanes reads 0. With four
    // gate lanes, pad 5 gets 0 and not a neighbour's gate.
    auto own = [](const std::optional<PortBuf>& port, std::size_t k, std::size_t f) {
        return port && k < port->stride ? port->samples[f * port->stride + k] : 0.0f;
    };
    // The last argument stands in for a port that is not connected: 1 for velocity, so pads keep
    // their full level, and 0 for pitch and offset.
    auto lane = [](const std::optional<PortBuf>& port, std::size_t k, std::size_t f, float unfed) {
        return LaneBuf::of(port, k, unfed).at(f);
    };
    // Chokes the rest of the group before starting the struck pad. Call it only for a playable
    // slot, because it reads the sample's length.
    auto strike = [&](std::size_t k, float offset) {
        const Slot& slot = t.slots[k];
        if (slot.choke) {
            for (std::size_t j = 0; j < m.voices.size(); ++j) {
                SlotVoice& other = m.voices[j];
                // The struck pad skips itself, since start() below restarts it anyway; silent pads
                // and pads of other groups are left as they are.
                if (j == k || !other.active || t.slots[j].choke != slot.choke) continue;
                std::visit(
                    vantel_core::Overload{[&](const ChokeAction::Release&) { other.active = false; },
                                          [&](const ChokeAction::Cut&) { other.choke_cut(); },
                                          [&](const ChokeAction::Fade& f) {
                                              // The fade is given in milliseconds and counted in
                                              // output rows, so it depends on the machine's rate:
                                              // 0.3 ms at 44100 is about 13 rows.
                                              other.choke_fade(sample::slot_table::fade_frames(f.ms, m.sample_rate));
                                          }},
                    t.action(*slot.choke).v);
            }
        }
        m.voices[k].start(k, slot.gains(), sampler::start_position(offset, slot.sample->frames));
    };
    float* out = ctx.outputs[0]->samples;
    const std::size_t stride = ctx.outputs[0]->stride;
    for (std::size_t f = 0; f < ctx.rows; ++f) {
        // The note logic of all pads comes before any rendering, because a strike can choke a pad
        // with a lower number. If pad 2 strikes, pad 0 must feel it on this same row; in a single
        // merged loop pad 0 would already have been rendered.
        for (std::size_t k = 0; k < m.voices.size(); ++k) {
            // The mask has 64 bits, and shifting by 64 or more is undefined, so the range check
            // must stay in front of the shift.
            const float press = k < 64 && (m.pressed >> k & 1) != 0 ? 1.0f : 0.0f;
            // A pressed pad acts as a gate held at 1, whatever its gate lane says.
            const float level = std::max(own(ctx.inputs[0], k, f), press);
            SlotVoice& v = m.voices[k];
            // The test for a start stands first, so it runs on every row, also for a pad that has
            // nothing to play.
            if (sampler::note_starts(v, level, own(ctx.inputs[3], k, f)) && t.slots[k].playable())
                strike(k, lane(ctx.inputs[4], k, f, 0.0f));
            // Comes after the strike: in Gate mode a pad struck while its level is low is off
            // again before this row is rendered, though its choke has already reached the others.
            if (m.state.mode == SamplerMode::Gate && !sampler::high(level)) v.active = false;
        }
        float left = 0.0f, right = 0.0f;
        for (std::size_t k = 0; k < m.voices.size(); ++k) {
            const Slot& slot = t.slots[k];
            SlotVoice& v = m.voices[k];
            if (!slot.playable() || !v.active) continue;
            const double pitch = static_cast<double>(lane(ctx.inputs[1], k, f, 0.0f));
            // The step through the sample per output row. At a pitch ratio of 1, a 22050 Hz sample
            // in a 44100 Hz machine moves half a frame per row.
            const double rate = sampler::pitch_ratio(v, pitch) *
                                (static_cast<double>(slot.sample->sample_rate) / static_cast<double>(m.sample_rate));
            // Rendering moves the voice along, so it must happen before the muted check. A muted
            // pad keeps its place and still runs to its end.
            const auto frame = v.render(*slot.sample, rate, m.state.interp);
            if (!frame || slot.muted) continue;
            const float vel = lane(ctx.inputs[2], k, f, 1.0f);
            left += frame->first * vel;
            right += frame->second * vel;
        }
        // Written on every row, also when no pad sounds, because the buffer arrives filled with
        // NaN.
        out[f * stride] = left;
        out[f * stride + 1] = right;
    }
    m.sounding = std::any_of(m.voices.begin(), m.voices.end(), [](const SlotVoice& v) { return v.active; });
}

// The first row from which every row repeats the one before bit for bit, as a writer records it.
std::size_t repeat_record(const std::vector<float>& block, std::size_t rows, std::size_t lanes) {
    // Walks back from the end while a row equals the one before it. For rows A B B B it goes from
    // 4 to 3 to 2 and stops, since row 1 differs from row 0; the answer is 2.
    std::size_t from = rows;
    while (from > 1 &&
           std::equal(block.begin() + static_cast<std::ptrdiff_t>((from - 1) * lanes),
                      block.begin() + static_cast<std::ptrdiff_t>(from * lanes),
                      block.begin() + static_cast<std::ptrdiff_t>((from - 2) * lanes), [](float a, float b) {
                          // Bits, not values: a NaN row then repeats itself, while +0 after -0
                          // counts as a change. Comparing with == would give the opposite in both
                          // cases.
                          return std::bit_cast<std::uint32_t>(a) == std::bit_cast<std::uint32_t>(b);
                      }))
        --from;
    // No step back means that the last row already differs from its neighbour. A block of one row
    // ends here too, having nothing to compare with.
    return from == rows ? module::io::NO_REPEATS : from;
}

TEST(Machine, AWalkByChangesRendersWhatTheRowByRowWalkRenders) {
    struct Case {
        const char* name;
        SamplerMode mode;
        InterpMode interp;
        std::optional<ChokeAction> choke;  // over pads 0 to 2
        std::size_t gate_lanes;            // the pads past them read a gate of 0
        std::size_t velocity_lanes;        // 0: unfed
        bool record_pitch;                 // the pitch's writer publishes its repeat record
        std::uint64_t pressed;
    };
    // The bits in the last column name pads: 1 << 4 is the short one-shot, and 1 << 5 is the pad
    // without a sample, whose press must stay silent. In the last case both lie past the four gate
    // lanes, so only the press can raise their level.
    const Case cases[] = {
        {"trig, linear", SamplerMode::Trig, InterpMode::Linear, std::nullopt, 6, 6, true, 0},
        {"gate, hermite, a pressed pad", SamplerMode::Gate, InterpMode::Hermite, std::nullopt, 6, 1, false, 1u << 4},
        {"a choke that cuts, nearest", SamplerMode::Trig, InterpMode::Nearest, ChokeAction{ChokeAction::Cut{}}, 6, 0,
         true, 0},
        {"a choke that fades, sinc", SamplerMode::Trig, InterpMode::Sinc, ChokeAction{ChokeAction::Fade{0.3f}}, 6, 6,
         false, 0},
        {"a choke that releases, gate", SamplerMode::Gate, InterpMode::Linear, ChokeAction{ChokeAction::Release{}}, 6,
         6, true, 0},
        {"fewer gate lanes than pads", SamplerMode::Trig, InterpMode::Linear, std::nullopt, 4, 6, true,
         (1u << 4) | (1u << 5)},
    };
    // A looped mono pad, a stereo one-shot panned left, a ping-pong pad, a muted pad, a short
    // one-shot that ends inside a block, a pad without a sample, and a stereo loop at another
    // sample rate.
    const auto kit = [](const std::optional<ChokeAction>& choke) {
        // There are seven pads and at most six gate lanes, so the last pad reads a gate of 0 in
        // every case and only the retrigger signal can strike it.
        SlotTable t{{pad(wave(300, 1, 44100, LoopMode::Forward, 0.0f)),
                     pad(wave(500, 2, 22050, std::nullopt, 0.4f), 0.8f, -0.5f),
                     pad(wave(200, 1, 44100, LoopMode::PingPong, 1.1f), 0.9f, 0.3f),
                     pad(wave(300, 1, 44100, LoopMode::Forward, 2.0f)), pad(wave(37, 1, 44100, std::nullopt, 0.7f)),
                     pad(nullptr), pad(wave(120, 2, 48000, LoopMode::Forward, 1.7f), 0.6f, 0.9f)},
                    {}};
        // The muted pad adds nothing to the output, but its position is still compared after every
        // block.
        t.slots[3].muted = true;
        if (choke) {
            t.groups.push_back(ChokeGroupDef{"group", *choke});
            for (std::size_t k = 0; k < 3; ++k) t.slots[k].choke = ChokeGroupId{0};
        }
        return std::make_shared<const SlotTable>(std::move(t));
    };
    // Silence first, strikes mid-block and on block edges, a gate at -0 against +0, and
    // retriggers on low and on high gates.
    const Signal gate = [](std::size_t s, std::size_t l) {
        // Both zeros are low, so a change between their bit patterns must not strike a pad.
        if (s >= 40 && s < 44) return l % 2 == 0 ? -0.0f : 0.0f;
        // Lane 0 is high from 93 to 160, from 190 to 250 and from 340 on. In lane 5 the second
        // stretch, 305 to 365, runs into the last one at 345, so that gate stays high from 305.
        const std::size_t on = 93 + 11 * l, off = 160 + 23 * l;
        return (s >= on && s < off) || (s >= off + 30 && s < off + 90) || s >= 340 + l ? 1.0f : 0.0f;
    };
    const Signal retrigger = [](std::size_t s, std::size_t l) {
        // Lane 0's pulse at 210 falls inside its gate of 190 to 250, lane 2's at 220 between its
        // gates of 115 to 206 and 236 to 296. Lane 4 gets an extra pulse at 154, while its gate is
        // high.
        return (s >= 210 + 5 * l && s < 212 + 5 * l) || (s >= 154 && s < 156 && l == 4) ? 1.0f : 0.0f;
    };
    // Steps, a NaN stretch, +0 against -0, and a stretch that moves every row.
    const Signal pitch = [](std::size_t s, std::size_t l) {
        // This stretch crosses the block edge at row 153. A NaN never equals itself by value, so
        // finding changes with == would see one on every row.
        if (s >= 150 && s < 158) return std::numeric_limits<float>::quiet_NaN();
        if (s >= 90 && s < 110) return s % 2 == 0 ? 0.0f : -0.0f;
        if (s >= 180 && s < 230) return 0.013f * static_cast<float>(s % 9) - 0.3f;
        // A new step every 29 rows, from -0.4 up to 0.5 and round again, with each lane a little
        // higher than the last, so a pad reading another's pitch would drift away.
        return static_cast<float>((s / 29) % 4) * 0.3f - 0.4f + 0.05f * static_cast<float>(l);
    };
    const Signal velocity = [](std::size_t s, std::size_t l) {
        return s >= 200 && s < 260 ? 0.5f + 0.01f * static_cast<float>(s % 13) : 1.0f - 0.1f * static_cast<float>(l);
    };
    const Signal offset = [](std::size_t, std::size_t l) { return 2.5f * static_cast<float>(l); };
    // Blocks of 64, 23 and 1 rows, in one long series.
    std::vector<std::size_t> blocks;
    // The total is tested only between rounds of 176 rows, so three rounds run and the series is
    // 528 rows long.
    for (std::size_t done = 0; done < 420;) {
        for (const std::size_t b : {64u, 23u, 1u, 1u, 64u, 23u}) {
            blocks.push_back(b);
            done += b;
        }
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Machine walked, by_row;
        // Each machine gets its own table from kit() but equal settings, so a difference later on
        // can come only from the way the block is walked.
        for (Machine* m : {&walked, &by_row}) {
            m->state.mode = c.mode;
            m->state.interp = c.interp;
            m->sample_rate = 44100.0f;
            m->pressed = c.pressed;
            (void)m->set_table(kit(c.choke));
        }
        const std::size_t pads = walked.voices.size();
        // In port order: gate, pitch, velocity, retrigger, offset. A count of 0 leaves the port
        // unconnected.
        const std::array<std::size_t, 5> lanes{c.gate_lanes, pads, c.velocity_lanes, pads, pads};
        const std::array<const Signal*, 5> signals{&gate, &pitch, &velocity, &retrigger, &offset};
        // The signals are functions of the row in the whole series, so this offset carries them
        // across block edges without a jump.
        std::size_t now = 0;
        bool sounded = false;
        std::size_t silent_blocks = 0;
        // Nothing has been reported silent before the first block, so it starts with every voice
        // held as sounding.
        module::io::VoiceMask held = module::io::ALL_VOICES;
        for (const std::size_t rows : blocks) {
            std::array<std::vector<float>, 5> in;
            WideContext<5, 1> ctx[2];
            for (std::size_t i = 0; i < 5; ++i) {
                if (lanes[i] == 0) continue;
                in[i].resize(rows * lanes[i]);
                for (std::size_t r = 0; r < rows; ++r)
                    for (std::size_t l = 0; l < lanes[i]; ++l) in[i][r * lanes[i] + l] = (*signals[i])(now + r, l);
                // The record is a hint about the same data. Withholding it for the pitch must not
                // change a single bit of the output.
                const std::size_t record =
                    i == 1 && !c.record_pitch ? module::io::NO_REPEATS : repeat_record(in[i], rows, lanes[i]);
                // Both walks read the same input memory and differ only in their output buffers.
                for (auto& x : ctx) {
                    x.inputs[i] = PortBuf{in[i].data(), in[i].size(), lanes[i]};
                    x.inputs[i]->repeats_from = record;
                    x.input_live[i] = lanes[i];
                }
            }
            // Memory another writer left, which every row must overwrite, unless the walk's last
            // block said it left its memory silent.
            const float left_over = held == 0 ? 0.0f : std::numeric_limits<float>::quiet_NaN();
            std::vector<float> out[2] = {std::vector<float>(2 * rows, left_over),
                                         std::vector<float>(2 * rows, std::numeric_limits<float>::quiet_NaN())};
            for (int w = 0; w < 2; ++w) {
                // The walked machine is told what its last block reported about this memory. The
                // reference gets the mask that promises nothing, and always writes every row.
                ctx[w].outputs[0] = PortBufMut{out[w].data(), out[w].size(), 2, w == 0 ? held : module::io::ALL_VOICES};
                ctx[w].rows = rows;
                // Capacity equals rows, so each block fills its whole memory and a silent answer
                // covers all of it.
                ctx[w].capacity = rows;
                ctx[w].lanes = 2;
            }
            ASSERT_EQ(walked.process_wide(ctx[0]), std::optional<std::uint64_t>(2));
            one_row_at_a_time(by_row, ctx[1]);
            for (std::size_t i = 0; i < out[0].size(); ++i) {
                // Compared by bits, so that -0 against +0 fails and a NaN left in an unwritten row
                // cannot pass for a rendered number. The output has two lanes, hence i / 2 for the
                // row.
                ASSERT_EQ(std::bit_cast<std::uint32_t>(out[0][i]), std::bit_cast<std::uint32_t>(out[1][i]))
                    << "row " << now + i / 2 << " lane " << i % 2;
                sounded = sounded || out[0][i] != 0.0f;
            }
            // A block said to be silent is +0 throughout.
            held = ctx[0].output_sounding[0];
            // Kept for the next block, where it decides whether the buffer starts as zeros or as
            // NaN.
            if (held == 0) {
                ++silent_blocks;
                for (const float x : out[0]) ASSERT_EQ(std::bit_cast<std::uint32_t>(x), 0u) << "after row " << now;
            }
            for (std::size_t k = 0; k < pads; ++k) {
                const SlotVoice& a = walked.voices[k];
                const SlotVoice& b = by_row.voices[k];
                // A wrong position may not be heard until a later strike or loop turn, so the
                // voices are compared after every block as well as the sound.
                ASSERT_EQ(std::bit_cast<std::uint64_t>(a.position), std::bit_cast<std::uint64_t>(b.position))
                    << "pad " << k << " after row " << now + rows;
                ASSERT_EQ(a.active, b.active) << "pad " << k;
                ASSERT_EQ(a.serial, b.serial) << "pad " << k;
                ASSERT_EQ(a.fade_left, b.fade_left) << "pad " << k;
                ASSERT_EQ(a.direction, b.direction) << "pad " << k;
            }
            ASSERT_EQ(walked.sounding, by_row.sounding);
            now += rows;
        }
        // These two checks keep the comparison from passing on nothing: two machines that never
        // sounded would agree, and so would a walk that never took its silent path. Where no pad
        // is pressed, the first gate rises at row 93, so the four blocks up to row 89 are silent.
        EXPECT_TRUE(sounded);
        EXPECT_GT(silent_blocks, 0u);
    }
}

// Through the engine's pool: a block no pad sounds in is published silent, and the memory the
// block before filled is cleared for it.
TEST(Machine, ABlockNoPadSoundsInIsPublishedSilentAndReadsPlusZero) {
    modules::Module m = modules::Module::create(modules::ModuleDiscriminants::Machine, vantel_core::ids::ModuleId{1});
    m.resize_lanes(stream::StreamShape{2, 1, 1});
    // Forty frames at the machine's pitch of 0, struck at row 10, end within the first block of 64
    // rows and leave the later blocks with nothing to play.
    SlotTable t{{pad(wave(40, 1, 44100, std::nullopt, 0.3f))}, {}};
    (void)modules::apply_slot_config(
        m, sample::slot_table::SlotConfig{sample::slot_table::SlotConfig::Flat{std::make_shared<const SlotTable>(t)}});
    test_support::EnvelopeRig rig(m, {stream::StreamShape{1, 1, 1}}, stream::StreamShape{2, 1, 1});
    rig.set(0, test_support::step_at(10, 0.0f, 1.0f));
    const rail::RailSocket out{0};
    const auto first = rig.run(64);
    // Ten rows after the strike: shows that the first block really left sound in the memory.
    EXPECT_NE(first[0][20], 0.0f);
    EXPECT_EQ(rig.pool.read_socket_sounding(out), 1u);
    // The first of these blocks follows a sounding one and must not show its rows; the second
    // follows a block that was already silent.
    for (int block = 1; block < 3; ++block) {
        SCOPED_TRACE(block);
        const auto later = rig.run(64);
        for (const auto& lane : later)
            for (const float x : lane) ASSERT_EQ(std::bit_cast<std::uint32_t>(x), 0u);
        EXPECT_EQ(rig.pool.read_socket_sounding(out), 0u);
    }
    // A block shorter than the pool's speaks only for its rows: the memory past them may hold
    // what an earlier block left, so the silent answer is not published for it.
    m.pack_process_block(rig.pool, rig.pool.frames() / 2, vantel_test_support::kDt, {});
    // All voices is the answer that claims nothing, so a reader has to take the socket as
    // sounding.
    EXPECT_EQ(rig.pool.read_socket_sounding(out), stream::ALL_VOICES);
    // The repeat record is held back for the same reason: it would speak for rows this block never
    // wrote.
    EXPECT_EQ(rig.pool.read_socket_repeats_from(out), module::io::NO_REPEATS);
}

}  // namespace
