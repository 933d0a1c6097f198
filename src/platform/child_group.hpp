#pragma once
// POSIX: the process groups of started children, so that a time limit, an
// interrupt or our own death ends every process a child started too, and
// Ctrl-Z stops them with us.

#include <sys/types.h>

namespace platform::detail {

// The group that children sharing our standard streams join: the guard's,
// or 0 while end_cleanly_on_interrupt has not set one up (they then stay
// in our own group).
pid_t child_process_group() noexcept;

// A captured run's child leads a process group of its own: the run's
// tree. Track it (inside run_while_open, so that a cleanup either sees it
// or keeps it from starting) until the whole run is over.
void track_run_group(pid_t group) noexcept;
void forget_run_group(pid_t group) noexcept;

// Sends the signal to every tracked run group (and, for SIGKILL, the
// guard's group).
void signal_children(int signal) noexcept;

}  // namespace platform::detail
