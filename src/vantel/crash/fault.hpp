#pragma once
// The fault handlers: the report of a processor fault or an abort. SIGSEGV, SIGBUS, SIGILL,
// SIGFPE and SIGABRT are reported, then take their default course (the process ends). A stack
// overflow is left to the system unreported.
#include <cstdint>
#include <string>

namespace vantel::crash::fault {

// Installs the handlers and an alternate signal stack for the calling thread (a stack overflow
// can only be told apart on a thread that has one).
void install();

// What a fault signal tells about the failure.
struct Fault {
    int signal = 0;
    int code = 0;                // si_code
    std::uintptr_t pc = 0;       // the faulting instruction
    std::uintptr_t address = 0;  // si_addr: the accessed address of a memory fault
    unsigned long access = 0;    // the page-fault error bits (x86-64: 2 write, 16 fetch)
};

// "{kind} ({signal name}) in {place}{detail}", such as
// "access violation (SIGSEGV) in vantel+0x1a2b0, writing 0x0".
std::string describe(const Fault& fault);

}  // namespace vantel::crash::fault
