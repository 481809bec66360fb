// A shared library the stub tests call without linking it: entry points that take their
// arguments in every register and on the stack, a variadic one, one that returns a large
// structure through a hidden pointer, and a function-pointer variable the library rewrites on
// its first call, as libepoxy does.
#include <cstdarg>

#include "support/lazy/fixture_library.hpp"

extern "C" {

long lazy_fixture_weighted(long a, long b, long c, long d, long e, long f, long g, long h) {
    return a + 2 * b + 3 * c + 4 * d + 5 * e + 6 * f + 7 * g + 8 * h;
}

double lazy_fixture_weighted_doubles(double a, double b, double c, double d, double e, double f, double g, double h,
                                     double i, long n) {
    return a + 2 * b + 3 * c + 4 * d + 5 * e + 6 * f + 7 * g + 8 * h + 9 * i + 10.0 * static_cast<double>(n);
}

double lazy_fixture_sum_pairs(int pairs, ...) {
    va_list args;
    va_start(args, pairs);
    double sum = 0.0;
    for (int k = 0; k < pairs; ++k) {
        const long weight = va_arg(args, long);
        sum += static_cast<double>(weight) * va_arg(args, double);
    }
    va_end(args);
    return sum;
}

LazyFixtureBig lazy_fixture_big(long seed) {
    LazyFixtureBig big{};
    for (int k = 0; k < 6; ++k) big.values[k] = seed * (k + 1);
    return big;
}

namespace {
long later(long x) { return x + 1; }
long first(long x) {
    lazy_fixture_pointer = later;
    return x + 1000;
}
}  // namespace

long (*lazy_fixture_pointer)(long) = first;
}
