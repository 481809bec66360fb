#include <cxxabi.h>
#include <dlfcn.h>
#include <execinfo.h>

#include <cstdlib>
#include <cstring>
#include <memory>

#include "vantel/crash/crash.hpp"
#include "vantel/crash/text.hpp"

namespace vantel::crash {

namespace detail {

void put_place(Text& out, std::uintptr_t address) {
    Dl_info info{};
    if (::dladdr(reinterpret_cast<void*>(address), &info) != 0 && info.dli_fname != nullptr &&
        info.dli_fname[0] != '\0') {
        const char* name = std::strrchr(info.dli_fname, '/');
        name = name ? name + 1 : info.dli_fname;
        out.put(std::string_view(name, ::strnlen(name, 260)));
        out.put('+');
        out.put_hex(address - reinterpret_cast<std::uintptr_t>(info.dli_fbase));
        return;
    }
    out.put_hex(address);
    out.put(", in no module");
}

// The walk goes through glibc's backtrace (the unwinder of the C++ runtime, which follows the
// signal frame of a fault into the faulting code) and names frames through the dynamic symbol
// table; the executable is linked with -rdynamic so that its own functions are named.
void put_stack(Text& out) {
    constexpr int max_frames = 256;
    void* frames[max_frames];
    const int count = ::backtrace(frames, max_frames);
    for (int i = 0; i < count; ++i) {
        const auto pc = reinterpret_cast<std::uintptr_t>(frames[i]);
        out.put_dec_width(static_cast<std::uint64_t>(i), 4);
        out.put(": ");
        Dl_info info{};
        // A return address can lie past the end of its caller (a call that never returns):
        // the call instruction is one byte back.
        const std::uintptr_t lookup = (i > 0 && pc > 0) ? pc - 1 : pc;
        if (::dladdr(reinterpret_cast<void*>(lookup), &info) != 0 && info.dli_sname != nullptr &&
            info.dli_sname[0] != '\0') {
            int status = -1;
            char* demangled = abi::__cxa_demangle(info.dli_sname, nullptr, nullptr, &status);
            out.put(status == 0 && demangled ? demangled : info.dli_sname);
            std::free(demangled);
        } else {
            put_place(out, pc);
        }
        out.put('\n');
    }
}

}  // namespace detail

std::string place(std::uintptr_t address) {
    char buffer[512];
    detail::Text out(buffer, sizeof buffer);
    detail::put_place(out, address);
    return std::string(out.view());
}

std::string stack() {
    static constexpr std::size_t capacity = 1 << 18;
    auto buffer = std::make_unique<char[]>(capacity);
    detail::Text out(buffer.get(), capacity);
    detail::put_stack(out);
    return std::string(out.view());
}

}  // namespace vantel::crash
