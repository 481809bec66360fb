// Walks the panel declarations of all 53 kinds: every port they can declare, every control and
// every id they bind, against the kinds table and the kinds' own settings records.
#include "vantel_dsp/modules/layouts.hpp"

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "vantel_core/fatal.hpp"
#include "vantel_dsp/layout_ctx.hpp"
#include "vantel_dsp/modules/data/arranger_layout.hpp"
#include "vantel_dsp/modules/data/tracker_sequencer_layout.hpp"
#include "vantel_dsp/modules/envelope/envelope_layout.hpp"
#include "vantel_dsp/modules/mix/clipper_layout.hpp"
#include "vantel_dsp/modules/mix/mixer_layout.hpp"
#include "vantel_dsp/modules/module.hpp"
#include "vantel_dsp/modules/module_discriminants.hpp"
#include "vantel_dsp/modules/tool/bank_layout.hpp"
#include "vantel_dsp/modules/tool/teleport_layout.hpp"
#include "vantel_dsp/modules/tool/trigger_layout.hpp"
#include "vantel_panel_decl/decl.hpp"

namespace {

using namespace vantel_panel_decl::decl;
using vantel_core::ids::ModuleId;
using vantel_core::param::ParamValue;
using vantel_dsp::modules::Module;
using vantel_dsp::modules::ModuleDiscriminants;
using vantel_dsp::modules::ModuleDiscriminantsIter;
using vantel_panel_decl::section::SectionPlacement;
using K = ModuleDiscriminants;
namespace layouts = vantel_dsp::modules::layouts;
namespace modules = vantel_dsp::modules;

std::string name_of(K kind) { return std::string(modules::as_ref(kind)); }

// The largest count a repetition can reach.
std::uint16_t most(const Cells& c) {
    // A count taken from a layout parameter is walked at that parameter's upper bound, so ids and
    // ports that appear only at large settings are still collected.
    if (const auto* f = std::get_if<Cells::Fixed>(&c.v)) return f->n;
    if (const auto* p = std::get_if<Cells::FromParam>(&c.v)) return p->max;
    // The failure is recorded without stopping the test, and the zero returned makes the caller's
    // stamping loop run no times, so the remaining parts of the kind are still walked.
    ADD_FAILURE() << "a repetition counted by a computed part";
    return 0;
}

// What the computed parts declare at their fullest, or in each of their forms.
struct Extra {
    std::vector<PortDeclData> ports;
    std::vector<SlotDecl> slots;
};

// Calls the kinds' computing functions directly, with inputs picked to bring out their parts. A
// kind without a case here adds nothing, so ports or slots it computes would go unwalked by the
// tests below.
Extra computed_parts(K kind) {
    Extra e;
    const auto append = [](auto& to, const auto& from) { to.insert(to.end(), from.begin(), from.end()); };
    switch (kind) {
        case K::Mixer: {
            // All 32 bits of the mask are set, so inputs 0 to 31 count as connected.
            const vantel_dsp::layout_ctx::LayoutCtx every_input_a_row{.connected_inputs = 0xffff'ffffu};
            e.ports = layouts::layout_of(kind).dynamic_ports(every_input_a_row);
            e.slots = layouts::layout_of(kind).dynamic_slots(every_input_a_row);
            break;
        }
        case K::TeleTx:
        case K::TeleRx: {
            std::vector<modules::teleport::Channel> all;
            // Builds sixteen channels, numbered 0 to 15, all with the same glyph.
            for (std::uint8_t c = 0; c < 16; ++c) all.push_back({c, PortGlyph::Circle});
            const modules::teleport::Carried carried{all, 2, 1};
            e.ports = kind == K::TeleTx ? modules::teleport::tx::ports(carried, nullptr)
                                        : modules::teleport::rx::ports(carried);
            break;
        }
        case K::TrackerSequencer:
            e.ports = modules::tracker_sequencer::trail_side_ports(std::nullopt);
            e.slots = modules::tracker_sequencer::tracker_dynamic_slots(std::nullopt, nullptr, nullptr);
            break;
        case K::Bank:
            // The slots for settings 0, 1 and 2 are gathered into one list. An id that recurs
            // between forms does no harm, because the bindings end up in a set.
            for (std::uint8_t d = 0; d < 3; ++d) append(e.slots, modules::bank::count_spinner(ParamValue::U8{d}));
            break;
        case K::Trigger:
            // Both sizes are walked because the body depends on the value passed in. The pointer
            // refers to a local of this iteration, and the slots are copied into the list before
            // it goes out of scope.
            for (std::uint8_t n : {2, 3}) {
                const ParamValue size = ParamValue::U8{n};
                append(e.slots, modules::trigger::body_slots(&size));
            }
            break;
        case K::Clipper:
            // The closed form is walked as well as the open one at each edge, so a control present
            // in just one of these forms still has its id checked.
            append(e.slots, modules::clipper::body_slots(SectionPlacement::Closed{}));
            for (Edge edge : vantel_panel_decl::orient::kAllEdges)
                append(e.slots, modules::clipper::body_slots(SectionPlacement::Open{edge}));
            break;
        case K::Ad: e.slots = modules::envelope::ad::body_slots(SectionPlacement::Open{Edge::LeadSide}); break;
        case K::Adsr: e.slots = modules::envelope::adsr::body_slots(SectionPlacement::Open{Edge::LeadSide}); break;
        case K::Arranger: e.slots = modules::arranger::arranger_dynamic_slots(nullptr, nullptr); break;
        default: break;
    }
    return e;
}

// Joins the fixed ports, the stamped ones and the computed ones. Duplicates are kept on purpose:
// the numbering test has to see a port that two of these sources both declare.
std::vector<PortDeclData> every_port(K kind) {
    const PanelDecl& d = layouts::layout_of(kind);
    std::vector<PortDeclData> ports(d.ports.begin(), d.ports.end());
    // The stamp receives a zero-based position, so a repetition reaching 4 is stamped with 0, 1, 2
    // and 3.
    for (const PortRepeat& r : d.port_repeats)
        for (std::uint16_t i = 0; i < most(r.count); ++i) ports.push_back(r.stamp(i));
    // The loop binds to a data member of the returned temporary, which keeps the whole Extra alive
    // until the loop ends. Before C++23 an accessor returning a reference would not do so.
    for (const PortDeclData& p : computed_parts(kind).ports) ports.push_back(p);
    return ports;
}

// An id a declaration binds, by what it names.
enum class Names { Param, Toggle, Layout };
using Binding = std::pair<Names, std::uint64_t>;

// Adds the ids one control binds, dispatching on the control's type at compile time. The specific
// branches must stay ahead of the general one at the end, which files a param member as a plain
// parameter: a text slot also has such a member, but there it names a layout parameter. A control
// that matches no branch adds nothing, and an Led is left out explicitly.
void bind_slot(const SlotDecl& s, std::set<Binding>& out) {
    std::visit(
        [&](const auto& c) {
            using T = std::decay_t<decltype(c)>;
            if constexpr (std::is_same_v<T, SlotControl::Button>)
                out.insert({Names::Toggle, c.toggle.value});
            else if constexpr (std::is_same_v<T, SlotControl::Range>) {
                // A range control binds two parameters, one for each end.
                out.insert({Names::Param, c.low.value});
                out.insert({Names::Param, c.high.value});
            } else if constexpr (std::is_same_v<T, SlotControl::TextSlot>) {
                // A text slot that cannot be edited contributes no id, so its parameter goes
                // unchecked here.
                if (c.editable) out.insert({Names::Layout, c.param.value});
            } else if constexpr (std::is_same_v<T, SlotControl::TrackerPattern>) {
                for (auto id : {c.rows, c.compact_lanes, c.solo_lanes}) out.insert({Names::Layout, id.value});
            } else if constexpr (std::is_same_v<T, SlotControl::ArrangementMatrix>) {
                // The text parameter is optional, and a matrix without one binds nothing.
                if (c.text_param) out.insert({Names::Layout, c.text_param->value});
            } else if constexpr (requires { c.param.value; } && !std::is_same_v<T, SlotControl::Led>)
                out.insert({Names::Param, c.param.value});
        },
        s.control.v);
}

// The item holds one alternative at a time, so at most one of these three tests succeeds. Other
// belt items add no id.
void bind_belt(const BeltSlot& b, std::set<Binding>& out) {
    if (const auto* x = std::get_if<BeltSlot::Button>(&b.item)) out.insert({Names::Toggle, x->toggle.value});
    if (const auto* x = std::get_if<BeltSlot::CycleSelector>(&b.item)) out.insert({Names::Param, x->param.value});
    if (const auto* x = std::get_if<BeltSlot::Spinner>(&b.item)) out.insert({Names::Param, x->param.value});
}

// A repetition or cell count read from a parameter binds that parameter as a layout id. Fixed and
// computed counts bind nothing.
void bind_cells(const Cells& c, std::set<Binding>& out) {
    if (const auto* p = std::get_if<Cells::FromParam>(&c.v)) out.insert({Names::Layout, p->param.value});
}

// Gathers ids from each place in the declaration that can name one. The result is a set keyed by
// namespace and number, so param 0 and toggle 0 stay apart while two controls on the same
// parameter give one entry.
std::set<Binding> every_binding(K kind) {
    const PanelDecl& d = layouts::layout_of(kind);
    std::set<Binding> out;
    for (const SlotDecl& s : d.slots) bind_slot(s, out);
    for (const SlotRepeat& r : d.slot_repeats) {
        // The parameter that sets the count is a binding of its own, separate from the ids in the
        // stamped slots.
        bind_cells(r.count, out);
        for (std::uint16_t i = 0; i < most(r.count); ++i) bind_slot(r.stamp(i), out);
    }
    for (const SlotDecl& s : computed_parts(kind).slots) bind_slot(s, out);
    for (const BeltSlot& b : d.belt) bind_belt(b, out);
    for (const BeltRepeat& r : d.belt_repeats) {
        bind_cells(r.count, out);
        for (std::uint16_t i = 0; i < most(r.count); ++i) bind_belt(r.stamp(i), out);
    }
    // For ports only the count can bind an id here, so the stamps themselves need not be called.
    for (const PortRepeat& r : d.port_repeats) bind_cells(r.count, out);
    for (const MenuDecl& m : d.menu) {
        // The same id field names a parameter for a choice entry and a toggle for a toggle entry.
        // Menu entries of other kinds are not collected.
        if (m.is_choice()) out.insert({Names::Param, m.id});
        if (m.kind == MenuKind::Toggle) out.insert({Names::Toggle, m.id});
    }
    for (ParamId p : d.shaped_by) out.insert({Names::Param, p.value});
    if (d.title_param) out.insert({Names::Layout, d.title_param->value});
    if (d.takes_keys_toggle) out.insert({Names::Toggle, d.takes_keys_toggle->value});
    if (d.section) out.insert({Names::Layout, d.section->param.value});
    // A resize along both axes carries two layout parameters, while the other alternatives are
    // expected to have a single axis member. A new alternative of another shape fails to compile
    // here until it gets its own branch.
    if (d.resize)
        std::visit(
            [&](const auto& a) {
                using T = std::decay_t<decltype(a)>;
                if constexpr (std::is_same_v<T, ResizeDecl::Both>) {
                    out.insert({Names::Layout, a.main.param.value});
                    out.insert({Names::Layout, a.cross.param.value});
                } else
                    out.insert({Names::Layout, a.axis.param.value});
            },
            d.resize->axes);
    // The panel's own size can follow a parameter too, on either axis.
    bind_cells(d.main_cells, out);
    bind_cells(d.cross_cells, out);
    return out;
}

// Whether the kind's settings record answers the id, asked of a fresh module of the kind.
template <class Pack>
bool record_has(Pack& pack, const Binding& b) {
    auto& state = pack.state();
    switch (b.first) {
        // A missing parameter shows as an empty optional, so no write is needed to probe it.
        case Names::Param: return state.get_param(ParamId{b.second}).has_value();
        case Names::Toggle: {
            // A toggle the record holds flips; one it lacks stays off.
            const ToggleId t{b.second};
            // Flipping works from either starting value, which a plain read could not: a toggle
            // that is off and one that is absent would look the same.
            try {
                const bool before = state.get_toggle(t);
                state.set_toggle(t, !before);
                const bool flipped = state.get_toggle(t) != before;
                // The old value goes back because one module serves all the probes of its kind,
                // and later ones should find it as created.
                state.set_toggle(t, before);
                return flipped;
            } catch (const vantel_core::FatalError&) {
                // A fatal error raised by the lookup or the write counts as the record not holding
                // the toggle.
                return false;
            }
        }
        case Names::Layout: {
            using P = typename Pack::Processor;
            using S = typename Pack::State;
            // The processor's own list of layout parameters is used when it declares one, and
            // otherwise the list belonging to its state type.
            std::span<const vantel_core::param::LayoutParamSpec<S>> specs;
            if constexpr (requires { P::layout_params(); })
                specs = P::layout_params();
            else
                specs = vantel_dsp::module::settings::layout_params_of<S>();
            for (const auto& spec : specs)
                if (spec.id.value == b.second) return true;
            return false;
        }
    }
    return false;
}

// Turns the runtime kind into a static type by trying each index of the module variant. The index
// is cast to the kind enum, so the variant's alternatives must stand in the same order as the
// enumerators. A mismatch would ask for the wrong type, and the result is dereferenced without a
// check.
bool module_has(Module& m, const Binding& b) {
    bool found = false;
    [&]<std::size_t... I>(std::index_sequence<I...>) {
        ((m.kind() == static_cast<K>(I)
              ? (void)(found = record_has(*m.as<std::variant_alternative_t<I, Module::Variant>>(), b))
              : void()),
         ...);
    }
    (std::make_index_sequence<std::variant_size_v<Module::Variant>>{});
    return found;
}

std::string describe(const Binding& b) {
    const char* what = b.first == Names::Param ? "param" : b.first == Names::Toggle ? "toggle" : "layout param";
    return std::string(what) + " " + std::to_string(b.second);
}

}  // namespace

TEST(PanelLayouts, TableHoldsOneDeclarationPerKindInKindOrder) {
    const auto all = layouts::all();
    // The set compares addresses, so two kinds sharing one record would leave fewer entries than
    // there are kinds.
    std::set<const PanelDecl*> distinct(all.begin(), all.end());
    EXPECT_EQ(distinct.size(), modules::kModuleKindCount);
    // The two ends pin the table's order, and the titles below sample entries by kind.
    EXPECT_EQ(&layouts::layout_of(K::Arranger), all.front());
    EXPECT_EQ(&layouts::layout_of(K::VoiceMeter), all.back());
    EXPECT_EQ(layouts::layout_of(K::Scope).title, std::optional<Text>("Scope"));
    EXPECT_EQ(layouts::layout_of(K::Hpf).title, std::optional<Text>("HPF"));
    EXPECT_EQ(layouts::layout_of(K::Lpf).title, std::optional<Text>("LPF"));
    EXPECT_EQ(layouts::layout_of(K::TeleRx).title, std::optional<Text>("RX"));
}

TEST(PanelLayouts, ComputedCellCountsNameTheirFunction) {
    std::vector<std::string> missing;
    for (K kind : ModuleDiscriminantsIter{}) {
        const PanelDecl& d = layouts::layout_of(kind);
        // A computed axis holds a function pointer, and a null one would leave nothing to
        // calculate the size with. A kind with both axes affected is listed twice.
        for (const Cells* c : {&d.main_cells, &d.cross_cells})
            if (const auto* f = std::get_if<Cells::Computed>(&c->v); f != nullptr && f->f == nullptr)
                missing.push_back(name_of(kind));
    }
    // The message is evaluated only when the expectation fails, so front() is not reached on an
    // empty list.
    EXPECT_TRUE(missing.empty()) << missing.front();
}

TEST(PanelLayouts, EveryPortIsDeclaredCompletelyAndTheCountsMatchTheKindsTable) {
    for (K kind : ModuleDiscriminantsIter{}) {
        SCOPED_TRACE(name_of(kind));
        // Multisets keep repeated indices, so a port declared twice shows up in the counts.
        std::multiset<std::uint64_t> inputs, outputs;
        for (const PortDeclData& p : every_port(kind)) {
            const std::string at = std::string(p.direction == Direction::In ? "input " : "output ") +
                                   std::to_string(p.index) + " " + std::string(p.tag.value_or("(no tag)"));
            EXPECT_TRUE(p.help && !p.help->empty()) << at << " has no help";
            EXPECT_FALSE(std::holds_alternative<PortRegion::Cells>(p.region.v)) << at;
            if (p.reach) {
                EXPECT_FALSE(std::holds_alternative<PortRegion::Cells>(p.reach->v)) << at;
            }
            if (p.is_signal()) {
                EXPECT_TRUE(p.role.has_value()) << at << " has no role";
                EXPECT_TRUE(p.glyph.has_value()) << at << " has no glyph";
                // The role is tested again because a failed EXPECT does not stop the test, and
                // reading an empty optional must be avoided.
                if (p.role) {
                    EXPECT_EQ(p.role->is_input_role(), p.direction == Direction::In) << at;
                }
                (p.direction == Direction::In ? inputs : outputs).insert(p.index);
            } else {
                // A side channel carries no role, relay or glyph and has index 0. It stays out of
                // both multisets, so it does not count towards the kind's inputs or outputs.
                EXPECT_FALSE(p.role || p.relays || p.glyph) << at << " is a side channel";
                EXPECT_EQ(p.index, 0u) << at;
            }
        }
        // Each signal port is declared once, numbered 0 up to the kind's count.
        const auto expect_numbered = [](const std::multiset<std::uint64_t>& seen, std::uint64_t count) {
            // The size check and the loop need each other. With a count of 3, indices 0, 1, 1 pass
            // on size but fail for ports 1 and 2, while a stray extra index passes the loop and
            // fails on size.
            EXPECT_EQ(seen.size(), count);
            for (std::uint64_t i = 0; i < count; ++i) EXPECT_EQ(seen.count(i), 1u) << "port " << i;
        };
        expect_numbered(inputs, modules::input_count(kind));
        expect_numbered(outputs, modules::output_count(kind));
    }
}

TEST(PanelLayouts, EveryBoundIdIsOneTheKindsRecordHolds) {
    for (K kind : ModuleDiscriminantsIter{}) {
        SCOPED_TRACE(name_of(kind));
        Module m = Module::create(kind, ModuleId{9});
        // Only this direction is checked: an id that the record holds but no control binds is not
        // reported.
        for (const Binding& b : every_binding(kind)) EXPECT_TRUE(module_has(m, b)) << describe(b);
    }
    // The probe itself tells a missing id from a held one.
    Module vca = Module::create(K::Vca, ModuleId{9});
    // These fixed answers guard the loop above, which would pass just as well if the probe said
    // yes to everything. Between them they cover a held and a missing id of each sort.
    EXPECT_TRUE(module_has(vca, {Names::Param, 1}));
    EXPECT_FALSE(module_has(vca, {Names::Param, 7}));
    EXPECT_FALSE(module_has(vca, {Names::Toggle, 0}));
    EXPECT_FALSE(module_has(vca, {Names::Layout, 0}));
    Module seq = Module::create(K::Seq, ModuleId{9});
    EXPECT_TRUE(module_has(seq, {Names::Layout, 0}));
    EXPECT_FALSE(module_has(seq, {Names::Layout, 1}));
    Module phasor = Module::create(K::Phasor, ModuleId{9});
    EXPECT_TRUE(module_has(phasor, {Names::Toggle, 0}));
}

TEST(PanelLayouts, RelaysAndFixedCellsAreReadFromTheDeclarations) {
    // Only the two displays pass their input on.
    std::vector<std::string> relaying;
    // Outputs 0 to 49 are asked of each kind whatever its real count, and the resulting list
    // follows kind order, which is why Scope comes before Spectrum.
    for (K kind : ModuleDiscriminantsIter{})
        for (std::uint64_t out = 0; out < 50; ++out)
            if (modules::relayed_input(kind, out)) relaying.push_back(name_of(kind) + " " + std::to_string(out));
    EXPECT_EQ(relaying, (std::vector<std::string>{"Scope 0", "Spectrum 0"}));
    EXPECT_EQ(layouts::relayed_input(K::Scope, 0), 0u);
    EXPECT_EQ(layouts::relayed_input(K::Spectrum, 0), 0u);
    EXPECT_EQ(layouts::relayed_input(K::Scope, 1), std::nullopt);
    EXPECT_EQ(layouts::relayed_input(K::Vca, 0), std::nullopt);

    EXPECT_EQ(layouts::panel_main_cells(K::Arranger), std::nullopt);
    EXPECT_EQ(layouts::panel_main_cells(K::Vca), 2u);
    EXPECT_EQ(layouts::panel_cross_cells(K::Vca), 3u);
    EXPECT_EQ(layouts::panel_cells(K::Quantize), (CellPair{8, 6}));
    // One computed or parameter-shaped axis leaves the pair unknown.
    EXPECT_EQ(layouts::panel_cells(K::Mixer), std::nullopt);
    // The main axis is known here, so it is the cross axis that leaves the mixer's pair empty. For
    // Seq it is the other way round.
    EXPECT_EQ(layouts::panel_main_cells(K::Mixer), 3u);
    EXPECT_EQ(layouts::panel_cells(K::Seq), std::nullopt);
    EXPECT_EQ(layouts::panel_cross_cells(K::Seq), 3u);
}

TEST(PanelLayouts, RecordsKeepTheirShapeDefaults) {
    for (K kind : ModuleDiscriminantsIter{}) {
        SCOPED_TRACE(name_of(kind));
        const PanelDecl& d = layouts::layout_of(kind);
        // Exact comparison is fine for these values, since 15 and 16 have exact float
        // representations.
        EXPECT_EQ(d.label_band, kind == K::Bank ? 15.0f : 16.0f);
        const bool teleport = kind == K::TeleTx || kind == K::TeleRx;
        EXPECT_EQ(d.min_cross_for_body, teleport ? 2 : 0);
        EXPECT_EQ(d.takes_keys, kind == K::KeyPoly);
        // A kind without a resize declaration has no flag to check, so this must not become a
        // plain dereference.
        if (d.resize) {
            EXPECT_EQ(d.resize->flag, teleport);
        }
        for (const SlotDecl& s : d.slots) EXPECT_EQ(s.midway, std::nullopt);
    }
    EXPECT_EQ(layouts::layout_of(K::Clock).takes_keys_toggle, ToggleId{1});
}
