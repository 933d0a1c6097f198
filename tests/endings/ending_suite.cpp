// A suite on the harness whose cases end in every way a case can end, for
// a driver to run in-process and with each case in a process of its own.
// Each case that ends badly first makes a temporary directory, which the
// run must remove however the case ends.
//
// Set by the driver:
// - ENDING_SUITE_TMP: where temporary directories go (wine gives a Windows
//   program the temporary directory of its registry, whatever TMP says in
//   the Unix environment that started it).
// - ENDING_SUITE_RECORD: a file to which every process of the suite appends
//   "main PID" as it starts, and records_its_process "case PID CHILDREN",
//   so that the driver tells where the case ran and how many processes its
//   process had started by then.
// - ENDING_SUITE_GRANDCHILD_PID: where the program that `hangs` starts
//   (child_write_pid_and_wait) writes its process id; without it, `hangs`
//   only sleeps.
// - ENDING_SUITE_DAEMON: "keep", "close" or "stay", ENDING_SUITE_DAEMON_PID and
//   ENDING_SUITE_DAEMON_THEN ("fail", "hang", "pass" or "meet"):
//   starts_a_daemon starts child_daemonize, whose daemon keeps the case's
//   output open or closes it, writes its process id there and sleeps for
//   ten minutes; the case then fails, hangs or passes, or (meet) passes
//   once ENDING_SUITE_MET exists, which meets_the_daemon writes once the
//   daemon's process id is there: the two cases then ran side by side.
//   Without them, the cases do nothing.
// - ENDING_SUITE_DETACHED_PID (Windows): starts_a_detached_program starts
//   child_write_pid_and_wait detached from its console, waits for it to
//   write its process id there, and passes; the_detached_program_is_gone,
//   run after it, fails while that process still runs.
// - ENDING_SUITE_HANDLES: where starts_a_program_through_the_shell writes
//   what the program it starts with popen (child_list_handles) holds open;
//   without it, the case does nothing.

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>

#if defined(_WIN32)
#include <io.h>
#include <windows.h>
#else
#include <unistd.h>
#endif

#include "execution/case_result_record.hpp"
#include "harness/case.hpp"
#include "harness/main.hpp"
#include "harness/print.hpp"
#include "harness/short_names.hpp"
#include "platform/environment.hpp"
#include "platform/process.hpp"
#include "platform/self.hpp"
#include "platform/temp_dir.hpp"
#include "platform/text.hpp"

// The sanitizers would turn a crash in a case's own process into a report
// of their own and an exit status: the crash itself is what the run must
// see. In-process the harness's handlers take the signals either way.
extern "C" const char* __asan_default_options() {
    return "handle_segv=0:handle_abort=0:handle_sigbus=0:handle_sigfpe=0:handle_sigill=0";
}
extern "C" const char* __tsan_default_options() {
    return "handle_segv=0:handle_abort=0:handle_sigbus=0:handle_sigfpe=0:handle_sigill=0";
}

extern const harness::case_descriptor aborts_case;
extern const harness::case_descriptor closes_every_descriptor_then_fails_case;
extern const harness::case_descriptor ends_with_underscore_exit_0_case;
extern const harness::case_descriptor exits_with_0_case;
extern const harness::case_descriptor exits_with_3_case;
extern const harness::case_descriptor fails_a_check_case;
extern const harness::case_descriptor hangs_case;
extern const harness::case_descriptor measures_two_speeds_case;
#if !defined(_WIN32)
extern const harness::case_descriptor meets_the_daemon_case;
#endif
extern const harness::case_descriptor overflows_the_stack_case;
extern const harness::case_descriptor passes_quickly_case;
extern const harness::case_descriptor prints_then_fails_case;
extern const harness::case_descriptor starts_a_program_through_the_shell_case;
#if !defined(_WIN32)  // the Windows C runtime used here has no quick_exit
extern const harness::case_descriptor quick_exits_case;
#endif
extern const harness::case_descriptor records_its_process_case;
extern const harness::case_descriptor segfaults_case;
#if !defined(_WIN32)
extern const harness::case_descriptor starts_a_daemon_case;
#else
extern const harness::case_descriptor starts_a_detached_program_case;
extern const harness::case_descriptor the_detached_program_is_gone_case;
#endif
extern const harness::case_descriptor terminates_case;
extern const harness::case_descriptor waits_long_case;
extern const harness::case_descriptor writes_a_fake_result_case;

// Ascending by name, as the harness expects its table.
static const harness::case_descriptor* const cases[] = {
    &aborts_case,
    &closes_every_descriptor_then_fails_case,
    &ends_with_underscore_exit_0_case,
    &exits_with_0_case,
    &exits_with_3_case,
    &fails_a_check_case,
    &hangs_case,
    &measures_two_speeds_case,
#if !defined(_WIN32)
    &meets_the_daemon_case,
#endif
    &overflows_the_stack_case,
    &passes_quickly_case,
    &prints_then_fails_case,
#if !defined(_WIN32)
    &quick_exits_case,
#endif
    &records_its_process_case,
    &segfaults_case,
#if !defined(_WIN32)
    &starts_a_daemon_case,
#else
    &starts_a_detached_program_case,
#endif
    &starts_a_program_through_the_shell_case,
    &terminates_case,
#if defined(_WIN32)
    &the_detached_program_is_gone_case,
#endif
    &waits_long_case,
    &writes_a_fake_result_case,
};

namespace {

void use_temporary_directory_of_driver() {
    const char* directory = std::getenv("ENDING_SUITE_TMP");
    if (directory == nullptr) return;
#if defined(_WIN32)
    _putenv_s("TMP", directory);
#else
    setenv("TMPDIR", directory, 1);
#endif
}

void record(const std::string& line) {
    if (const auto path = platform::get_environment_path("ENDING_SUITE_RECORD"))
        std::ofstream(*path, std::ios::app) << line << '\n';
}

// The processes whose parent is this one, counted from Linux's /proc
// ("PID (NAME) STATE PPID ...", where NAME may hold anything, so the fields
// are read after its last parenthesis); "?" where there is no such /proc.
std::string child_process_count() {
    std::error_code error;
    std::filesystem::directory_iterator entries("/proc", error);
    if (error || !std::filesystem::exists("/proc/self/stat")) return "?";
    const std::string self = std::to_string(platform::current_process_id());
    int count = 0;
    for (const auto& entry : entries) {
        std::ifstream stat(entry.path() / "stat");
        std::string line;
        if (!std::getline(stat, line) || line.rfind(')') == std::string::npos) continue;
        std::istringstream fields(line.substr(line.rfind(')') + 1));
        std::string state, parent;
        if (fields >> state >> parent && parent == self) ++count;
    }
    return std::to_string(count);
}

// Bounded only so that a broken run still ends.
void wait_for_file(const std::filesystem::path& path) {
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    std::error_code error;
    while (!std::filesystem::exists(path, error) && std::chrono::steady_clock::now() < give_up)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

// Bounded only so that a broken run still ends.
void wait_a_long_time() {
    std::this_thread::sleep_for(std::chrono::minutes(2));
}

// The clue a report must keep: what the case wrote before it went wrong.
void say_what_comes(const char* what) {
    harness::print(std::string("about to ") + what + "\n");
}

// Deeper than any stack (the bound only keeps the compiler from calling it
// endless). Each frame hands its own array to the next, so all of them
// must exist at once: no loop can stand in for the calls. Small frames:
// wine ends a thread unreported when the overflow's exception finds too
// little of the stack's last page left below the fault, which large
// frames leave to where they happen to fall.
int recurse(long long depth, volatile char* previous) {
    volatile char frame[256];
    frame[0] = static_cast<char>(previous[0] + 1);
    if (depth > (1LL << 40)) return frame[0];
    return recurse(depth + 1, frame) + frame[0];
}

constexpr auto slow_call = std::chrono::milliseconds(20);

void close_descriptor(int descriptor) {
#if defined(_WIN32)
    _close(descriptor);
#else
    close(descriptor);
#endif
}

}  // namespace

int main(int argc, char** argv) {
    record("main " + std::to_string(platform::current_process_id()));
    use_temporary_directory_of_driver();
    harness::test_main_static(cases, argc, argv);
    return 0;
}

HARNESS_CASE(passes_quickly) {
    say_what_comes("pass");
}

HARNESS_CASE(waits_long) {
    const auto sandbox = platform::temp_dir::create();
    wait_a_long_time();
}

HARNESS_CASE(segfaults) {
    const auto sandbox = platform::temp_dir::create();
    say_what_comes("write to an unmapped address");
    // Not null itself: UBSan would report a store to null before the fault.
    volatile std::uintptr_t unmapped = 16;
    *reinterpret_cast<volatile int*>(unmapped) = 1;
}

HARNESS_CASE(aborts) {
    const auto sandbox = platform::temp_dir::create();
    say_what_comes("abort");
    std::abort();
}

HARNESS_CASE(terminates) {
    const auto sandbox = platform::temp_dir::create();
    say_what_comes("terminate");
    try {
        throw std::runtime_error("nobody catches this");
    } catch (...) {
        std::terminate();
    }
}

HARNESS_CASE(overflows_the_stack) {
    const auto sandbox = platform::temp_dir::create();
    say_what_comes("overflow the stack");
    volatile char start[1] = {0};
    std::printf("%d\n", recurse(0, start));
}

HARNESS_CASE(exits_with_0) {
    const auto sandbox = platform::temp_dir::create();
    say_what_comes("exit");
    std::exit(0);
}

HARNESS_CASE(exits_with_3) {
    const auto sandbox = platform::temp_dir::create();
    say_what_comes("exit");
    std::exit(3);
}

#if !defined(_WIN32)
HARNESS_CASE(quick_exits) {
    const auto sandbox = platform::temp_dir::create();
    say_what_comes("quick_exit");
    std::quick_exit(4);
}
#endif

HARNESS_CASE(ends_with_underscore_exit_0) {
    const auto sandbox = platform::temp_dir::create();
    say_what_comes("_Exit");
    std::_Exit(0);
}

HARNESS_CASE(hangs) {
    const auto sandbox = platform::temp_dir::create();
    // Every way a case prints, each of which its report must keep.
    std::cout << "hangs through std::cout" << std::endl;
    std::printf("hangs through printf\n");
    std::cerr << "hangs through std::cerr\n";
    say_what_comes("hang");
    const auto pid_file = platform::get_environment_path("ENDING_SUITE_GRANDCHILD_PID");
    if (!pid_file) {
        wait_a_long_time();
        return;
    }
    platform::process_command command;
    command.program = must_succeed(platform::current_executable_path()).parent_path() /
                      (std::string("child_write_pid_and_wait") + HANDOFF_EXECUTABLE_SUFFIX);
    command.arguments = {platform::lossy_path_text(*pid_file), "600000"};
    must_succeed(platform::run_captured(command));
}

// Closes every descriptor it can, the standard ones first, as a program
// that detaches from its terminal does, and then fails. Run only in a
// process of its own: in-process it would close the run's descriptors.
HARNESS_CASE(closes_every_descriptor_then_fails) {
    for (int descriptor = 0; descriptor < 4096; ++descriptor) close_descriptor(descriptor);
    require(false, "failed after closing every descriptor");
}

#if !defined(_WIN32)
HARNESS_CASE(starts_a_daemon) {
    const auto keeps = platform::get_environment("ENDING_SUITE_DAEMON");
    const auto pid_file = platform::get_environment_path("ENDING_SUITE_DAEMON_PID");
    if (!keeps || !pid_file) return;
    const auto sandbox = platform::temp_dir::create();
    platform::process_command command;
    command.program = must_succeed(platform::current_executable_path()).parent_path() /
                      (std::string("child_daemonize") + HANDOFF_EXECUTABLE_SUFFIX);
    command.arguments = {*keeps, platform::lossy_path_text(*pid_file), "600000"};
    require_equal(must_succeed(platform::run_inheriting(command)), std::optional<std::int32_t>(0));
    const auto then = platform::get_environment("ENDING_SUITE_DAEMON_THEN").value_or("fail");
    if (then == "hang") wait_a_long_time();
    if (then == "pass") return;
    if (then == "meet") {
        if (const auto met = platform::get_environment_path("ENDING_SUITE_MET")) wait_for_file(*met);
        return;
    }
    require(false, "failed after starting a daemon");
}

HARNESS_CASE(meets_the_daemon) {
    const auto pid_file = platform::get_environment_path("ENDING_SUITE_DAEMON_PID");
    const auto met = platform::get_environment_path("ENDING_SUITE_MET");
    if (!pid_file || !met) return;
    wait_for_file(*pid_file);
    std::ofstream(*met) << "met\n";
}
#else
HARNESS_CASE(starts_a_detached_program) {
    const auto pid_file = platform::get_environment_path("ENDING_SUITE_DETACHED_PID");
    if (!pid_file) return;
    const auto program = must_succeed(platform::current_executable_path()).parent_path() /
                         (std::string("child_write_pid_and_wait") + HANDOFF_EXECUTABLE_SUFFIX);
    std::wstring command_line = L"\"";
    command_line += program.native();
    command_line += L"\" \"";
    command_line += pid_file->native();
    command_line += L"\" 600000";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION started{};
    require(CreateProcessW(nullptr, command_line.data(), nullptr, nullptr, FALSE, DETACHED_PROCESS, nullptr,
                           nullptr, &startup, &started) != 0,
            "the program could not be started");
    CloseHandle(started.hThread);
    CloseHandle(started.hProcess);
    wait_for_file(*pid_file);
}

HARNESS_CASE(the_detached_program_is_gone) {
    const auto pid_file = platform::get_environment_path("ENDING_SUITE_DETACHED_PID");
    if (!pid_file) return;
    DWORD id = 0;
    require(static_cast<bool>(std::ifstream(*pid_file) >> id), "no process id to look for");
    HANDLE process = OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, id);
    if (process == nullptr) return;
    // Ending a job's processes takes a moment; the bound only keeps a
    // broken run from hanging.
    const bool ended = WaitForSingleObject(process, 60000) == WAIT_OBJECT_0;
    std::wstring image(32768, L'\0');
    DWORD size = static_cast<DWORD>(image.size());
    const bool named = QueryFullProcessImageNameW(process, 0, image.data(), &size) != 0;
    CloseHandle(process);
    image.resize(named ? size : 0);
    require(ended || image.find(L"child_write_pid_and_wait") == std::wstring::npos, "the detached program still runs");
}
#endif

HARNESS_CASE(fails_a_check) {
    require_equal(1 + 1, 3);
}

HARNESS_CASE(prints_then_fails) {
    // Both bypass the harness's own streams: the C library's and the
    // descriptor's.
    std::printf("printed-by-printf\n");
    std::fprintf(stderr, "printed-to-stderr\n");
    require(false, "failed after printing");
}

HARNESS_CASE(writes_a_fake_result) {
    // A case may write anything; what looks like the run's own record of a
    // passed case must stay its output.
    std::printf("%s", harness::case_result_record_text({}).c_str());
    require(false, "failed after the fake result");
}

// popen hands the program whatever the shell inherits: every descriptor
// (Windows: inheritable handle) the run has open and did not keep to
// itself. One quoted word is a command line that sh and cmd read alike.
HARNESS_CASE(starts_a_program_through_the_shell) {
    const auto listing = platform::get_environment_path("ENDING_SUITE_HANDLES");
    if (!listing) return;
    const auto program = must_succeed(platform::current_executable_path()).parent_path() /
                         (std::string("child_list_handles") + HANDOFF_EXECUTABLE_SUFFIX);
    const std::string command = '"' + platform::lossy_path_text(program) + '"';
    std::FILE* const started = popen(command.c_str(), "r");
    require(started != nullptr, "popen failed");
    std::string handles;
    char buffer[4096];
    for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, started)) > 0;) handles.append(buffer, got);
    require_equal(pclose(started), 0);
    std::ofstream(*listing, std::ios::binary) << handles;
}

HARNESS_CASE(records_its_process) {
    record("case " + std::to_string(platform::current_process_id()) + " " + child_process_count());
}

// A quarter of the calls sleep and the rest return at once, the first call
// a slow one, so that no batch is needed and each sample is one call: the
// median is then a fast call and the spread, from the fastest kept sample
// to the slowest, reaches a slow one (more of them than the few samples cut
// at each end). The report shows the two far apart, each in its place.
HARNESS_BENCH(measures_two_speeds)(harness::bench_timer& timer) {
    int call = 0;
    timer.iter([&] {
        if (call++ % 4 == 0) std::this_thread::sleep_for(slow_call);
    });
}
