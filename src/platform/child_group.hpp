#pragma once
// POSIX: the process group that started children join, so that an
// interrupted or killed run can end all of them (and what they started)
// with one kill.

#include <sys/types.h>

namespace platform::detail {

// 0 while end_cleanly_on_interrupt has not set one up: children then stay
// in our own group.
pid_t child_process_group() noexcept;

}  // namespace platform::detail
