#pragma once
// A list that keeps its first N entries inside the owner and spills to heap storage beyond,
// first with room for 2N, then doubling. Emptying keeps the heap storage, so a list refilled to
// a length it had before takes no storage: that is what lets a worker rebuild its cord lists on
// the audio path without allocating, once preparation has reserved the room.
#include <algorithm>
#include <array>
#include <cstddef>
#include <memory>
#include <type_traits>

#include "vantel_core/prefetch.hpp"

namespace vantel_dsp::module {

template <class T, std::size_t N>
class SmallList {
    static_assert(std::is_trivially_copyable_v<T> && std::is_default_constructible_v<T>);

public:
    SmallList() = default;
    SmallList(const SmallList& o) { *this = o; }
    SmallList& operator=(const SmallList& o) {
        if (this == &o) return *this;
        len_ = 0;
        reserve(o.len_);
        std::copy(o.begin(), o.end(), data());
        len_ = o.len_;
        return *this;
    }
    SmallList(SmallList&&) noexcept = default;
    SmallList& operator=(SmallList&&) noexcept = default;

    std::size_t size() const noexcept { return len_; }
    bool empty() const noexcept { return len_ == 0; }
    std::size_t capacity() const noexcept { return heap_ ? heap_cap_ : N; }
    bool spilled() const noexcept { return heap_ != nullptr; }

    T* data() noexcept { return heap_ ? heap_.get() : inline_.data(); }
    const T* data() const noexcept { return heap_ ? heap_.get() : inline_.data(); }
    T* begin() noexcept { return data(); }
    T* end() noexcept { return data() + len_; }
    const T* begin() const noexcept { return data(); }
    const T* end() const noexcept { return data() + len_; }
    T& operator[](std::size_t i) noexcept { return data()[i]; }
    const T& operator[](std::size_t i) const noexcept { return data()[i]; }

    void push_back(const T& v) {
        if (len_ == capacity()) grow_to(len_ + 1);
        data()[len_++] = v;
    }
    void clear() noexcept { len_ = 0; }

    // Asks for the lines a block reads first: the length and the first inline entries. Spilled
    // entries are not asked for, as finding them would load the line being asked for.
    void prefetch() const noexcept {
        vantel_core::prefetch(inline_.data());
        vantel_core::prefetch(&len_);
    }

    // Makes room for `n` entries now, so that pushes up to `n` take no storage later.
    void reserve(std::size_t n) {
        if (n > capacity()) grow_to(n);
    }

private:
    void grow_to(std::size_t need) {
        std::size_t cap = heap_ ? heap_cap_ * 2 : 2 * N;
        if (cap == 0) cap = 1;
        while (cap < need) cap *= 2;
        auto fresh = std::make_unique<T[]>(cap);
        std::copy(begin(), end(), fresh.get());
        heap_ = std::move(fresh);
        heap_cap_ = cap;
    }

    std::array<T, N> inline_{};
    std::unique_ptr<T[]> heap_;
    std::size_t heap_cap_ = 0;
    std::size_t len_ = 0;
};

}  // namespace vantel_dsp::module
