#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>

#include "vantel_lazy/lazy.hpp"

namespace {

[[noreturn]] void give_up() {
    std::fflush(stdout);
    // Other threads may be running: no exit handlers, which would pull their objects away.
    std::_Exit(1);
}

void* open(vantel_lazy::Library& lib) {
    if (void* h = lib.handle.load(std::memory_order_acquire)) return h;
    std::lock_guard lock(lib.opening);
    if (void* h = lib.handle.load(std::memory_order_relaxed)) return h;
    // Global, as a linked library's symbols are to what it loads in turn.
    void* h = dlopen(lib.soname, RTLD_LAZY | RTLD_GLOBAL);
    if (h == nullptr) {
        const char* why = dlerror();
        std::fprintf(stderr, "vantel: %s could not be loaded (%s); %s.\n", lib.name, why != nullptr ? why : lib.soname,
                     lib.needed_for);
        give_up();
    }
    lib.handle.store(h, std::memory_order_release);
    return h;
}

}  // namespace

extern "C" void* vantel_lazy_resolve(vantel_lazy::Library* library, std::uint32_t index) noexcept {
    vantel_lazy::Library& lib = *library;
    void* handle = open(lib);
    const char* name = lib.names + lib.offsets[index];
    void* address = dlsym(handle, name);
    if (address == nullptr) {
        std::fprintf(stderr,
                     "vantel: %s (%s) has no %s, which this program calls: the installed library is older than "
                     "the one it was built with.\n",
                     lib.name, lib.soname, name);
        give_up();
    }
    std::atomic_ref<void*>(lib.slots[index]).store(address, std::memory_order_release);
    if (index < lib.functions) return address;
    // The library's own variable, read at every call: it may rewrite it after its first use.
    return std::atomic_ref<void*>(*static_cast<void**>(address)).load(std::memory_order_acquire);
}
