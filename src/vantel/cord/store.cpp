/*
 * Keeps the canvas's cords and the indexes that find them. A signal cord lives in signal_, in the
 * by_module_ lists of both its modules and in signal_ids_, whose leading sorted_signal_ids_
 * entries are in order. CordsManipulator changes these together with the wiring, so a cord added
 * or removed by another path would leave them disagreeing. Voice hold and song data cords have
 * only their maps and are found by walking them. Code that may put ends off their ports sets
 * ends_stale_ for the next refresh.
 */
#include "vantel/cord/store.hpp"

#include <algorithm>

#include "vantel/cord/wiring.hpp"

namespace vantel::cord {

const char* to_string(CrossKind kind) noexcept { return kind == CrossKind::VoiceHold ? "VoiceHold" : "SongData"; }

// Reads through the ref's pointers, so the cord it names must still be in the store at the call.
CrossedCord CrossedCord::of(const CordRef& ref) {
    struct Own {
        CrossedCord operator()(const CordRef::Signal& s) const { return {Signal{*s.id}}; }
        CrossedCord operator()(const CordRef::VoiceHold& v) const { return {VoiceHold{*v.ends}}; }
        CrossedCord operator()(const CordRef::SongData& s) const { return {SongData{*s.ends}}; }
    };
    return std::visit(Own{}, ref.ref);
}

namespace {

// Gives a pointer into the map, or null for an unknown key; a const map yields a pointer to const.
template <class Map, class Key>
auto* find_in(Map& map, const Key& key) {
    auto it = map.find(key);
    return it == map.end() ? nullptr : &it->second;
}

void move_point(Point& p, float dx, float dy) {
    p.x += dx;
    p.y += dy;
}

void offset_cross(std::map<CrossPair, Cord>& cords, ModuleId module, float dx, float dy) {
    for (auto& [ends, c] : cords) {
        // Two separate tests, since a cord may have both ends on the module and then both move.
        if (ends.first.module == module) move_point(c.start.position, dx, dy);
        if (ends.second.module == module) move_point(c.end.position, dx, dy);
    }
}

bool cross_connected(const std::map<CrossPair, Cord>& cords, ModuleId module, vantel_core::ids::Direction direction,
                     std::uint8_t channel) {
    const CrossEnd end{module, channel};
    for (const auto& entry : cords) {
        // The first end of a pair is the out end, the second the in end.
        const CrossEnd& mine = direction == vantel_core::ids::Direction::Out ? entry.first.first : entry.first.second;
        if (mine == end) return true;
    }
    return false;
}

}  // namespace

const Cord* CordStore::signal_get(const CordId& id) const { return find_in(signal_, id); }
Cord* CordStore::signal_get_mut(const CordId& id) {
    // The caller may set the cord's ends; the next refresh puts them back on their ports.
    ends_stale_ = true;
    return find_in(signal_, id);
}
const Cord* CordStore::vh_get(const CrossPair& ends) const { return find_in(vh_, ends); }
const Cord* CordStore::sd_get(const CrossPair& ends) const { return find_in(sd_, ends); }

// The reference is to the store's own list, which inserting or removing cords edits: copy it
// before changing cords in a loop over it. An id can appear more than once.
const std::vector<CordId>& CordStore::signal_cords_for_module(ModuleId module) const {
    static const std::vector<CordId> none;
    auto it = by_module_.find(module);
    return it == by_module_.end() ? none : it->second;
}

// Sorts just the entries added since the last call and merges them in: with 5 of 7 in order, the
// last 2 are sorted, then joined to the 5. Code that searches signal_ids_ by order must call this
// first.
void CordStore::settle_signal_ids() const {
    if (sorted_signal_ids_ == signal_ids_.size()) return;
    const auto middle = signal_ids_.begin() + static_cast<std::ptrdiff_t>(sorted_signal_ids_);
    std::sort(middle, signal_ids_.end());
    std::inplace_merge(signal_ids_.begin(), middle, signal_ids_.end());
    sorted_signal_ids_ = signal_ids_.size();
}

std::vector<std::pair<CordId, float>> CordStore::drawn(const wiring::Wiring& wiring) const {
    std::vector<std::pair<CordId, float>> out;
    out.reserve(signal_.size());
    for (const auto& entry : signal_) out.emplace_back(entry.first, wiring.coef_of(entry.first));
    return out;
}

void CordStore::offset_module_cords(ModuleId module, float dx, float dy) {
    ends_stale_ = true;
    if (auto it = by_module_.find(module); it != by_module_.end()) {
        // A cord into the module's own input is listed twice; each of its ends moves once.
        std::vector<CordId> ids = it->second;
        std::sort(ids.begin(), ids.end());
        // unique drops only neighbouring equals, hence the sort before it.
        ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
        for (const CordId& id : ids) {
            Cord* c = find_in(signal_, id);
            if (!c) continue;
            if (id.src.module_id == module) move_point(c->start.position, dx, dy);
            if (id.dst.module_id == module) move_point(c->end.position, dx, dy);
        }
    }
    offset_cross(vh_, module, dx, dy);
    offset_cross(sd_, module, dx, dy);
}

bool CordStore::is_handle_connected(const PortHandle& handle) const {
    namespace ph = widgets::port_handle;
    const ModuleId m = handle.module;
    struct Test {
        const CordStore& store;
        ModuleId m;
        bool operator()(const ph::SignalOut& out) const {
            for (const CordId& id : store.signal_cords_for_module(m))
                if (id.src.module_id == m && id.src.port_idx.value == out.port) return true;
            return false;
        }
        // The slot plays no part: a vacancy handle counts as connected as soon as any cord reaches
        // that input port.
        bool operator()(const ph::SignalIn& in) const {
            for (const CordId& id : store.signal_cords_for_module(m))
                if (id.dst.module_id == m && id.dst.port_idx.value == in.port) return true;
            return false;
        }
        bool operator()(const ph::VoiceHold& v) const { return cross_connected(store.vh_, m, v.direction, v.channel); }
        bool operator()(const ph::SongData& s) const { return cross_connected(store.sd_, m, s.direction, s.channel); }
    };
    return std::visit(Test{*this, m}, handle.role);
}

// skip_claim leaves out only the claim on the output; the coefficient and the indexes are still
// set. Inserting an id already held replaces its cord and coefficient.
void CordsManipulator::insert_signal(const CordId& id, Cord cord, float coef, bool skip_claim) {
    if (!skip_claim) wiring_.claim_port(id.src);
    store_.ends_stale_ = true;
    wiring_.set_new_coef(id, coef);
    store_.by_module_[id.src.module_id].push_back(id);
    store_.by_module_[id.dst.module_id].push_back(id);
    // A replaced cord is already in signal_ids_; adding it again would leave a stale copy after
    // its removal, which erases one entry.
    if (!store_.signal_.insert_or_assign(id, std::move(cord)).second) return;
    std::vector<CordId>& ids = store_.signal_ids_;
    // Must be worked out before the push. With 2 and 5 in order, adding 7 extends the ordered part
    // to 3; adding 3 next leaves it at 3 of 4, and later ids wait for settle_signal_ids too.
    const bool in_order = store_.sorted_signal_ids_ == ids.size() && (ids.empty() || ids.back() < id);
    ids.push_back(id);
    if (in_order) store_.sorted_signal_ids_ = ids.size();
}

// The id is read until the last line, after the lists have been edited, so it must not refer to an
// element of them. An unknown id changes nothing, the wiring included.
void CordsManipulator::remove_signal(const CordId& id) {
    if (store_.signal_.erase(id) == 0) return;
    // lower_bound needs the whole list in order; on an unsettled list the erase could take out
    // another cord.
    store_.settle_signal_ids();
    std::vector<CordId>& ids = store_.signal_ids_;
    // Ids order by their source first, so the cords left from the same output sit next to the gap.
    const auto gap = ids.erase(std::lower_bound(ids.begin(), ids.end(), id));
    store_.sorted_signal_ids_ = ids.size();
    // With A-x, A-y and B-z held, removing A-y leaves the gap at B-z; the entry before it still
    // has source A, so A stays claimed.
    const bool output_still_used =
        (gap != ids.end() && gap->src == id.src) || (gap != ids.begin() && std::prev(gap)->src == id.src);
    for (ModuleId m : {id.src.module_id, id.dst.module_id}) {
        auto it = store_.by_module_.find(m);
        // For a cord from a module to itself, the first turn may already have dropped the emptied
        // list.
        if (it == store_.by_module_.end()) continue;
        std::erase(it->second, id);
        if (it->second.empty()) store_.by_module_.erase(it);
    }
    wiring_.forget_cord(id);
    // The output is released only with its last cord, since the others still carry its signal.
    if (!output_still_used) wiring_.release_port(id.src);
}

// An existing pair gets its cord replaced. Unlike signal cords, these touch neither the wiring nor
// by_module_.
void CordsManipulator::insert_vh(const CrossPair& ends, Cord cord) {
    store_.ends_stale_ = true;
    store_.vh_.insert_or_assign(ends, std::move(cord));
}
void CordsManipulator::insert_sd(const CrossPair& ends, Cord cord) {
    store_.ends_stale_ = true;
    store_.sd_.insert_or_assign(ends, std::move(cord));
}
void CordsManipulator::remove_vh(const CrossPair& ends) { store_.vh_.erase(ends); }
void CordsManipulator::remove_sd(const CrossPair& ends) { store_.sd_.erase(ends); }

void CordsManipulator::clear() {
    store_.signal_.clear();
    store_.signal_ids_.clear();
    // Must return to 0 along with the list, or settle_signal_ids would start sorting beyond its
    // end.
    store_.sorted_signal_ids_ = 0;
    store_.vh_.clear();
    store_.sd_.clear();
    store_.by_module_.clear();
    store_.ends_stale_ = true;
    wiring_.clear();
}

}  // namespace vantel::cord
