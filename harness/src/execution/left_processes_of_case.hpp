#pragma once
// What a case left running when it ended: named in its output, stopped,
// and, when the run is told so, the case's failure.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "execution/case_execution.hpp"
#include "platform/left_processes.hpp"

namespace harness {

// A case that ended as `kind` and left `count` processes running fails
// for them when it passed: `kind` and `message` become that failure's.
void fail_for_left_processes(outcome_kind& kind, std::string& message, std::size_t count);

// Appends a line naming each process to the case's output and, with
// `fail` set, fails a case that passed (one that failed keeps its own
// reason; the lines tell the rest).
void note_left_processes(case_execution& execution, const std::vector<platform::left_process>& left, bool fail);

// Runs the case on this thread as execute_case does; when it ran alone,
// what it left running is stopped and noted (with capture off, written to
// standard error, where its output went).
case_execution execute_case_in_process(const case_descriptor& descriptor, const execution_settings& settings,
                                       bool fail_on_left_processes);

// An in-process case from its start on its thread to its end. In-process
// every case's processes are children of the run's one process, and none
// tells which case started it: only what is left when a case ends that
// ran alone, with no other case running at any moment of it, is known to
// be that case's. What cases running side by side leave is stopped and
// named at the run's end, as the run's.
class in_process_case_span {
public:
    in_process_case_span();
    in_process_case_span(const in_process_case_span&) = delete;
    in_process_case_span& operator=(const in_process_case_span&) = delete;
    ~in_process_case_span();

    // Ends the span: when the case ran alone, stops what it left and
    // returns it, before another case can start; else none.
    std::vector<platform::left_process> end() noexcept;

private:
    std::uint64_t started_as_ = 0;
    bool alone_at_start_ = false;
    bool ended_ = false;
};

}  // namespace harness
