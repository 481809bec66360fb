#pragma once
// The channels over which the workers of an installation hand each other the modules and
// feedback groups that change hands. Each channel is made on the UI thread with room for every
// message it can receive in that installation, so a send never waits and never allocates.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "vantel/engine/schedule/names.hpp"
#include "vantel/engine/schedule/tasks.hpp"
#include "vantel_dsp/modules/module.hpp"

namespace vantel::engine {

struct ExchangeMsg {
    struct Module {
        engine::Module module;
    };
    struct Feedback {
        SCCStruct group;
    };
    // The sender's contributor index and the readers it coupled to a writer it holds.
    struct Done {
        std::size_t contributor = 0;
        std::vector<ModuleId> coupled;
    };
    std::variant<Module, Feedback, Done> msg;
};

// A bounded multi-producer, single-consumer queue of fixed room (a ring of cells, each with a
// sequence number that tells producers and the consumer whose turn the cell is).
class ExchangeChannel {
public:
    explicit ExchangeChannel(std::size_t capacity);
    ~ExchangeChannel();
    ExchangeChannel(const ExchangeChannel&) = delete;
    ExchangeChannel& operator=(const ExchangeChannel&) = delete;

    std::size_t capacity() const noexcept { return capacity_; }
    // False when the channel is full or its receiver is gone; the message stays with the caller.
    bool try_send(ExchangeMsg& msg);
    std::optional<ExchangeMsg> try_recv();
    void close_receiver() noexcept { open_.store(false, std::memory_order_release); }
    bool receiver_open() const noexcept { return open_.load(std::memory_order_acquire); }

private:
    struct Cell {
        std::atomic<std::size_t> sequence{0};
        std::optional<ExchangeMsg> msg;
    };
    std::size_t capacity_;
    std::unique_ptr<Cell[]> cells_;
    alignas(64) std::atomic<std::size_t> tail_{0};
    alignas(64) std::size_t head_ = 0;
    std::atomic<bool> open_{true};
};

// The receiving end of one worker's channel; dropping it closes the channel for the senders.
class ExchangeInbox {
public:
    ExchangeInbox() = default;
    explicit ExchangeInbox(std::shared_ptr<ExchangeChannel> channel) : channel_(std::move(channel)) {}
    ExchangeInbox(ExchangeInbox&&) noexcept = default;
    ExchangeInbox& operator=(ExchangeInbox&& o) noexcept {
        if (this != &o) {
            release();
            channel_ = std::move(o.channel_);
        }
        return *this;
    }
    ~ExchangeInbox() { release(); }

    std::optional<ExchangeMsg> try_recv() { return channel_->try_recv(); }
    std::size_t capacity() const { return channel_ ? channel_->capacity() : 0; }

private:
    void release() noexcept {
        if (channel_) channel_->close_receiver();
        channel_.reset();
    }
    std::shared_ptr<ExchangeChannel> channel_;
};

// One worker's end of the exchange of an assignment.
struct PreparedExchange {
    ExchangeInbox inbox;
    std::shared_ptr<const std::vector<std::shared_ptr<ExchangeChannel>>> peers;  // by worker
    std::vector<bool> done;  // own flag set: a worker owes nothing to itself
    std::size_t contributor = 0;
    // Room made here so that the done messages of the installation allocate nothing on the
    // worker: one outgoing list per peer and a place for every incoming one, kept until the
    // assignment is retired.
    std::vector<std::vector<ModuleId>> outgoing;
    std::vector<std::vector<ModuleId>> received;

    // One entry per worker; every entry is absent for a crew of one. `coupled_room` bounds the
    // readers one done message can name (the number of voice-hold couplings).
    static std::vector<std::optional<PreparedExchange>> prepare(const std::vector<std::size_t>& module_counts,
                                                                std::size_t coupled_room = 0);

    std::size_t inbox_capacity() const { return inbox.capacity(); }
    // Sends without waiting; a full or closed channel is a preparation fault.
    void send(std::size_t peer, ExchangeMsg msg) const;
};

}  // namespace vantel::engine
