#pragma once
// The ends of the process, and the status a failed run ends it with. The
// only code of the harness that ends the process: a run, a case's own
// process and the process entry come here, each with the flush its end
// needs.

namespace harness {

// The status of a run that failed, however it ended; a case's own process
// that cannot hand over a result ends with it too.
inline constexpr int failure_status = 101;

// Ends the process the ordinary way (exit handlers, static destructors),
// once the standard streams are flushed: for an entry refused before any
// case ran.
[[noreturn]] void end_process(int status);

// Ends the process once the standard streams are flushed, without exit
// handlers or the destructors of statics, which threads a case left behind
// may still be using: for a case's own process, which exists for its one
// case.
[[noreturn]] void end_process_without_exit_handlers(int status) noexcept;

// A run ended early (a case crashed, ended the process or hung): its report
// is complete, but case threads are stuck or still running. Stops every
// tool and removes every temporary directory, flushes the standard streams
// and ends the process at once with the failure status, without exit
// handlers or destructors that would wait for those threads.
[[noreturn]] void end_process_after_early_end() noexcept;

// A run that failed or could not run (fail fast may have left cases
// running): the same cleanup, then exit with the failure status.
[[noreturn]] void end_process_after_failure();

}  // namespace harness
