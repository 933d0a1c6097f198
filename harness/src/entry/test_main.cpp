#include <iostream>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "results/case_endings.hpp"
#include "execution/case_process_child.hpp"
#include "execution/case_process_request.hpp"
#include "harness/run.hpp"
#include "entry/registered_cases.hpp"
#include "ending/process_end.hpp"
#include "platform/environment.hpp"
#include "platform/interrupt.hpp"
#include "platform/left_processes.hpp"
#include "platform/program_arguments.hpp"
#include "platform/standard_streams.hpp"

namespace harness {

namespace {

// A command line that cannot be read is a wrong command line: the failure
// status.
std::optional<std::vector<std::string>> read_arguments(int argc, char** argv) {
    try {
        return platform::program_arguments(argc, argv);
    } catch (const std::system_error& error) {
        std::cerr << "error: " << error.what() << "\n" << std::flush;
        return std::nullopt;
    }
}

// Names each problem of the table on standard error and ends the process.
void refuse_table_with_problems(case_table table) {
    if (const auto problems = detail::case_table_problems(table); !problems.empty()) {
        std::cerr << problems << std::flush;
        end_process(failure_status);
    }
}

}  // namespace

void test_main_static(case_table table, int argc, char** argv) {
    test_main_static(table, argc, argv, main_settings{});
}

void test_main_static(case_table table, int argc, char** argv, const main_settings& settings) {
    // Before anything opens a file: a standard stream closed at start must
    // stay a failing stream, not become the first file opened, and a
    // report write to a closed pipe must be an error, not SIGPIPE.
    platform::prepare_standard_streams();
    platform::use_binary_standard_streams();
    const auto arguments = read_arguments(argc, argv);
    if (!arguments) end_process(failure_status);
    // Each value as the process holds it: the settings take a file's name
    // as it is and refuse text that is not valid Unicode themselves.
    const environment_view environment = [](std::string_view name) { return platform::get_environment_value(name); };
    // A child started to run one case of a run, recognised before anything
    // a run sets up: its parent has the guard and the interrupt handling,
    // and stops this process with its tree. It ends at once, without the
    // destructors of statics that a case's leftover threads may still be
    // using.
    if (const auto request = read_case_process_request(*arguments)) {
        end_process_without_exit_handlers(run_case_process(table, *request, std::cerr));
    }
    // Only the run's own process checks the table: its case processes run
    // the same executable, whose table it has already accepted, and each
    // would pay for sorting every name again.
    refuse_table_with_problems(table);
    // Before any thread exists (see there).
    platform::end_cleanly_on_interrupt();
    // Daemons a case starts come back to this process when their parents
    // end, so that the run can stop them when it ends (in-process) or
    // when their case's process has ended without stopping them itself.
    platform::adopt_orphaned_descendants();
    const int status = run(table, *arguments, environment, std::cout, std::cerr, settings);
    // Nothing a case started outlives the run. Which case started what is
    // not known here: each is named on standard error.
    for (const auto& left : platform::end_left_processes())
        std::cerr << case_endings::run_left_running(left.id, left.command_line);
    std::cerr.flush();
    if (status == 0) return;
    // Failed, stopped early (fail fast) or unable to report: cases may
    // still be running, and their tools and directories must not outlive
    // the process.
    end_process_after_failure();
}

}  // namespace harness
