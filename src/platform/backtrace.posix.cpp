#include <errno.h>
#include <execinfo.h>
#include <link.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "platform/backtrace.hpp"

namespace platform {

namespace {

// Where the executable itself is loaded: the first object that
// dl_iterate_phdr reports, in a dynamic and in a static executable alike.
std::uintptr_t executable_load_address() {
    std::uintptr_t base = 0;
    dl_iterate_phdr(
        [](dl_phdr_info* info, std::size_t, void* out) {
            *static_cast<std::uintptr_t*>(out) = info->dlpi_addr;
            return 1;  // the first object is enough
        },
        &base);
    return base;
}

// A static executable has no dynamic symbol table, so glibc names neither
// the object nor an offset ("[0x7f...]"), and a randomised address alone
// cannot be resolved afterwards. Such a frame gets the form glibc gives a
// frame of a dynamic executable, "program(+offset) [address]", which
// addr2line resolves.
std::string frame_line(const char* symbol, void* frame, std::uintptr_t base) {
    if (symbol != nullptr && symbol[0] != '[') return symbol;
    const auto address = reinterpret_cast<std::uintptr_t>(frame);
    char line[512];
    std::snprintf(line, sizeof line, "%s(+0x%jx) [%p]", program_invocation_name,
                  static_cast<std::uintmax_t>(address - base), frame);
    return line;
}

}  // namespace

std::vector<std::string> capture_backtrace() {
    void* frames[64];
    const int count = ::backtrace(frames, 64);
    std::vector<std::string> lines;
    // glibc's symbols come from the dynamic symbol table; static functions
    // show as offsets into the binary, which addr2line resolves.
    std::unique_ptr<char*, decltype(&std::free)> symbols(backtrace_symbols(frames, count), &std::free);
    const std::uintptr_t base = executable_load_address();
    // The list starts where this function returns to. A sanitizer's own
    // backtrace() puts a frame of its own first, so the caller is found by
    // that address rather than assumed to be the second frame.
    void* const caller = __builtin_return_address(0);
    int first = 1;
    for (int i = 0; i < count; ++i)
        if (frames[i] == caller) {
            first = i;
            break;
        }
    for (int i = first; i < count; ++i)
        lines.push_back(frame_line(symbols ? symbols.get()[i] : nullptr, frames[i], base));
    return lines;
}

}  // namespace platform
