#pragma once
// Processes that a run's cases started and left running: found and stopped
// when a case's process ends and when the run ends, daemons that left
// their process group and session included.

#include <cstdint>
#include <string>
#include <vector>

namespace platform {

// A process that was still running when it was stopped.
struct left_process {
    std::int64_t id = 0;
    // Its arguments joined by spaces, cut to a few hundred bytes (Windows:
    // its program's path, which is what Windows tells of any process);
    // empty where the system does not tell.
    std::string command_line;
};

// From now on, a process that this one started, however deep, and whose
// parent ends becomes a child of this process rather than of the system's
// first process (Linux: a child subreaper; Windows: this process joins a
// job of its own, which every process it starts joins too and which ends
// them all when this process ends), so that end_left_processes finds it.
// Process-wide, for good.
void adopt_orphaned_descendants() noexcept;

// Stops every child process of this one, and each child that stopping one
// leaves to this process, until none is left, and waits for them (reaps
// them); returns those that were still running. Only for a moment when
// nothing else in this process waits for a child of its own: a case's
// process once its case has returned, the run's process once its cases
// have. Bounded: a process that will not end is given up after a few
// seconds. A process is only ever signalled while it is known to be a child
// of this one (Linux: through a process descriptor, so a process id that
// was freed and reused meanwhile names nobody).
std::vector<left_process> end_left_processes() noexcept;

// The same for a moment of a run when no case runs but the one that just
// returned in this process, which nothing then waits for: what is found
// is that case's. The run's own helper (POSIX: the guard) is spared.
// Returns at once when this process has no child but that helper.
std::vector<left_process> end_processes_left_by_case() noexcept;

// The processes that hold either end of the pipe whose end `pipe_end` is,
// this process aside, stopped; returns them. For a pipe this process made
// for one child only: whatever holds it then descends from that child.
// Linux only; elsewhere none.
std::vector<left_process> stop_pipe_holders(int pipe_end) noexcept;

}  // namespace platform
