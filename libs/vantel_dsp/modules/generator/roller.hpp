#pragma once
// The Roller kind: the slots of one flat table, one slot per voice at a time. Voice k follows
// lane k of its inputs: a note start plays the slot its slot-select lane names, pitched and
// offset by its own lanes; a later change of that lane can move a running note to another slot
// (`slot_change`). Voices whose slots share a choke group choke each other. Spreading notes over
// lanes is the job of an allocator upstream, which the voice-hold output informs.
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <utility>

#include "vantel_dsp/block_readings.hpp"
#include "vantel_dsp/module/module_pack.hpp"
#include "vantel_dsp/module/settings.hpp"
#include "vantel_dsp/modules/generator/sample_player.hpp"
#include "vantel_dsp/modules/module_discriminants.hpp"
#include "vantel_dsp/sample/slot_table.hpp"

namespace vantel_dsp::modules::roller {

using sample::slot_table::SlotChange;
using sampler::InterpMode;
using sampler::SamplerMode;
using sampler::SlotVoice;
using vantel_core::param::ParamId;
using vantel_core::param::ParamValue;

struct State final : module::settings::Settings<State> {
    SamplerMode mode = SamplerMode::Gate;
    InterpMode interp = InterpMode::Linear;
    SlotChange slot_change = SlotChange::NextNote;
    std::uint16_t viewed_slot = 0;

    template <class V>
    void fields(V& v) {
        v.required("mode", mode);
        v.required("interp", interp);
        v.required("slot_change", slot_change);
        v("viewed_slot", viewed_slot);
    }
    template <class V>
    void each_param(V&& v) {
        using namespace module::settings;
        v(0, choice<2>(mode));
        v(1, choice<4>(interp));
        v(2, choice<3>(slot_change));
        v(3, plain(viewed_slot));
    }
    bool operator==(const State&) const = default;
};

// The slot a slot-select value names (rounded, halves away from zero); none below zero or NaN.
std::optional<std::uint64_t> slot_index(float select) noexcept;

struct Roller : SamplePlayer, sampler::OneReadingPerBlock<std::optional<Followed>> {
    static constexpr ModuleDiscriminants KIND = ModuleDiscriminants::Roller;
    static constexpr module::Hooks HOOKS{
        module::Hook::PreBlock,        module::Hook::LanesResized,       module::Hook::SetSampleRate,
        module::Hook::ShapeRule,       module::Hook::ReadBlock,          module::Hook::SetWatch,
        module::Hook::ServiceView,     module::Hook::SizeView,           module::Hook::ReconfigureView,
        module::Hook::VoiceHoldReader, module::Hook::VoiceHoldReaderMut, module::Hook::VoiceHoldWriter,
        module::Hook::FixedPoint,      module::Hook::SkippedBlock};
    using State = ::vantel_dsp::modules::roller::State;
    using LaneState = SlotVoice;
    // Most blocks of a tracker channel's Roller find every voice asleep and its gate and
    // retrigger lanes still: such a block is found and published from the sockets alone
    // (`publish_kept_block`).
    static constexpr bool PUBLISHES_KEPT_BLOCKS = true;
    // It names its voices from 64 to 127 in the voice masks' further word, and clears by it.
    static constexpr bool FOLLOWS_VOICES_PAST_64 = true;

    Roller();

    State state;
    // The voice that started the latest note, and its slot.
    std::optional<std::pair<std::uint64_t, std::uint64_t>> followed;
    sample::slot_table::SharedTable table;

    // Voices keep playing what they play; answers the replaced table for the caller to drop. A
    // silent voice is looked at anew: under `AtLoopEnd` a select the old table left unplayable
    // may start it now.
    sample::slot_table::SharedTable set_table(sample::slot_table::SharedTable next) noexcept {
        unsettle();
        kept_of = nullptr;
        return std::exchange(table, std::move(next));
    }

    void pre_block(std::span<SlotVoice> voices) noexcept {
        slept_unwritten = false;
        SamplePlayer::pre_block(voices, possibly_active);
    }
    // A block skipped after a sleeping one that stored nothing: with no voice live, `pre_block`
    // would have reported none busy and the block started none, so only the voice-hold input's
    // snapshot is left to take. The block reads nothing of the hold: only a sounding voice's
    // release asks it.
    void skipped_block(std::span<SlotVoice>, std::size_t) noexcept { hold_reader.begin_block(); }
    // Run again on the same inputs, settings and table, a sleeping block that stored nothing finds
    // every voice asleep as it left them and the output's memory +0, and stores nothing again.
    bool fixed_point() const noexcept { return slept_unwritten; }
    std::optional<std::uint64_t> process_wide(module::io::WideContext<5, 1>& ctx, std::span<SlotVoice> voices);
    // A whole block of `rows` rows in which `process_wide` would start, release and render
    // nothing: no voice live, every played voice settled and reading on row 0 what its note
    // logic saw last (its select too under `AtLoopEnd`), and the watched lanes unchanged over the
    // rows after it. Publishes the output as the block's loops would publish what `process_wide`
    // answered, clearing what the block before left in its lanes. False: the block is not such a
    // one, and nothing was changed or published.
    bool publish_kept_block(const module::cordman::Cordman<5, 1>& cords, buffer::BufferPool& pool, std::size_t rows,
                            const stream::StreamShape& shape, std::span<SlotVoice> voices) {
        // Told apart here, inline: most blocks that are not such a one have a voice live.
        if (live != 0) return false;
        return publish_sleeping_block(cords, pool, rows, shape, voices);
    }
    void lanes_resized(std::span<SlotVoice> voices, stream::StreamShape, stream::StreamShape) noexcept {
        count_live<SlotVoice>(voices);
        possibly_active = module::io::ALL_VOICES;
        unsettle();
    }

    void read_block(const ReadingSpan& span, ViewBufferPool<float>&, std::span<const SlotVoice> voices);
    void service_view(std::uint64_t, std::uint32_t, ViewSink& sink);

    module::processor::Outputs<1> tick(const module::processor::Inputs<5>&, float) const { return {}; }

private:
    // The voices below 64 of `settled_of`'s records known silent, with the gate and retrigger their
    // note logic saw last kept beside them bit for bit: where a row's lanes read those again it
    // starts nothing for them, so the scan for waking voices passes over them without reading their
    // records. A voice is settled only where the scan or its note logic has just read its record, and
    // only those two change a record's gate, retrigger or start: rendering only stops voices.
    // Under `AtLoopEnd` a silent voice's note logic also reads its select, which may start it on a
    // looping slot: there a voice is settled only where its note logic has just run and left it
    // silent, with the select it read kept too (`select_seen`); run again on the same three values
    // and the same table it finds the slot named its own, queued already, unplayable or not looping,
    // and changes nothing. Records other than the last block's, resized ones, and those settled
    // under another `slot_change` (`settled_change`) or another table are looked at anew.
    module::io::VoiceMask settled = 0;
    // The same of voices 64 to 127 (bit j for voice 64 + j), outside `AtLoopEnd`: their rows' scan
    // four voices a step costs less than each voice's lanes read in turn.
    module::io::VoiceMask settled_high = 0;
    const SlotVoice* settled_of = nullptr;
    // The voices below 64 that may be active between blocks: those the last block's note logic left
    // sounding, and those it did not play. The busy report before a block looks at these alone (a
    // track's Roller of 64 voices or more has a few sounding). All after a resize.
    module::io::VoiceMask possibly_active = module::io::ALL_VOICES;
    SlotChange settled_change = SlotChange::NextNote;
    // Whether the last block was a sleeping one over an output already +0 in every voice it plays.
    bool slept_unwritten = false;
    std::array<float, stream::MASKED_VOICES> gate_seen{};
    std::array<float, stream::MASKED_VOICES> retrigger_seen{};
    std::array<float, 64> select_seen{};

    // What voice k's runs read of the slot it played last (below 128 voices): the slot's sample
    // and mute, with the scale and bounds its runs work out from that sample and the engine's rate.
    // The table's slots and samples stand while it is held, so an entry stands while the table it
    // was read from (`kept_of`) and the rate (`kept_rate`, bit for bit) do; its slot is none
    // (`kNoSlot`, which no table reaches) until it is read. Each run had looked the slot up, divided
    // the rates and worked out the sample's bounds again.
    struct KeptSlot {
        std::uint64_t slot = kNoSlot;
        const sample::data::SampleData* sample = nullptr;
        double scale = 0.0;
        // The Linear plain bounds under a gate that holds the sustain loop and one that does not.
        double held = 0.0;
        double free = 0.0;
        bool write = false;
    };
    static constexpr std::uint64_t kNoSlot = ~std::uint64_t{0};
    std::array<KeptSlot, stream::MASKED_VOICES> kept_slots{};
    const sample::slot_table::SlotTable* kept_of = nullptr;
    std::uint32_t kept_rate = 0;

    void unsettle() noexcept {
        settled = 0;
        settled_high = 0;
    }

    void choke_others(std::span<SlotVoice> voices, std::size_t k, sample::slot_table::ChokeGroupId group);
    bool publish_sleeping_block(const module::cordman::Cordman<5, 1>& cords, buffer::BufferPool& pool, std::size_t rows,
                                const stream::StreamShape& shape, std::span<SlotVoice> voices);
};

}  // namespace vantel_dsp::modules::roller

extern template class VANTEL_PACK_OF(vantel_dsp::modules::roller::Roller);
