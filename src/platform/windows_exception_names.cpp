#include "windows_exception_names.hpp"

#include "platform/process.hpp"

#include <cstdio>

namespace platform {

namespace {

struct exception_name {
    std::uint32_t code;
    const char* name;
};

// The exception codes a crashing program ends with (winnt.h and ntstatus.h
// names). abort() in the Microsoft runtimes ends with 3 or, through
// __fastfail, with STATUS_STACK_BUFFER_OVERRUN.
constexpr exception_name known[] = {
    {0x80000002U, "EXCEPTION_DATATYPE_MISALIGNMENT"},
    {0x80000003U, "EXCEPTION_BREAKPOINT"},
    {0xC0000005U, "EXCEPTION_ACCESS_VIOLATION"},
    {0xC0000006U, "EXCEPTION_IN_PAGE_ERROR"},
    {0xC000001DU, "EXCEPTION_ILLEGAL_INSTRUCTION"},
    {0xC0000025U, "EXCEPTION_NONCONTINUABLE_EXCEPTION"},
    {0xC000008CU, "EXCEPTION_ARRAY_BOUNDS_EXCEEDED"},
    {0xC000008EU, "EXCEPTION_FLT_DIVIDE_BY_ZERO"},
    {0xC0000094U, "EXCEPTION_INT_DIVIDE_BY_ZERO"},
    {0xC0000095U, "EXCEPTION_INT_OVERFLOW"},
    {0xC0000096U, "EXCEPTION_PRIV_INSTRUCTION"},
    {0xC00000FDU, "EXCEPTION_STACK_OVERFLOW"},
    {0xC000013AU, "STATUS_CONTROL_C_EXIT"},
    {0xC0000374U, "STATUS_HEAP_CORRUPTION"},
    {0xC0000409U, "STATUS_STACK_BUFFER_OVERRUN"},
};

}  // namespace

namespace detail {

const char* windows_exception_name(std::uint32_t code) noexcept {
    for (const auto& each : known) {
        if (each.code == code) return each.name;
    }
    return nullptr;
}

}  // namespace detail

std::optional<std::string> describe_windows_exception(std::uint32_t exit_code) {
    // Named as the abort is on POSIX and in-process.
    if (exit_code == detail::aborted_exit_code) return std::string("SIGABRT (aborted)");
    char hex[16];
    std::snprintf(hex, sizeof hex, "0x%08x", static_cast<unsigned>(exit_code));
    if (const char* name = detail::windows_exception_name(exit_code)) return std::string(name) + " (" + hex + ")";
    // Severity "error" in the system's own facility: an NTSTATUS failure,
    // which no program passes to exit on purpose (exit(-1) gives
    // 0xffffffff, which is not one).
    if ((exit_code & 0xFFFF0000U) == 0xC0000000U) return std::string("exception ") + hex;
    return std::nullopt;
}

}  // namespace platform
