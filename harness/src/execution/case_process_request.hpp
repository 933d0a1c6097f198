#pragma once
// The command line of a case's own process: which case it runs, where it
// writes its result, what it measures, and the run's settings it needs.
// The run writes it, the child (the same executable) reads it, and reads
// no settings of its own.

#include <cstddef>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace harness {

struct case_process_request {
    std::string case_name;
    std::filesystem::path result_file;
    bool measure_time = false;
    bool measure_bench = false;
    bool backtraces = false;
    // The stack size of the case's thread.
    std::size_t stack_bytes = 0;
    // What the case leaves running fails it.
    bool fail_on_left_processes = false;
};

// The child's arguments, after the program name.
std::vector<std::string> case_process_arguments(const case_process_request& request);

// What `arguments` (program name first) ask of a case's process, or none
// when they are not such a process's: then the process is an ordinary run.
std::optional<case_process_request> read_case_process_request(std::span<const std::string> arguments);

}  // namespace harness
