#pragma once
// Windows: the job object that started children join, so that an
// interrupted or killed run ends all of them (and what they started).

#include <windows.h>

namespace platform::detail {

// Puts a process started suspended into the job, when
// end_cleanly_on_interrupt has made one. A process that cannot join (an
// outer job forbids nesting) still runs, unguarded.
void place_in_child_job(HANDLE process) noexcept;

}  // namespace platform::detail
