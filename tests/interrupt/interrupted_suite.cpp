// A suite on the harness whose one case holds what an interrupt must clean
// up: a temporary directory and a running child process. The child writes
// its process id into the directory, so that a driver knows when the case
// is under way and which process must not survive.

#include <string>

#include "harness/case.hpp"
#include "harness/short_names.hpp"
#include "harness/main.hpp"
#include "platform/process.hpp"
#include "platform/self.hpp"
#include "platform/temp_dir.hpp"
#include "platform/text.hpp"

extern const harness::case_descriptor holds_a_child_and_a_directory_case;

static const harness::case_descriptor* const cases[] = {&holds_a_child_and_a_directory_case};

int main(int argc, char** argv) {
    harness::test_main_static(cases, argc, argv);
    return 0;
}

// The child outlasts any sensible wait for the driver's signal, however
// loaded the machine; it is bounded only so that a broken run still ends.
HARNESS_CASE(holds_a_child_and_a_directory) {
    const auto directory = must_succeed(platform::temp_dir::create());
    platform::process_command command;
    // The child programs are built into the same directory as this suite.
    command.program = must_succeed(platform::current_executable_path()).parent_path() /
                      ("child_write_pid_and_wait" HANDOFF_EXECUTABLE_SUFFIX);
    command.arguments = {platform::lossy_path_text(directory.path() / "child.pid"), "120000"};
    const auto run = must_succeed(platform::run_captured(command));
    require_equal(run.exit_code.value_or(-1), 0);
}
