/*
 * Keeps a thread's full name in thread-local storage and hands the system a shortened copy.
 * `t_name` owns the characters; `t_name_raw` points at them only while they may be read.
 */
#include "vantel_core/thread.hpp"
#include "vantel_core/priority.hpp"

#include <pthread.h>
#include <sched.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace vantel_core {

namespace {

// Trivially initialised, so that a signal handler can read it without running any code.
thread_local const char* t_name_raw = nullptr;

struct NameHolder {
    std::string name;
    // Runs before the string member is destroyed, so a handler late in the thread's exit reads
    // nullptr, not freed characters.
    ~NameHolder() { t_name_raw = nullptr; }
};
thread_local NameHolder t_name;

bool is_main_thread() { return ::syscall(SYS_gettid) == ::getpid(); }

}  // namespace

std::string os_thread_name(std::string_view name) {
    constexpr std::size_t os_limit = 15;
    if (name.size() <= os_limit) return std::string(name);
    // `name[end]` is the first byte dropped. Fourteen ASCII letters and a two-byte character put a
    // continuation byte at 15, so the cut moves to 14.
    std::size_t end = os_limit;
    // Back up over continuation bytes so that no character is split.
    while (end > 0 && (static_cast<unsigned char>(name[end]) & 0xC0) == 0x80) --end;
    return std::string(name.substr(0, end));
}

void name_current_thread(std::string_view name) {
    // Cleared first because `assign` may move the characters while a signal handler looks.
    t_name_raw = nullptr;
    t_name.name.assign(name);
    t_name_raw = t_name.name.c_str();
    if (!is_main_thread()) ::pthread_setname_np(::pthread_self(), os_thread_name(name).c_str());
}

std::string_view current_thread_name() noexcept {
    return t_name_raw ? std::string_view(t_name_raw) : std::string_view();
}

const char* current_thread_name_raw() noexcept { return t_name_raw; }

bool prefer_realtime_scheduling() noexcept {
    enum class Tried : unsigned char { No, Raised, Refused };
    thread_local Tried tried = Tried::No;
    // A refusal is remembered as well, so a thread asks the system only once.
    if (tried == Tried::No) {
        sched_param param{};
        param.sched_priority = kRealtimePriority;
        tried = ::pthread_setschedparam(::pthread_self(), SCHED_FIFO, &param) == 0 ? Tried::Raised : Tried::Refused;
    }
    return tried == Tried::Raised;
}

}  // namespace vantel_core
