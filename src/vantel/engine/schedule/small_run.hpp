#pragma once
// A short list of plain values that keeps up to N of them inside itself and the rest in one heap
// block. The schedule makes one such list per element and per module task at every rebuild:
// nearly all of them hold one or two entries, which then cost no allocation to make, copy, move
// or free.
#include <algorithm>
#include <array>
#include <cstddef>
#include <initializer_list>
#include <memory>
#include <type_traits>
#include <vector>

namespace vantel::engine {

template <class T, std::size_t N>
class SmallRun {
    static_assert(std::is_trivially_copyable_v<T> && std::is_default_constructible_v<T> && N >= 1);

public:
    using value_type = T;
    using iterator = const T*;
    using const_iterator = const T*;

    SmallRun() = default;
    SmallRun(std::initializer_list<T> values) { assign(values.begin(), values.end()); }
    SmallRun(const std::vector<T>& values) { assign(values.data(), values.data() + values.size()); }  // NOLINT
    SmallRun(const T* first, const T* last) { assign(first, last); }
    SmallRun(const SmallRun& o) { assign(o.begin(), o.end()); }
    SmallRun& operator=(const SmallRun& o) {
        if (this != &o) assign(o.begin(), o.end());
        return *this;
    }
    SmallRun(SmallRun&&) noexcept = default;
    SmallRun& operator=(SmallRun&&) noexcept = default;

    const T* begin() const { return heap_ ? heap_.get() : inline_.data(); }
    const T* end() const { return begin() + size_; }
    const T* data() const { return begin(); }
    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    const T& front() const { return *begin(); }
    const T& back() const { return begin()[size_ - 1]; }
    const T& operator[](std::size_t i) const { return begin()[i]; }

    void push_back(const T& value) {
        if (size_ == capacity()) grow(size_ + 1);
        mutable_data()[size_++] = value;
    }

    friend bool operator==(const SmallRun& a, const SmallRun& b) {
        return std::equal(a.begin(), a.end(), b.begin(), b.end());
    }
    friend bool operator==(const SmallRun& a, const std::vector<T>& b) {
        return std::equal(a.begin(), a.end(), b.begin(), b.end());
    }

private:
    std::size_t capacity() const { return heap_ ? heap_capacity_ : N; }
    T* mutable_data() { return heap_ ? heap_.get() : inline_.data(); }

    void assign(const T* first, const T* last) {
        const auto n = static_cast<std::size_t>(last - first);
        if (n <= N) {
            heap_.reset();
            heap_capacity_ = 0;
        } else if (n > capacity()) {
            heap_ = std::make_unique<T[]>(n);
            heap_capacity_ = n;
        }
        std::copy(first, last, mutable_data());
        size_ = n;
    }

    void grow(std::size_t need) {
        const std::size_t room = std::max(need, 2 * capacity());
        auto fresh = std::make_unique<T[]>(room);
        std::copy(begin(), end(), fresh.get());
        heap_ = std::move(fresh);
        heap_capacity_ = room;
    }

    std::array<T, N> inline_{};
    std::unique_ptr<T[]> heap_;
    std::size_t heap_capacity_ = 0;
    std::size_t size_ = 0;
};

}  // namespace vantel::engine
