#include "execution/case_process_child.hpp"

#include <cstdio>
#include <system_error>
#include <iostream>

#include "ending/process_end.hpp"
#include "ending/run_ending.hpp"
#include "execution/capture.hpp"
#include "results/case_endings.hpp"
#include "platform/output_file.hpp"
#include "execution/case_context.hpp"
#include "execution/case_execution.hpp"
#include "execution/case_result_record.hpp"
#include "execution/left_processes_of_case.hpp"
#include "results/failure_report.hpp"
#include "platform/interrupt.hpp"
#include "platform/left_processes.hpp"
#include "platform/process.hpp"
#include "platform/standard_streams.hpp"
#include "platform/thread.hpp"

namespace harness {

int run_case_process(case_table table, const case_process_request& request, std::ostream& err) {
    const case_descriptor* descriptor = nullptr;
    for (const case_descriptor* each : table)
        if (each->name == request.case_name) descriptor = each;
    if (descriptor == nullptr) {
        err << "error: no case is named `" << request.case_name << "`\n" << std::flush;
        return failure_status;
    }
    // Its parent ends it with its tree and handles the interrupts; what the
    // case starts must end with that tree too.
    platform::end_children_with_this_process();
    // A daemon the case starts (a double fork into a session of its own)
    // leaves the tree its parent ends: it becomes ours instead, and ends
    // with the case below.
    platform::adopt_orphaned_descendants();
    // Raw bytes, as a case's output is in-process, whichever entry the
    // suite's main called.
    platform::use_binary_standard_streams();
    // Unbuffered, so that what the case printed before it crashed or ended
    // the process is in the pipe, not lost in a buffer.
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    // A crash must end the process, not wait in a debugger for nobody.
    platform::end_at_once_on_unhandled_fault();
    const stream_routing routed_streams;
    detail::backtraces_enabled.store(request.backtraces);
    // A failed check that escapes a thread the case started names itself
    // before the process aborts, as in-process.
    const terminate_names_the_cause names_escaped_failures(terminate_causes_named::escaped_checks);

    // Its output goes straight to our standard streams, which the run
    // captures (or passes through) as a whole.
    const execution_settings settings{false, request.measure_time, request.measure_bench};
    case_execution execution;
    bool finished = false;
    const auto run = [&] {
        platform::set_current_thread_name(descriptor->name);
        execution = execute_case(*descriptor, settings);
        finished = true;
    };
    // On a thread like in-process, with the same stack size and name.
    try {
        platform::start_thread(request.stack_bytes, run).join();
    } catch (const platform::thread_spawn_error&) {
        run();
    }
    case_result_record record;
    if (finished) {
        record = {execution.kind, std::move(execution.message), execution.exec_time, execution.bench,
                  std::move(execution.first_failure), take_unwritten_failure_reports()};
    } else {
        // The thread ended without returning: under wine that is what a
        // stack overflow does to it, without a word.
        record.kind = outcome_kind::failed_with_message;
        record.message = "the case's thread ended before the case finished";
    }
    std::cout.flush();
    // What the case started and left running ends with it, named in its
    // output. Nothing here waits for a child any more.
    const auto left = platform::end_left_processes();
    for (const auto& process : left) err << case_endings::left_running(process.id, process.command_line);
    if (request.fail_on_left_processes)
        fail_for_left_processes(record.kind, record.message, left.size());
    std::cerr.flush();
    err.flush();
    try {
        platform::output_file out(request.result_file, platform::output_mode::truncate,
                                  "cannot write the case's result");
        out.stream() << case_result_record_text(record);
        return out.close() ? 0 : failure_status;
    } catch (const std::system_error&) {
        return failure_status;
    }
}

}  // namespace harness
