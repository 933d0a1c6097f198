// run_refusing <refusals> <limit ms|none> <program> <args...>: runs the
// program captured, as the runner runs a case's child, in a process whose
// kernel refuses what <refusals> names (a comma-separated list, enforced by
// a seccomp filter): "pidfd_open", as an older kernel or a sandbox would,
// so that the runner has to do without; "reads", every read of 64 KiB (the
// size of a pipe reader's first read) failing with EIO, as a broken pipe
// read would. The program inherits the filter, whose reads are never of
// that size. Hands on the program's standard output and error and exits
// with its exit code, or 120 when its time limit stopped it. Exits 5 when
// the filter cannot be set up here, 6 when pidfd_open still works although
// refused.
#include "support/child.hpp"

#include "platform/process.hpp"

#include <cerrno>
#include <chrono>
#include <cstddef>
#include <vector>

#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

constexpr std::uint32_t refused_read_size = 64 << 10;

bool refuse(bool pidfd_open, bool reads) {
    std::vector<sock_filter> program{BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr))};
    if (pidfd_open) {
        // pidfd_open has the same number on every architecture.
        program.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_pidfd_open, 0, 1));
        program.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | ENOSYS));
    }
    if (reads) {
        // Last: it loads the call's third argument (the low half of the
        // count, on this little-endian machine) over the call's number.
        program.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_read, 0, 3));
        program.push_back(BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, args) + 2 * sizeof(__u64)));
        program.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, refused_read_size, 0, 1));
        program.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EIO));
    }
    program.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW));
    const sock_fprog filter{static_cast<unsigned short>(program.size()), program.data()};
    return ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 && ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &filter) == 0;
}

}  // namespace

int child_main(const std::vector<std::string>& arguments) {
    if (arguments.size() < 3) return 3;
    const std::string refusals = "," + arguments[0] + ",";
    const bool pidfd_open = refusals.find(",pidfd_open,") != std::string::npos;
    if (!refuse(pidfd_open, refusals.find(",reads,") != std::string::npos)) return 5;
    if (pidfd_open && ::syscall(SYS_pidfd_open, ::getpid(), 0) >= 0) return 6;
    platform::process_command command;
    if (arguments[1] != "none") command.time_limit = std::chrono::milliseconds(child::number_argument(arguments[1]));
    command.program = arguments[2];
    command.arguments.assign(arguments.begin() + 3, arguments.end());
    const auto result = platform::run_captured(command);
    if (!child::write_all(child::stream::output, result.standard_output)) return 4;
    if (!child::write_all(child::stream::error, result.standard_error)) return 4;
    if (result.timed_out) return 120;
    return result.exit_code.value_or(121);
}
