#pragma once
// POSIX: the process groups of started children, so that a time limit, an
// interrupt or our own death ends every process a child started too, and
// Ctrl-Z stops them with us.

#include <sys/types.h>

namespace platform::detail {

// The guard is a process that outlives this one only to kill every tracked
// run group and the children's shared group once this process has ended,
// however it ended (even SIGKILL).

// For a process that its parent ends by its process group: the guard is
// forked only when it is first needed, by start_guard_if_due.
void guard_from_the_first_run_group() noexcept;

// For a run's own process: the guard is forked only when it is first
// needed, just before the first child of any kind starts. Until then there
// is nothing for it to end, and a run that starts no child never forks it.
void guard_from_the_first_child() noexcept;

// Starts the guard, once, when one of the two above asked for it and this
// child is one it waits for: called before every child starts, from any
// thread, with whether the child will lead a run group of its own.
void start_guard_if_due(bool child_leads_group) noexcept;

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
