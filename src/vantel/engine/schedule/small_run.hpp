#pragma once
// A short list of plain values that keeps up to N of them inside itself. The schedule makes one
// such list per element and per module task at every rebuild: nearly all of them hold one or two
// entries, which then cost no allocation to make, copy, move or free. The storage is the modules'
// own small list; this adds the read-only face and the ways the schedule fills and compares them.
#include <algorithm>
#include <cstddef>
#include <initializer_list>
#include <vector>

#include "vantel_dsp/module/small_list.hpp"

namespace vantel::engine {

template <class T, std::size_t N>
class SmallRun {
public:
    using value_type = T;
    using iterator = const T*;
    using const_iterator = const T*;

    SmallRun() = default;
    SmallRun(std::initializer_list<T> values) { assign(values.begin(), values.end()); }
    SmallRun(const std::vector<T>& values) { assign(values.data(), values.data() + values.size()); }  // NOLINT
    SmallRun(const T* first, const T* last) { assign(first, last); }

    const T* begin() const { return list_.begin(); }
    const T* end() const { return list_.end(); }
    const T* data() const { return list_.data(); }
    std::size_t size() const { return list_.size(); }
    bool empty() const { return list_.empty(); }
    const T& front() const { return *begin(); }
    const T& back() const { return end()[-1]; }
    const T& operator[](std::size_t i) const { return list_[i]; }

    void push_back(const T& value) { list_.push_back(value); }

    friend bool operator==(const SmallRun& a, const SmallRun& b) {
        return std::equal(a.begin(), a.end(), b.begin(), b.end());
    }
    friend bool operator==(const SmallRun& a, const std::vector<T>& b) {
        return std::equal(a.begin(), a.end(), b.begin(), b.end());
    }

private:
    void assign(const T* first, const T* last) {
        list_.clear();
        list_.reserve(static_cast<std::size_t>(last - first));
        for (; first != last; ++first) list_.push_back(*first);
    }

    vantel_dsp::module::SmallList<T, N> list_;
};

}  // namespace vantel::engine
