#pragma once
// Values and modules that the real-time threads replace are freed on the "Garbage" thread.
//
// Each real-time thread retires through its own Bin: a pair of single-producer rings read by the
// one collector thread, with a local backlog for what does not fit yet. Retiring is a move into
// the ring or the backlog: no lock, and no allocation while the backlog stays within its reserve.
// What is retired is type-erased (`Owned`), so the bin does not depend on the types it retires.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

#include "vantel_core/chan/ring.hpp"

namespace vantel::engine::garbage {

// One owned value of any type that fits inline; its destructor runs wherever the Owned is
// dropped. Bigger values travel as a unique_ptr.
class Owned {
public:
    static constexpr std::size_t kInline = 128;  // a module travels inline

    Owned() noexcept = default;
    template <class T, class = std::enable_if_t<!std::is_same_v<std::decay_t<T>, Owned>>>
    explicit Owned(T&& value) noexcept(std::is_nothrow_move_constructible_v<std::decay_t<T>>) {
        using V = std::decay_t<T>;
        static_assert(sizeof(V) <= kInline, "retire a large value through a unique_ptr");
        static_assert(alignof(V) <= alignof(std::max_align_t));
        static_assert(std::is_nothrow_move_constructible_v<V>);
        ::new (static_cast<void*>(storage_)) V(std::forward<T>(value));
        ops_ = &kOps<V>;
    }
    Owned(Owned&& other) noexcept { take(other); }
    Owned& operator=(Owned&& other) noexcept {
        if (this != &other) {
            reset();
            take(other);
        }
        return *this;
    }
    ~Owned() { reset(); }

    bool empty() const noexcept { return ops_ == nullptr; }
    void reset() noexcept {
        if (ops_) std::exchange(ops_, nullptr)->destroy(storage_);
    }
    template <class T>
    T* get_if() noexcept {
        return ops_ == &kOps<T> ? std::launder(reinterpret_cast<T*>(storage_)) : nullptr;
    }

private:
    struct Ops {
        void (*move)(void* to, void* from) noexcept;
        void (*destroy)(void* at) noexcept;
    };
    template <class V>
    static constexpr Ops kOps = {[](void* to, void* from) noexcept {
                                     V* src = std::launder(static_cast<V*>(from));
                                     ::new (to) V(std::move(*src));
                                     src->~V();
                                 },
                                 [](void* at) noexcept { std::launder(static_cast<V*>(at))->~V(); }};

    void take(Owned& other) noexcept {
        if (other.ops_) {
            other.ops_->move(storage_, other.storage_);
            ops_ = std::exchange(other.ops_, nullptr);
        }
    }

    alignas(std::max_align_t) unsigned char storage_[kInline];
    const Ops* ops_ = nullptr;
};

enum class GarbageKind : std::uint8_t {
    Registration,
    ViewReadings,
    PatternData,
    Tracks,
    TransportCue,
    SongDataOp,
    SongDataOps,
    TaskQueue,
    WorkerAssignment,
    Assignment,
    Request,  // what a request drain released: stale or undeliverable payloads
};

struct Garbage {
    GarbageKind kind = GarbageKind::Assignment;
    Owned value;

    template <class T>
    static Garbage of(GarbageKind kind, T&& value) {
        return Garbage{kind, Owned(std::forward<T>(value))};
    }
};

inline constexpr std::size_t kValueRingSlots = 1024;
inline constexpr std::size_t kModuleRingSlots = 256;
inline constexpr std::size_t kValueReserve = 256;
inline constexpr std::size_t kModuleReserve = 64;
inline constexpr std::chrono::milliseconds kCollectorInterval{20};

using RetiredValueRing = vantel_core::chan::Producer<Garbage>;
using RetiredModuleRing = vantel_core::chan::Producer<Owned>;

// Oldest first; grows past its reserve only when more values wait than the reserve holds.
template <class T>
class Backlog {
public:
    explicit Backlog(std::size_t reserve) : slots_(reserve == 0 ? 1 : reserve) {}
    bool empty() const noexcept { return size_ == 0; }
    std::size_t size() const noexcept { return size_; }
    T& front() noexcept { return slots_[head_]; }
    void pop_front() noexcept {
        slots_[head_] = T();
        head_ = (head_ + 1) % slots_.size();
        --size_;
    }
    void push_back(T value) {
        if (size_ == slots_.size()) grow();
        slots_[(head_ + size_) % slots_.size()] = std::move(value);
        ++size_;
    }

private:
    void grow() {
        std::vector<T> wider(slots_.size() * 2);
        for (std::size_t i = 0; i < size_; ++i) wider[i] = std::move(slots_[(head_ + i) % slots_.size()]);
        slots_ = std::move(wider);
        head_ = 0;
    }
    std::vector<T> slots_;
    std::size_t head_ = 0, size_ = 0;
};

template <class T>
struct Chute {
    Backlog<T> backlog;
    vantel_core::chan::Producer<T> producer;

    // Moves the backlog into the ring as far as it has room, keeping the order.
    void move_backlog() {
        while (!backlog.empty()) {
            auto pushed = producer.push(std::move(backlog.front()));
            if (!pushed.ok()) {
                backlog.front() = std::move(std::move(pushed).error().value);
                return;
            }
            backlog.pop_front();
        }
    }
    void retire(T value) {
        backlog.push_back(std::move(value));
        move_backlog();
    }
};

struct CollectorSettings {
    std::chrono::nanoseconds interval = kCollectorInterval;  // the sleep between passes
    // Called on the "Garbage" thread when a pass is over, right before it sleeps: lets a test
    // know what the collector has read without waiting on the clock.
    void (*pass_over)(void* context) = nullptr;
    void* pass_context = nullptr;
    // The room of each bin's rings and the reserve of its backlogs.
    std::size_t value_slots = kValueRingSlots;
    std::size_t module_slots = kModuleRingSlots;
    std::size_t value_reserve = kValueReserve;
    std::size_t module_reserve = kModuleReserve;
};

class Collector;

class Bin {
public:
    Bin(RetiredValueRing values, RetiredModuleRing modules, std::shared_ptr<Collector> collector,
        std::size_t value_reserve = kValueReserve, std::size_t module_reserve = kModuleReserve);
    Bin(Bin&&) noexcept = default;
    Bin& operator=(Bin&&) noexcept;
    // Waits until the collector has made room for the whole backlog.
    ~Bin();

    void retire(Garbage value) { values_.retire(std::move(value)); }
    template <class T>
    void retire(GarbageKind kind, T&& value) {
        retire(Garbage::of(kind, std::forward<T>(value)));
    }
    void retire_module(Owned module) { modules_.retire(std::move(module)); }
    template <class M>
    void retire_module(M&& module) {
        retire_module(Owned(std::forward<M>(module)));
    }
    void flush() {
        values_.move_backlog();
        modules_.move_backlog();
    }
    // A new bin on the same collector; runs on this bin's thread, since it retires through it.
    Bin register_bin();

    std::size_t value_backlog() const noexcept { return values_.backlog.size(); }
    std::size_t module_backlog() const noexcept { return modules_.backlog.size(); }

private:
    void drain() noexcept;
    // Declared first, so it goes last: the rings must lose their writer before the final
    // reference joins the collector.
    std::shared_ptr<Collector> collector_;
    Chute<Garbage> values_;
    Chute<Owned> modules_;
};

// Makes n bins and starts the "Garbage" thread, which ends once every bin is gone.
std::vector<Bin> collector(std::size_t n, CollectorSettings settings = {});

}  // namespace vantel::engine::garbage
