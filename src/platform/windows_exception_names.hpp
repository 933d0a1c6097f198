#pragma once
// The names of the exception codes a crashing Windows program ends with,
// in a table that builds on every OS so that its tests run everywhere.

#include <cstdint>

namespace platform::detail {

// The winnt.h or ntstatus.h name of `code`, or null for a code not in the
// table. Neither allocates nor locks: a crash handler may call it.
const char* windows_exception_name(std::uint32_t code) noexcept;

}  // namespace platform::detail
