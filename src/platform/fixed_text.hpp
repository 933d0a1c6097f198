#pragma once
// Text built into a fixed buffer without allocating or taking a lock, for
// code that runs in a signal handler or on a thread that has crashed.

#include <cstddef>
#include <cstdint>

namespace platform::detail {

struct fixed_text {
    char* out;
    std::size_t size;
    std::size_t used = 0;

    void add(const char* text) noexcept {
        while (*text != '\0' && used + 1 < size) out[used++] = *text++;
        out[used] = '\0';
    }
    void add_decimal(long value) noexcept {
        char digits[24];
        std::size_t count = 0;
        const bool negative = value < 0;
        unsigned long rest = negative ? 0UL - static_cast<unsigned long>(value) : static_cast<unsigned long>(value);
        do {
            digits[count++] = static_cast<char>('0' + rest % 10);
            rest /= 10;
        } while (rest != 0);
        if (negative) add("-");
        char reversed[24];
        for (std::size_t i = 0; i < count; ++i) reversed[i] = digits[count - 1 - i];
        reversed[count] = '\0';
        add(reversed);
    }
    void add_hex(std::uintptr_t value) noexcept {
        char digits[2 * sizeof value + 3] = "0x";
        std::size_t count = 2;
        bool started = false;
        for (int shift = static_cast<int>(8 * sizeof value) - 4; shift >= 0; shift -= 4) {
            const unsigned nibble = static_cast<unsigned>(value >> shift) & 0xFU;
            if (nibble == 0 && !started && shift != 0) continue;
            started = true;
            digits[count++] = "0123456789abcdef"[nibble];
        }
        digits[count] = '\0';
        add(digits);
    }
};

}  // namespace platform::detail
