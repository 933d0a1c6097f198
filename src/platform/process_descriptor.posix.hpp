#pragma once
// POSIX (Linux 5.3 and later): a descriptor that names one process for as
// long as it is open, for the platform layer's own POSIX sources.

#include <sys/syscall.h>
#include <sys/types.h>
#include <unistd.h>

#include "unique_fd.hpp"

namespace platform::detail {

// A descriptor for the process that has this id now: it becomes readable
// once the process has ended, and a signal sent through it never reaches a
// later process given the same id. Close-on-exec from the start. None
// where the kernel lacks pidfd_open or a sandbox refuses it.
inline unique_fd open_process_descriptor(pid_t pid) noexcept {
#ifdef SYS_pidfd_open
    const long fd = ::syscall(SYS_pidfd_open, pid, 0);
    if (fd >= 0) return unique_fd(static_cast<int>(fd));
#else
    (void)pid;
#endif
    return unique_fd();
}

// Sends `signal` to the process the descriptor names; false where it could
// not (it has been reaped, or the kernel lacks pidfd_send_signal).
inline bool signal_process_descriptor(const unique_fd& process, int signal) noexcept {
#ifdef SYS_pidfd_send_signal
    return ::syscall(SYS_pidfd_send_signal, process.get(), signal, nullptr, 0) == 0;
#else
    (void)process;
    (void)signal;
    return false;
#endif
}

}  // namespace platform::detail
