#pragma once
// Text built without allocating, for the fault handler: a fixed buffer that drops what does not
// fit.
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace vantel::crash::detail {

class Text {
public:
    Text(char* buffer, std::size_t capacity) : buf_(buffer), cap_(capacity) {}

    void put(std::string_view s) {
        for (char c : s) put(c);
    }
    void put(char c) {
        if (len_ + 1 < cap_) buf_[len_++] = c;
        buf_[len_] = '\0';
    }
    void put_dec(std::uint64_t n) { put_dec_width(n, 0); }
    // Right-aligned in `width` characters.
    void put_dec_width(std::uint64_t n, int width) {
        char digits[24];
        int count = 0;
        do {
            digits[count++] = static_cast<char>('0' + n % 10);
            n /= 10;
        } while (n != 0);
        for (int i = count; i < width; ++i) put(' ');
        while (count > 0) put(digits[--count]);
    }
    // Lower-case hexadecimal with the 0x prefix.
    void put_hex(std::uint64_t n) {
        char digits[20];
        int count = 0;
        do {
            digits[count++] = "0123456789abcdef"[n & 0xF];
            n >>= 4;
        } while (n != 0);
        put("0x");
        while (count > 0) put(digits[--count]);
    }
    // Drops trailing white space.
    void trim_end() {
        while (len_ > 0 && (buf_[len_ - 1] == ' ' || buf_[len_ - 1] == '\t' || buf_[len_ - 1] == '\n' ||
                            buf_[len_ - 1] == '\r' || buf_[len_ - 1] == '\v' || buf_[len_ - 1] == '\f'))
            --len_;
        if (cap_ > 0) buf_[len_] = '\0';
    }

    std::string_view view() const { return {buf_, len_}; }
    const char* c_str() const { return buf_; }

private:
    char* buf_;
    std::size_t cap_;
    std::size_t len_ = 0;
};

// Writes the place of `address` (see crash::place).
void put_place(Text& out, std::uintptr_t address);
// Writes the calling thread's stack (see crash::stack).
void put_stack(Text& out);

}  // namespace vantel::crash::detail

namespace vantel::crash::detail {
// Waits, a few seconds at most, until a report that another thread is writing is on disk, so
// that a second failing thread does not end the process under it.
void wait_for_report_written();
}  // namespace vantel::crash::detail
