#pragma once
// Ending a run that is interrupted or killed without leaving its child
// processes and temporary directories behind.

#include <chrono>

namespace platform {

// How long an interrupt's cleanup may take before it is taken to hang.
inline constexpr std::chrono::milliseconds default_cleanup_bound = std::chrono::seconds(5);

// From now on, SIGINT, SIGTERM, SIGHUP and SIGQUIT (Windows: Ctrl-C,
// Ctrl-Break and closing the console) stop every child process that
// run_captured and run_inheriting started (POSIX: and every other child
// of this process, with what each leaves to it; see
// adopt_orphaned_descendants), remove every temp_dir still
// alive, and then end this process the way that signal ends it by default
// (the shell reports 130, 143, 129 or 131; on Windows the exit code is
// STATUS_CONTROL_C_EXIT). Further signals during that cleanup do not cut
// it short; only a cleanup that hangs (past `cleanup_bound`, or a third
// signal) is given up. Ctrl-Z (SIGTSTP) stops the children with this process, and
// SIGCONT continues them. Children started from now on also end within
// moments when this process is killed outright (SIGKILL, TerminateProcess).
//
// Call it once, first thing in main, before any other thread exists: on
// POSIX it sets SIGCHLD back to its default action and unblocks every
// signal (a parent may have left either otherwise), installs handlers for
// the signals above, and starts a thread that does the work the handlers
// hand it; the guard process that ends the children when this process is
// killed is forked just before the first child starts. No thread has a
// signal blocked, and exec resets a handled signal to its default action,
// so a program that a case starts by its own means (fork and exec, posix_spawn, system) begins with the
// signal state this process was given; a fork that does not exec begins
// with the default actions too. Later calls do nothing. A signal that was
// ignored when the process started stays ignored (nohup, background jobs).
void end_cleanly_on_interrupt(std::chrono::milliseconds cleanup_bound = default_cleanup_bound);

// For a process that its parent ends together with its tree, and whose
// interrupts its parent handles (a case's own process): sets up nothing
// now. On POSIX the tree its parent ends is its process group, which a
// child started by run_captured or run_watched leaves to lead a group of
// its own; so just before the first such child starts, the guard of
// end_cleanly_on_interrupt is forked, and once this process has ended,
// however it ended, it ends those children's groups. A process that starts
// none stays one process. On Windows nothing is needed: the job its parent
// put it in holds every process it starts. Call it instead of
// end_cleanly_on_interrupt, before this process starts any child.
void end_children_with_this_process() noexcept;

// For the thread that ran the cases, once they have ended: if an
// interrupt has begun (its cleanup ended them), waits for it to end the
// process, so that nothing a run does after its cases (tearing down its
// capture, reporting, exit) contends with the cleanup for the streams and
// reports it is closing. Returns at once otherwise.
void wait_if_interrupted() noexcept;

// What reports the run, told of the cleanup on the thread that runs it.
// stop_reporting is called first, before any child is stopped: the results
// of cases whose children the cleanup kills are not results of the run.
// finish_report is called last, once children and directories are gone,
// to close what the report has begun; should it hang (an output nobody
// reads), nothing is left behind by then.
void on_interrupt_report(void (*stop_reporting)(), void (*finish_report)()) noexcept;

// What an interrupt does before it ends the process, for the ways a run
// ends while cases still run (an output error, fail fast): stops every
// child and removes every temp_dir still alive, then returns. Nothing can
// be started afterwards. An interrupt that arrives meanwhile waits for it.
void clean_up_now() noexcept;

}  // namespace platform
