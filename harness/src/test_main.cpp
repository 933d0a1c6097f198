#include <cstdlib>
#include <iostream>

#include "command_line.hpp"
#include "harness/main.hpp"
#include "platform/environment.hpp"
#include "platform/interrupt.hpp"
#include "stdio_mode.hpp"

namespace harness {

void test_main_static(case_table table, int argc, char** argv) {
    // First: no thread may exist before it (see there).
    platform::end_cleanly_on_interrupt();
    use_binary_stdio();
    const auto arguments = process_arguments(argc, argv);
    const environment_view environment = [](std::string_view name) { return platform::get_environment(name); };
    const int status = run(table, arguments, environment, std::cout, std::cerr);
    if (status == 0) return;
    std::cout.flush();
    std::cerr.flush();
    std::exit(101);
}

}  // namespace harness
