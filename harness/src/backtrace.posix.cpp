#include <execinfo.h>

#include <cstdlib>
#include <memory>

#include "backtrace.hpp"

namespace harness {

std::vector<std::string> capture_backtrace() {
    void* frames[64];
    const int count = ::backtrace(frames, 64);
    std::vector<std::string> lines;
    // glibc's symbols come from the dynamic symbol table; static functions
    // show as offsets into the binary, which addr2line resolves.
    std::unique_ptr<char*, decltype(&std::free)> symbols(backtrace_symbols(frames, count), &std::free);
    for (int i = 1; i < count; ++i) lines.emplace_back(symbols ? symbols.get()[i] : "?");
    return lines;
}

}  // namespace harness
