#include "child_job.hpp"

#include "platform/unique_handle.hpp"

#include <atomic>
#include <mutex>
#include <set>

namespace platform {

namespace detail {

unique_handle make_killing_job() noexcept {
    unique_handle job(CreateJobObjectW(nullptr, nullptr));
    if (!job.valid()) return {};
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    if (!SetInformationJobObject(job.get(), JobObjectExtendedLimitInformation, &limits, sizeof limits)) return {};
    return job;
}

}  // namespace detail

namespace {

using detail::make_killing_job;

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

}  // namespace

namespace detail {

void make_child_job() noexcept {
    child_job.store(make_killing_job().release());
}

void end_every_child() noexcept {
    {
        std::lock_guard lock(run_jobs_mutex);
        for (HANDLE job : run_jobs()) TerminateJobObject(job, 1);
        for (HANDLE job : run_jobs()) end_and_wait(job);
    }
    if (HANDLE job = child_job.load(); job != nullptr) end_and_wait(job);
}

void place_in_child_job(HANDLE process) noexcept {
    if (HANDLE job = child_job.load(); job != nullptr) AssignProcessToJobObject(job, process);
}

HANDLE make_run_job(HANDLE process) noexcept {
    unique_handle owned = make_killing_job();
    if (!owned.valid() || !AssignProcessToJobObject(owned.get(), process)) {
        place_in_child_job(process);
        return nullptr;
    }
    // From here the handle is the run's: close_run_job closes it.
    HANDLE job = owned.release();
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
