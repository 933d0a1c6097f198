#pragma once
// Ending a run that is interrupted or killed without leaving its child
// processes and temporary directories behind.

namespace platform {

// From now on, SIGINT, SIGTERM and SIGHUP (Windows: Ctrl-C, Ctrl-Break and
// closing the console) stop every child process that run_captured and
// run_inheriting started, remove every temp_dir still alive, and then end
// this process the way that signal ends it by default (the shell reports
// 130, 143 or 129; on Windows the exit code is STATUS_CONTROL_C_EXIT). A
// second interrupt during that cleanup ends the process at once. Children
// started from now on also end within moments when this process is killed
// outright (SIGKILL, TerminateProcess).
//
// Call it once, first thing in main, before any other thread exists: on
// POSIX the signals are blocked in the calling thread, and every thread
// started later inherits that. Later calls do nothing. A signal that was
// ignored when the process started stays ignored (nohup, background jobs).
void end_cleanly_on_interrupt();

}  // namespace platform
