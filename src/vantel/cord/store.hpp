#pragma once
// The user interface's record of every cord of the open patch: one drawn cord per signal cord,
// keyed by its id, and one per voice-hold or song-data cord, keyed by the two side ports it
// joins, with an index from each module to the signal cords that touch it. Signal cords also
// live in the wiring (socket and gain), so they enter and leave only through CordsManipulator,
// which changes both together. The store does not judge connections: the editing code does.
#include <concepts>
#include <cstdint>
#include <map>
#include <optional>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

#include "vantel/cord/cord.hpp"
#include "vantel/cord/port_handle.hpp"
#include "vantel_core/ids.hpp"

namespace vantel::cord {

namespace wiring {
class Wiring;
}

using vantel_core::ids::CordId;
using vantel_core::ids::CrossEnd;
using vantel_core::ids::ModuleId;
using widgets::port_handle::PortHandle;

// (out end, in end) of a voice-hold or song-data cord; the project file saves them in this order.
using CrossPair = std::pair<CrossEnd, CrossEnd>;

enum class CrossKind : std::uint8_t { VoiceHold = 0, SongData = 1 };
// "VoiceHold", "SongData".
const char* to_string(CrossKind kind) noexcept;

// One cord of the store, seen while the store's cords are walked.
struct CordRef {
    struct Signal {
        const CordId* id;
    };
    struct VoiceHold {
        const CrossPair* ends;
    };
    struct SongData {
        const CrossPair* ends;
    };
    std::variant<Signal, VoiceHold, SongData> ref;
};

// The same identity, owned: how picking and stroke actions hand cords around.
struct CrossedCord {
    struct Signal {
        CordId id;
        bool operator==(const Signal&) const = default;
    };
    struct VoiceHold {
        CrossPair ends;
        bool operator==(const VoiceHold&) const = default;
    };
    struct SongData {
        CrossPair ends;
        bool operator==(const SongData&) const = default;
    };
    std::variant<Signal, VoiceHold, SongData> cord;
    bool operator==(const CrossedCord&) const = default;

    // The owned form of a walked cord.
    static CrossedCord of(const CordRef& ref);
};

// What the cord ends need of a panel. `origin`: where the panel sits on the canvas (settled: its
// grid position times 32; dragged: its visual position; landing: its springs' current values),
// none while it is unplaced. `motion_for`: the port's place relative to that origin and the
// direction a cord leaves it. `input_is_multi`: whether that input takes several cords.
// `ends_revision`: changes whenever `motion_for` may answer otherwise for some port (a port
// moved, the ports rebuilt), and never comes back to a value an earlier state of any panel had.
template <class P>
concept CordEndPanel = requires(const P& p, const PortHandle& h, std::uint64_t input) {
    { p.origin() } -> std::convertible_to<std::optional<Point>>;
    { p.motion_for(h) } -> std::convertible_to<CordPort>;
    { p.input_is_multi(input) } -> std::convertible_to<bool>;
    { p.ends_revision() } -> std::convertible_to<std::uint64_t>;
};

class CordStore {
public:
    static CordStore make() { return CordStore{}; }

    const Cord* signal_get(const CordId& id) const;
    Cord* signal_get_mut(const CordId& id);
    const Cord* vh_get(const CrossPair& ends) const;
    const Cord* sd_get(const CrossPair& ends) const;

    // May list a cord twice (a cord from the module into itself); treat it as a set.
    const std::vector<CordId>& signal_cords_for_module(ModuleId module) const;

    // Signal cords in id order, then voice-hold cords, then song-data cords, each in key order.
    template <class F>
    void iter_all(F&& f) const {
        for (const auto& [id, c] : signal_) f(CordRef{CordRef::Signal{&id}}, c);
        for (const auto& [ends, c] : vh_) f(CordRef{CordRef::VoiceHold{&ends}}, c);
        for (const auto& [ends, c] : sd_) f(CordRef{CordRef::SongData{&ends}}, c);
    }
    template <class F>
    void iter_all_mut(F&& f) {
        for (auto& [id, c] : signal_) f(CordRef{CordRef::Signal{&id}}, c);
        for (auto& [ends, c] : vh_) f(CordRef{CordRef::VoiceHold{&ends}}, c);
        for (auto& [ends, c] : sd_) f(CordRef{CordRef::SongData{&ends}}, c);
    }
    template <class F>
    void iter_draw_mut(F&& f) {
        for (auto& entry : signal_) f(entry.second);
        for (auto& entry : vh_) f(entry.second);
        for (auto& entry : sd_) f(entry.second);
    }

    // Every signal cord with its gain (1.0 where the wiring holds none), in id order: what the
    // modules' cord managers and their saved form are built from.
    std::vector<std::pair<CordId, float>> drawn(const wiring::Wiring& wiring) const;
    // The signal cords in id order, without a list made of them.
    template <class F>
    void for_each_signal(F&& f) const {
        settle_signal_ids();
        for (const CordId& id : signal_ids_) f(id);
    }

    // Moves every cord end onto its port as the panels now show it. An end whose module has no
    // panel, or whose panel is unplaced, keeps its last place. Routes follow on the next update.
    // The cords are walked only when a panel came, went, moved or had its ports moved, or the
    // cords changed, since the last walk: an idle frame compares one stamp a panel.
    template <class Panels>
    void refresh_endpoints(const Panels& panels);
    // How many refreshes walked the cords.
    std::uint64_t endpoint_walks() const noexcept { return endpoint_walks_; }

    // Moves the ends that lie on `module` by (dx, dy), each once, so cords follow a dragged panel
    // before the next refresh. Directions stay.
    void offset_module_cords(ModuleId module, float dx, float dy);

    // Whether any cord reaches the port. A multi-cord slot counts as connected when any cord
    // enters that input, whichever source the slot stands for.
    bool is_handle_connected(const PortHandle& handle) const;

    std::size_t signal_count() const { return signal_.size(); }
    std::size_t vh_count() const { return vh_.size(); }
    std::size_t sd_count() const { return sd_.size(); }
    std::size_t indexed_module_count() const { return by_module_.size(); }

private:
    friend class CordsManipulator;

    template <class Panels>
    static void refresh_end(const Panels& panels, CordPort& end, const PortHandle& handle);
    template <class Panel>
    static void place_end(const Panel& panel, CordPort& end, const PortHandle& handle);

    // Merges the ids added out of order into the ascending run.
    void settle_signal_ids() const;
    // Takes the panels' stamps; whether any differs from the last ones taken.
    template <class Panels>
    bool restamp(const Panels& panels);

    // What placed the ends at the last walk: each panel's module, origin and ends revision, in the
    // panels' order. `ends_stale_`: a cord came, went or had its ends set since.
    struct EndStamp {
        ModuleId module{};
        std::optional<Point> origin;
        std::uint64_t revision = 0;
        bool operator==(const EndStamp&) const = default;
    };
    std::vector<EndStamp> end_stamps_;
    bool ends_stale_ = true;
    std::uint64_t endpoint_walks_ = 0;

    std::map<CordId, Cord> signal_;
    // The keys of `signal_` again, contiguous: the schedule rebuild walks every signal cord after
    // each edit, and a walk of the map's nodes costs a cache miss per cord in a large patch. The
    // first `sorted_signal_ids_` are ascending; ids added below the largest wait behind them until
    // the next walk or removal merges them in, so loading a project costs one sort, not a shift
    // of the run per cord.
    mutable std::vector<CordId> signal_ids_;
    mutable std::size_t sorted_signal_ids_ = 0;
    std::map<CrossPair, Cord> vh_;
    std::map<CrossPair, Cord> sd_;
    std::unordered_map<ModuleId, std::vector<CordId>> by_module_;
};

// The store and the wiring, held together for one edit so that every signal cord has its
// socket claim and gain, and no claim outlives the last cord leaving its output.
class CordsManipulator {
public:
    CordsManipulator(CordStore& store, wiring::Wiring& wiring) : store_(store), wiring_(wiring) {}

    // `skip_claim`: the source output relays a socket written elsewhere and owns none. An id
    // already stored has its cord and gain replaced.
    void insert_signal(const CordId& id, Cord cord, float coef, bool skip_claim);
    // An id that is not stored changes nothing, in the store or in the wiring.
    void remove_signal(const CordId& id);

    // A cord already stored under the same ends is replaced.
    void insert_vh(const CrossPair& ends, Cord cord);
    void insert_sd(const CrossPair& ends, Cord cord);
    void remove_vh(const CrossPair& ends);
    void remove_sd(const CrossPair& ends);

    // Empties the store and resets the wiring: socket numbering starts again from 0.
    void clear();

private:
    CordStore& store_;
    wiring::Wiring& wiring_;
};

template <class Panels>
void CordStore::refresh_end(const Panels& panels, CordPort& end, const PortHandle& handle) {
    auto it = panels.find(handle.module);
    if (it == panels.end()) return;
    place_end(it->second, end, handle);
}

template <class Panel>
void CordStore::place_end(const Panel& panel, CordPort& end, const PortHandle& handle) {
    static_assert(CordEndPanel<Panel>);
    const std::optional<Point> origin = panel.origin();
    if (!origin) return;
    const CordPort at = panel.motion_for(handle);
    end.position = Point{origin->x + at.position.x, origin->y + at.position.y};
    end.direction = at.direction;
}

template <class Panels>
bool CordStore::restamp(const Panels& panels) {
    bool changed = end_stamps_.size() != panels.size();
    end_stamps_.resize(panels.size());
    std::size_t i = 0;
    for (const auto& [module, panel] : panels) {
        const EndStamp now{module, panel.origin(), panel.ends_revision()};
        if (end_stamps_[i] != now) {
            end_stamps_[i] = now;
            changed = true;
        }
        ++i;
    }
    return changed;
}

template <class Panels>
void CordStore::refresh_endpoints(const Panels& panels) {
    namespace ph = widgets::port_handle;
    using vantel_core::ids::Direction;
    const bool moved = restamp(panels);
    if (!moved && !ends_stale_) return;
    ends_stale_ = false;
    ++endpoint_walks_;
    for (auto& [id, c] : signal_) {
        refresh_end(panels, c.start, PortHandle{id.src.module_id, ph::SignalOut{id.src.port_idx.value}});
        auto it = panels.find(id.dst.module_id);
        if (it == panels.end()) continue;
        ph::InputSlot slot = ph::SingleSource{};
        if (it->second.input_is_multi(id.dst.port_idx.value)) slot = ph::MultiSlot{id.src};
        place_end(it->second, c.end, PortHandle{id.dst.module_id, ph::SignalIn{id.dst.port_idx.value, slot}});
    }
    for (auto& [ends, c] : vh_) {
        refresh_end(panels, c.start, PortHandle{ends.first.module, ph::VoiceHold{Direction::Out, ends.first.channel}});
        refresh_end(panels, c.end, PortHandle{ends.second.module, ph::VoiceHold{Direction::In, ends.second.channel}});
    }
    for (auto& [ends, c] : sd_) {
        refresh_end(panels, c.start, PortHandle{ends.first.module, ph::SongData{Direction::Out, ends.first.channel}});
        refresh_end(panels, c.end, PortHandle{ends.second.module, ph::SongData{Direction::In, ends.second.channel}});
    }
}

}  // namespace vantel::cord
