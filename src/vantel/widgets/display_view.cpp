/*
 * Takes the payloads the engine sends for a panel's display, checks that each suits the view it
 * reaches, and hands it to that view's own staging. Data moves in two steps: receive stores
 * readings with their timing, and a later service call, given the current time and the output
 * latency, lets the views move on to what is now heard. The factories at the end choose which view
 * a module kind starts with, and so which payloads it will accept.
 */
#include "vantel/widgets/display_view.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include <fmt/format.h>

#include "vantel/engine/params/ui_param_store.hpp"
#include "vantel/widgets/display.hpp"
#include "vantel/widgets/panel_context.hpp"
#include "vantel_core/fatal.hpp"
#include "vantel_dsp/modules/module_discriminants.hpp"
#include "vantel_dsp/view_event.hpp"

namespace vantel::widgets::display {

namespace {

// Stages each whole row of `rows` at its reading's instant; a partial last row is dropped.
template <class T, class Stage>
void stage_rows(const vantel_dsp::BlockRows<T>& rows, Stage&& stage) {
    // Rows lie end to end in one flat buffer. With 7 values and a width of 3, rows 0 and 1 are
    // staged and the seventh value is left out, since a third row would need 9. The width must not
    // be zero: the loop condition would then hold for every i and never end.
    const std::vector<T>& values = rows.rows.buf();
    const std::size_t width = static_cast<std::size_t>(rows.width);
    for (std::size_t i = 0; (i + 1) * width <= values.size(); ++i)
        stage(std::span<const T>(values).subspan(i * width, width), rows.span.at(static_cast<std::uint32_t>(i)));
}

}  // namespace

// The form fixed when the view was made decides which family may arrive, so only one of the two
// playhead stores is ever filled by this method. A block of the other family fails the assertion
// before anything is staged.
void EnvelopeView::push(vantel_dsp::EnvelopeRows&& rows) {
    const auto stage = [](auto& playheads, const auto& block) {
        // Guards stage_rows, whose loop cannot finish on a width of zero.
        VANTEL_ASSERT(block.width != 0, "an envelope's row holds one report a lane");
        stage_rows(block, [&playheads](auto row, staging::Clock::time_point at) { playheads.push(row, at); });
    };
    if (auto* falls = std::get_if<vantel_dsp::EnvelopeRows::Falls>(&rows.v)) {
        VANTEL_ASSERT(form == 0, "an ADSR's display was sent an AD's lanes");
        stage(this->falls, falls->rows);
    } else {
        VANTEL_ASSERT(form == 1, "an AD's display was sent an ADSR's lanes");
        stage(holds, std::get<vantel_dsp::EnvelopeRows::Holds>(rows.v).rows);
    }
}

// Both stores are serviced without looking at the form; the one the form does not use has had
// nothing pushed to it.
void EnvelopeView::service(const ViewServiceCtx& ctx) {
    falls.service(ctx.now, ctx.delay);
    holds.service(ctx.now, ctx.delay);
}

// Checks the payload's kind once, up front, so the std::get calls below cannot meet another
// alternative. The payload is taken by rvalue because envelope rows and sampler messages are moved
// out of it, while the other branches only read from it.
void DisplayViewKind::receive(vantel_core::ids::ModuleId module, vantel_dsp::DisplayPayload&& payload) {
    using P = vantel_dsp::DisplayPayload;
    const auto wrong = [&] {
        vantel_core::fatal(
            fmt::format("the {} display view of {} was sent a {} payload", name(), module.value, payload.name()));
    };
    // The view's kind and the payload kind it takes, in the order of the view variant.
    static constexpr std::size_t kTakes[] = {
        0,  // Scope
        1,  // Spectrum
        8,  // Clipper
        6,  // Envelope
        4,  // RetroMseg
        2,  // Sampler
        5,  // Keyzone
        3,  // Roller
        7,  // Machine
        9,  // Tracker
    };
    // The table is indexed by the view's variant and holds indices into the payload's variant, and
    // the two orders differ: an Envelope view sits at index 3 but takes payload 6. Reordering
    // either variant means updating this table; the assertion checks only its length.
    static_assert(std::size(kTakes) == std::variant_size_v<decltype(v)>);
    if (kTakes[v.index()] != payload.v.index()) wrong();
    if (auto* scope = std::get_if<ScopeView>(&v)) {
        const auto& p = std::get<P::Scope>(payload.v);
        scope->push_samples(p.samples.buf(), p.rate, p.lanes, p.anchor);
    } else if (auto* spectrum = std::get_if<SpectrumView>(&v)) {
        const auto& p = std::get<P::Spectrum>(payload.v);
        spectrum->push_samples(p.samples.buf(), p.rate, p.anchor);
    } else if (auto* clipper = std::get_if<ClipperView>(&v)) {
        clipper->push_spreads(std::get<P::Clipper>(payload.v).rows);
    } else if (auto* envelope = std::get_if<EnvelopeView>(&v)) {
        envelope->push(std::move(std::get<P::Envelope>(payload.v).rows));
    } else if (auto* machine = std::get_if<MachineView>(&v)) {
        machine->push_positions(std::get<P::Machine>(payload.v).rows);
    } else if (auto* slots = std::get_if<RollerView>(&v)) {
        slots->push_playheads(std::get<P::Roller>(payload.v).rows);
    } else if (auto* mseg = std::get_if<RetroMsegView>(&v)) {
        mseg->push_readings(std::get<P::RetroMseg>(payload.v).rows);
    } else if (auto* keys = std::get_if<KeyzoneView>(&v)) {
        const auto& p = std::get<P::Keyzone>(payload.v);
        keys->receive(p.heard, p.map);
    } else if (auto* sampler = std::get_if<SamplerView>(&v)) {
        auto& p = std::get<P::Sampler>(payload.v).payload;
        if (auto* readings = std::get_if<vantel_dsp::SamplerPayload::Readings>(&p.v))
            sampler->push_playheads(readings->rows);
        else
            sampler->push_message(std::move(std::get<vantel_dsp::SamplerPayload::Message>(p.v).msg));
    } else if (auto* tracker = std::get_if<TrackerView>(&v)) {
        const auto& p = std::get<P::Tracker>(payload.v);
        // The stamp is split into whole seconds and leftover nanoseconds: 2,500,000,000 becomes 2
        // and 500,000,000. The remainder is below one billion, so it fits in 32 bits.
        tracker->push_cursor(p.track, p.position, p.row, p.song_mode != 0, p.stamp / 1'000'000'000u,
                             static_cast<std::uint32_t>(p.stamp % 1'000'000'000u));
    }
    // The tracker's view shows nothing of its readings yet; the payload's buffers go back to
    // their pool as it is dropped here.
}

// The branches differ in what they pass on: the machine view needs just the clock and latency, the
// keyzone view takes nothing, and the roller view is also told whether its panel is selected,
// which counts as false when there is no frame.
void DisplayViewKind::service(const ViewServiceCtx& ctx) {
    if (auto* scope = std::get_if<ScopeView>(&v))
        scope->service(ctx);
    else if (auto* spectrum = std::get_if<SpectrumView>(&v))
        spectrum->service(ctx);
    else if (auto* clipper = std::get_if<ClipperView>(&v))
        clipper->service(ctx);
    else if (auto* envelope = std::get_if<EnvelopeView>(&v))
        envelope->service(ctx);
    else if (auto* machine = std::get_if<MachineView>(&v))
        machine->service(ctx.now, ctx.delay);
    else if (auto* sampler = std::get_if<SamplerView>(&v))
        sampler->service(ctx);
    else if (auto* slots = std::get_if<RollerView>(&v))
        slots->service(ctx, ctx.frame && ctx.frame->selected);
    else if (auto* mseg = std::get_if<RetroMsegView>(&v))
        mseg->service(ctx);
    else if (auto* keys = std::get_if<KeyzoneView>(&v))
        keys->service();
    else if (auto* tracker = std::get_if<TrackerView>(&v))
        tracker->service(ctx);
}

// The roller's view does not know the slot table, so the display has to be passed in to supply its
// size. With no display, a display of another kind or an empty table there is nothing to name. The
// tracker needs no display and names its viewed position directly.
std::optional<NamedItem> DisplayViewKind::names(const DisplayKind* display) const {
    if (const auto* followed = std::get_if<RollerView>(&v)) {
        const auto* table = display ? std::get_if<roller::RollerDisplay>(&display->v) : nullptr;
        if (!table || table->slots.empty()) return std::nullopt;
        const std::size_t slot = roller::displayed_slot(table->slots.size(), followed->followed, followed->shown);
        // NamedItem carries a 16-bit index, so a larger slot would wrap to a different one in the
        // cast below.
        VANTEL_ASSERT(slot <= std::numeric_limits<std::uint16_t>::max(), "a table's slot is a u16 index");
        return NamedItem{3, static_cast<std::uint16_t>(slot)};
    }
    if (const auto* tracker = std::get_if<TrackerView>(&v)) return NamedItem{2, tracker->viewed_position};
    return std::nullopt;
}

// Values that are not U16 are ignored for every view. Parameter 3 replaces the roller's shown slot
// only if one is already set; the tracker's view gets every U16 write and sorts out the ids
// itself.
void DisplayViewKind::on_param(vantel_core::param::ParamId id, const vantel_core::param::ParamValue& value) {
    const auto* u16 = std::get_if<vantel_core::param::ParamValue::U16>(&value.v);
    if (!u16) return;
    if (auto* roller = std::get_if<RollerView>(&v); roller && id.value == 3 && roller->shown)
        roller->shown = u16->value;
    if (auto* tracker = std::get_if<TrackerView>(&v)) tracker->on_param(id, value);
}

std::string_view DisplayViewKind::name() const noexcept {
    static constexpr std::string_view kNames[] = {"Scope",   "Spectrum", "Clipper", "Envelope", "RetroMseg",
                                                  "Sampler", "Keyzone",  "Roller",  "Machine",  "Tracker"};
    // Indexed by the view's variant, so the names must stay in its order; only the count is
    // checked here.
    static_assert(std::size(kNames) == std::variant_size_v<decltype(v)>);
    return kNames[v.index()];
}

// AD and ADSR modules share one view type and differ in its form, 0 or 1. EnvelopeView::push and
// the envelope's draw both assert on that number, so it has to match the module's family.
std::optional<DisplayViewKind> display_view(vantel_dsp::modules::ModuleDiscriminants kind) {
    using K = vantel_dsp::modules::ModuleDiscriminants;
    const auto view = [](auto v) { return std::optional<DisplayViewKind>{DisplayViewKind{std::move(v)}}; };
    switch (kind) {
        case K::Ad: return view(EnvelopeView{0, {}});
        case K::Adsr: return view(EnvelopeView{1, {}});
        case K::Clipper: return view(ClipperView{});
        case K::Machine: return view(MachineView{});
        case K::KeyzoneSampler: return view(KeyzoneView{});
        case K::RetroMseg: return view(RetroMsegView{});
        case K::Roller: return view(RollerView{});
        case K::Sampler: return view(SamplerView{});
        case K::Scope: return view(ScopeView{});
        case K::TrackerSequencer: return view(TrackerView{});
        case K::Spectrum: return view(SpectrumView{});
        default: return std::nullopt;
    }
}

// Independent of display_view: a tracker sequencer gets both a display view and a matrix view,
// while an arranger gets a matrix view alone.
std::optional<MatrixView> matrix_view(vantel_dsp::modules::ModuleDiscriminants kind) {
    using K = vantel_dsp::modules::ModuleDiscriminants;
    if (kind == K::Arranger) return MatrixView::make(true);
    if (kind == K::TrackerSequencer) return MatrixView::make(false);
    return std::nullopt;
}

}  // namespace vantel::widgets::display
