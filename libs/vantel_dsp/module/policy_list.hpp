#pragma once
// The list a combining input is combined into. Growing it leaves the new values unset: a
// combination writes what it hands on, and a product combined for a few voices had paid more
// for filling the whole rows x lanes block with a starting value than for its factors.
#include <memory>
#include <new>
#include <utility>
#include <vector>

namespace vantel_dsp::module {

// An allocator whose element made without arguments is left unset (default-initialised);
// made with arguments, it is made as usual, so `resize(n, v)` and `assign` still write.
template <class T>
struct UnsetAllocator : std::allocator<T> {
    template <class U>
    struct rebind {
        using other = UnsetAllocator<U>;
    };
    UnsetAllocator() noexcept = default;
    template <class U>
    UnsetAllocator(const UnsetAllocator<U>&) noexcept {}

    template <class U>
    void construct(U* p) noexcept {
        ::new (static_cast<void*>(p)) U;
    }
    template <class U, class... A>
    void construct(U* p, A&&... a) {
        ::new (static_cast<void*>(p)) U(std::forward<A>(a)...);
    }
};

using PolicyList = std::vector<float, UnsetAllocator<float>>;

}  // namespace vantel_dsp::module
