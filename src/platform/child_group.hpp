#pragma once
// POSIX: the process groups of started children, so that a time limit, an
// interrupt or our own death ends every process a child started too, and
// Ctrl-Z stops them with us.

#include <sys/types.h>

namespace platform::detail {

// Starts the guard: a process that outlives this one only to kill every
// tracked run group and the children's shared group once this process
// has ended, however it ended (even SIGKILL). Call once, before any other
// thread exists (it forks), with the signals that would end the guard
// blocked: it keeps the mask it is forked with, and a Ctrl-C meant for us
// could reach it before it has a process group of its own.
void start_child_guard() noexcept;

// For a process that its parent ends by its process group: the guard is
// forked only when it is first needed, by start_guard_if_due.
void guard_from_the_first_run_group() noexcept;

// Starts the guard, once, when guard_from_the_first_run_group asked for it:
// called before a child that will lead a run group of its own starts, from
// any thread.
void start_guard_if_due() noexcept;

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
