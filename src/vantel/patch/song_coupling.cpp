/*
 * Keeps a list of sources under each consuming end, which has an entry exactly as long as it has a
 * source: attach makes the entry, detach erases it with its last source, and reads go through find
 * so that asking adds nothing.
 */
#include "vantel/patch/song_coupling.hpp"

#include <algorithm>

namespace vantel::song_coupling {

void SongCoupling::attach(const CrossEnd& from, const CrossEnd& to) {
    auto& sources = by_consumer_[to];
    if (std::find(sources.begin(), sources.end(), from) == sources.end()) sources.push_back(from);
}

void SongCoupling::detach(const CrossEnd& from, const CrossEnd& to) {
    auto it = by_consumer_.find(to);
    if (it == by_consumer_.end()) return;
    std::erase(it->second, from);
    // An empty list left behind would make empty() answer false and set this coupling apart from
    // one that holds the same links.
    if (it->second.empty()) by_consumer_.erase(it);
}

bool SongCoupling::move_track(const CrossEnd& consumer, std::size_t from, std::size_t to) {
    auto it = by_consumer_.find(consumer);
    if (it == by_consumer_.end() || from >= it->second.size() || to >= it->second.size()) return false;
    auto& sources = it->second;
    const CrossEnd moved = sources[from];
    sources.erase(sources.begin() + std::ptrdiff_t(from));
    // `to` counts in the list as it is after the removal: moving 0 to 2 in A, B, C leaves B, C and
    // then gives B, C, A.
    sources.insert(sources.begin() + std::ptrdiff_t(to), moved);
    return true;
}

const std::vector<CrossEnd>& SongCoupling::tracks(const CrossEnd& consumer) const {
    // Static, so that the returned reference outlives the call.
    static const std::vector<CrossEnd> none;
    auto it = by_consumer_.find(consumer);
    return it == by_consumer_.end() ? none : it->second;
}

std::vector<Link> SongCoupling::links() const {
    std::vector<Link> out;
    for (const auto& [to, sources] : by_consumer_)
        for (const CrossEnd& from : sources) out.emplace_back(from, to);
    return out;
}

}  // namespace vantel::song_coupling
