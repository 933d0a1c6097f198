#include "platform/interrupt.hpp"

#include <windows.h>

#include <atomic>

#include "child_job.hpp"
#include "cleanup_registry.hpp"

namespace platform {

namespace {

// The job lives as long as this process: its one handle is never closed,
// so Windows closes it when the process ends however it ends, and
// JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE then ends every process in it.
std::atomic<HANDLE> child_job{nullptr};

HANDLE make_child_job() {
    HANDLE job = CreateJobObjectW(nullptr, nullptr);
    if (job == nullptr) return nullptr;
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    if (!SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limits, sizeof limits)) {
        CloseHandle(job);
        return nullptr;
    }
    return job;
}

// Files a dying child still holds open cannot be removed on Windows, so
// the cleanup waits (a bounded time) until the job is empty.
void end_children(HANDLE job) {
    TerminateJobObject(job, 1);
    for (int attempt = 0; attempt < 250; ++attempt) {
        JOBOBJECT_BASIC_ACCOUNTING_INFORMATION accounting{};
        if (!QueryInformationJobObject(job, JobObjectBasicAccountingInformation, &accounting, sizeof accounting,
                                       nullptr) ||
            accounting.ActiveProcesses == 0) {
            return;
        }
        Sleep(20);
    }
}

// Windows runs the handler on a new thread of its own for each event, so
// it may take locks; a second event during the cleanup ends us at once.
BOOL WINAPI on_console_event(DWORD event) {
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT && event != CTRL_CLOSE_EVENT) return FALSE;
    static std::atomic<bool> cleaning{false};
    if (!cleaning.exchange(true)) {
        detail::close_and_clean([] {
            if (HANDLE job = child_job.load(); job != nullptr) end_children(job);
        });
    }
    // What the default handler does for these events; TerminateProcess
    // rather than ExitProcess, which would wait for locks that the case
    // threads may hold.
    TerminateProcess(GetCurrentProcess(), static_cast<UINT>(STATUS_CONTROL_C_EXIT));
    return TRUE;
}

}  // namespace

void end_cleanly_on_interrupt() {
    static std::atomic<bool> installed{false};
    if (installed.exchange(true)) return;
    detail::hold_exit_during_cleanup();
    child_job.store(make_child_job());
    SetConsoleCtrlHandler(on_console_event, TRUE);
}

namespace detail {

void place_in_child_job(HANDLE process) noexcept {
    if (HANDLE job = child_job.load(); job != nullptr) AssignProcessToJobObject(job, process);
}

}  // namespace detail

}  // namespace platform
