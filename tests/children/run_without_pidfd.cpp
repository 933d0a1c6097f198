// run_without_pidfd <limit ms|none> <program> <args...>: runs the program
// captured, as the runner runs a case's child, in a process whose kernel
// refuses pidfd_open (a seccomp filter, as an older kernel or a sandbox
// would), so that the runner has to do without. Hands on the program's
// standard output and error and exits with its exit code, or 120 when its
// time limit stopped it. Exits 5 when the filter cannot be set up here, 6
// when pidfd_open still works.
#include "support/child.hpp"

#include "platform/process.hpp"

#include <cerrno>
#include <chrono>
#include <cstddef>

#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

// pidfd_open has the same number on every architecture, so the filter need
// not tell them apart.
bool refuse_pidfd_open() {
    sock_filter program[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_pidfd_open, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | ENOSYS),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    const sock_fprog filter{static_cast<unsigned short>(sizeof program / sizeof program[0]), program};
    return ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 && ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &filter) == 0;
}

}  // namespace

int child_main(const std::vector<std::string>& arguments) {
    if (arguments.size() < 2) return 3;
    if (!refuse_pidfd_open()) return 5;
    if (::syscall(SYS_pidfd_open, ::getpid(), 0) >= 0) return 6;
    platform::process_command command;
    if (arguments[0] != "none") command.time_limit = std::chrono::milliseconds(child::number_argument(arguments[0]));
    command.program = arguments[1];
    command.arguments.assign(arguments.begin() + 2, arguments.end());
    const auto result = platform::run_captured(command);
    if (!child::write_all(child::stream::output, result.standard_output)) return 4;
    if (!child::write_all(child::stream::error, result.standard_error)) return 4;
    if (result.timed_out) return 120;
    return result.exit_code.value_or(121);
}
