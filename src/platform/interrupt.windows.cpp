#include "platform/interrupt.hpp"

#include <windows.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <set>
#include <thread>

#include "child_job.hpp"
#include "cleanup_registry.hpp"

namespace platform {

namespace {

HANDLE make_killing_job() {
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

// The shared job lives as long as this process: its one handle is never
// closed, so Windows closes it when the process ends however it ends, and
// JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE then ends every process in it.
std::atomic<HANDLE> child_job{nullptr};

std::mutex run_jobs_mutex;
std::set<HANDLE>& run_jobs() {
    static auto* const jobs = new std::set<HANDLE>;  // never destroyed, like the cleanup that reads it
    return *jobs;
}

// Files a dying child still holds open cannot be removed on Windows, so
// the cleanup waits (a bounded time) until the job is empty.
void end_and_wait(HANDLE job) {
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

void stop_every_child() {
    {
        std::lock_guard lock(run_jobs_mutex);
        for (HANDLE job : run_jobs()) TerminateJobObject(job, 1);
        for (HANDLE job : run_jobs()) end_and_wait(job);
    }
    if (HANDLE job = child_job.load(); job != nullptr) end_and_wait(job);
}

// A cleanup that has not finished by then is taken to hang; the run ends
// without it rather than never. So does a third event.
constexpr DWORD cleanup_bound_ms = 5000;
constexpr int events_to_give_up = 3;

std::atomic<int> events_received{0};
HANDLE cleanup_finished = nullptr;  // a manual-reset event, made at install

[[noreturn]] void end_as_interrupted() {
    // What the default handler does for these events; TerminateProcess
    // rather than ExitProcess, which would wait for locks that the case
    // threads may hold.
    TerminateProcess(GetCurrentProcess(), static_cast<UINT>(STATUS_CONTROL_C_EXIT));
    for (;;) Sleep(INFINITE);
}

// Windows runs the handler on a new thread of its own for each event, so
// it may take locks. The first event starts the cleanup; later ones wait
// for it, and only a third, or the bound, gives it up.
BOOL WINAPI on_console_event(DWORD event) {
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT && event != CTRL_CLOSE_EVENT) return FALSE;
    const int received = ++events_received;
    if (received >= events_to_give_up) end_as_interrupted();
    if (received == 1) {
        detail::mark_interrupted();
        std::thread([] {
            detail::close_and_clean(stop_every_child);
            SetEvent(cleanup_finished);
        }).detach();
    }
    WaitForSingleObject(cleanup_finished, cleanup_bound_ms);
    end_as_interrupted();
}

}  // namespace

void end_cleanly_on_interrupt() {
    static std::atomic<bool> installed{false};
    if (installed.exchange(true)) return;
    cleanup_finished = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    detail::hold_exit_during_cleanup();
    child_job.store(make_killing_job());
    SetConsoleCtrlHandler(on_console_event, TRUE);
}

void clean_up_now() noexcept {
    detail::close_and_clean(stop_every_child);
}

namespace detail {

void place_in_child_job(HANDLE process) noexcept {
    if (HANDLE job = child_job.load(); job != nullptr) AssignProcessToJobObject(job, process);
}

HANDLE make_run_job(HANDLE process) noexcept {
    HANDLE job = make_killing_job();
    if (job != nullptr && !AssignProcessToJobObject(job, process)) {
        CloseHandle(job);
        job = nullptr;
    }
    if (job == nullptr) {
        place_in_child_job(process);
        return nullptr;
    }
    try {
        std::lock_guard lock(run_jobs_mutex);
        run_jobs().insert(job);
    } catch (...) {
        // Out of memory: untracked, the run still ends it.
    }
    return job;
}

void end_run_job(HANDLE job) noexcept {
    TerminateJobObject(job, 1);
}

void close_run_job(HANDLE job) noexcept {
    {
        std::lock_guard lock(run_jobs_mutex);
        run_jobs().erase(job);
    }
    CloseHandle(job);
}

}  // namespace detail

}  // namespace platform
