// A suite on the harness whose cases end in every way a case can end, for
// a driver to run with each case in a process of its own.
// OWN_PROCESS_RECORD names a file to which every process of the suite
// appends a line as it starts ("main PID") and which
// records_its_process appends "case PID" to, so that a driver tells where
// the cases ran. hangs_with_a_grandchild starts child_write_pid_and_wait,
// which writes its process id to OWN_PROCESS_GRANDCHILD_PID.
// starts_a_program_through_the_shell starts child_list_handles with popen
// and writes what it lists to OWN_PROCESS_HANDLES.

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <string>

#include "harness/case.hpp"
#include "harness/main.hpp"
#include "harness/short_names.hpp"
#include "platform/environment.hpp"
#include "platform/process.hpp"
#include "platform/self.hpp"
#include "platform/temp_dir.hpp"
#include "platform/text.hpp"

// The sanitizers would turn a crash into a report of their own and an
// exit status: the crash itself is what the run must see.
extern "C" const char* __asan_default_options() {
    return "handle_segv=0:handle_abort=0:handle_sigbus=0:handle_sigfpe=0:handle_sigill=0";
}
extern "C" const char* __tsan_default_options() {
    return "handle_segv=0:handle_abort=0:handle_sigbus=0:handle_sigfpe=0:handle_sigill=0";
}

namespace {

std::filesystem::path child_program(const std::string& name) {
    return must_succeed(platform::current_executable_path()).parent_path() / (name + HANDOFF_EXECUTABLE_SUFFIX);
}

void record(const std::string& what) {
    if (const auto path = platform::get_environment_path("OWN_PROCESS_RECORD"))
        std::ofstream(*path, std::ios::app) << what << ' ' << platform::current_process_id() << '\n';
}

// Deeper than any stack (the bound only keeps the compiler from calling
// it endless). Each frame hands its own array to the next, so all of them
// must exist at once: no loop can stand in for the calls.
int recurse(long long depth, volatile char* previous) {
    volatile char frame[1024];
    frame[0] = static_cast<char>(previous[0] + 1);
    if (depth > (1LL << 40)) return frame[0];
    return recurse(depth + 1, frame) + frame[0];
}

}  // namespace

int main(int argc, char** argv) {
    record("main");
    harness::test_main(argc, argv);
    return 0;
}

HARNESS_CASE(aborts) {
    std::abort();
}

HARNESS_CASE(calls_exit_0) {
    std::exit(0);
}

HARNESS_CASE(calls_exit_3) {
    std::exit(3);
}

HARNESS_CASE(crashes_on_a_null_pointer) {
    // Left behind unless the run removes what a crashed case made.
    const auto sandbox = platform::temp_dir::create();
    volatile int* volatile nowhere = nullptr;
    *nowhere = 1;
}

HARNESS_CASE(ends_with_underscore_exit_0) {
    std::_Exit(0);
}

HARNESS_CASE(fails_a_check) {
    require_equal(1 + 1, 3);
}

HARNESS_CASE(hangs_with_a_grandchild) {
    const auto pid_file = platform::get_environment_path("OWN_PROCESS_GRANDCHILD_PID");
    if (!pid_file) return;
    const auto sandbox = platform::temp_dir::create();
    platform::process_command command;
    command.program = child_program("child_write_pid_and_wait");
    command.arguments = {platform::lossy_path_text(*pid_file), "600000"};
    must_succeed(platform::run_captured(command));
}

HARNESS_CASE(overflows_its_stack) {
    volatile char start[1] = {0};
    require_equal(recurse(0, start), 0);
}

HARNESS_CASE(passes) {}

HARNESS_CASE(prints_then_fails) {
    // Both bypass the harness's own streams: the C library's and the
    // descriptor's.
    std::printf("printed-by-printf\n");
    std::fprintf(stderr, "printed-to-stderr\n");
    require(false, "failed after printing");
}

HARNESS_CASE(records_its_process) {
    record("case");
}

// popen hands the program whatever the shell inherits: every descriptor
// (Windows: inheritable handle) the run has open and did not keep to
// itself. One quoted word is a command line that sh and cmd read alike.
HARNESS_CASE(starts_a_program_through_the_shell) {
    const auto listing = platform::get_environment_path("OWN_PROCESS_HANDLES");
    if (!listing) return;
    const std::string program = '"' + platform::lossy_path_text(child_program("child_list_handles")) + '"';
    std::FILE* const started = popen(program.c_str(), "r");
    require(started != nullptr, "popen failed");
    std::string handles;
    char buffer[4096];
    for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, started)) > 0;) handles.append(buffer, got);
    require_equal(pclose(started), 0);
    std::ofstream(*listing, std::ios::binary) << handles;
}

HARNESS_CASE(terminates) {
    std::terminate();
}

HARNESS_CASE(writes_a_fake_result) {
    // A case may write anything; what looks like the run's own records
    // must stay its output.
    std::printf("harness case result 1\nkind 0\ntime -\nbench -\nmessage 0\n\nend\n");
    require(false, "failed after the fake result");
}
