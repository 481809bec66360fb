/*
 * Carries messages between workers over one bounded ring per receiving worker. Senders compete for
 * a position by compare-and-swap on the shared tail, while the single receiver advances a plain
 * head, and each cell's sequence number settles whose turn it is. `prepare` sizes the rings and
 * gives each worker its own inbox plus a shared list of all the channels, so `send` needs only a
 * worker index.
 */
#include "vantel/engine/schedule/exchange.hpp"

#include <limits>

#include "vantel/engine/schedule/checks.hpp"

namespace vantel::engine {

ExchangeChannel::ExchangeChannel(std::size_t capacity)
    : capacity_(capacity), cells_(std::make_unique<Cell[]>(capacity)) {
    VANTEL_ASSERT(capacity >= 1, "an exchange channel has room for a message");
    // A cell's sequence is 2 x the position that may write it while free, and one more once
    // written; doubling keeps a full one-cell ring apart from an empty one.
    for (std::size_t i = 0; i < capacity; ++i) cells_[i].sequence.store(2 * i, std::memory_order_relaxed);
}

ExchangeChannel::~ExchangeChannel() = default;

bool ExchangeChannel::try_send(ExchangeMsg& msg) {
    if (!receiver_open()) return false;
    std::size_t pos = tail_.load(std::memory_order_relaxed);
    for (;;) {
        Cell& cell = cells_[pos % capacity_];
        const std::size_t seq = cell.sequence.load(std::memory_order_acquire);
        if (seq == 2 * pos) {
            // A failed exchange reloads `pos` with the current tail, so the loop retries there.
            // The message is moved only after the position is won, which leaves it intact for the
            // caller on a false return.
            if (tail_.compare_exchange_weak(pos, pos + 1, std::memory_order_relaxed)) {
                cell.msg.emplace(std::move(msg));
                cell.sequence.store(2 * pos + 1, std::memory_order_release);
                return true;
            }
        } else if (seq < 2 * pos) {
            return false;  // the consumer has not freed this cell yet: full
        } else {
            pos = tail_.load(std::memory_order_relaxed);
        }
    }
}

std::optional<ExchangeMsg> ExchangeChannel::try_recv() {
    Cell& cell = cells_[head_ % capacity_];
    if (cell.sequence.load(std::memory_order_acquire) != 2 * head_ + 1) return std::nullopt;
    std::optional<ExchangeMsg> out(std::move(cell.msg));
    cell.msg.reset();
    // The message must be cleared before this release store: from then on a producer may write the
    // cell for position `head_ + capacity_`. With room 4, reading position 1 stores 10.
    cell.sequence.store(2 * (head_ + capacity_), std::memory_order_release);
    ++head_;
    return out;
}

std::vector<std::optional<PreparedExchange>> PreparedExchange::prepare(const std::vector<std::size_t>& module_counts,
                                                                       std::size_t coupled_room) {
    const std::size_t n = module_counts.size();
    VANTEL_ASSERT(n >= 1, "an assignment has a worker");
    if (n == 1) return std::vector<std::optional<PreparedExchange>>(1);

    auto peers = std::make_shared<std::vector<std::shared_ptr<ExchangeChannel>>>();
    constexpr std::size_t kMax = std::numeric_limits<std::size_t>::max();
    for (std::size_t count : module_counts) {
        VANTEL_ASSERT(count <= (kMax - (n - 1)) / 2, "assignment exchange capacity fits usize");
        // Room for one message from each other worker and two per counted module: 4 workers and a
        // count of 5 give 13. With at least two workers, even a count of zero leaves room for one.
        peers->push_back(std::make_shared<ExchangeChannel>((n - 1) + 2 * count));
    }
    std::vector<std::optional<PreparedExchange>> ends;
    for (std::size_t w = 0; w < n; ++w) {
        PreparedExchange end;
        // The inbox shares ownership with `peers`, so a dropped inbox closes its channel without
        // freeing it under the senders that still hold the list.
        end.inbox = ExchangeInbox((*peers)[w]);
        end.peers = peers;
        end.done.assign(n, false);
        end.done[w] = true;
        end.contributor = w;
        end.outgoing.resize(n - 1);
        for (auto& list : end.outgoing) list.reserve(coupled_room);
        end.received.reserve(n - 1);
        ends.push_back(std::move(end));
    }
    return ends;
}

void PreparedExchange::send(std::size_t peer, ExchangeMsg msg) const {
    check_index(peer, peers->size());
    VANTEL_ASSERT((*peers)[peer]->try_send(msg),
                  "prepared exchange capacity covers all messages and peers remain connected");
}

}  // namespace vantel::engine
