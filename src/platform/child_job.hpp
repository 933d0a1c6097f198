#pragma once
// Windows: the job objects of started children, so that a time limit, an
// interrupt or our own death ends every process a child started too.

#include <windows.h>

#include "platform/unique_handle.hpp"

namespace platform::detail {

// A new job that ends every process in it when its last handle closes;
// none when Windows refuses one.
unique_handle make_killing_job() noexcept;

// Makes the job that children sharing our standard handles join: it
// lives as long as this process, and ends every process in it when this
// process ends, however it ends. Without it (an outer job forbids
// nesting) they go unguarded.
void make_child_job() noexcept;

// Ends every process in every job above and waits, a bounded time, until
// they are gone: files a dying child still holds open cannot be removed.
void end_every_child() noexcept;

// Puts a process started suspended into the job of children that share
// our standard handles, when end_cleanly_on_interrupt has made one. A
// process that cannot join (an outer job forbids nesting) still runs,
// unguarded.
void place_in_child_job(HANDLE process) noexcept;

// A job of its own for a captured run's child (started suspended), so
// that its time limit ends the whole tree of the run. The job ends what
// is left in it when its last handle closes, also when we die; it is
// tracked for an interrupt's cleanup while it lives. Call inside
// run_while_open. Returns null when no job could be made or joined: the
// child then joins the shared job as above.
HANDLE make_run_job(HANDLE process) noexcept;
// Ends every process in the run's job.
void end_run_job(HANDLE job) noexcept;
// Untracks and closes it, ending what is left in it.
void close_run_job(HANDLE job) noexcept;

}  // namespace platform::detail
