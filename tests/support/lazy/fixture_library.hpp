#pragma once
// The fixture library's entry points (support/lazy/fixture_library.cpp).

extern "C" {

struct LazyFixtureBig {
    long values[6];
};

long lazy_fixture_weighted(long a, long b, long c, long d, long e, long f, long g, long h);
double lazy_fixture_weighted_doubles(double a, double b, double c, double d, double e, double f, double g, double h,
                                     double i, long n);
double lazy_fixture_sum_pairs(int pairs, ...);
LazyFixtureBig lazy_fixture_big(long seed);
// First call: x + 1000, and the variable now points at a function answering x + 1.
extern long (*lazy_fixture_pointer)(long);

// Entry points of libraries that cannot be had: one that is not there at all, one whose file
// lacks the entry point.
int lazy_absent_entry(int x);
int lazy_missing_entry(int x);
}
