// Entry points called through their stubs: the library is not mapped before the first call;
// every argument register, the stack, a variadic call and a returned structure arrive intact;
// a function-pointer variable is read at every call; many first calls at once all land; and a
// library that cannot be had ends the program with a sentence naming it.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <thread>
#include <vector>

#include "support/lazy/fixture_library.hpp"

namespace {

bool fixture_mapped() {
    void* h = dlopen(VANTEL_LAZY_FIXTURE, RTLD_NOW | RTLD_NOLOAD);
    if (h != nullptr) dlclose(h);
    return h != nullptr;
}

// The cases answer an exit status, 0 when every check held.
int first_calls_of_integers() {
    bool ok = !fixture_mapped();
    ok = ok && lazy_fixture_weighted(1, 2, 3, 4, 5, 6, 7, 8) == 204;
    ok = ok && fixture_mapped();
    // Once resolved, the stub jumps straight through: the same answers again.
    ok = ok && lazy_fixture_weighted(8, 7, 6, 5, 4, 3, 2, 1) == 120;
    ok = ok && lazy_fixture_weighted(-1, 0, 0, 0, 0, 0, 0, 1) == 7;
    return ok ? 0 : 3;
}

int first_calls_of_every_other_shape() {
    // Each entry point's first call goes through the opening, whose own work must leave the
    // vector registers, %al of a variadic call and the hidden return pointer as they were.
    bool ok = lazy_fixture_weighted_doubles(0.5, 1.5, 2.5, 3.5, 4.5, 5.5, 6.5, 7.5, 8.5, 3) ==
              0.5 + 3.0 + 7.5 + 14.0 + 22.5 + 33.0 + 45.5 + 60.0 + 76.5 + 30.0;
    ok = ok && lazy_fixture_sum_pairs(3, 1L, 0.25, 2L, 0.5, 4L, 2.0) == 9.25;
    ok = ok && lazy_fixture_sum_pairs(9, 1L, 1.0, 1L, 2.0, 1L, 3.0, 1L, 4.0, 1L, 5.0, 1L, 6.0, 1L, 7.0, 1L, 8.0, 1L,
                                      9.0) == 45.0;
    const LazyFixtureBig big = lazy_fixture_big(7);
    for (int k = 0; k < 6; ++k) ok = ok && big.values[k] == 7L * (k + 1);
    return ok ? 0 : 3;
}

int calls_through_the_pointer_variable() {
    // The library points its variable elsewhere after the first call: a stub that kept the
    // first value would answer x + 1000 every time.
    bool ok = !fixture_mapped();
    ok = ok && lazy_fixture_pointer(5) == 1005;
    ok = ok && lazy_fixture_pointer(5) == 6;
    ok = ok && lazy_fixture_pointer(41) == 42;
    return ok ? 0 : 3;
}

int first_calls_from_many_threads() {
    constexpr int kThreads = 16;
    std::atomic<int> ready{0};
    std::atomic<int> right{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&ready, &right, t] {
            ready.fetch_add(1);
            while (ready.load() < kThreads) {}
            const long got = t % 2 == 0
                                 ? lazy_fixture_weighted(t, 0, 0, 0, 0, 0, 0, 1)
                                 : static_cast<long>(lazy_fixture_weighted_doubles(t, 0, 0, 0, 0, 0, 0, 0, 0, 1));
            if (got == (t % 2 == 0 ? t + 8 : t + 10)) right.fetch_add(1);
        });
    for (auto& t : threads) t.join();
    return right.load() == kThreads ? 0 : 3;
}

// Each case runs in a fresh process: whether the library is mapped yet must not depend on the
// order the cases run in.
class LazyStubs : public ::testing::Test {
protected:
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

TEST_F(LazyStubs, FirstCallsMapTheLibraryAndEveryArgumentArrives) {
    EXPECT_EXIT(std::_Exit(first_calls_of_integers()), ::testing::ExitedWithCode(0), "");
    EXPECT_EXIT(std::_Exit(first_calls_of_every_other_shape()), ::testing::ExitedWithCode(0), "");
}

TEST_F(LazyStubs, APointerVariableFollowsTheLibrarysRewrite) {
    EXPECT_EXIT(std::_Exit(calls_through_the_pointer_variable()), ::testing::ExitedWithCode(0), "");
}

TEST_F(LazyStubs, ManyFirstCallsAtOnceAllLand) {
    EXPECT_EXIT(std::_Exit(first_calls_from_many_threads()), ::testing::ExitedWithCode(0), "");
}

TEST_F(LazyStubs, ALibraryThatCannotBeHadEndsTheProgramWithASentenceNamingIt) {
    EXPECT_EXIT((void)lazy_absent_entry(1), ::testing::ExitedWithCode(1),
                "^vantel: Absent could not be loaded \\(/nonexistent/liblazy_absent\\.so\\.1: cannot open shared "
                "object file: No such file or directory\\); the stub tests need it\\.\n$");
    EXPECT_EXIT((void)lazy_missing_entry(1), ::testing::ExitedWithCode(1),
                "^vantel: Missing \\(.*lazy_fixture.*\\) has no lazy_missing_entry, which this program calls: the "
                "installed library is older than the one it was built with\\.\n$");
}

}  // namespace
