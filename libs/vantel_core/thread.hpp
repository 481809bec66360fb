#pragma once
// Named threads. Every thread the system starts carries the name it is known by ("Worker-3",
// "Garbage", "Audio", ...). Linux keeps only 15 bytes of a thread's OS name, so only that copy
// is cut; logs and crash reports read the full name kept here.
#include <algorithm>
#include <chrono>
#include <string>
#include <string_view>
#include <thread>
#include <utility>

namespace vantel_core {

// Names the calling thread. The OS name is set too, except on the process's main thread,
// whose OS name is the process name that tools such as ps and top show.
void name_current_thread(std::string_view name);

// The calling thread's full name; empty when it was never named.
std::string_view current_thread_name() noexcept;

// The same name for a signal handler: a plain read of thread-local storage, nullptr when the
// thread is unnamed.
const char* current_thread_name_raw() noexcept;

// The name as the OS keeps it: the first 15 bytes, cut back to a whole UTF-8 character.
std::string os_thread_name(std::string_view name);

// Starts a thread that names itself before it runs `body`. Throws std::system_error when the
// system cannot start a thread, as std::thread does.
template <class F>
std::thread spawn_named(std::string name, F&& body) {
    return std::thread([name = std::move(name), body = std::forward<F>(body)]() mutable {
        name_current_thread(name);
        body();
    });
}

// Waits until `done()` answers true, for a flag another thread sets on its way out that has no
// condition variable beside it. The first checks come within tens of microseconds: a thread just
// told to stop ends that fast, and a flat 1 ms sleep cost every render a millisecond at its end.
// Later checks back off to 1 ms, so a slow ending costs no processor. Once `deadline` has passed,
// `late()` is called; it does not return.
template <class Done, class Late>
void wait_until_done(Done&& done, std::chrono::steady_clock::time_point deadline, Late&& late) {
    std::chrono::microseconds pause{10};
    while (!done()) {
        if (std::chrono::steady_clock::now() >= deadline) late();
        std::this_thread::sleep_for(pause);
        pause = std::min(pause * 2, std::chrono::microseconds{1000});
    }
}

}  // namespace vantel_core
