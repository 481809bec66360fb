#pragma once
// The Dispatcher kind: routes one note stream to instrument groups, three outputs per group (held
// pitch, gate, held velocity). A note starting in one group sends a one-sample -1 on the gates of
// every other active group, so that what sounds there stops.
#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <vector>

#include "vantel_dsp/module/io.hpp"
#include "vantel_dsp/module/module_pack.hpp"
#include "vantel_dsp/module/settings.hpp"
#include "vantel_dsp/modules/module_discriminants.hpp"

namespace vantel_dsp::modules::dispatcher {

using vantel_core::param::ParamValue;

inline constexpr std::uint64_t kMaxGroups = 16;

struct State final : module::settings::Settings<State> {
    // Instrument number to group index; an instrument that is not a key is unassigned.
    std::map<std::uint8_t, std::uint64_t> instrument_to_group;
    std::uint64_t num_groups = 0;

    template <class V>
    void fields(V& v) {
        v("instrument_to_group", instrument_to_group);
        v("num_groups", num_groups);
    }
    static std::span<const vantel_core::param::LayoutParamSpec<State>> layout_params();

    // One instrument per group in group order, or none while a group is empty or an entry names
    // a group past the count.
    std::optional<std::vector<std::uint8_t>> instruments() const;

    // A saved count above the largest is brought down to it.
    void settle();

    // One group per list, the instruments of each mapped to it (an instrument named twice ends
    // in the later group). More than 16 groups is a broken invariant: callers check first.
    void set_groups(std::span<const std::vector<std::uint8_t>> groups);
    // One instrument per group.
    void set_instruments(std::span<const std::uint8_t> instruments);
    bool operator==(const State&) const = default;
};

// A U8 count, capped at 16; other value kinds are ignored.
void apply_num_groups(State& s, const ParamValue& v);
ParamValue read_num_groups(const State& s);

// The instrument an INS value selects: rounded half away from zero, saturated to 0..255 (NaN 0).
std::uint8_t instrument_of(float ins) noexcept;

// Instrument to group for one block; kUnassigned where the map has no group below 16.
inline constexpr std::uint8_t kUnassigned = 255;
using GroupTable = std::array<std::uint8_t, 256>;
GroupTable group_table(const State& s) noexcept;

// Where the processor has AVX the fold of a block's input rows takes the AVX encoding, else the
// SSE2 one; both give the same words. The tests check each, so they choose here: answers whether
// the AVX encoding is taken from now on (never where the processor lacks it).
bool take_avx_kernels(bool wanted) noexcept;

// One lane's routing memory.
struct DispatcherVoice {
    bool selected = false;  // the previous sample selected a group
    std::uint64_t last_group = 0;
    std::array<float, kMaxGroups> held_pitch{};
    std::array<float, kMaxGroups> held_velocity{};
    float previous_gate = 0.0f;
    // The block last written held, in every row of this lane, what the voice now settles to: no
    // kill pulse and no change since. Read only where the outputs' memory still keeps that block.
    bool flat = false;
    // The outputs (bit o for output o) whose rows from 1 on in that block may not all hold one
    // value in this lane; read, as `flat` is, only where the memory keeps that block.
    std::uint64_t varied = ~std::uint64_t{0};
    // The outputs (bit o for output o) whose rows in that block may not all hold, in this lane,
    // what the voice now settles to; read, as `flat` is, only where the memory keeps that block.
    std::uint64_t unsettled = ~std::uint64_t{0};
    bool operator==(const DispatcherVoice&) const = default;
};

// What one sample of one lane sends to the groups.
struct Routed {
    std::uint8_t group = kUnassigned;  // the group the note went to
    bool kill = false;                 // the other groups' gates pulse -1
    float gate = 0.0f;                 // the gate input, passed to the selected group

    // The gate of group g.
    float gate_of(std::size_t g) const noexcept {
        if (group == kUnassigned) return 0.0f;
        return g == group ? gate : (kill ? -1.0f : 0.0f);
    }
};

// One sample of one lane: selects the group by the instrument, holds CV and VEL for it.
Routed route(DispatcherVoice& voice, std::uint8_t group, float cv, float gate, float velocity) noexcept;

struct Dispatcher {
    static constexpr ModuleDiscriminants KIND = ModuleDiscriminants::Dispatcher;
    static constexpr module::Hooks HOOKS{module::Hook::DemuxInstruments, module::Hook::FixedPoint};
    // Its outputs' rows that repeat its block before are left where the memory keeps them.
    static constexpr bool READS_KEPT_ROWS = true;
    // Most of a song's blocks start no note and move no lane: such a block is found and
    // published from the sockets and the voices alone (`publish_kept_block`).
    static constexpr bool PUBLISHES_KEPT_BLOCKS = true;
    // Its outputs' voice masks name the lanes up to 128 that hold anything but +0.
    static constexpr bool FOLLOWS_VOICES_PAST_64 = true;
    using State = ::vantel_dsp::modules::dispatcher::State;
    using LaneState = DispatcherVoice;

    State state;
    // The lanes and groups of the block last written with a repeat record: the outputs' memory
    // that keeps that block holds them.
    // None known at first.
    std::size_t written_lanes = 0;
    std::size_t written_groups = static_cast<std::size_t>(-1);
    // The lanes from this one to `written_lanes` rested in that block on inputs that read +0 in
    // every row, while instrument 0 went to `resting_group`: none was routed or stored. While
    // their inputs stay silent and that group holds, they rest again without a look. None at
    // first, and none once a lane is ticked alone.
    std::size_t resting_from = static_cast<std::size_t>(-1);
    std::uint8_t resting_group = kUnassigned;
    // The live count that block published: the lanes from it to `written_lanes` held +0 in every
    // output, their voices holding nothing.
    std::size_t blank_from = 0;
    // The outputs (bit o for output o) on which every value the block last written lies within
    // [-0, 1]: the velocity outputs or none. A mask, since the adaptor asks for each wired output
    // after every block.
    std::uint64_t within_unit_outputs = 0;
    // Whether every velocity every voice holds lies within [-0, 1]; not known at first.
    bool velocities_within_unit = false;
    // Of each output, the lanes whose last row in the block last written held anything but +0:
    // bit j of the first word for lane j, of the second for lane 64 + j. A lane flat there holds
    // that row in every row while it rests. Kept for every active output, wired or not.
    std::array<module::io::VoiceMask, 3 * kMaxGroups> last_row_sounding{};
    std::array<module::io::VoiceMask, 3 * kMaxGroups> last_row_sounding_high{};
    // The last block was published by `publish_kept_block`: nothing was routed or stored.
    bool kept_unwritten = false;
    // The group each of the first lanes' INS picked when a block last asked whether the lane
    // rests: the INS value's bits (bit 32 set where an entry is filled) above the group's byte,
    // for the instruments' table `rest_groups_table`, and cleared where the table differs. A
    // held note's lane reads one INS block after block, and neighbouring lanes mostly another,
    // so the group was worked out from the float for nearly every lane of every block.
    static constexpr std::size_t kRestGroupLanes = 512;
    std::array<std::uint64_t, kRestGroupLanes> rest_groups{};
    GroupTable rest_groups_table{};

    // One sample of one lane, inside feedback loops; groups past the count read 0.
    module::processor::Outputs<48> tick_mut(DispatcherVoice& voice, const module::processor::Inputs<4>& in, float);
    std::optional<std::uint64_t> process_wide(module::io::WideContext<4, 48>& ctx, std::span<DispatcherVoice> voices);
    // A whole block of `rows` rows whose every input repeats its row 0, on which every lane
    // rests as `process_wide` finds it, every wired output's memory keeping the block before:
    // sets the records that block would set and publishes each wired output as the block's
    // loops would publish what it answered. False: the block is not such a one, and nothing was
    // changed or published.
    bool publish_kept_block(const module::cordman::Cordman<4, 48>& cords, buffer::BufferPool& buffers, std::size_t rows,
                            const stream::StreamShape& shape, std::span<DispatcherVoice> voices);
    bool output_within_unit(std::size_t o) const { return ((within_unit_outputs >> o) & 1) != 0; }
    // Run again on the same inputs, settings and cords, a kept block finds every lane resting as
    // it left them (a kept block routes none), sets the records it set and publishes the same
    // count and range promise without a store: its records depend on nothing else it changed.
    bool fixed_point() const noexcept { return kept_unwritten; }
    std::uint64_t live_voices(const stream::StreamShape& shape) const { return shape.voices; }
    std::optional<std::vector<std::uint8_t>> demux_instruments() const { return state.instruments(); }
};

}  // namespace vantel_dsp::modules::dispatcher

extern template class VANTEL_PACK_OF(vantel_dsp::modules::dispatcher::Dispatcher);
