#pragma once
// Iteration over every variant of a small enumeration, from either end, knowing how many remain.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vantel_dsp::module {

template <class E, std::size_t N>
class EnumIter {
public:
    constexpr EnumIter() = default;

    constexpr std::optional<E> next() {
        if (front_ == back_) return std::nullopt;
        return static_cast<E>(front_++);
    }
    constexpr std::optional<E> next_back() {
        if (front_ == back_) return std::nullopt;
        return static_cast<E>(--back_);
    }
    // Skips n variants from the front and answers the one after them.
    constexpr std::optional<E> nth(std::size_t n) {
        if (n >= len()) {
            front_ = back_;
            return std::nullopt;
        }
        front_ += n;
        return next();
    }
    constexpr std::size_t len() const { return back_ - front_; }

    // Range-for over what remains.
    struct Cursor {
        std::size_t at;
        constexpr E operator*() const { return static_cast<E>(at); }
        constexpr Cursor& operator++() {
            ++at;
            return *this;
        }
        constexpr bool operator==(const Cursor&) const = default;
    };
    constexpr Cursor begin() const { return {front_}; }
    constexpr Cursor end() const { return {back_}; }

private:
    std::size_t front_ = 0;
    std::size_t back_ = N;
};

}  // namespace vantel_dsp::module
