// Dispatcher rows read as slot chains, folded into one Roller and a Roller taken apart again:
// the reading's refusals one change at a time, the rebuilt modules, cords, tables and lines.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "handler_fixture.hpp"
#include "patch_fixture.hpp"
#include "support/captured_log.hpp"
#include "support/manual_clock.hpp"
#include "vantel/patch/row_chain.hpp"
#include "vantel/patch/row_inventory.hpp"
#include "vantel/patch/side_links.hpp"
#include "vantel/patch/world_edit.hpp"
#include "vantel_dsp/modules/generator/sample_tables.hpp"
#include "vantel_dsp/modules/module.hpp"

namespace {

using namespace vantel_test;
namespace rows = vantel::rows;
namespace kinds = vantel_dsp::modules;
namespace mseg = vantel_dsp::modules::retro_mseg;
namespace sd = vantel_dsp::song_data;
namespace st = vantel_dsp::sample::slot_table;
using vantel::keymap::action::Action;
using vantel::keymap::action::Tag;
using vantel_core::ids::CrossEnd;
using vantel_core::param::ParamId;
using vantel_core::param::ParamValue;
using vantel_core::param::ToggleId;
using Shared = vantel_dsp::sample::data::SharedSample;

// A buffer holding one constant value. Callers vary both level and length, so two samples of one
// row or one table differ in content as well as in identity.
Shared tone(float level, std::size_t frames = 64) {
    return vantel_dsp::sample::data::SampleData::from_values(std::vector<float>(frames, level), 1, 44'100,
                                                             vantel_dsp::sample::data::BitDepth::F32)
        .into_arc();
}

// Falls from `top` at position 0 to zero at position 8. Tests use different tops when they need
// envelopes that compare unequal, and the same top when they need shapes that can be shared.
mseg::EnvelopeData shape(float top) { return mseg::EnvelopeData::moving({{0, top}, {8, 0.0f}}, top); }

// One group of a dispatcher row, as the fixture builds it.
struct Group {
    // The number that selects this group at the dispatcher, and the number a refusal quotes, as in
    // "Instrument 7 ...".
    std::uint8_t instrument = 0;
    // When empty, demux() builds neither an envelope nor a VCA and the sampler's audio goes
    // straight on.
    std::optional<mseg::EnvelopeData> envelope = std::nullopt;
    float pan = 0.0f;  // not 0: the audio passes a Pan at this position
    // Stored as the mixer's parameter for this group's input, not as a cord gain, so it multiplies
    // with whatever gains the cords on the path carry.
    float level = 1.0f;
};

// The modules of one built group.
struct Built {
    // `envelope` and `vca` are set together or not at all, and `pan` only for a group whose pan is
    // not zero. A test may dereference them only for a group it built that way.
    ModuleId sampler;
    std::optional<ModuleId> envelope;
    std::optional<ModuleId> vca;
    std::optional<ModuleId> pan;
    // Kept so that a test can check that a chain, a slot or a new sampler holds this same sample
    // after the row has been rebuilt.
    Shared sample;
};

// A tracker (1) on one lane and an output (2); dispatcher rows and Roller rows are added to it.
struct Rows : Clocked, HandlerRig {
    // The raw ids given to the two modules loaded by the constructor. cord_id takes these integers
    // directly, while most other calls need them wrapped with M().
    static constexpr std::uint64_t T = 1, O = 2;

    // A song of `lanes` lanes of voices: a row plays one voice a lane, whatever its tracker's voice
    // pool holds for the notes' tails.
    explicit Rows(const std::string& name, std::uint16_t lanes = 1)
        : HandlerRig(name, 2, Serve::Thread, vantel_test_support::kRate, views(), &clock) {
        // Both bases are complete by now: Clocked stands before HandlerRig in the base list, so it
        // is built before HandlerRig's constructor takes &clock. The world is loaded before the
        // song because the song is handed over to module T, which has to exist.
        handler.load_world(project_of({{T, K::TrackerSequencer, 0, 0}, {O, K::Out, 90, 0}}, {}));
        auto song = std::make_shared<sd::SequencerPatternData>();
        // The lane count is used twice, here and for the pattern below, and the two must agree. It
        // is the number the explode refusal reports: with 2 lanes the text ends in "this row has
        // 2".
        song->lanes.resize(lanes);
        song->patterns.push_back(sd::Pattern::empty(4, lanes));
        song->sequence.push_back(sd::OrderSlot::to(0));
        handler.hand_over_song(M(T), std::move(song));
    }
    vantel::world::World& world() { return handler.world(); }

    // Makes a module and brings it into the world at grid cell (x, y). `set` runs on the module
    // while it is still detached, so a dispatcher's instruments or an envelope's bank are in place
    // by the time the world reads the module on introduction. Changing such state later would need
    // a second reading, as the two-shapes case does with read_introduced.
    ModuleId add(K kind, std::int32_t x, std::int32_t y, const std::function<void(kinds::Module&)>& set = {}) {
        // The id is taken before the module is moved into the world, so that it can still be
        // returned afterwards.
        const ModuleId id = *world().registry.next_id();
        kinds::Module m = kinds::Module::create(kind, id);
        if (set) set(m);
        vantel::world::Introduction::of(world(), true)
            .introduce(std::move(m), vantel::world::Landing{vantel::world::Landing::At{{x, y}}},
                       vantel::world::PortFlow::Forward);
        return id;
    }
    // Adds to what is already connected. A second cord into an occupied input leaves the first one
    // there, which is how the tests produce an input that several things drive.
    void cord(ModuleId from, std::uint64_t out, ModuleId to, std::uint64_t in, float gain = 1.0f) {
        vantel::world::connect_signal(world(), {from, {out}}, {to, {in}}, gain);
    }
    // Takes out exactly the cord named by its four ends. Other cords that leave the same output or
    // reach the same input stay, so moving a connection takes an uncord followed by a cord.
    void uncord(const vantel::cord::CordId& id) {
        vantel::cord::CordsManipulator(world().cords, world().wiring).remove_signal(id);
    }
    // Couples the envelope to the sampler as a voice hold, which is a cross link and not a signal
    // cord. ASSERT_TRUE needs a void function and on failure leaves only this helper: the calling
    // test runs on with the failure recorded.
    void hold(ModuleId envelope, ModuleId sampler) {
        ASSERT_TRUE(vantel::world::couple_cross(world(), CrossEnd{envelope, 0}, CrossEnd{sampler, 0},
                                                vantel::cord::CrossKind::VoiceHold));
    }
    // Sets the bank through add()'s callback, so the introduction already sees it. A bank made
    // with single() counts as an envelope stage for a dispatcher row; one of two shapes does not.
    ModuleId envelope_of(const mseg::EnvelopeBank& bank, std::int32_t x, std::int32_t y) {
        return add(K::RetroMseg, x, y, [&](kinds::Module& m) { kinds::set_envelope(m, bank); });
    }

    // A dispatcher at (10, row) fed by the tracker, a Sampler per group through its envelope
    // stage and pan onto one Mixer, which reaches the output at half gain.
    struct Demux {
        // Implosion turns this module into the Roller under the same id, so tests keep using this
        // id after the action.
        ModuleId dispatcher;
        ModuleId mixer;
        std::vector<Built> groups;
    };
    // Builds the row that the reading accepts. Dispatcher inputs are 0 for pitch, 1 for gate and 3
    // for instrument. Group i owns three outputs: pitch at 3i, gate at 3i + 1 and velocity at 3i +
    // 2, so group 2 plays from outputs 6 and 7. The velocity output is left unconnected because a
    // group that uses it is refused.
    Demux demux(const std::vector<Group>& groups, std::int32_t row = 0) {
        Demux d;
        std::vector<std::uint8_t> numbers;
        // Position in this list is the group index, which also fixes the group's dispatcher
        // outputs and its mixer input.
        for (const Group& g : groups) numbers.push_back(g.instrument);
        d.dispatcher = add(K::Dispatcher, 10, row,
                           [&](kinds::Module& m) { m.as<kinds::DispatcherPack>()->state().set_instruments(numbers); });
        cord(M(T), rows::kTapPitch, d.dispatcher, 0);
        cord(M(T), rows::kTapGate, d.dispatcher, 1);
        cord(M(T), rows::kTapInstrument, d.dispatcher, 3);
        d.mixer = add(K::Mixer, 70, row);
        // The 0.5 belongs to the row as a whole, not to a group. After implosion the tests look
        // for it on the cord that leaves the Roller, or its VCA, for the output.
        cord(d.mixer, 0, M(O), 0, 0.5f);
        for (std::size_t i = 0; i < groups.size(); ++i) {
            const Group& g = groups[i];
            // Groups stand six cells apart, so four groups started at row 0 reach down to 18 and a
            // second demux at row 40 stays clear of them.
            const auto y = static_cast<std::int32_t>(row + 6 * i);
            Built b;
            // Group 0 gets 32 frames at 0.1, group 1 gets 33 at 0.2, and so on, which lets a
            // mixed-up order show.
            b.sample = tone(0.1f * static_cast<float>(i + 1), 32 + i);
            b.sampler = add(K::Sampler, 20, y, [&](kinds::Module& m) {
                (void)kinds::apply_sample(m, b.sample, "", "sample " + std::to_string(i));
            });
            // Needed besides apply_sample: the chain reading takes its audio from this registry,
            // and a sampler without an entry here is refused with "has no audio to put in a slot".
            world().samples.register_sample(b.sampler, b.sample, "sample " + std::to_string(i), std::nullopt);
            // The numbers cross over: the dispatcher gives pitch before gate, while the sampler
            // takes gate on input 0 and pitch on input 1.
            cord(d.dispatcher, 3 * i, b.sampler, 1);
            cord(d.dispatcher, 3 * i + 1, b.sampler, 0);
            // The last module of the chain so far. Each optional stage takes its audio from `end`
            // and then becomes `end`, so the final cord to the mixer is right for all four
            // combinations of envelope and pan.
            ModuleId end = b.sampler;
            if (g.envelope) {
                b.envelope = envelope_of(mseg::EnvelopeBank::single(*g.envelope), 30, y);
                b.vca = add(K::Vca, 40, y);
                // The envelope must hear the same gate as the sampler. It is the one extra
                // destination of a group's gate that the reading allows.
                cord(d.dispatcher, 3 * i + 1, *b.envelope, 1);
                cord(end, 0, *b.vca, 0);
                cord(*b.envelope, 0, *b.vca, 1);
                // The hold ties the envelope to the voices of this sampler. Explode looks for the
                // same kind of link when it decides which envelope belongs to a Roller.
                hold(*b.envelope, b.sampler);
                end = *b.vca;
            }
            // An exact comparison is enough, because zero is the field's default and stands for no
            // Pan module at all.
            if (g.pan != 0.0f) {
                b.pan = add(K::Pan, 50, y,
                            [&](kinds::Module& m) { m.set_param(ParamId{0}, ParamValue{ParamValue::F32{g.pan}}); });
                cord(end, 0, *b.pan, 0);
                end = *b.pan;
            }
            cord(end, 0, d.mixer, i);
            // The parameter index equals the mixer input index. A group moved to another input
            // therefore needs its level set again under that input's number.
            world().params.set_param(d.mixer, ParamId{i}, ParamValue{ParamValue::F32{g.level}});
            d.groups.push_back(b);
        }
        // Building the row edits the world, so the mark is cleared here. A test that later finds
        // dirty_since set then knows that its own action set it.
        handler.document().dirty_since.reset();
        return d;
    }

    // A Roller at (10, row) playing `table`, fed by the tracker (gate, pitch), its slot chosen by
    // `selector`'s output, reaching the output at a quarter gain; each loaded slot's sample
    // registered for it. A tracker playing a lane of pads has no instrument output of its own.
    std::optional<ModuleId> selector;
    // Adds a placeholder VCA and has install_sampler turn that id into a Roller carrying a copy of
    // `table`. The Roller's inputs are 0 for gate, 1 for pitch and 2 for slot select. With
    // `select` false, input 2 has no driver.
    ModuleId roller(const st::SlotTable& table, std::int32_t row = 0, bool select = true) {
        // One selector serves all Rollers of a rig, and it is made even when `select` is false. It
        // is a VCA itself, so a test that counts VCAs must allow for one more.
        if (!selector) selector = add(K::Vca, 0, 90);
        const ModuleId r = add(K::Vca, 10, row);
        std::vector<ModuleId> departed;
        vantel::world::install_sampler(
            world(), r, K::Roller, st::SlotConfig{st::SlotConfig::Flat{std::make_shared<const st::SlotTable>(table)}},
            {}, departed, true);
        // Empty slots get no registry entry, so a table of 5 slots with 3 loaded gives three
        // entries.
        for (const auto& slot : table.slots)
            if (slot.sample) world().samples.register_slot(r, slot.sample, slot.name);
        cord(M(T), rows::kTapGate, r, 0);
        cord(M(T), rows::kTapPitch, r, 1);
        if (select) cord(*selector, 0, r, 2);
        // This gain is the mark to look for after an explosion: it must reappear on the new
        // mixer's cord to the output.
        cord(r, 0, M(O), 0, 0.25f);
        handler.document().dirty_since.reset();
        return r;
    }

    // Runs `act` and returns what it logged for the user. Both outcomes are judged from this text:
    // a count such as "Imploded 3 slots" or the reason of a refusal.
    std::string told(const std::function<void()>& act) {
        return logged("vantel::messages", vantel_core::log::Level::Info, act);
    }
    // Sorted, so that two lists compare equal whenever the same entries exist, whatever order the
    // snapshot walks them in. Equal lists before and after an action mean that samples were handed
    // on rather than registered anew.
    std::vector<std::uint64_t> entry_ids() {
        std::vector<std::uint64_t> out;
        for (const auto& [entry, data] : handler.snapshot().samples) out.push_back(entry.entry_id.value);
        std::sort(out.begin(), out.end());
        return out;
    }
    // The modules, by id, and every signal cord with its gain: what a refusal must leave alone.
    std::vector<std::string> picture() {
        // Each cord is written at the module it drives, so it appears once. A mixer with id 4
        // feeding the output at half gain gives "4:0>2:0*0.500000". Parameters, positions and
        // cross links are not part of the picture, so a test that cares about those must check
        // them itself.
        std::vector<std::string> out;
        for (const auto& [id, entry] : world().registry.entries()) {
            out.push_back(std::to_string(id.value));
            for (const auto& c : rows::wires_of(world(), id).drivers)
                out.push_back(std::to_string(c.source.module_id.value) + ":" + std::to_string(c.source.port_idx.value) +
                              ">" + std::to_string(id.value) + ":" + std::to_string(c.input) + "*" +
                              std::to_string(c.gain));
        }
        return out;
    }
};

// A table of `slots` slots whose first `loaded` hold a sample each, slot k at level 0.5 + k/100.
st::SlotTable table_of(std::size_t slots, std::size_t loaded) {
    // Slots past `loaded` have a name but no sample, which lets a test vary the table's size and
    // the number of playable slots separately.
    st::SlotTable t;
    t.slots.resize(slots);
    for (std::size_t k = 0; k < slots; ++k) {
        t.slots[k].name = "slot " + std::to_string(k);
        // Slot 0 gets 16 frames at 0.01, slot 3 gets 19 frames at 0.04.
        if (k < loaded) t.slots[k].sample = tone(0.01f * static_cast<float>(k + 1), 16 + k);
    }
    return t;
}

// What a dispatcher read at its introduction says of its groups, when its own state could not
// say it (two groups on one instrument).
struct KeptInstruments {
    // Lets a test put any list on record, duplicates included, through introduced.read().
    std::vector<std::uint8_t> numbers;
    std::optional<std::vector<std::uint8_t>> demux_instruments() const { return numbers; }
    std::optional<mseg::CarriedEnvelope> envelope() const { return std::nullopt; }
    std::optional<vantel_dsp::module::PoolRule> pool_rule() const { return std::nullopt; }
    std::optional<vantel_dsp::layout_ctx::IntroducedState::SharedWriter> arrived() const { return std::nullopt; }
};

// Folds both outcomes into one string: a chain that could be read gives "", a refusal gives its
// text. A case that expects "" therefore expects success.
std::string reading(const std::variant<rows::Chain, rows::Refusal>& r) {
    if (const auto* refusal = std::get_if<rows::Refusal>(&r)) return refusal->text;
    return "";
}

}  // namespace

namespace {

// A fresh rig for each case gets the case's group at index 0 and a plain group on instrument 9 at
// index 1, then one change, then a reading of group 0. The second group gives a change something
// real to connect to, such as a second sampler for the first group's gate.
TEST(RowChain, EachChangeToAGroupIsRefusedWithItsOwnReason) {
    struct Case {
        // Shown through SCOPED_TRACE, so a failure names the case and not just the loop.
        const char* what;
        Group group;
        // Empty for a row that is read just as demux() built it.
        std::function<void(Rows&, const Rows::Demux&)> change;
        std::string said;
    };
    // Instrument 7 is the number passed to read_chain below, and the expected texts quote it.
    const Group plain{7};
    const Group enveloped{7, shape(1.0f)};
    const Group panned{7, std::nullopt, 0.5f};
    const auto s = [](const Rows::Demux& d) { return d.groups[0].sampler; };
    const Case cases[] = {
        {"a plain row reads", plain, {}, ""},
        {"an enveloped, panned row reads", {7, shape(1.0f), -0.5f}, {}, ""},
        {"the velocity drives something, though all else is broken too", plain,
         [&](Rows& r, const Rows::Demux& d) {
             // Output 2 is group 0's velocity. The cord after it would alone give "does not play
             // exactly one sampler", so expecting the velocity reason here fixes the order of the
             // two checks.
             r.cord(d.dispatcher, 2, M(Rows::O), 1);
             r.cord(d.dispatcher, 1, d.groups[1].sampler, 0);
         },
         "Instrument 7 drives a velocity of its own, which a slot has nowhere to keep"},
        {"the gate plays two samplers", plain,
         [&](Rows& r, const Rows::Demux& d) { r.cord(d.dispatcher, 1, d.groups[1].sampler, 0); },
         "Instrument 7 does not play exactly one sampler"},
        {"the gate plays only the envelope", enveloped,
         [&](Rows& r, const Rows::Demux& d) { r.uncord(cord_id(d.dispatcher.value, 1, s(d).value, 0)); },
         "Instrument 7 does not play exactly one sampler"},
        {"the pitch goes into the retrigger", plain,
         [&](Rows& r, const Rows::Demux& d) { r.cord(d.dispatcher, 0, s(d), 2); },
         "Instrument 7 sends its pitch somewhere other than its own sampler"},
        {"two cords of one source into the retrigger", plain,
         [&](Rows& r, const Rows::Demux& d) {
             // The two cords leave different outputs of one module. Sharing a source module does
             // not make them one driver: the input still counts as driven by several things.
             r.cord(M(Rows::T), rows::kTapRetrigger, s(d), 2);
             r.cord(M(Rows::T), rows::kTapOffset, s(d), 2);
         },
         "Instrument 7 has an input several things drive, which one slot cannot answer for"},
        {"a second pitch from the tracker", plain,
         [&](Rows& r, const Rows::Demux& d) { r.cord(M(Rows::T), rows::kTapPitch, s(d), 1); },
         "Instrument 7 has an input several things drive, which one slot cannot answer for"},
        {"the pitch comes from the tracker alone", plain,
         [&](Rows& r, const Rows::Demux& d) {
             // With the group's own pitch cord gone the input has a single driver again, so the
             // "several things drive" reason no longer applies and the foreign source is what gets
             // reported. Taking the cord out without a replacement is accepted, as the next case
             // shows.
             r.uncord(cord_id(d.dispatcher.value, 0, s(d).value, 1));
             r.cord(M(Rows::T), rows::kTapPitch, s(d), 1);
         },
         "Instrument 7 takes its notes from more than its own group"},
        {"no pitch at all reads", plain,
         [&](Rows& r, const Rows::Demux& d) { r.uncord(cord_id(d.dispatcher.value, 0, s(d).value, 1)); }, ""},
        {"the audio also feeds the output", plain,
         [&](Rows& r, const Rows::Demux& d) { r.cord(s(d), 0, M(Rows::O), 1); },
         "Instrument 7 does not send its audio to exactly one place"},
        {"the enveloped gate also reaches the output", enveloped,
         [&](Rows& r, const Rows::Demux& d) { r.cord(d.dispatcher, 1, M(Rows::O), 1); },
         "Instrument 7 shares its gate with something other than its own envelope"},
        {"the VCA also feeds the output", enveloped,
         [&](Rows& r, const Rows::Demux& d) { r.cord(*d.groups[0].vca, 0, M(Rows::O), 1); },
         "Instrument 7 does not send its audio to exactly one place"},
        {"the pan's position is moved", panned,
         [&](Rows& r, const Rows::Demux& d) { r.cord(M(Rows::T), rows::kTapPitch, *d.groups[0].pan, 1); },
         "Instrument 7 has a position that moves, where a slot's is a constant"},
        {"the pan sums something else", panned,
         [&](Rows& r, const Rows::Demux& d) { r.cord(M(Rows::T), rows::kTapPitch, *d.groups[0].pan, 0); },
         "Instrument 7 shares its position with something else"},
        {"the pan also feeds the output", panned,
         [&](Rows& r, const Rows::Demux& d) { r.cord(*d.groups[0].pan, 0, M(Rows::O), 1); },
         "Instrument 7 does not send its audio to exactly one place"},
        {"the plain gate also reaches the output", plain,
         [&](Rows& r, const Rows::Demux& d) { r.cord(d.dispatcher, 1, M(Rows::O), 1); },
         "Instrument 7 shares its gate with something that is not its own envelope"},
        {"an envelope of two shapes is no envelope stage", enveloped,
         [&](Rows& r, const Rows::Demux& d) {
             // Only the world's record of the envelope is replaced. The module `m` carries the old
             // id and is never introduced, so cords, VCA and hold stay as they were. The record
             // now shows two shapes, the module stops counting as an envelope stage, and its gate
             // cord becomes a cord to something foreign.
             auto& w = r.world();
             const ModuleId e = *d.groups[0].envelope;
             kinds::Module m = kinds::Module::create(K::RetroMseg, e);
             kinds::set_envelope(m, mseg::EnvelopeBank::from_slots({shape(1.0f), shape(0.5f)}));
             vantel::world::read_introduced(w.introduced, m);
         },
         "Instrument 7 shares its gate with something that is not its own envelope"},
        {"the sampler lands on the output", plain,
         [&](Rows& r, const Rows::Demux& d) {
             // The old cord has to go first. With both present the audio would have two
             // destinations and the row would be refused for that, before the question of a mixer
             // came up.
             r.uncord(cord_id(s(d).value, 0, d.mixer.value, 0));
             r.cord(s(d), 0, M(Rows::O), 1);
         },
         "Instrument 7 does not land on a mixer"},
        {"the sampler's sample left the registry", plain,
         [&](Rows& r, const Rows::Demux& d) { r.world().samples.remove_consumer(s(d)); },
         "Instrument 7 has no audio to put in a slot"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Rows r("row_chain_reasons");
        // Built anew for each case, so no change leaks into the next one.
        const auto d = r.demux({c.group, Group{9}});
        if (c.change) c.change(r, d);
        // The wires are collected after the change, since they describe the dispatcher's cords at
        // the moment of the call. The 0 is the group index and the 7 the instrument number used in
        // the text.
        const auto read = rows::read_chain(r.world(), d.dispatcher, rows::wires_of(r.world(), d.dispatcher), 0, 7);
        EXPECT_EQ(reading(read), c.said);
    }
}

}  // namespace

namespace {

// The chain's gain is the product of each cord's gain on the path and the level the mixer holds
// for the input the path arrives at: 0.5 * 0.8 * 0.25 = 0.1. The pan is reported separately and
// does not enter the product.
TEST(RowChain, TheGainMultipliesThePathAndTheMixersLevel) {
    Rows r("row_chain_gain");
    const auto d = r.demux({Group{3, std::nullopt, 0.75f}});
    const Built& b = d.groups[0];
    // Sampler, pan at half gain, mixer input 5 at 0.8, its knob at 0.25.
    r.uncord(cord_id(b.sampler.value, 0, b.pan->value, 0));
    r.uncord(cord_id(b.pan->value, 0, d.mixer.value, 0));
    r.cord(b.sampler, 0, *b.pan, 0, 0.5f);
    // Input 5 differs from the group index 0 on purpose: the level must be looked up by the input
    // where the cord lands, not by the group's position.
    r.cord(*b.pan, 0, d.mixer, 5, 0.8f);
    r.world().params.set_param(d.mixer, ParamId{5}, ParamValue{ParamValue::F32{0.25f}});
    // Good for all three readings below. What changes between them is a mixer parameter and a cord
    // leaving the sampler, and neither touches the dispatcher's own cords.
    const auto wires = rows::wires_of(r.world(), d.dispatcher);
    auto read = rows::read_chain(r.world(), d.dispatcher, wires, 0, 255);
    ASSERT_TRUE(std::holds_alternative<rows::Chain>(read)) << reading(read);
    const auto& chain = std::get<rows::Chain>(read);
    EXPECT_FLOAT_EQ(chain.gain, 0.1f);
    EXPECT_EQ(chain.mixer, d.mixer);
    EXPECT_EQ(chain.pan, 0.75f);
    EXPECT_EQ(chain.pan_module, b.pan);
    EXPECT_EQ(chain.sampler, b.sampler);
    EXPECT_EQ(chain.sample, b.sample);
    EXPECT_EQ(chain.name, "sample 0");
    // 255 is the largest value a std::uint8_t can hold, and it comes through unchanged.
    EXPECT_EQ(chain.instrument, 255);
    // No level stored for the input reads as 1.
    r.world().params.set_param(d.mixer, ParamId{5}, ParamValue{ParamValue::U8{1}});
    read = rows::read_chain(r.world(), d.dispatcher, wires, 0, 255);
    ASSERT_TRUE(std::holds_alternative<rows::Chain>(read));
    // The U8 stored above is not an F32, so it is not taken as a level and only the cords count:
    // 0.5 * 0.8 = 0.4.
    EXPECT_FLOAT_EQ(std::get<rows::Chain>(read).gain, 0.4f);
    // A broken row names the number in decimal.
    r.cord(b.sampler, 0, M(Rows::O), 1);
    EXPECT_EQ(reading(rows::read_chain(r.world(), d.dispatcher, wires, 0, 255)),
              "Instrument 255 does not send its audio to exactly one place");
}

// The dispatcher's id and cell pass to the Roller, while samplers, pan and mixer disappear. Each
// group becomes the slot numbered by its instrument, so instruments 1, 2 and 4 leave slots 0 and 3
// unused.
TEST(Implode, TheDemuxBecomesOneRollerPlayingItsChains) {
    Rows r("implode_three");
    auto d = r.demux({Group{1, std::nullopt, 0.0f, 0.5f}, Group{2, std::nullopt, -0.5f}, Group{4}});
    // All three samplers get the same value for parameter 1, and the Roller is expected to take it
    // over. Samplers that disagree on a shared setting can be refused, as the mode case of the
    // next test shows.
    r.world().params.set_param(d.groups[0].sampler, ParamId{1}, ParamValue{ParamValue::U8{2}});
    r.world().params.set_param(d.groups[1].sampler, ParamId{1}, ParamValue{ParamValue::U8{2}});
    r.world().params.set_param(d.groups[2].sampler, ParamId{1}, ParamValue{ParamValue::U8{2}});
    // Cell and sample entries are read before the action, because the modules they belong to are
    // replaced by it.
    const auto cell = r.world().panels.at(d.dispatcher).placement.claimed_cell();
    const auto entries = r.entry_ids();
    ASSERT_EQ(entries.size(), 3u);
    r.handler.selection().insert(d.dispatcher);

    // This action works on the selection, which is why the dispatcher was inserted first. Other
    // tests call implode_dispatchers with an id and skip the selection.
    const std::string said = r.told([&] { r.handler.perform(Action(Tag::ImplodeDispatcher)); });
    EXPECT_NE(said.find("Imploded 3 slots"), std::string::npos) << said;
    auto& w = r.world();
    ASSERT_TRUE(w.registry.is(d.dispatcher, K::Roller));
    EXPECT_EQ(w.panels.at(d.dispatcher).placement.claimed_cell(), cell);
    for (const Built& b : d.groups) EXPECT_FALSE(w.registry.contains(b.sampler));
    EXPECT_FALSE(w.registry.contains(d.mixer));
    EXPECT_FALSE(w.registry.contains(*d.groups[1].pan));
    EXPECT_EQ(w.params.get_param({d.dispatcher, ParamId{1}}), std::optional(ParamValue{ParamValue::U8{2}}));

    const auto table = w.slot_configs.flat(d.dispatcher);
    ASSERT_NE(table, nullptr);
    // Lists only slots that play something, so three chains come back although the slot numbers
    // run up to 4.
    const auto chains = kinds::chains_from_table(*table);
    ASSERT_EQ(chains.size(), 3u);
    const std::uint8_t numbers[] = {1, 2, 4};
    // The cords inside the groups have gain 1, so each slot's level is just the mixer level of its
    // group: 0.5 for the first and the default 1 for the others.
    const float levels[] = {0.5f, 1.0f, 1.0f};
    const float pans[] = {0.0f, -0.5f, 0.0f};
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(chains[i].slot, numbers[i]) << i;
        EXPECT_EQ(chains[i].sample, d.groups[i].sample) << i;
        EXPECT_EQ(chains[i].name, "sample " + std::to_string(i)) << i;
        EXPECT_NEAR(chains[i].level, levels[i], 1e-6) << i;
        EXPECT_NEAR(chains[i].pan, pans[i], 1e-6) << i;
    }
    const auto wires = rows::wires_of(w, d.dispatcher);
    // The same three tracker outputs now arrive in the Roller's order: gate on 0, pitch on 1 and
    // the instrument on 2, where the dispatcher took them on 1, 0 and 3.
    EXPECT_EQ(wires.driver(0), (OutputAddr{M(Rows::T), {rows::kTapGate}}));
    EXPECT_EQ(wires.driver(1), (OutputAddr{M(Rows::T), {rows::kTapPitch}}));
    EXPECT_EQ(wires.driver(2), (OutputAddr{M(Rows::T), {rows::kTapInstrument}}));
    // The cord that left the mixer now leaves the Roller, with its half gain kept.
    EXPECT_EQ(wires.destinations_of(0), (std::vector<std::pair<InputAddr, float>>{{InputAddr{M(Rows::O), {0}}, 0.5f}}));
    // The samples keep their entries, the selection its id.
    EXPECT_EQ(r.entry_ids(), entries);
    EXPECT_TRUE(r.handler.selection().contains(d.dispatcher));
    EXPECT_TRUE(r.handler.document().dirty_since.has_value());
}

// Each case breaks one condition that concerns the groups together, or the dispatcher's own
// inputs. One case breaks a single group instead, and the reason from reading that chain comes
// through with its number, 6. In each case the modules and signal cords must be the same before
// and after.
TEST(Implode, RefusalsLeaveTheDemuxAsItWas) {
    struct Case {
        const char* what;
        std::vector<Group> groups;
        std::function<void(Rows&, const Rows::Demux&)> change;
        std::string said;
    };
    const auto sampler = [](const Rows::Demux& d, std::size_t i) { return d.groups[i].sampler; };
    const Case cases[] = {
        {"two groups on instrument 3",
         {Group{3}, Group{4}},
         [&](Rows& r, const Rows::Demux& d) {
             // The row is built with instruments 3 and 4, and only the introduction record is
             // replaced. Each chain still reads well by itself, so the clash of numbers is what
             // stops the implosion.
             r.world().introduced.read(d.dispatcher, KeptInstruments{{3, 3}});
         },
         "Two of this demux's groups answer to one instrument"},
        {"another mode",
         {Group{1}, Group{2}, Group{3}},
         [&](Rows& r, const Rows::Demux& d) {
             // Parameter 0 becomes 0, 0 and 1, so the odd one out is the last group. A comparison
             // that stopped after the first two samplers would miss it.
             for (std::size_t i = 0; i < 3; ++i)
                 r.world().params.set_param(sampler(d, i), ParamId{0},
                                            ParamValue{ParamValue::U8{static_cast<std::uint8_t>(i == 2 ? 1 : 0)}});
         },
         "These samplers do not play their audio the same way"},
        {"one row's retrigger",
         {Group{1}, Group{2}},
         [&](Rows& r, const Rows::Demux& d) { r.cord(M(Rows::T), rows::kTapRetrigger, sampler(d, 1), 2); },
         "These samplers do not share one retrigger and one start offset"},
        {"a fourth cord into the mixer",
         {Group{1}, Group{2}, Group{3}},
         [&](Rows& r, const Rows::Demux& d) { r.cord(M(Rows::T), rows::kTapPitch, d.mixer, 3); },
         "This mixer sums something the demux does not feed"},
        {"two mixers",
         {Group{1}, Group{2}},
         [&](Rows& r, const Rows::Demux& d) {
             // The second sampler is moved completely, so each chain by itself still lands on
             // exactly one mixer. Only the comparison across the groups can find the difference.
             const ModuleId other = r.add(K::Mixer, 80, 20);
             r.uncord(cord_id(sampler(d, 1).value, 0, d.mixer.value, 1));
             r.cord(sampler(d, 1), 0, other, 0);
         },
         "These chains do not sum into one mixer"},
        {"nothing selects the group",
         {Group{1}},
         [&](Rows& r, const Rows::Demux& d) {
             // Input 3 is where the dispatcher is told the instrument. Its gate and pitch stay
             // connected, so the row could play but nothing would pick the group.
             r.uncord(cord_id(Rows::T, rows::kTapInstrument, d.dispatcher.value, 3));
         },
         "Nothing here says which instrument this demux is routing"},
        {"nothing plays it",
         {Group{1}},
         [&](Rows& r, const Rows::Demux& d) { r.uncord(cord_id(Rows::T, rows::kTapGate, d.dispatcher.value, 1)); },
         "Nothing plays this demux"},
        {"a broken group",
         {Group{1}, Group{6}},
         [&](Rows& r, const Rows::Demux& d) { r.cord(sampler(d, 1), 0, M(Rows::O), 0); },
         "Instrument 6 does not send its audio to exactly one place"},
        {"envelopes smoothing apart",
         {Group{1, shape(1.0f)}, Group{2, shape(0.5f)}},
         [&](Rows& r, const Rows::Demux& d) {
             // Both toggles are written out, so the case does not depend on the toggle's default.
             r.world().params.set_toggle(*d.groups[0].envelope, ToggleId{0}, false);
             r.world().params.set_toggle(*d.groups[1].envelope, ToggleId{0}, true);
         },
         "These envelopes do not smooth the same way"},
        {"envelopes on two clocks",
         {Group{1, shape(1.0f)}, Group{2, shape(0.5f)}},
         [&](Rows& r, const Rows::Demux& d) { r.cord(M(Rows::T), rows::kTapOffset, *d.groups[1].envelope, 0); },
         "These envelopes are not counted from one clock"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Rows r("implode_refusals");
        const auto d = r.demux(c.groups);
        if (c.change) c.change(r, d);
        // Taken after the change, so the case's own edit belongs to the state that must survive.
        const auto before = r.picture();
        const std::string said = r.told([&] { r.handler.implode_dispatchers(d.dispatcher); });
        EXPECT_NE(said.find(c.said), std::string::npos) << said;
        EXPECT_EQ(said.find("Imploded"), std::string::npos) << said;
        EXPECT_EQ(r.picture(), before);
        // The picture holds ids and cords but not kinds, so a dispatcher turned into a Roller
        // under the same id needs this check of its own.
        EXPECT_TRUE(r.world().registry.is(d.dispatcher, K::Dispatcher));
    }
}

TEST(Implode, EnvelopesBecomeOneBankWithADefaultShapeInEachGap) {
    Rows r("implode_envelopes");
    const auto d = r.demux({Group{1, shape(1.0f)}, Group{2}, Group{4, shape(0.5f)}});
    // Reads the plan before anything is changed, so its bank can be compared with the one the
    // action installs. `envelopes` refers into `read`, which stays alive to the end of the test
    // although the demux is gone by then.
    auto read = rows::read_implosion(r.world(), d.dispatcher);
    ASSERT_TRUE(std::holds_alternative<rows::Implosion>(read));
    const auto& envelopes = std::get<rows::Implosion>(read).envelopes;
    ASSERT_TRUE(envelopes.has_value());
    // Indexed by instrument number: the highest is 4, so slots 0 to 4 are needed.
    ASSERT_EQ(envelopes->slots.size(), 5u);
    EXPECT_EQ(envelopes->slots[1], shape(1.0f));
    EXPECT_EQ(envelopes->slots[4], shape(0.5f));
    // These are gaps of two sorts. Slots 0 and 3 belong to no group, while slot 2 belongs to the
    // group without an envelope. All get the default data, which is disabled and holds the value
    // 1.
    for (std::size_t k : {0, 2, 3}) {
        EXPECT_EQ(envelopes->slots[k], mseg::EnvelopeData{}) << k;
        EXPECT_FALSE(envelopes->slots[k].enabled);
        EXPECT_EQ(envelopes->slots[k].disabled_value, 1.0f);
    }

    r.handler.implode_dispatchers(d.dispatcher);
    auto& w = r.world();
    ASSERT_TRUE(w.registry.is(d.dispatcher, K::Roller));
    // The Roller runs through a VCA that one new envelope opens, holding its voices.
    const auto out = rows::wires_of(w, d.dispatcher).destinations_of(0);
    ASSERT_EQ(out.size(), 1u);
    const ModuleId vca = out[0].first.module_id;
    ASSERT_TRUE(w.registry.is(vca, K::Vca));
    // On a VCA, input 0 takes the audio and input 1 the level, so following input 1 backwards
    // finds the envelope.
    const auto level = rows::wires_of(w, vca).driver(1);
    ASSERT_TRUE(level.has_value());
    const ModuleId e = level->module_id;
    ASSERT_TRUE(w.registry.is(e, K::RetroMseg));
    EXPECT_TRUE(w.voice_hold_links.contains({CrossEnd{e, 0}, CrossEnd{d.dispatcher, 0}}));
    const auto* carried = w.introduced.envelope(e);
    ASSERT_NE(carried, nullptr);
    // from_slots over the planned slots must give the bank that was installed, so plan and result
    // agree on each slot, gaps included.
    EXPECT_EQ(carried->bank, mseg::EnvelopeBank::from_slots(envelopes->slots));
    EXPECT_EQ(carried->role, mseg::EnvelopeRole::Level);
    const auto ew = rows::wires_of(w, e);
    EXPECT_EQ(ew.driver(1), (OutputAddr{M(Rows::T), {rows::kTapGate}}));
    // Input 4 selects the shape. It listens to the same instrument output as the Roller's slot
    // select, so slot and shape change together.
    EXPECT_EQ(ew.driver(4), (OutputAddr{M(Rows::T), {rows::kTapInstrument}}));
    EXPECT_EQ(rows::wires_of(w, vca).destinations_of(0),
              (std::vector<std::pair<InputAddr, float>>{{InputAddr{M(Rows::O), {0}}, 0.5f}}));
    // The envelope stands above the Roller, the VCA to its right.
    const auto roller = w.panels.at(d.dispatcher).placement.claimed_cell();
    // The smaller y is the higher cell.
    EXPECT_LT(w.panels.at(e).placement.claimed_cell()->y, roller->y);
    EXPECT_GT(w.panels.at(vca).placement.claimed_cell()->x, roller->x);
}

TEST(Implode, EqualShapesShareOneAndNeedNoShapeSelect) {
    Rows r("implode_equal_shapes");
    // Instruments 0 and 1 leave no gap. A gap would bring in a default shape beside the common
    // one, and then a select would be needed.
    const auto d = r.demux({Group{0, shape(1.0f)}, Group{1, shape(1.0f)}});
    r.handler.implode_dispatchers(d.dispatcher);
    auto& w = r.world();
    const ModuleId vca = rows::wires_of(w, d.dispatcher).destinations_of(0).at(0).first.module_id;
    const ModuleId e = rows::wires_of(w, vca).driver(1)->module_id;
    EXPECT_EQ(w.introduced.envelope(e)->bank.shapes.size(), 1u);
    // With a single shape in the bank there is nothing to choose, so input 4 stays without a
    // driver.
    EXPECT_FALSE(rows::wires_of(w, e).driver(4).has_value());
}

// One action over two selected demuxes gives a single total, 4 + 3 = 7. The absence of "Imploded
// 4" rules out a line for each demux.
TEST(Implode, TwoDemuxesAreCountedInOneLine) {
    Rows r("implode_two");
    const auto a = r.demux({Group{1}, Group{2}, Group{3}, Group{4}});
    const auto b = r.demux({Group{1}, Group{2}, Group{3}}, 40);
    r.handler.selection().insert(a.dispatcher);
    r.handler.selection().insert(b.dispatcher);
    const std::string said = r.told([&] { r.handler.perform(Action(Tag::ImplodeDispatcher)); });
    EXPECT_NE(said.find("Imploded 7 slots"), std::string::npos) << said;
    EXPECT_EQ(said.find("Imploded 4"), std::string::npos) << said;
    EXPECT_TRUE(r.world().registry.is(a.dispatcher, K::Roller));
    EXPECT_TRUE(r.world().registry.is(b.dispatcher, K::Roller));
}

}  // namespace

namespace {

// The way out and back again. Unlike implosion, explosion gives the row a new dispatcher id, while
// the second half turns that dispatcher into a Roller in place. The chains, read from the table
// before and after, must agree in name, sample, slot and level.
TEST(Explode, ARollerOfThreeBecomesADispatcherRowAndImplodesBack) {
    Rows r("explode_three");
    // Slots 3 and 4 are empty: they get no sampler and no instrument number, and the message
    // counts 3.
    const ModuleId s = r.roller(table_of(5, 3), 20);
    const auto before = kinds::chains_from_table(*r.world().slot_configs.flat(s));
    const auto entries = r.entry_ids();
    ASSERT_EQ(entries.size(), 3u);
    const std::string said = r.told([&] { r.handler.explode_slot_samplers(s); });
    EXPECT_NE(said.find("Exploded 3 slots"), std::string::npos) << said;
    // That phrase is added for rows whose slots received envelopes, and this Roller has none.
    EXPECT_EQ(said.find("envelope of its own"), std::string::npos) << said;
    auto& w = r.world();
    EXPECT_FALSE(w.registry.contains(s));
    ASSERT_EQ(w.registry.ids_of(K::Dispatcher).size(), 1u);
    const ModuleId d = w.registry.ids_of(K::Dispatcher).front();
    EXPECT_EQ(w.panels.at(d).placement.claimed_cell(), (vantel::world::GridPos{10, 20}));
    // Each loaded slot's index becomes the instrument number of its group.
    EXPECT_EQ(*w.introduced.demux_instruments(d), (std::vector<std::uint8_t>{0, 1, 2}));
    const auto dw = rows::wires_of(w, d);
    EXPECT_EQ(dw.driver(1), (OutputAddr{M(Rows::T), {rows::kTapGate}}));
    EXPECT_EQ(dw.driver(0), (OutputAddr{M(Rows::T), {rows::kTapPitch}}));
    // What chose the Roller's slot now chooses the dispatcher's group.
    EXPECT_EQ(dw.driver(3), (OutputAddr{*r.selector, {0}}));
    EXPECT_FALSE(dw.driver(2).has_value());

    const auto players = w.registry.ids_of(K::Sampler);
    ASSERT_EQ(players.size(), 3u);
    // The slots are centred, so no Pan is made for them.
    EXPECT_TRUE(w.registry.ids_of(K::Pan).empty());
    // Rows at -148, 0 and +148 px around the old height of 20 cells.
    const std::int32_t rows_at[] = {15, 20, 25};
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(w.panels.at(players[i]).placement.claimed_cell()->y, rows_at[i]) << i;
        EXPECT_GT(w.panels.at(players[i]).placement.claimed_cell()->x, 10) << i;
        EXPECT_EQ(w.samples.sample_for_module(players[i]), before[i].sample) << i;
        const auto pw = rows::wires_of(w, players[i]);
        // The same numbering as in demux(): sampler 2 takes its gate from output 7 and its pitch
        // from output 6.
        EXPECT_EQ(pw.driver(0), (OutputAddr{d, {3 * i + 1}})) << i;
        EXPECT_EQ(pw.driver(1), (OutputAddr{d, {3 * i}})) << i;
    }
    ASSERT_EQ(w.registry.ids_of(K::Mixer).size(), 1u);
    const ModuleId mixer = w.registry.ids_of(K::Mixer).front();
    // The Roller's gain to the output moves to the mixer's cord, so the row stays as loud as
    // before.
    EXPECT_EQ(rows::wires_of(w, mixer).destinations_of(0),
              (std::vector<std::pair<InputAddr, float>>{{InputAddr{M(Rows::O), {0}}, 0.25f}}));
    EXPECT_EQ(w.panels.at(mixer).placement.claimed_cell()->y, 20);
    EXPECT_EQ(r.entry_ids(), entries);

    // And back: one Roller under the dispatcher's id plays the same chains.
    const std::string again = r.told([&] { r.handler.implode_dispatchers(d); });
    EXPECT_NE(again.find("Imploded 3 slots"), std::string::npos) << again;
    ASSERT_TRUE(w.registry.is(d, K::Roller));
    const auto after = kinds::chains_from_table(*w.slot_configs.flat(d));
    ASSERT_EQ(after.size(), before.size());
    // Only playing slots are compared, since chains_from_table leaves out the two empty ones of
    // the original table.
    for (std::size_t i = 0; i < after.size(); ++i) {
        EXPECT_EQ(after[i].name, before[i].name) << i;
        EXPECT_EQ(after[i].sample, before[i].sample) << i;
        EXPECT_EQ(after[i].slot, before[i].slot) << i;
        EXPECT_NEAR(after[i].level, before[i].level, 1e-6) << i;
    }
    EXPECT_EQ(r.entry_ids(), entries);
}

// Accepted cases stand next to refused ones so that each limit is tested on both sides: 256 and
// 257 slots, 16 and 17 loaded slots, one lane and two.
TEST(Explode, RefusalsLeaveTheSamplerAsItWas) {
    struct Case {
        const char* what;
        // Table size and loaded count are limited separately. Slot numbers must fit an instrument
        // number of 0 to 255, hence at most 256 slots, while each loaded slot takes one of a
        // dispatcher's 16 groups.
        std::size_t slots;
        std::size_t loaded;
        // Passed to the rig's song, where it decides how many voices the row plays.
        std::uint16_t lanes;
        std::function<void(Rows&, ModuleId)> change;
        std::string said;  // empty: it explodes
    };
    const Case cases[] = {
        {"256 slots pass the size check", 256, 2, 1, {}, ""},
        {"257 do not", 257, 2, 1, {}, "Too many slots to name by instrument"},
        {"no loaded slot", 4, 0, 1, {}, "No loaded slots to explode"},
        {"16 chains explode", 16, 16, 1, {}, ""},
        {"17 are too many", 17, 17, 1, {}, "A dispatcher reaches 16 instruments; this table plays 17"},
        {"a lane of voices plays one", 3, 3, 1, {}, ""},
        {"two lanes play two", 3, 3, 2, {}, "A dispatcher plays one voice; this row has 2"},
        {"nothing plays it", 3, 3, 1,
         [](Rows& r, ModuleId s) { r.uncord(cord_id(Rows::T, rows::kTapGate, s.value, 0)); },
         "Nothing plays this sampler"},
        {"two envelopes hold it", 3, 3, 1,
         [](Rows& r, ModuleId s) {
             // Neither envelope opens a VCA, which would be a reason to refuse by itself. The
             // expected text shows that the number of holding envelopes is judged first.
             r.hold(r.envelope_of(mseg::EnvelopeBank::single(shape(1.0f)), 40, 40), s);
             r.hold(r.envelope_of(mseg::EnvelopeBank::single(shape(1.0f)), 40, 50), s);
         },
         "Several envelopes hold this sampler's tails"},
        {"the envelope opens no VCA", 3, 3, 1,
         [](Rows& r, ModuleId s) {
             // The envelope has exactly one destination, so the check for a single stage passes
             // and the kind of that destination is what fails.
             const ModuleId e = r.envelope_of(mseg::EnvelopeBank::single(shape(1.0f)), 40, 40);
             r.hold(e, s);
             r.cord(e, 0, M(Rows::O), 0);
         },
         "This envelope opens something that is not a VCA"},
        {"the envelope opens nothing", 3, 3, 1,
         [](Rows& r, ModuleId s) { r.hold(r.envelope_of(mseg::EnvelopeBank::single(shape(1.0f)), 40, 40), s); },
         "This envelope does not open exactly one stage"},
        {"the sampler skips its envelope's VCA", 3, 3, 1,
         [](Rows& r, ModuleId s) {
             // Envelope and VCA are properly joined here, but the Roller still sends its audio
             // straight to the output, so the VCA does not carry it.
             const ModuleId e = r.envelope_of(mseg::EnvelopeBank::single(shape(1.0f)), 40, 40);
             const ModuleId v = r.add(K::Vca, 50, 40);
             r.hold(e, s);
             r.cord(e, 0, v, 1);
         },
         "This sampler does not run through its own envelope"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Rows r("explode_refusals", c.lanes);
        const ModuleId s = r.roller(table_of(c.slots, c.loaded), 20);
        if (c.change) c.change(r, s);
        const auto before = r.picture();
        const std::string said = r.told([&] { r.handler.explode_slot_samplers(s); });
        // An accepted case must report the number of loaded slots, not the table's size: 256 slots
        // with 2 loaded gives "Exploded 2 slots". The row has changed by then, so the comparison
        // with the earlier picture is skipped.
        if (c.said.empty()) {
            EXPECT_NE(said.find("Exploded " + std::to_string(c.loaded) + " slots"), std::string::npos) << said;
            continue;
        }
        EXPECT_NE(said.find(c.said), std::string::npos) << said;
        EXPECT_EQ(said.find("Exploded"), std::string::npos) << said;
        EXPECT_EQ(r.picture(), before);
    }
}

// Two rows, with 4 and 2 loaded slots, are exploded by one action. Each slot gets its own sampler,
// envelope and VCA, and a Pan is added only where the slot is off centre.
TEST(Explode, EnvelopesAndPansGetAColumnEach) {
    Rows r("explode_envelopes");
    auto table = table_of(4, 4);
    table.slots[1].pan = 0.5f;
    const ModuleId a = r.roller(table, 0);
    const ModuleId b = r.roller(table_of(2, 2), 60);
    // Each row's envelope: shape k for slot k, opening a VCA after the Roller.
    const mseg::EnvelopeBank bank =
        mseg::EnvelopeBank::from_slots({shape(1.0f), shape(0.9f), shape(0.8f), shape(0.7f)});
    for (ModuleId s : {a, b}) {
        const ModuleId e = r.envelope_of(bank, 40, s == a ? 0 : 60);
        const ModuleId v = r.add(K::Vca, 50, s == a ? 0 : 60);
        // The Roller's direct cord must go before the VCA is put in its place. Left there, the
        // sampler would not run only through its envelope's VCA.
        r.uncord(cord_id(s.value, 0, Rows::O, 0));
        r.cord(s, 0, v, 0);
        r.cord(e, 0, v, 1);
        r.cord(v, 0, M(Rows::O), 0, 0.25f);
        r.cord(M(Rows::T), rows::kTapGate, e, 1);
        r.hold(e, s);
        // Set explicitly so that it can be checked on each new envelope, which must take over the
        // old one's toggle.
        r.world().params.set_toggle(e, ToggleId{0}, false);
    }
    r.handler.selection().insert(a);
    r.handler.selection().insert(b);
    const std::string said = r.told([&] { r.handler.perform(Action(Tag::ExplodeSlotSampler)); });
    // The slots add up over both rows, 4 + 2 = 6, while the second number counts rows.
    EXPECT_NE(said.find("Exploded 6 slots; 2 rows now hold each slot with an envelope of its own"), std::string::npos)
        << said;
    auto& w = r.world();
    EXPECT_EQ(w.registry.ids_of(K::Sampler).size(), 6u);
    EXPECT_EQ(w.registry.ids_of(K::Vca).size(), 6u + 1u);  // and the selector
    const auto envelopes = w.registry.ids_of(K::RetroMseg);
    // Exactly six, one for each slot, so the two shared envelopes are gone as well.
    ASSERT_EQ(envelopes.size(), 6u);
    // Each new envelope holds its own sampler's voices and plays the old shape of its slot.
    for (std::size_t i = 0; i < 4; ++i) {
        const ModuleId e = envelopes[i];
        EXPECT_EQ(w.introduced.envelope(e)->bank, mseg::EnvelopeBank::single(bank.shapes[i])) << i;
        EXPECT_EQ(w.params.get_toggle({e, ToggleId{0}}), std::optional(false)) << i;
        const auto vca = rows::wires_of(w, e).destinations_of(0).at(0).first.module_id;
        // Follows the audio backwards: the envelope's destination is its VCA, and that VCA's input
        // 0 leads to the sampler. The hold must join this same pair.
        const auto player = rows::wires_of(w, vca).driver(0)->module_id;
        EXPECT_TRUE(w.voice_hold_links.contains({CrossEnd{e, 0}, CrossEnd{player, 0}})) << i;
    }
    // Only the slot panned at 0.5 has a Pan.
    const auto pans = w.registry.ids_of(K::Pan);
    ASSERT_EQ(pans.size(), 1u);
    // The expected position is the one chains_from_table reports, so the test does not assume that
    // the 0.5 stored in the slot and the Pan's knob use the same scale.
    const float panned = kinds::chains_from_table(table)[1].pan;
    EXPECT_NE(panned, 0.0f);
    EXPECT_EQ(rows::knob(w, pans[0], 0), std::optional(panned));
    // Both selected Rollers were removed, so no id is left to select.
    EXPECT_TRUE(r.handler.selection().empty());
}

}  // namespace

namespace {

// Fight2.it imports one instrument as a split row, whose groups each keep a velocity of their own:
// no slot can hold it, and the row is left as it was.
TEST(Implode, AnImportedSplitRowKeepsItsVelocities) {
    std::filesystem::path songs;
    // Climbs from the source directory towards the root. The loop does not stop at a match, so if
    // several parents hold the folder the outermost one wins. The root itself is not looked at.
    for (std::filesystem::path p = VANTEL_SOURCE_DIR; !p.empty() && p != p.root_path(); p = p.parent_path())
        if (std::filesystem::is_directory(p / "shared/corpus/tracker/songs")) songs = p / "shared/corpus/tracker/songs";
    // The songs lie outside the source tree, so their absence skips the test and does not fail it.
    if (songs.empty()) GTEST_SKIP() << "the shared tracker corpus is not above the checkout";
    Rows r("implode_fight2");
    ASSERT_TRUE(r.handler
                    .import_tracker_file(songs / "Fight2.it", vantel_dsp::formats::extract::TrackAxis::Channel,
                                         vantel_dsp::formats::import::MasterHighPass::Guarded)
                    .ok());
    const auto demuxes = r.world().registry.ids_of(K::Dispatcher);
    ASSERT_FALSE(demuxes.empty());
    // Taken after the import, so the comparison covers everything the import built.
    const auto before = r.picture();
    const std::string said = r.told([&] { r.handler.implode_dispatchers(demuxes.front()); });
    EXPECT_NE(said.find("Instrument 2 drives a velocity of its own, which a slot has nowhere to keep"),
              std::string::npos)
        << said;
    EXPECT_EQ(said.find("Imploded"), std::string::npos) << said;
    EXPECT_EQ(r.picture(), before);
}

}  // namespace

namespace {

// A refusal for one target does not stop the others. The refused Roller stays in place and
// selected, while the exploded one leaves the world and the selection.
TEST(Explode, ARefusedTargetIsSaidAndTheOtherCountedAlone) {
    Rows r("explode_two_targets");
    const ModuleId big = r.roller(table_of(257, 2), 0);
    const ModuleId ok = r.roller(table_of(4, 2), 40);
    r.handler.selection().insert(big);
    r.handler.selection().insert(ok);
    const std::string said = r.told([&] { r.handler.perform(Action(Tag::ExplodeSlotSampler)); });
    const auto refused = said.find("Too many slots to name by instrument");
    // The line break is part of the search: it shows that the count ends the line, with no
    // envelope note after it, and that only the second Roller's 2 slots were counted.
    const auto counted = said.find("Exploded 2 slots\n");
    ASSERT_NE(refused, std::string::npos) << said;
    ASSERT_NE(counted, std::string::npos) << said;
    EXPECT_LT(refused, counted);
    EXPECT_TRUE(r.world().registry.is(big, K::Roller));
    EXPECT_FALSE(r.world().registry.contains(ok));
    EXPECT_EQ(r.handler.selection(), (std::unordered_set<ModuleId>{big}));
}

}  // namespace

namespace {

// With nothing on its slot select, the Roller's dispatcher is told the instrument by the lane's
// own tap: the tracker's output when the tracker feeds the gate, a transmitter channel grown for
// it when the gate comes through a receiver; a refusal after that check grows nothing.
TEST(Explode, TheSlotSelectComesFromTheLanesTap) {
    {
        Rows r("explode_tap");
        const ModuleId s = r.roller(table_of(3, 3), 20, false);
        // Asks for the tap before anything is changed, from the Roller's own drivers, so a wrong
        // tap is told apart from a wrong connection made by the explosion.
        ASSERT_EQ(rows::track_tap(r.world(), rows::wires_of(r.world(), s).drivers, rows::kTapInstrument),
                  (OutputAddr{M(Rows::T), {rows::kTapInstrument}}));
        const std::string said = r.told([&] { r.handler.explode_slot_samplers(s); });
        EXPECT_NE(said.find("Exploded 3 slots"), std::string::npos) << said;
        const ModuleId d = r.world().registry.ids_of(K::Dispatcher).at(0);
        EXPECT_EQ(rows::wires_of(r.world(), d).driver(3), (OutputAddr{M(Rows::T), {rows::kTapInstrument}}));
    }
    for (const bool refused : {false, true}) {
        SCOPED_TRACE(refused ? "refused by the envelope check" : "exploded");
        Rows r("explode_tap_grown");
        auto& w = r.world();
        const ModuleId s = r.roller(table_of(3, 3), 20, false);
        const ModuleId tx = r.add(K::TeleTx, 2, 40);
        const ModuleId rx = r.add(K::TeleRx, 6, 40);
        // The direct gate is replaced by a route through transmitter and receiver. The pitch still
        // comes straight from the tracker, so the gate is the input that leads to the lane.
        r.uncord(cord_id(Rows::T, rows::kTapGate, s.value, 0));
        r.cord(M(Rows::T), rows::kTapGate, tx, 0);
        // The graph and its assignment are brought up to date with the modules placed by hand
        // before the receiver is tuned to the transmitter.
        r.handler.recompute_graph_for(r.handler.crew());
        r.handler.send_assignment();
        r.handler.tune_teleport(rx, tx);
        r.cord(rx, 0, s, 0);
        // An envelope that holds the Roller but opens nothing is refused, and only after the tap
        // has been found possible. That makes it the case where a channel added too early would be
        // left behind.
        if (refused) r.hold(r.envelope_of(mseg::EnvelopeBank::single(shape(1.0f)), 40, 40), s);
        const auto inputs = rows::wires_of(w, tx).drivers;
        const std::string said = r.told([&] { r.handler.explode_slot_samplers(s); });
        if (refused) {
            EXPECT_NE(said.find("This envelope does not open exactly one stage"), std::string::npos) << said;
            // The transmitter's drivers must be the same as before. A channel grown for the
            // instrument would show up here as one more cord.
            EXPECT_EQ(rows::wires_of(w, tx).drivers, inputs);
            continue;
        }
        EXPECT_NE(said.find("Exploded 3 slots"), std::string::npos) << said;
        const ModuleId d = w.registry.ids_of(K::Dispatcher).at(0);
        const auto select = rows::wires_of(w, d).driver(3);
        ASSERT_TRUE(select.has_value());
        // The dispatcher is connected to the receiver, not to the tracker, so the instrument takes
        // the same route as the gate. Followed through the pair, its source is still the tracker's
        // instrument output.
        EXPECT_EQ(select->module_id, rx);
        EXPECT_EQ(rows::effective_source(w, *select), (OutputAddr{M(Rows::T), {rows::kTapInstrument}}));
    }
}

}  // namespace
