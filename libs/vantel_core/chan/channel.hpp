#pragma once
// Channels between threads.
//
// `channel<T>()` is unbounded and multi-producer: senders are cloned freely, the one receiver
// takes messages in the order each sending thread sent them. `bounded1<T>()` holds at most one
// message; its senders never block (`try_send` hands the value back when the slot is taken) and
// its receiver can park until a message arrives, which is how workers wait between sub-blocks.
//
// A channel closes when its last sender goes, when a sender closes it, or when the receiver
// goes. Sends into a closed channel hand their value back; the receiver still drains what was
// sent before and only then sees `RecvError::Disconnected`.
//
// Receiving, `try_send` and the wake-up of a sleeping receiver are lock-free and never allocate
// or free; only the unbounded `send` allocates, and only while the channel holds more messages
// than it ever held before (the nodes of taken messages come back to the senders for reuse).
// A Sender object is used by one thread at a time: each thread sends through its own clone.
#include <atomic>
#include <cstdint>
#include <memory>
#include <new>
#include <optional>
#include <span>
#include <type_traits>
#include <utility>

#include "vantel_core/chan/gate.hpp"
#include "vantel_core/chan/park.hpp"
#include "vantel_core/result.hpp"

namespace vantel_core::chan {

enum class RecvError : std::uint8_t {
    Empty,         // nothing waits yet
    Timeout,       // the deadline passed with nothing to take
    Disconnected,  // closed, and everything sent before was taken
};

enum class SendFailure : std::uint8_t { Full, Disconnected };

// A refused send, with the value it could not deliver.
template <class T>
struct SendError {
    SendFailure reason;
    T value;
};

// A receiving end that `select` can wait on.
class Selectable {
public:
    // True when a message waits or the channel is disconnected.
    virtual bool ready() = 0;
    virtual Waker& waker() noexcept = 0;

protected:
    ~Selectable() = default;
};

// Waits until one of the sources is ready and answers the lowest-numbered ready one, or nothing
// when the deadline passes first. Without a deadline it waits for ever, so it needs at least one
// source then.
std::optional<std::size_t> select(std::span<Selectable* const> sources, Deadline deadline = {});

template <class... R>
std::optional<std::size_t> select_of(Deadline deadline, R&... receivers) {
    Selectable* sources[] = {&receivers...};
    return select(std::span<Selectable* const>(sources), deadline);
}

inline Deadline after(Clock::duration timeout) { return Clock::now() + timeout; }

namespace detail {

// The sender count and the closing shared by both channel kinds.
struct Shared {
    Gate gate;
    Waker waker;
    std::atomic<std::size_t> senders{1};

    void close() noexcept {
        gate.close();
        waker.notify();
    }
    void add_sender() noexcept { senders.fetch_add(1, std::memory_order_relaxed); }
    void drop_sender() noexcept {
        if (senders.fetch_sub(1, std::memory_order_acq_rel) == 1) close();
    }
};

// The queue of an unbounded channel: a linked list that senders append to with one atomic
// exchange and the receiver walks. The receiver never frees a node: it hands each node it has
// finished with to a stack of spare nodes, which a sender takes whole when it needs nodes.
// Taking the whole stack at once (never one node) keeps the stack free of the ABA problem.
template <class T>
struct UnboundedState : Shared {
    struct Node {
        std::atomic<Node*> next{nullptr};
        Node* spare = nullptr;  // link in the stack of spares and in a sender's cache
        std::optional<T> value;
    };

    UnboundedState() : head(new Node), tail(head) {}
    ~UnboundedState() {
        for (Node* n = head; n;) delete std::exchange(n, n->next.load(std::memory_order_relaxed));
        free_chain(spares.exchange(nullptr, std::memory_order_acquire));
    }
    UnboundedState(const UnboundedState&) = delete;
    UnboundedState& operator=(const UnboundedState&) = delete;

    static void free_chain(Node* n) {
        while (n) delete std::exchange(n, n->spare);
    }
    // Returns a chain of spare nodes (linked through `spare`) for reuse.
    void give_back(Node* first, Node* last) noexcept {
        Node* top = spares.load(std::memory_order_relaxed);
        do {
            last->spare = top;
        } while (!spares.compare_exchange_weak(top, first, std::memory_order_release, std::memory_order_relaxed));
    }
    Node* take_spares() noexcept { return spares.exchange(nullptr, std::memory_order_acquire); }

    void append(Node* n) noexcept {
        n->next.store(nullptr, std::memory_order_relaxed);
        Node* prev = tail.exchange(n, std::memory_order_acq_rel);
        prev->next.store(n, std::memory_order_release);
    }
    // Receiver only.
    bool has_next() const noexcept { return head->next.load(std::memory_order_acquire); }
    std::optional<T> pop() noexcept(std::is_nothrow_move_constructible_v<T>) {
        Node* first = head->next.load(std::memory_order_acquire);
        if (!first) return std::nullopt;
        std::optional<T> out(std::move(first->value));
        first->value.reset();
        Node* done = std::exchange(head, first);
        give_back(done, done);
        return out;
    }

    Node* head;  // receiver's end: an empty node whose successor is the oldest message
    std::atomic<Node*> tail;
    std::atomic<Node*> spares{nullptr};
};

template <class T>
class OneSlotState : public Shared {
public:
    ~OneSlotState() {
        if (mark_.load(std::memory_order_acquire) == kFull) std::destroy_at(item());
    }

    // Claims the empty slot, or answers false.
    bool put(T&& value) {
        std::uint32_t expected = kEmpty;
        if (!mark_.compare_exchange_strong(expected, kBusy, std::memory_order_acquire, std::memory_order_relaxed))
            return false;
        std::construct_at(item(), std::move(value));
        mark_.store(kFull, std::memory_order_release);
        return true;
    }
    // Only the one receiver takes, so no claim is needed on this side.
    std::optional<T> take() {
        if (mark_.load(std::memory_order_acquire) != kFull) return std::nullopt;
        std::optional<T> out(std::move(*item()));
        std::destroy_at(item());
        mark_.store(kEmpty, std::memory_order_release);
        return out;
    }
    bool full() const noexcept { return mark_.load(std::memory_order_acquire) == kFull; }

private:
    static constexpr std::uint32_t kEmpty = 0, kBusy = 1, kFull = 2;
    T* item() noexcept { return std::launder(reinterpret_cast<T*>(storage_)); }

    std::atomic<std::uint32_t> mark_{kEmpty};
    alignas(T) unsigned char storage_[sizeof(T)];
};

// Sender handles: cloning counts a sender, dropping the last one closes the channel.
template <class State>
class SenderBase {
public:
    explicit SenderBase(std::shared_ptr<State> state) : state_(std::move(state)) {}
    SenderBase(const SenderBase& other) : state_(other.state_) {
        if (state_) state_->add_sender();
    }
    SenderBase(SenderBase&&) noexcept = default;
    SenderBase& operator=(SenderBase other) noexcept {
        std::swap(state_, other.state_);
        return *this;
    }
    ~SenderBase() {
        if (state_) state_->drop_sender();
    }

    // Closes the channel for every sender; the receiver drains and then sees it disconnected.
    void close() noexcept { state_->close(); }
    bool is_closed() const noexcept { return state_->gate.closed(); }

protected:
    std::shared_ptr<State> state_;
};

template <class State>
class ReceiverBase : public Selectable {
public:
    explicit ReceiverBase(std::shared_ptr<State> state) : state_(std::move(state)) {}
    ReceiverBase(ReceiverBase&&) noexcept = default;
    ReceiverBase& operator=(ReceiverBase&& other) noexcept {
        if (this != &other) {
            release();
            state_ = std::move(other.state_);
        }
        return *this;
    }
    ~ReceiverBase() { release(); }

    Waker& waker() noexcept override { return state_->waker; }

protected:
    void release() noexcept {
        if (state_) state_->gate.close();
        state_.reset();
    }
    std::shared_ptr<State> state_;
};

// The blocking receive both kinds share: try, announce the wait, try again, sleep.
template <class Rx>
auto recv_until(Rx& rx, Deadline deadline) {
    for (;;) {
        auto got = rx.try_recv();
        if (got.ok() || got.error() == RecvError::Disconnected) return got;
        EventCount& event = rx.waker().own();
        std::uint32_t key = event.prepare();
        got = rx.try_recv();
        if (got.ok() || got.error() == RecvError::Disconnected) {
            event.cancel();
            return got;
        }
        if (!event.wait(key, deadline)) {
            got = rx.try_recv();
            if (got.ok() || got.error() == RecvError::Disconnected) return got;
            return decltype(got)(err(RecvError::Timeout));
        }
    }
}

}  // namespace detail

template <class T>
class Sender : public detail::SenderBase<detail::UnboundedState<T>> {
    using Base = detail::SenderBase<detail::UnboundedState<T>>;
    using Node = typename detail::UnboundedState<T>::Node;

public:
    using Base::Base;
    Sender(const Sender& other) : Base(other) {}
    Sender(Sender&& other) noexcept : Base(std::move(other)), cache_(std::exchange(other.cache_, nullptr)) {}
    Sender& operator=(Sender other) noexcept {
        // The cache stays with the channel it came from: both move together.
        std::swap(this->state_, other.state_);
        std::swap(cache_, other.cache_);
        return *this;
    }
    ~Sender() { return_cache(); }

    // Queues the value; a closed channel hands it back.
    Result<Unit, SendError<T>> send(T value) {
        auto& s = *this->state_;
        if (!s.gate.enter()) return err(SendError<T>{SendFailure::Disconnected, std::move(value)});
        Node* n = node();
        n->value.emplace(std::move(value));
        s.append(n);
        s.gate.leave();
        s.waker.notify();
        return Unit{};
    }

private:
    Node* node() {
        if (!cache_) cache_ = this->state_->take_spares();
        if (!cache_) return new Node;
        return std::exchange(cache_, cache_->spare);
    }
    void return_cache() noexcept {
        if (!cache_ || !this->state_) return;
        Node* last = cache_;
        while (last->spare) last = last->spare;
        this->state_->give_back(std::exchange(cache_, nullptr), last);
    }
    Node* cache_ = nullptr;  // spare nodes this sender took, linked through `spare`
};

template <class T>
class Receiver : public detail::ReceiverBase<detail::UnboundedState<T>> {
    using Base = detail::ReceiverBase<detail::UnboundedState<T>>;

public:
    using Base::Base;

    Result<T, RecvError> try_recv() {
        auto& s = *this->state_;
        if (auto v = s.pop()) return std::move(*v);
        // Read the gate before the last look: once it is settled, every message is in the queue.
        if (s.gate.settled()) {
            if (auto v = s.pop()) return std::move(*v);
            return err(RecvError::Disconnected);
        }
        return err(RecvError::Empty);
    }
    Result<T, RecvError> recv(Deadline deadline = {}) { return detail::recv_until(*this, deadline); }
    Result<T, RecvError> recv_timeout(Clock::duration timeout) { return recv(after(timeout)); }

    bool ready() override { return this->state_->has_next() || this->state_->gate.settled(); }
};

template <class T>
std::pair<Sender<T>, Receiver<T>> channel() {
    auto state = std::make_shared<detail::UnboundedState<T>>();
    return {Sender<T>(state), Receiver<T>(state)};
}

template <class T>
class OneSender : public detail::SenderBase<detail::OneSlotState<T>> {
    using Base = detail::SenderBase<detail::OneSlotState<T>>;

public:
    using Base::Base;

    // Never blocks: a taken slot or a closed channel hands the value back.
    Result<Unit, SendError<T>> try_send(T value) {
        auto& s = *this->state_;
        if (!s.gate.enter()) return err(SendError<T>{SendFailure::Disconnected, std::move(value)});
        bool put = s.put(std::move(value));
        s.gate.leave();
        if (!put) return err(SendError<T>{SendFailure::Full, std::move(value)});
        s.waker.notify();
        return Unit{};
    }
};

template <class T>
class OneReceiver : public detail::ReceiverBase<detail::OneSlotState<T>> {
    using Base = detail::ReceiverBase<detail::OneSlotState<T>>;

public:
    using Base::Base;

    Result<T, RecvError> try_recv() {
        if (auto v = this->state_->take()) return std::move(*v);
        if (this->state_->gate.settled()) {
            if (auto v = this->state_->take()) return std::move(*v);
            return err(RecvError::Disconnected);
        }
        return err(RecvError::Empty);
    }
    // Parks the thread (no spinning) until a message arrives, the channel is disconnected or
    // the deadline passes.
    Result<T, RecvError> recv(Deadline deadline = {}) { return detail::recv_until(*this, deadline); }
    Result<T, RecvError> recv_timeout(Clock::duration timeout) { return recv(after(timeout)); }

    bool ready() override { return this->state_->full() || this->state_->gate.settled(); }
};

template <class T>
std::pair<OneSender<T>, OneReceiver<T>> bounded1() {
    auto state = std::make_shared<detail::OneSlotState<T>>();
    return {OneSender<T>(state), OneReceiver<T>(state)};
}

}  // namespace vantel_core::chan
