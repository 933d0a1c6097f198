// A suite on the harness whose cases hold what an interrupt or an early
// end must clean up, for a driver to start and end in the ways a run ends.
// - holds_a_child_and_a_directory: a temporary directory and a running
//   child process; the child writes its process id into the directory, so
//   that a driver knows when the case is under way and which process must
//   not survive.
// - passes_or_fails_when_released: waits for a file "release" in the
//   temporary directory, then passes, or fails if the file says "fail".
// - runs_a_short_child: starts a child that ends at once and checks its
//   exit code.

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "harness/case.hpp"
#include "harness/short_names.hpp"
#include "harness/main.hpp"
#include "platform/environment.hpp"
#include "platform/interrupt.hpp"
#include "platform/process.hpp"
#include "platform/self.hpp"
#include "platform/temp_dir.hpp"
#include "platform/text.hpp"

extern const harness::case_descriptor holds_a_child_and_a_directory_case;
extern const harness::case_descriptor passes_or_fails_when_released_case;
extern const harness::case_descriptor runs_a_short_child_case;

static const harness::case_descriptor* const cases[] = {&holds_a_child_and_a_directory_case,
                                                        &passes_or_fails_when_released_case, &runs_a_short_child_case};

int main(int argc, char** argv) {
    // A driver that tests a cleanup which hangs sets a short bound, so that
    // it does not wait out the real one; test_main's own call then does
    // nothing. The driver never starts this suite with a standard stream
    // closed, so the descriptors the interrupt opens come after them, as
    // test_main would have them.
    if (const auto bound = platform::get_environment("INTERRUPTED_SUITE_CLEANUP_BOUND_MS")) {
        platform::end_cleanly_on_interrupt(std::chrono::milliseconds(std::stoi(*bound)));
    }
    harness::test_main_static(cases, argc, argv);
    return 0;
}

namespace {

// The child programs are built into the same directory as this suite.
platform::process_command child_command(const char* name) {
    platform::process_command command;
    command.program = must_succeed(platform::current_executable_path()).parent_path() /
                      (std::string("child_") + name + HANDOFF_EXECUTABLE_SUFFIX);
    return command;
}

}  // namespace

// The child outlasts any sensible wait for the driver's signal, however
// loaded the machine; it is bounded only so that a broken run still ends.
HARNESS_CASE(holds_a_child_and_a_directory) {
    const auto directory = must_succeed(platform::temp_dir::create());
    auto command = child_command("write_pid_and_wait");
    command.arguments = {platform::lossy_path_text(directory.path() / "child.pid"), "120000"};
    const auto run = must_succeed(platform::run_captured(command));
    require_equal(run.exit_code.value_or(-1), 0);
}

HARNESS_CASE(passes_or_fails_when_released) {
    const auto release = std::filesystem::temp_directory_path() / "release";
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    std::error_code error;
    while (!std::filesystem::exists(release, error) && std::chrono::steady_clock::now() < give_up) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    std::string verdict;
    std::ifstream(release) >> verdict;
    require(verdict != "fail", "released with {}", verdict);
}

HARNESS_CASE(runs_a_short_child) {
    auto command = child_command("exit_code");
    command.arguments = {"0"};
    const auto run = must_succeed(platform::run_captured(command));
    require_equal(run.exit_code.value_or(-1), 0);
}
