#include <cstdlib>
#include <iostream>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "harness/main.hpp"
#include "platform/environment.hpp"
#include "platform/interrupt.hpp"
#include "platform/program_arguments.hpp"
#include "platform/standard_streams.hpp"

namespace harness {

namespace {

// A command line that cannot be read is a wrong command line: status 101.
std::optional<std::vector<std::string>> read_arguments(int argc, char** argv) {
    try {
        return platform::program_arguments(argc, argv);
    } catch (const std::system_error& error) {
        std::cerr << "error: " << error.what() << "\n" << std::flush;
        return std::nullopt;
    }
}

}  // namespace

void test_main_static(case_table table, int argc, char** argv) {
    // First: no thread may exist before it (see there).
    platform::end_cleanly_on_interrupt();
    platform::use_binary_standard_streams();
    if (const auto problems = detail::case_table_problems(table); !problems.empty()) {
        std::cerr << problems << std::flush;
        std::exit(101);
    }
    const auto arguments = read_arguments(argc, argv);
    if (!arguments) std::exit(101);
    const environment_view environment = [](std::string_view name) { return platform::get_environment(name); };
    const int status = run(table, *arguments, environment, std::cout, std::cerr);
    if (status == 0) return;
    std::cout.flush();
    std::cerr.flush();
    std::exit(101);
}

}  // namespace harness
