#pragma once
// Per-block readings: after every sub-block of a view run a module records one row (one reading
// per lane, voice or pad) into a buffer lent from its own pool, and at the end of the run sends
// all rows in one view event. Recording starts only at the first block that differs from what
// was last delivered, so an unchanged reading costs no buffer and no event.
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "vantel_dsp/view_event.hpp"

namespace vantel_dsp {

template <class T>
class BlockReadings {
public:
    // Fresh: nothing delivered since watching began or since the last loss.
    enum class State : std::uint8_t { Fresh, Delivered, Idle };

    // Records the block's readings (exactly one per lane) with the block's span.
    void record(ViewBufferPool<T>& pool, ReadingSpan block, std::span<const T> values) {
        if (state_ == State::Idle) return;
        const std::size_t n = values.size();
        VANTEL_ASSERT(n > 0, "a reading of nothing");
        if (n == row_.size()) {
            bool changed = false;
            for (std::size_t i = 0; i < n; ++i) {
                // Compared as numbers: a NaN is always a change, 0 equals -0.
                if (!(row_[i] == values[i])) changed = true;
                row_[i] = values[i];
            }
            if (!lent_ && !changed && state_ == State::Delivered) return;
        } else {
            // More lanes than the readings were fitted for: the reading is lost, as one a full
            // ring refuses is, since growing the row would allocate on the worker.
            if (n > row_.capacity()) return lose();
            // A new lane count starts a new series: the rows recorded so far no longer line up.
            lent_.reset();
            span_.reset();
            row_.assign(values.begin(), values.end());
        }
        if (!lent_) {
            lent_ = pool.take();
            if (!lent_) return lose();
        }
        auto& buf = lent_->buf();
        // A run longer than the callback it was sized for keeps what it holds; this block's
        // reading is lost.
        if (buf.size() + n > buf.capacity()) return lose();
        buf.insert(buf.end(), row_.begin(), row_.end());
        if (!span_) span_ = block;
    }

    // Sends the run's rows through the sink; `wrap` makes the kind's payload of them.
    template <class Wrap>
    void send(ViewSink& sink, Wrap&& wrap) {
        if (!span_) return;
        ReadingSpan span = *span_;
        span_.reset();
        VANTEL_ASSERT(lent_, "a span is only recorded with a row");
        BlockRows<T> rows{std::move(*lent_), span, row_.size()};
        lent_.reset();
        bool dropped = sink.push(wrap(std::move(rows)));
        if (dropped) {
            if (state_ == State::Delivered) state_ = State::Fresh;
        } else if (state_ == State::Fresh) {
            state_ = State::Delivered;
        }
    }

    // Gives the lent buffer back to its pool and closes the span.
    void clear() {
        lent_.reset();
        span_.reset();
    }

    // Unwatched views record nothing; watched again, the next block records afresh.
    void set_watch(bool unwatched) {
        if (unwatched) {
            state_ = State::Idle;
            clear();
        } else if (state_ == State::Idle) {
            state_ = State::Fresh;
        }
    }

    // Room for rows of `width` readings, made off the audio path.
    void fit(std::size_t width) { row_.reserve(width); }

    State state() const noexcept { return state_; }
    bool holds_buffer() const noexcept { return lent_.has_value(); }
    const std::vector<T>& row() const noexcept { return row_; }

private:
    // A reading that finds no room: the next block records again even if nothing changed.
    void lose() {
        if (state_ == State::Delivered) state_ = State::Fresh;
    }

    std::vector<T> row_;
    std::optional<Pooled<T>> lent_;
    std::optional<ReadingSpan> span_;
    State state_ = State::Fresh;
};

// A module's block readings with the pool they are lent from, sized for the callback.
template <class T>
class OwnReadings {
public:
    OwnReadings() : pool_(ViewBufferPool<T>::with_room(0, 0, 0)) {}

    // A new pool of ceil(4800 / frames) + 1 buffers of `rows` x `width` readings each; buffers
    // lent from the old pool still return to it.
    void lend(std::size_t width) {
        pool_ = make_pool(size_, width);
        readings_.fit(width);
        width_ = width;
    }

    // Resizes for a new callback size between view runs, answering the old pool for the caller
    // to release off the audio path.
    std::shared_ptr<ViewBufferPool<T>> reconfigure(CallbackSize size) {
        VANTEL_ASSERT(!readings_.holds_buffer(), "old view run is closed before reconfiguration");
        auto old = std::move(pool_);
        pool_ = make_pool(size, width_);
        size_ = size;
        return old;
    }

    void record(ReadingSpan block, std::span<const T> values) { readings_.record(*pool_, block, values); }
    template <class Wrap>
    void send(ViewSink& sink, Wrap&& wrap) {
        readings_.send(sink, std::forward<Wrap>(wrap));
    }
    void set_watch(bool unwatched) { readings_.set_watch(unwatched); }

    BlockReadings<T>& readings() noexcept { return readings_; }
    ViewBufferPool<T>& pool() noexcept { return *pool_; }
    const std::shared_ptr<ViewBufferPool<T>>& shared_pool() const noexcept { return pool_; }
    CallbackSize size() const noexcept { return size_; }
    std::size_t width() const noexcept { return width_; }

private:
    static std::shared_ptr<ViewBufferPool<T>> make_pool(CallbackSize size, std::size_t width) {
        std::size_t n = size.buffers_in_flight();
        return ViewBufferPool<T>::with_room(n, n, size.rows * width);
    }

    BlockReadings<T> readings_;
    std::shared_ptr<ViewBufferPool<T>> pool_;
    CallbackSize size_;
    std::size_t width_ = 0;
};

}  // namespace vantel_dsp
