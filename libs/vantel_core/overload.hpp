#pragma once
// One visitor made of several lambdas, for std::visit: `std::visit(Overload{[](A&) {}, [](B&) {}}, v)`.
namespace vantel_core {

template <class... F>
struct Overload : F... {
    using F::operator()...;
};
template <class... F>
Overload(F...) -> Overload<F...>;

}  // namespace vantel_core
