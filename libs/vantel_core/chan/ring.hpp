#pragma once
// A single-producer single-consumer ring that holds exactly the number of values it was made
// for. Pushing and popping are lock-free and never allocate: the storage is made once. Either
// end can see that the other end is gone; a consumer drains what the producer left and then
// discards the ring.
#include <atomic>
#include <cstddef>
#include <memory>
#include <new>
#include <optional>
#include <utility>

#include "vantel_core/result.hpp"

namespace vantel_core::chan {

// A refused push, with the value that did not fit.
template <class T>
struct Full {
    T value;
};

namespace detail {

static_assert(std::atomic<std::size_t>::is_always_lock_free);

template <class T>
class RingState {
public:
    // One slot more than the capacity tells a full ring from an empty one. A slot's bytes are
    // only read after a push has built a value in them, so they are left as the allocator gives
    // them: a large ring's pages are not touched until it fills.
    explicit RingState(std::size_t capacity)
        : slots_(capacity + 1), storage_(std::make_unique_for_overwrite<Cell[]>(capacity + 1)) {}
    ~RingState() {
        std::size_t head = head_.load(std::memory_order_acquire);
        std::size_t tail = tail_.load(std::memory_order_acquire);
        for (; head != tail; head = next(head)) std::destroy_at(at(head));
    }
    RingState(const RingState&) = delete;
    RingState& operator=(const RingState&) = delete;

    std::size_t next(std::size_t i) const noexcept { return i + 1 == slots_ ? 0 : i + 1; }
    std::size_t count(std::size_t head, std::size_t tail) const noexcept {
        return tail >= head ? tail - head : tail + slots_ - head;
    }
    std::size_t capacity() const noexcept { return slots_ - 1; }
    T* at(std::size_t i) noexcept { return std::launder(reinterpret_cast<T*>(storage_[i].bytes)); }

    // Next slot to read: written by the consumer only.
    alignas(64) std::atomic<std::size_t> head_{0};
    // Next slot to write: written by the producer only.
    alignas(64) std::atomic<std::size_t> tail_{0};
    alignas(64) std::atomic<bool> producer_gone_{false};
    std::atomic<bool> consumer_gone_{false};

private:
    struct Cell {
        alignas(T) unsigned char bytes[sizeof(T)];
    };
    std::size_t slots_;
    std::unique_ptr<Cell[]> storage_;
};

}  // namespace detail

template <class T>
class Producer {
public:
    explicit Producer(std::shared_ptr<detail::RingState<T>> ring) : ring_(std::move(ring)) {}
    Producer(Producer&& other) noexcept : ring_(std::move(other.ring_)), seen_head_(other.seen_head_) {}
    Producer& operator=(Producer&& other) noexcept {
        if (this != &other) {
            leave();
            ring_ = std::move(other.ring_);
            seen_head_ = other.seen_head_;
        }
        return *this;
    }
    ~Producer() { leave(); }

    // Stores the value, or hands it back when the ring is full.
    Result<Unit, Full<T>> push(T value) {
        auto& r = *ring_;
        std::size_t tail = r.tail_.load(std::memory_order_relaxed);
        std::size_t next = r.next(tail);
        if (next == seen_head_) {
            seen_head_ = r.head_.load(std::memory_order_acquire);
            if (next == seen_head_) return err(Full<T>{std::move(value)});
        }
        std::construct_at(r.at(tail), std::move(value));
        r.tail_.store(next, std::memory_order_release);
        return Unit{};
    }
    // Free slots now; more may free up at any time.
    std::size_t slots() const noexcept {
        auto& r = *ring_;
        return r.capacity() - r.count(r.head_.load(std::memory_order_acquire), r.tail_.load(std::memory_order_relaxed));
    }
    std::size_t capacity() const noexcept { return ring_->capacity(); }
    // True once the consumer is gone.
    bool is_abandoned() const noexcept { return ring_->consumer_gone_.load(std::memory_order_acquire); }

private:
    void leave() noexcept {
        if (ring_) ring_->producer_gone_.store(true, std::memory_order_release);
        ring_.reset();
    }
    std::shared_ptr<detail::RingState<T>> ring_;
    std::size_t seen_head_ = 0;
};

template <class T>
class Consumer {
public:
    explicit Consumer(std::shared_ptr<detail::RingState<T>> ring) : ring_(std::move(ring)) {}
    Consumer(Consumer&& other) noexcept : ring_(std::move(other.ring_)), seen_tail_(other.seen_tail_) {}
    Consumer& operator=(Consumer&& other) noexcept {
        if (this != &other) {
            leave();
            ring_ = std::move(other.ring_);
            seen_tail_ = other.seen_tail_;
        }
        return *this;
    }
    ~Consumer() { leave(); }

    std::optional<T> pop() {
        auto& r = *ring_;
        std::size_t head = r.head_.load(std::memory_order_relaxed);
        if (head == seen_tail_) {
            seen_tail_ = r.tail_.load(std::memory_order_acquire);
            if (head == seen_tail_) return std::nullopt;
        }
        T* item = r.at(head);
        std::optional<T> out(std::move(*item));
        std::destroy_at(item);
        r.head_.store(r.next(head), std::memory_order_release);
        return out;
    }
    // Values waiting now; more may arrive at any time.
    std::size_t len() const noexcept {
        auto& r = *ring_;
        return r.count(r.head_.load(std::memory_order_relaxed), r.tail_.load(std::memory_order_acquire));
    }
    bool empty() const noexcept { return len() == 0; }
    std::size_t capacity() const noexcept { return ring_->capacity(); }
    // True once the producer is gone. Everything it pushed before is still there to pop.
    bool is_abandoned() const noexcept { return ring_->producer_gone_.load(std::memory_order_acquire); }

private:
    void leave() noexcept {
        if (ring_) ring_->consumer_gone_.store(true, std::memory_order_release);
        ring_.reset();
    }
    std::shared_ptr<detail::RingState<T>> ring_;
    std::size_t seen_tail_ = 0;
};

// Makes a ring for exactly `capacity` values (any number; 0 makes a ring that is always full).
template <class T>
std::pair<Producer<T>, Consumer<T>> ring(std::size_t capacity) {
    auto state = std::make_shared<detail::RingState<T>>(capacity);
    return {Producer<T>(state), Consumer<T>(state)};
}

}  // namespace vantel_core::chan
