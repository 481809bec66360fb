/*
 * Turns a module's settings and layout context into the widget spec of its backdrop display. The
 * fixed displays ignore both arguments and return constant specs, while the others look up by
 * ctx.module what they draw: slot tables, key zones or the envelope carried at introduction.
 * Nothing is kept between calls, so a change in a table reaches the screen through another call.
 * Without a slot configuration the lists stay empty, whereas a missing carried envelope fails an
 * assertion.
 */
#include "vantel/widgets/module_ui/backdrops.hpp"

#include <iterator>

#include "vantel_core/fatal.hpp"
#include "vantel_dsp/layout_ctx.hpp"
#include "vantel_dsp/modules/envelope/envelope_layout.hpp"
#include "vantel_dsp/modules/generator/machine.hpp"

namespace vantel::widgets::module_ui {

namespace ws = layout::widget_spec;
namespace env = vantel_dsp::modules::envelope;
namespace st = vantel_dsp::sample::slot_table;

namespace {

// N is deduced from the array reference, so the whole control table is copied into the spec
// whatever its length. A bare pointer would lose that length.
template <std::size_t N>
WidgetSpec envelope(std::uint8_t form, const env::Handle (&controls)[N]) {
    return ws::EnvelopeSpec{form, {std::begin(controls), std::end(controls)}};
}

// Callers must test the result for null: a context without slot configurations gives no table.
st::SharedTable flat_table(const LayoutCtx& ctx) {
    if (!ctx.concepts.slot_configs) return nullptr;
    return ctx.concepts.slot_configs->flat(ctx.module);
}

}  // namespace

WidgetSpec ad_backdrop(const Settings&, const LayoutCtx&) { return envelope(0, env::ad::CONTROLS); }
WidgetSpec adsr_backdrop(const Settings&, const LayoutCtx&) { return envelope(1, env::adsr::CONTROLS); }
WidgetSpec bank_backdrop(const Settings&, const LayoutCtx&) { return ws::SliderBankSpec{0, 19.0f, 4.0f}; }
WidgetSpec clipper_backdrop(const Settings&, const LayoutCtx&) { return ws::ClipperSpec{{0.0f, 1.0f}}; }
WidgetSpec scope_backdrop(const Settings&, const LayoutCtx&) { return ws::ScopeSpec{}; }
WidgetSpec spectrum_backdrop(const Settings&, const LayoutCtx&) { return ws::SpectrumSpec{}; }
WidgetSpec sampler_backdrop(const Settings&, const LayoutCtx&) { return ws::SamplerSpec{}; }

WidgetSpec keyzone_backdrop(const Settings&, const LayoutCtx& ctx) {
    ws::KeyzoneSamplerSpec spec;
    const st::SharedKeyzone config =
        ctx.concepts.slot_configs ? ctx.concepts.slot_configs->keyzone(ctx.module) : nullptr;
    if (!config) return spec;
    const std::size_t maps = config->bank.maps.size();
    spec.maps.reserve(maps);
    for (std::size_t m = 0; m < maps; ++m) {
        // The entry is added before its zones are read, so a map without zones still has an empty
        // list and an index in spec.maps remains the map's id.
        auto& zones = spec.maps.emplace_back();
        for (const st::Zone& z : config->zones_of(static_cast<st::MapId>(m))) {
            // The bounds test has to come before the indexing: with 4 slots, a zone naming slot 4
            // is listed with has_sample false and config->slots is not read for it.
            const bool has_sample = z.slot < config->slots.size() && config->slots[z.slot].sample != nullptr;
            zones.push_back({std::string(config->slot_name(z.slot)), has_sample, z.low, z.high, z.slot});
        }
    }
    return spec;
}

WidgetSpec roller_backdrop(const Settings&, const LayoutCtx& ctx) {
    ws::RollerSpec spec;
    if (const st::SharedTable table = flat_table(ctx))
        for (const st::Slot& s : table->slots) spec.slots.push_back({s.name, s.sample});
    return spec;
}

WidgetSpec machine_backdrop(const vantel_dsp::modules::machine::State& machine, const LayoutCtx& ctx) {
    namespace mc = vantel_dsp::modules::machine;
    ws::MachineSpec spec;
    // The grid is worked out before the table is looked up, so a machine without a table still
    // gets its columns and rows, just no pads.
    const mc::Grid grid = mc::slot_grid(machine.main_cells, machine.cross_cells);
    spec.columns = grid.columns;
    spec.rows = grid.rows;
    const st::SharedTable table = flat_table(ctx);
    if (!table) return spec;
    for (const st::Slot& s : table->slots) {
        std::optional<std::uint8_t> choke;
        if (s.choke) choke = s.choke->value;
        // An unplayable slot keeps its pad, with name, volume and pan but a null sample; skipping
        // it would shift the later pads away from their slot indices.
        spec.pads.push_back({s.name, s.playable() ? s.sample : nullptr, s.volume, s.pan, choke, s.muted, s.solo});
    }
    const mc::ChokeSummary summary = mc::choke_summary(*table);
    switch (summary.kind) {
        case mc::ChokeSummary::Kind::None:
        case mc::ChokeSummary::Kind::Empty: spec.group_display = 0; break;
        case mc::ChokeSummary::Kind::All: spec.group_display = 1; break;
        case mc::ChokeSummary::Kind::Count: spec.group_display = 2; break;
    }
    spec.group_count = static_cast<std::uint8_t>(summary.count);
    return spec;
}

WidgetSpec retro_mseg_backdrop(const Settings&, const LayoutCtx& ctx) {
    const vantel_dsp::modules::retro_mseg::CarriedEnvelope* carried =
        ctx.concepts.introduced ? ctx.concepts.introduced->envelope(ctx.module) : nullptr;
    // The pointer is null when the context has no introduced set as well as when that set has no
    // envelope for the module, so this must stay ahead of the dereference below.
    VANTEL_ASSERT(carried, "an envelope's panel is built after its module was read past");
    // The slot-to-shape map stays with the module: the display draws every shape.
    return ws::RetroMsegSpec{carried->bank.shapes, static_cast<std::uint8_t>(carried->role)};
}

}  // namespace vantel::widgets::module_ui
