// A suite whose main calls harness::run itself, asking for processes of
// their own: each case's process is this program started again, and must
// run its one case through the same call. Its cases append "case PID" to
// the file ENDING_SUITE_RECORD names, and main appends "main PID".

#include <fstream>
#include <iostream>
#include <string>

#include "harness/case.hpp"
#include "harness/run.hpp"
#include "harness/short_names.hpp"
#include "platform/environment.hpp"
#include "platform/program_arguments.hpp"
#include "platform/self.hpp"

namespace {

void record(const std::string& what) {
    if (const auto path = platform::get_environment_path("ENDING_SUITE_RECORD"))
        std::ofstream(*path, std::ios::app) << what << ' ' << platform::current_process_id() << '\n';
}

}  // namespace

HARNESS_CASE(fails_a_check) {
    record("case");
    require_equal(1 + 1, 3);
}

HARNESS_CASE(passes) {
    record("case");
}

static const harness::case_descriptor* const cases[] = {&fails_a_check_case, &passes_case};

int main(int argc, char** argv) {
    record("main");
    harness::main_settings settings;
    settings.process_per_case = true;
    return harness::run(
        cases, platform::program_arguments(argc, argv),
        [](std::string_view name) { return platform::get_environment(name); }, std::cout, std::cerr, settings);
}
