// The window handler's cord edits: a cord dragged out of a port and dropped on another, and the
// operations every cord edit of the canvas ends in: attaching, connecting by port numbers or by
// addresses, detaching, and pruning the cords whose ports went away. Each changes the cord store
// with the records beside it, rebuilds the panels whose ports changed, and (but for
// `connect_ports_at`, whose callers batch) recomputes the graph.
#include <algorithm>
#include <set>
#include <variant>

#include "vantel/app/my_window_handler.hpp"
#include "vantel/canvas/cord_target.hpp"
#include "vantel/patch/prune.hpp"
#include "vantel/patch/side_links.hpp"
#include "vantel/patch/teleport.hpp"
#include "vantel/patch/world_edit.hpp"
#include "vantel_core/fatal.hpp"
#include "vantel_core/log.hpp"
#include "vantel_dsp/modules/module_discriminants.hpp"

namespace vantel {

namespace {

namespace ph = widgets::port_handle;
namespace target = canvas::cord_target;
using layout::module_panel::ModulePanel;
using ph::PortHandle;
using vantel_core::ids::CordId;
using vantel_core::ids::CrossEnd;
using vantel_core::ids::Direction;
using vantel_core::ids::InputAddr;
using vantel_core::ids::ModuleId;
using vantel_core::ids::OutputAddr;

// Signal ports join signal ports, voice-hold ports voice-hold ports, song-data ports song-data.
enum class CordKind : std::uint8_t { Signal, VoiceHold, SongData };
// Any role that is neither voice-hold nor song-data counts as signal, so signal inputs and signal
// outputs both land there. The direction is not part of the kind; callers ask is_output_end for
// that.
CordKind kind_of(const PortHandle& h) {
    if (std::holds_alternative<ph::VoiceHold>(h.role)) return CordKind::VoiceHold;
    if (std::holds_alternative<ph::SongData>(h.role)) return CordKind::SongData;
    return CordKind::Signal;
}

// The channel of a side port; signal ports count as channel 0.
std::uint8_t channel_of(const PortHandle& h) {
    if (const auto* v = std::get_if<ph::VoiceHold>(&h.role)) return v->channel;
    if (const auto* s = std::get_if<ph::SongData>(&h.role)) return s->channel;
    return 0;
}

// Gives null for a module without a panel, which callers treat either as a refusal or as fatal.
// The pointer goes into the map itself, so it must not be kept past the erasure of that entry.
const ModulePanel* panel_of(const std::map<ModuleId, ModulePanel>& panels, ModuleId module) {
    const auto seat = panels.find(module);
    return seat == panels.end() ? nullptr : &seat->second;
}

}  // namespace

// --- The drag --------------------------------------------------------------------------------

void MyWindowHandler::begin_cord(const PortHandle& handle) {
    // The hovered port has to be on a placed panel before its drawn end is dereferenced below. A
    // handle that fails any of these checks is a broken invariant, not a case to recover from.
    const ModulePanel* panel = panel_of(world_.panels, handle.module);
    if (panel == nullptr) vantel_core::fatal("the hover named it");
    if (!panel->pos()) vantel_core::fatal("a hovered panel is placed");
    if (!panel->find_port(handle)) vantel_core::fatal("the hover named it");
    const cord::CordPort port = *target::drawn_end(*panel, handle);
    // The free end sits under the pointer in canvas coordinates, pan plus pointer: a pan of (100,
    // 50) and a pointer at (20, 30) give (120, 80). Its direction is the port's reversed, so a
    // port facing (1, 0) gets a free end facing (-1, 0).
    const cord::CordPort free{{view_.pan.x + view_.pointer.x, view_.pan.y + view_.pointer.y},
                              {-port.direction.x, -port.direction.y}};
    dragging_ = Dragging{Dragging::Cord{handle}};
    const cord::RouteTuning& tuning = files_.cord_tuning.value();
    // A cord runs from output to input whichever end was grabbed, so a drag begun on an input has
    // its free end at the start.
    drag_cord =
        target::is_output_end(handle) ? cord::Cord::make(port, free, tuning) : cord::Cord::make(free, port, tuning);
}

void MyWindowHandler::move_cord_end(const PortHandle& dragged) {
    if (drag_cord) {
        // Picks the free end by the same rule begin_cord used to lay the cord out: the end when an
        // output is held, the start when an input is. The other end stays on its port.
        cord::CordPort& free = target::is_output_end(dragged) ? drag_cord->end : drag_cord->start;
        free.position = {view_.pan.x + view_.pointer.x, view_.pan.y + view_.pointer.y};
    }
    using H = canvas::hover::Hover;
    // The hover follows the drop target during a drag, and is cleared when the pointer is over
    // none.
    const auto t = cord_drop_target(dragged);
    hover = t ? H{H::PanelItem{canvas::hover::HoveredWidget{canvas::hover::HoveredWidget::Port{*t}}, t->module}} : H{};
}

// The pointer is read at the time of the call. The move and the release both ask here, so they aim
// by the same rule; the release then applies further checks, such as the port kind and the cord
// limit.
std::optional<PortHandle> MyWindowHandler::cord_drop_target(const PortHandle& dragged) const {
    return target::cord_drop_target(world_.panels, dragged,
                                    {view_.pan.x + view_.pointer.x, view_.pan.y + view_.pointer.y});
}

bool MyWindowHandler::handle_cord_dragging(const PortHandle& h) {
    // Precondition: begin_cord has run and its cord has not been consumed yet.
    if (!drag_cord) vantel_core::fatal("a cord drag has its cord");
    const cord::Cord dragged = std::move(*drag_cord);
    // Moving out of an optional leaves it engaged, so it is reset explicitly. Doing so before the
    // first return ends the drag on every path, refused drops included.
    drag_cord.reset();
    const auto t = cord_drop_target(h);
    if (!t) return false;
    // A drop that cannot join the two ports changes nothing: no cord is taken off either of them
    // for a cord that would then be refused.
    if (kind_of(*t) != kind_of(h)) return false;
    const ModulePanel* target_panel = panel_of(world_.panels, t->module);
    if (target_panel == nullptr) vantel_core::fatal("the drop target named it");
    if (!target_panel->pos()) vantel_core::fatal("a panel under the pointer is placed");
    const auto target_port = target_panel->find_port(*t);
    if (!target_port) vantel_core::fatal("the drop target is on its panel");
    // The end is copied now, while the panel is as the pointer found it. The edits below rebuild
    // panels, and a slot whose cord is replaced may no longer be there to measure.
    const cord::CordPort target_end = *target::drawn_end(*target_panel, *t);

    const std::size_t before = world_.cords.signal_count() + world_.cords.vh_count() + world_.cords.sd_count();
    std::optional<widgets::port_dynamic::PortMotion> old_slot;
    std::optional<float> gain;
    std::optional<ModuleId> old_source;
    bool detach_target = false;
    if (const auto* in = std::get_if<ph::SignalIn>(&t->role)) {
        if (!target_panel->signal_idx_of(*target_port->port))
            vantel_core::fatal("non-special signal port has signal idx");
        const std::uint64_t n = in->port;
        const auto kind = world_.registry.discriminant(t->module);
        if (!kind) vantel_core::fatal("the port being connected to belongs to a module");
        // The input's policy decides what a drop does to the cords already there. Below a limit of
        // 2 the present cord gives way; above that, shift adds beside the others, and a plain drop
        // on an occupied slot replaces that slot's cord.
        const std::uint32_t limit = vantel_dsp::modules::input_policy(*kind, n).max_cords;
        const InputAddr input{t->module, {n}};
        if (limit < 2) {
            detach_target = true;
        } else if (modifiers.shift) {
            // The set counts each cord once even if the module lists it twice, as it does a cord
            // into itself. Without it, one such cord would seem to fill an input whose limit is 2.
            // A full input refuses here, before any cord has been taken off.
            std::set<CordId> into;
            for (const CordId& c : world_.cords.signal_cords_for_module(t->module))
                if (c.dst == input) into.insert(c);
            if (into.size() >= limit) return false;
        } else if (const auto* slot = std::get_if<ph::MultiSlot>(&in->slot)) {
            const CordId replaced{slot->source, input};
            // The old cord's coefficient and its slot's motion are read before the removal, which
            // works on the wiring too. The new cord then takes over the gain set for the slot
            // instead of the input's default.
            gain = world_.wiring.coef_of(replaced);
            old_slot = target_panel->motion_for(*t);
            world_.positions_dirty = true;
            cord::CordsManipulator(world_.cords, world_.wiring).remove_signal(replaced);
            old_source = slot->source.module_id;
        }
    }
    const ModulePanel* own = panel_of(world_.panels, h.module);
    if (own == nullptr || !own->find_port(h)) vantel_core::fatal("the dragged port is on its panel");
    // Dragging from an input moves its connection, so what it held comes off first; for a
    // multi-input slot that is just the slot's own cord. An output keeps its cords, since it can
    // feed several inputs.
    if (std::holds_alternative<ph::SignalIn>(h.role)) detach_cords(h);
    if (detach_target) detach_cords(*t);

    const bool from_output = target::is_output_end(h);
    // The dragged cord is kept as it was routed, with its free end snapped from the pointer to the
    // port's drawn end.
    cord::Cord joined = dragged;
    (from_output ? joined.end : joined.start) = target_end;
    const bool attached = from_output ? attach_cord(h, *t, joined, gain) : attach_cord(*t, h, joined, gain);
    // Slots are keyed by their source, so the saved motion has to be filed under the new one: if a
    // cord from module 3 port 0 gives way to one from module 7 port 1, the key names module 7 port
    // 1. This follows the attach, which rebuilds the target's panel.
    if (old_slot) {
        const auto* out = std::get_if<ph::SignalOut>(&h.role);
        const auto* in = std::get_if<ph::SignalIn>(&t->role);
        if (out && in) {
            const PortHandle fresh{t->module, ph::SignalIn{in->port, ph::MultiSlot{OutputAddr{h.module, {out->port}}}}};
            if (const auto seat = world_.panels.find(t->module); seat != world_.panels.end())
                seat->second.view.motions.insert(fresh, *old_slot);
        }
        // attach_cord rebuilds the two modules it joins, so the replaced cord's source needs its
        // own rebuild only when it is neither of them.
        if (old_source && *old_source != h.module && *old_source != t->module) rematerialize(*old_source);
    }
    // The totals alone would miss a swap: with 5 cords, taking one off and attaching another goes
    // to 4 and back to 5. The attach result covers that case, and the totals cover cords that were
    // only removed.
    const std::size_t after = world_.cords.signal_count() + world_.cords.vh_count() + world_.cords.sd_count();
    return attached || before != after || old_slot.has_value();
}

// --- Attaching and detaching -----------------------------------------------------------------

float MyWindowHandler::default_gain(ModuleId d, std::uint64_t q) const {
    // Unity gain serves both a module the registry does not know and an input without an
    // attenuator. Otherwise the input's policy names its starting value.
    const auto kind = world_.registry.discriminant(d);
    if (!kind) return 1.0f;
    const vantel_dsp::module::InputPolicy policy = vantel_dsp::modules::input_policy(*kind, q);
    return policy.atten == vantel_dsp::module::AttenKind::Absent ? 1.0f : policy.initial;
}

// The two ports may come in either order and are sorted into output and input here, but c must
// already run from output to input. A missing panel or port is a plain refusal; two ports of the
// same direction are fatal.
bool MyWindowHandler::attach_cord(const PortHandle& a, const PortHandle& b, cord::Cord c, std::optional<float> gain) {
    const ModulePanel* pa = panel_of(world_.panels, a.module);
    const ModulePanel* pb = panel_of(world_.panels, b.module);
    if (pa == nullptr || pb == nullptr) return false;
    const auto fa = pa->find_port(a), fb = pb->find_port(b);
    if (!fa || !fb) return false;
    const bool a_out = target::is_output_end(a), b_out = target::is_output_end(b);
    if (a_out == b_out) vantel_core::fatal("Invalid port directions combination");
    const PortHandle& out = a_out ? a : b;
    const PortHandle& in = a_out ? b : a;
    const ModulePanel& out_panel = a_out ? *pa : *pb;
    const ModulePanel& in_panel = a_out ? *pb : *pa;
    // Side ports may have no signal index and fall back to 0. That is harmless because the id
    // built from these numbers is used for signal cords alone; side cords are identified by module
    // and channel.
    const std::uint64_t p = out_panel.signal_idx_of(*(a_out ? fa : fb)->port).value_or(0);
    const std::uint64_t q = in_panel.signal_idx_of(*(a_out ? fb : fa)->port).value_or(0);
    // A kind mismatch is refused before the loop is asked after, so the message only ever names
    // a signal cord.
    const CordKind kind = kind_of(out);
    if (kind != kind_of(in)) return false;
    const CordId id{OutputAddr{out.module, {p}}, InputAddr{in.module, {q}}};
    if (kind == CordKind::Signal &&
        teleport::cord_would_loop(teleport::Patch{world_.registry, world_.cords, world_.teleports}, id)) {
        say("That would loop a pass-through back into itself");
        return false;
    }
    // The output end comes first in the pair. detach_cords relies on this order when it matches a
    // side port against stored cords.
    const cord::CrossPair ends{CrossEnd{out.module, channel_of(out)}, CrossEnd{in.module, channel_of(in)}};
    world_.positions_dirty = true;
    switch (kind) {
        case CordKind::VoiceHold: world::store_crossed(world_, ends, cord::CrossKind::VoiceHold, std::move(c)); break;
        case CordKind::SongData: world::store_crossed(world_, ends, cord::CrossKind::SongData, std::move(c)); break;
        case CordKind::Signal: {
            // Through the world's own edit, which tells a transmitter what it now carries.
            world::connect_signal(world_, id.src, id.dst, gain.value_or(default_gain(id.dst.module_id, q)), fonts_);
            // The connection is made by ids, so the cord as drawn is put in its place afterwards.
            // The panels are rebuilt only then, once store and wiring hold the new connection.
            if (cord::Cord* stored = world_.cords.signal_get_mut(id)) *stored = std::move(c);
            rematerialize(a.module);
            rematerialize(b.module);
            break;
        }
    }
    recompute_graph_for(crew_);
    return true;
}

bool MyWindowHandler::connect_signal(ModuleId s, std::uint64_t p, ModuleId d, std::uint64_t q,
                                     std::optional<float> gain) {
    // Each lookup can fail, and they all come before the first change, so a false from here leaves
    // the patch untouched. The cord is routed afresh between the drawn ends, as there is no
    // dragged one to keep.
    const ModulePanel* from = panel_of(world_.panels, s);
    const ModulePanel* to = panel_of(world_.panels, d);
    if (from == nullptr || to == nullptr) return false;
    const auto out = target::signal_port(*from, p, Direction::Out);
    const auto in = target::signal_port(*to, q, Direction::In);
    if (!out || !in) return false;
    const auto start = target::drawn_end(*from, *out);
    const auto end = target::drawn_end(*to, *in);
    if (!start || !end) return false;
    return attach_cord(*out, *in, cord::Cord::make(*start, *end, files_.cord_tuning.value()), gain);
}

void MyWindowHandler::connect_ports_at(ModuleId s, std::uint64_t p, ModuleId d, std::uint64_t q,
                                       std::optional<float> gain) {
    // The connection is stored before its ports are known to exist, because the slot of a
    // multi-input appears only once the cord is there. The cord gets empty ends at first, is
    // routed when both ports are found, and is taken out again if either is missing.
    const CordId id{OutputAddr{s, {p}}, InputAddr{d, {q}}};
    const cord::RouteTuning& tuning = files_.cord_tuning.value();
    world::connect_signal(world_, id.src, id.dst, gain.value_or(default_gain(d, q)), fonts_);
    if (cord::Cord* stored = world_.cords.signal_get_mut(id)) *stored = cord::Cord::make({}, {}, tuning);
    // The input first: a multi-input grows the slot the new cord ends on.
    rematerialize(d);
    rematerialize(s);
    std::optional<cord::CordPort> start = target::port_end(world_.panels, s, p, Direction::Out);
    std::optional<cord::CordPort> end;
    // The input is looked up by the cord and not by its port number, since several slots of a
    // multi-input share one number.
    if (const ModulePanel* to = panel_of(world_.panels, d))
        if (const auto found = to->port_for_cord(id)) end = target::drawn_end(*to, to->handle_for(*found->port));
    if (start && end) {
        if (cord::Cord* stored = world_.cords.signal_get_mut(id)) *stored = cord::Cord::make(*start, *end, tuning);
        return;
    }
    world_.positions_dirty = true;
    cord::CordsManipulator(world_.cords, world_.wiring).remove_signal(id);
    // Connecting told the transmitter what it carries, so undoing the connection has to bring the
    // teleports up to date as well.
    if (world_.registry.is(d, vantel_dsp::modules::ModuleDiscriminants::TeleTx)) sync_teleports();
    if (!start) VANTEL_WARN("vantel", "connect_ports: no output port {} on module {}", p, s.value);
    if (!end) VANTEL_WARN("vantel", "connect_ports: no input port {} on module {}", q, d.value);
}

void MyWindowHandler::detach_cords(const PortHandle& h) {
    const ModulePanel* panel = panel_of(world_.panels, h.module);
    if (panel == nullptr) return;
    const auto found = panel->find_port(h);
    if (!found) return;
    // The cords to remove are gathered first and removed together, so the store does not change
    // while it is being walked.
    std::vector<cord::CrossedCord> doomed;
    const auto crossed_at = [&](const cord::CordRef& ref) {
        // A side cord matches when its kind is the port's and the end on the port's side has the
        // same module and channel. For an output on module 4, channel 2, that means a pair whose
        // first end is (4, 2), whatever the second is.
        const CrossEnd end{h.module, channel_of(h)};
        const bool out = target::is_output_end(h);
        if (const auto* vh = std::get_if<cord::CordRef::VoiceHold>(&ref.ref);
            vh && std::holds_alternative<ph::VoiceHold>(h.role) && (out ? vh->ends->first : vh->ends->second) == end)
            return true;
        const auto* sd = std::get_if<cord::CordRef::SongData>(&ref.ref);
        return sd && std::holds_alternative<ph::SongData>(h.role) && (out ? sd->ends->first : sd->ends->second) == end;
    };
    if (kind_of(h) != CordKind::Signal) {
        world_.cords.iter_all([&](const cord::CordRef& ref, const cord::Cord&) {
            if (crossed_at(ref)) doomed.push_back(cord::CrossedCord::of(ref));
        });
    } else if (const auto n = panel->signal_idx_of(*found->port)) {
        std::set<CordId> ids;
        const auto* in = std::get_if<ph::SignalIn>(&h.role);
        const auto* slot = in ? std::get_if<ph::MultiSlot>(&in->slot) : nullptr;
        // A handle on an occupied slot stands for one cord, named by its source. Any other signal
        // handle stands for the whole port, so all cords on that input or output go.
        if (slot != nullptr) {
            const CordId one{slot->source, InputAddr{h.module, {*n}}};
            if (world_.cords.signal_get(one)) ids.insert(one);
        } else {
            // A cord from the module into itself is listed twice; the set takes it once.
            for (const CordId& c : world_.cords.signal_cords_for_module(h.module))
                if (in ? c.dst == InputAddr{h.module, {*n}} : c.src == OutputAddr{h.module, {*n}}) ids.insert(c);
        }
        for (const CordId& id : ids) doomed.push_back(cord::CrossedCord{cord::CrossedCord::Signal{id}});
    }
    // The removal reports the modules it touched, which include the far ends of the cords and not
    // just this port's module. Their panels are rebuilt after the graph is recomputed.
    const std::set<ModuleId> touched = world::remove_crossed(world_, doomed);
    recompute_graph_for(crew_);
    for (ModuleId module : touched) rematerialize(module);
}

void MyWindowHandler::prune_orphaned_cords() {
    (void)prune::prune_orphaned_cords(world_, files_.settings.value().canvas.collision, fonts_);
}

}  // namespace vantel
