#pragma once
// A shared library the program calls without linking it: its entry points are stubs (made at
// build time by gen/make_stubs.py from the library's own symbol table) that open it on the
// first call. A run that never calls into it never maps it, nor what it pulls in.
#include <atomic>
#include <cstdint>
#include <mutex>

namespace vantel_lazy {

// One library's stubs: constant-initialised, so a stub may run before any static constructor.
struct Library {
    const char* name;        // as a person knows it, for the sentence when it is missing
    const char* soname;      // what is opened
    const char* needed_for;  // the sentence's end: what needs it ("text needs it")
    const char* names;       // the entry points' names, each ended by a NUL
    const std::uint32_t* offsets;
    // Entry points [0, functions) are functions, the rest the library's function-pointer variables.
    std::uint32_t functions;
    std::uint32_t count;
    // Per entry point: empty until resolved, then the function's (or the variable's) address.
    void** slots;
    std::atomic<void*> handle{nullptr};
    std::mutex opening;
};

}  // namespace vantel_lazy

// Opens the library unless open, fills entry point `index`'s slot and answers where the call
// goes. A library that cannot be opened, or lacks the entry point, ends the program with a
// sentence naming it: the call cannot be made.
extern "C" void* vantel_lazy_resolve(vantel_lazy::Library* library, std::uint32_t index) noexcept;
