#pragma once
// The names of the exception codes a crashing Windows program ends with,
// in a table that builds on every OS so that its tests run everywhere.

#include <cstdint>

namespace platform::detail {

// The winnt.h or ntstatus.h name of `code`, or null for a code not in the
// table. Neither allocates nor locks: a crash handler may call it.
const char* windows_exception_name(std::uint32_t code) noexcept;

// The exit code a case's own process ends with when it aborts (abort(),
// std::terminate): the C runtime's own is 3, which exit(3) gives too. One
// of the codes the system leaves to applications (customer bit set,
// severity error), so that no status of the system reads as it.
inline constexpr std::uint32_t aborted_exit_code = 0xE0000003U;

}  // namespace platform::detail
