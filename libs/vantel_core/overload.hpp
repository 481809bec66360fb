#pragma once
// One visitor out of several lambdas, for std::visit over the variants of our records.
namespace vantel_core {

template <class... F>
struct Overload : F... {
    using F::operator()...;
};
template <class... F>
Overload(F...) -> Overload<F...>;

}  // namespace vantel_core
