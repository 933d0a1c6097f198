#pragma once
// A case's own process, its side: runs the one case the run asked for and
// hands its result back in a record file (case_result_record.hpp); what it
// prints goes to its standard streams, which the run captures.

#include <iosfwd>

#include "execution/case_process_request.hpp"
#include "harness/run.hpp"

namespace harness {

// Runs the case on a thread, as in-process, writes its record and returns
// the process's exit status: 0 once the record is written, the failure
// status when no case has the name (said on `err`) or the record could not
// be written.
// Changes process-wide state for the rest of the process's life (its
// standard streams binary and its output unbuffered, capture routing, crashes not held for a
// debugger, a guard for the children the case starts); std::terminate's
// handler only while the case runs, as in a run: the process exists
// for this one case. Call it before the process starts a child or thread.
int run_case_process(case_table table, const case_process_request& request, std::ostream& err);

}  // namespace harness
