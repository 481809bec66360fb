#include "vantel/crash/fault.hpp"

#include <signal.h>
#include <ucontext.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "vantel/crash/crash.hpp"
#include "vantel/crash/text.hpp"

namespace vantel::crash::fault {

namespace {

constexpr int signals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT};

// Room for the report's stack walk and symbol look-ups after a stack overflow.
constexpr std::size_t alt_stack_size = 256 * 1024;

// A fault this close to the stack pointer hit the guard below the stack: an overflow.
constexpr std::uintptr_t overflow_reach = 1024 * 1024;

const char* signal_name(int signal) {
    switch (signal) {
        case SIGSEGV: return "SIGSEGV";
        case SIGBUS: return "SIGBUS";
        case SIGILL: return "SIGILL";
        case SIGFPE: return "SIGFPE";
        case SIGABRT: return "SIGABRT";
        default: return "signal";
    }
}

struct Kind {
    const char* text;
    bool access_detail;
};

Kind kind_of(int signal, int code) {
    switch (signal) {
        case SIGSEGV: return {"access violation", code == SEGV_MAPERR || code == SEGV_ACCERR || code == SEGV_PKUERR};
        case SIGBUS: return {"in-page error", code == BUS_ADRERR || code == BUS_OBJERR};
        case SIGILL:
            return {code == ILL_PRVOPC || code == ILL_PRVREG ? "privileged instruction" : "illegal instruction", false};
        case SIGFPE: return {code == FPE_INTDIV ? "integer division by zero" : "exception", false};
        case SIGABRT: return {"abort", false};
        default: return {"exception", false};
    }
}

void put_description(detail::Text& out, const Fault& fault) {
    const Kind kind = kind_of(fault.signal, fault.code);
    out.put(kind.text);
    out.put(" (");
    out.put(signal_name(fault.signal));
    out.put(") in ");
    detail::put_place(out, fault.pc);
    if (kind.access_detail) {
        // x86-64 page-fault error code: bit 1 a write, bit 4 an instruction fetch.
        if (fault.access & 0x10)
            out.put(", executing ");
        else if (fault.access & 0x2)
            out.put(", writing ");
        else
            out.put(", reading ");
        out.put_hex(fault.address);
    }
}

Fault read_fault(int signal, const siginfo_t* info, const void* context, std::uintptr_t& sp) {
    Fault fault;
    fault.signal = signal;
    fault.code = info->si_code;
    fault.address = reinterpret_cast<std::uintptr_t>(info->si_addr);
    const auto* uc = static_cast<const ucontext_t*>(context);
#if defined(__x86_64__)
    fault.pc = static_cast<std::uintptr_t>(uc->uc_mcontext.gregs[REG_RIP]);
    fault.access = static_cast<unsigned long>(uc->uc_mcontext.gregs[REG_ERR]);
    sp = static_cast<std::uintptr_t>(uc->uc_mcontext.gregs[REG_RSP]);
#elif defined(__aarch64__)
    fault.pc = static_cast<std::uintptr_t>(uc->uc_mcontext.pc);
    sp = static_cast<std::uintptr_t>(uc->uc_mcontext.sp);
#else
    (void)uc;
    sp = 0;
#endif
    return fault;
}

bool is_stack_overflow(const Fault& fault, std::uintptr_t sp) {
    if (fault.signal != SIGSEGV || fault.code <= 0 || sp == 0) return false;
    const std::uintptr_t distance = fault.address > sp ? fault.address - sp : sp - fault.address;
    return distance < overflow_reach;
}

void on_fault(int signal, siginfo_t* info, void* context) {
    const int saved_errno = errno;
    // Reporting must not hang the process: should it stall, the alarm ends it.
    ::alarm(30);
    std::uintptr_t sp = 0;
    const Fault fault = read_fault(signal, info, context, sp);
    if (!is_stack_overflow(fault, sp)) {
        static char buffer[1024];
        detail::Text description(buffer, sizeof buffer);
        put_description(description, fault);
        report(description.view());
        detail::wait_for_report_written();
    }
    // The handler was reset to the default on entry: raised again, the signal takes its default
    // course as soon as the handler returns, whatever sent it.
    errno = saved_errno;
    ::raise(signal);
}

}  // namespace

std::string describe(const Fault& fault) {
    char buffer[1024];
    detail::Text out(buffer, sizeof buffer);
    put_description(out, fault);
    return std::string(out.view());
}

void install() {
    // One alternate stack per installing thread, kept until the thread ends; then it is handed
    // back before it is freed.
    struct AltStack {
        void* memory = nullptr;
        ~AltStack() {
            if (memory == nullptr) return;
            stack_t off{};
            off.ss_flags = SS_DISABLE;
            ::sigaltstack(&off, nullptr);
            std::free(memory);
        }
    };
    static thread_local AltStack kept;
    if (kept.memory == nullptr) {
        stack_t alt{};
        alt.ss_sp = kept.memory = std::malloc(alt_stack_size);
        alt.ss_size = alt_stack_size;
        if (alt.ss_sp != nullptr) ::sigaltstack(&alt, nullptr);
    }

    struct sigaction action {};
    action.sa_sigaction = &on_fault;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_RESETHAND;
    sigemptyset(&action.sa_mask);
    for (int s : signals) ::sigaction(s, &action, nullptr);
}

}  // namespace vantel::crash::fault
