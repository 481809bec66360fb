#pragma once
// Which song sources feed each song consumer: per consuming end, its providing ends in the order
// the links were made. That order decides which track is a consumer's first, so it is kept as
// made, never sorted.
#include <map>
#include <utility>
#include <vector>

#include "vantel_core/ids.hpp"

namespace vantel::song_coupling {

using vantel_core::ids::CrossEnd;
using Link = std::pair<CrossEnd, CrossEnd>;  // (providing end, consuming end)

class SongCoupling {
public:
    // Adds the link after the consumer's other sources; a link already there stays where it is.
    void attach(const CrossEnd& from, const CrossEnd& to);
    void detach(const CrossEnd& from, const CrossEnd& to);
    // The consumer's track `from` taken out and put back at `to`; false (and nothing moved) when
    // either index lies outside its list.
    bool move_track(const CrossEnd& consumer, std::size_t from, std::size_t to);

    // The providing ends of a consuming end, in link order; empty when none.
    const std::vector<CrossEnd>& tracks(const CrossEnd& consumer) const;
    // Every link, consumers in ascending order, each consumer's sources in link order.
    std::vector<Link> links() const;
    bool empty() const { return by_consumer_.empty(); }
    const std::map<CrossEnd, std::vector<CrossEnd>>& by_consumer() const { return by_consumer_; }

    bool operator==(const SongCoupling&) const = default;

private:
    std::map<CrossEnd, std::vector<CrossEnd>> by_consumer_;
};

}  // namespace vantel::song_coupling
