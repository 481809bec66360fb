#pragma once
// A bounded multi-producer multi-consumer queue over a fixed array: lock-free, it never
// allocates after it is made, a push into a full queue hands the value back and a pop from an
// empty one answers nothing. Each cell carries a sequence number that tells producers and
// consumers whose turn the cell is, so claiming a cell is one compare-and-swap: the cell of
// position p is free for it at 2p, holds its value at 2p + 1, and is free for the next round at
// 2(p + capacity). (Doubling keeps a queue of one cell unambiguous.)
#include <atomic>
#include <cstddef>
#include <memory>
#include <new>
#include <optional>
#include <utility>

namespace vantel_core::chan {

template <class T>
class ArrayQueue {
public:
    // Room for exactly `capacity` values; at least 1.
    explicit ArrayQueue(std::size_t capacity)
        : capacity_(capacity == 0 ? 1 : capacity), cells_(std::make_unique<Cell[]>(capacity_)) {
        for (std::size_t i = 0; i < capacity_; ++i) cells_[i].seq.store(2 * i, std::memory_order_relaxed);
    }
    ~ArrayQueue() {
        while (try_pop()) {}
    }
    ArrayQueue(const ArrayQueue&) = delete;
    ArrayQueue& operator=(const ArrayQueue&) = delete;

    // Stores the value, or answers false and leaves it untouched when the queue is full.
    bool try_push(T& value) {
        std::size_t pos = tail_.load(std::memory_order_relaxed);
        for (;;) {
            Cell& cell = cells_[pos % capacity_];
            std::size_t seq = cell.seq.load(std::memory_order_acquire);
            auto diff = static_cast<std::ptrdiff_t>(seq - 2 * pos);
            if (diff == 0) {
                if (tail_.compare_exchange_weak(pos, pos + 1, std::memory_order_relaxed)) {
                    std::construct_at(cell.item(), std::move(value));
                    cell.seq.store(2 * pos + 1, std::memory_order_release);
                    return true;
                }
            } else if (diff < 0) {
                return false;
            } else {
                pos = tail_.load(std::memory_order_relaxed);
            }
        }
    }
    std::optional<T> try_pop() {
        std::size_t pos = head_.load(std::memory_order_relaxed);
        for (;;) {
            Cell& cell = cells_[pos % capacity_];
            std::size_t seq = cell.seq.load(std::memory_order_acquire);
            auto diff = static_cast<std::ptrdiff_t>(seq - (2 * pos + 1));
            if (diff == 0) {
                if (head_.compare_exchange_weak(pos, pos + 1, std::memory_order_relaxed)) {
                    std::optional<T> out(std::move(*cell.item()));
                    std::destroy_at(cell.item());
                    cell.seq.store(2 * (pos + capacity_), std::memory_order_release);
                    return out;
                }
            } else if (diff < 0) {
                return std::nullopt;
            } else {
                pos = head_.load(std::memory_order_relaxed);
            }
        }
    }
    std::size_t capacity() const noexcept { return capacity_; }

private:
    struct Cell {
        std::atomic<std::size_t> seq{0};
        alignas(T) unsigned char bytes[sizeof(T)];
        T* item() noexcept { return std::launder(reinterpret_cast<T*>(bytes)); }
    };
    std::size_t capacity_;
    std::unique_ptr<Cell[]> cells_;
    alignas(64) std::atomic<std::size_t> tail_{0};
    alignas(64) std::atomic<std::size_t> head_{0};
};

}  // namespace vantel_core::chan
