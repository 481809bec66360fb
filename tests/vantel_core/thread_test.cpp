/*
 * Checks that a thread keeps its full name inside the program while the system gets a shortened
 * one, and that a request for real-time scheduling reports what really happened. Spawned threads
 * hand their findings out through captured locals, which are read only after join, so they need no
 * lock.
 */
#include "vantel_core/thread.hpp"
#include "vantel_core/priority.hpp"

#include <gtest/gtest.h>
#include <pthread.h>
#include <sched.h>

#include <fstream>
#include <string>
#include <thread>

using namespace vantel_core;

namespace {
// Linux holds at most 16 bytes of thread name, terminator included, so the buffer has room to
// spare.
std::string os_name_of_this_thread() {
    char buf[32] = {};
    pthread_getname_np(pthread_self(), buf, sizeof buf);
    return buf;
}
}  // namespace

TEST(NamedThread, KeepsTheFullNameAndCutsOnlyTheOsName) {
    struct Case {
        std::string name;
        std::string os_name;
    };
    // The system name has room for 15 bytes: `Audio shutdown deadline` is cut right after its
    // second space.
    const Case cases[] = {
        {"Worker-3", "Worker-3"},
        {"Garbage", "Garbage"},
        {"123456789012345", "123456789012345"},
        {"Audio shutdown deadline", "Audio shutdown "},
        // "é" takes bytes 14 and 15: it does not fit and is left out whole.
        {"Worker-aaaaaa-\xc3\xa9-9", "Worker-aaaaaa-"},
    };
    for (const Case& c : cases) {
        std::string full, os;
        spawn_named(c.name, [&] {
            full = std::string(current_thread_name());
            os = os_name_of_this_thread();
        }).join();
        EXPECT_EQ(full, c.name);
        EXPECT_EQ(os, c.os_name) << c.name;
        EXPECT_EQ(os_thread_name(c.name), c.os_name);
    }
}

TEST(NamedThread, AnUnnamedThreadHasNoName) {
    // Both start with text the thread must overwrite, so a result that was never stored cannot
    // pass as empty or null.
    std::string_view name = "not read";
    const char* raw = "not read";
    std::thread([&] {
        name = current_thread_name();
        raw = current_thread_name_raw();
    }).join();
    EXPECT_TRUE(name.empty());
    EXPECT_EQ(raw, nullptr);
}

TEST(NamedThread, NamingTheMainThreadLeavesTheProcessName) {
    // On Linux this file holds the main thread's name, which also serves as the process name, so
    // it would change if `main` were passed on to the system.
    auto comm = [] {
        std::ifstream in("/proc/self/comm");
        std::string s;
        std::getline(in, s);
        return s;
    };
    const std::string before = comm();
    name_current_thread("main");
    EXPECT_EQ(current_thread_name(), "main");
    EXPECT_EQ(comm(), before);
}

// Whatever the system allows, the answer matches the thread's scheduling, a refusal leaves the
// thread as it was, and only the calling thread changes.
TEST(NamedThread, RealTimeSchedulingIsAskedOnceAndReportedTruly) {
    int before_policy = 0;
    sched_param before{};
    ASSERT_EQ(pthread_getschedparam(pthread_self(), &before_policy, &before), 0);
    bool first = false;
    bool second = false;
    int policy = 0;
    sched_param param{};
    std::thread t([&] {
        first = prefer_realtime_scheduling();
        second = prefer_realtime_scheduling();
        pthread_getschedparam(pthread_self(), &policy, &param);
    });
    t.join();
    EXPECT_EQ(first, second);
    if (first) {
        EXPECT_EQ(policy, SCHED_FIFO);
        EXPECT_EQ(param.sched_priority, kRealtimePriority);
    } else {
        // A new thread starts with its creator's scheduling by default on Linux, so after a
        // refusal it must still have the values read before it was started.
        EXPECT_EQ(policy, before_policy);
        EXPECT_EQ(param.sched_priority, before.sched_priority);
    }
    int after_policy = 0;
    sched_param after{};
    ASSERT_EQ(pthread_getschedparam(pthread_self(), &after_policy, &after), 0);
    EXPECT_EQ(after_policy, before_policy);
    EXPECT_EQ(after.sched_priority, before.sched_priority);
}
