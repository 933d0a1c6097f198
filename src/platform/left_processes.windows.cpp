#include "platform/left_processes.hpp"

#include "child_job.hpp"
#include "platform/text.hpp"
#include "platform/unique_handle.hpp"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstring>
#include <vector>

namespace platform {

namespace {

using clock = std::chrono::steady_clock;

// How long a sweep may wait for what it ended to be gone: as on POSIX, a
// process that will not end must not hold the run for good.
constexpr auto sweep_bound = std::chrono::seconds(5);

// The job this process put itself in, which every process it starts, and
// each one those start, joins unless it was let out: its one handle is
// never closed, so Windows closes it when this process ends however it
// ends, and JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE then ends whatever is left.
std::atomic<HANDLE> own_job{nullptr};

// The ids of the processes in the job now, this one aside.
std::vector<DWORD> others_in(HANDLE job) {
    const DWORD self = GetCurrentProcessId();
    std::size_t room = 64;
    // A job that grows faster than it can be read is read again later.
    for (int attempt = 0; attempt < 8; ++attempt) {
        const auto bytes = sizeof(JOBOBJECT_BASIC_PROCESS_ID_LIST) + room * sizeof(ULONG_PTR);
        std::vector<unsigned char> raw(bytes);
        auto* list = reinterpret_cast<JOBOBJECT_BASIC_PROCESS_ID_LIST*>(raw.data());
        list->NumberOfAssignedProcesses = static_cast<DWORD>(room);
        const bool read = QueryInformationJobObject(job, JobObjectBasicProcessIdList, list,
                                                    static_cast<DWORD>(bytes), nullptr);
        if (!read && GetLastError() != ERROR_MORE_DATA) return {};
        if (read && list->NumberOfProcessIdsInList >= list->NumberOfAssignedProcesses) {
            std::vector<DWORD> others;
            // Read from the bytes: the header declares room for one id.
            const unsigned char* const ids = raw.data() + offsetof(JOBOBJECT_BASIC_PROCESS_ID_LIST, ProcessIdList);
            for (DWORD i = 0; i < list->NumberOfProcessIdsInList; ++i) {
                ULONG_PTR value = 0;
                std::memcpy(&value, ids + i * sizeof value, sizeof value);
                const auto id = static_cast<DWORD>(value);
                if (id != self && id != 0) others.push_back(id);
            }
            return others;
        }
        // More came in meanwhile: room for all of them and a few more.
        room = std::max<std::size_t>(room * 2, list->NumberOfAssignedProcesses + 16);
    }
    return {};
}

// A handle that can tell whether the process is in a job and end it.
// Windows tells that from the limited right, wine only from the full one,
// which a process of another user may refuse.
unique_handle open_to_end(DWORD id) {
    constexpr DWORD to_end = PROCESS_TERMINATE | SYNCHRONIZE;
    unique_handle process(OpenProcess(to_end | PROCESS_QUERY_INFORMATION, FALSE, id));
    if (!process.valid()) process.reset(OpenProcess(to_end | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, id));
    return process;
}

// The program's path, which is what Windows tells of any process without
// reading its memory; empty when it does not.
std::string image_of(HANDLE process) {
    std::wstring name(32768, L'\0');
    DWORD size = static_cast<DWORD>(name.size());
    if (!QueryFullProcessImageNameW(process, 0, name.data(), &size)) return {};
    name.resize(size);
    return narrow(name);
}

}  // namespace

void adopt_orphaned_descendants() noexcept {
    if (own_job.load() != nullptr) return;
    unique_handle job = detail::make_killing_job();
    // Refused where an outer job forbids a nested one (before Windows 8,
    // any outer job): this process then goes on without, as before.
    if (!job.valid() || !AssignProcessToJobObject(job.get(), GetCurrentProcess())) return;
    own_job.store(job.release());
}

std::vector<left_process> end_left_processes() noexcept {
    std::vector<left_process> left;
    const HANDLE job = own_job.load();
    if (job == nullptr) return left;
    try {
        const auto deadline = clock::now() + sweep_bound;
        std::vector<DWORD> named;
        while (clock::now() < deadline) {
            const std::vector<DWORD> others = others_in(job);
            if (others.empty()) break;
            std::vector<unique_handle> ending;
            for (const DWORD id : others) {
                unique_handle process = open_to_end(id);
                if (!process.valid()) continue;
                // Still in the job once the handle holds it: the id was not
                // freed and given to another process meanwhile.
                BOOL in_job = FALSE;
                if (!IsProcessInJob(process.get(), job, &in_job) || !in_job) continue;
                if (WaitForSingleObject(process.get(), 0) == WAIT_OBJECT_0) continue;
                if (std::find(named.begin(), named.end(), id) == named.end()) {
                    named.push_back(id);
                    left.push_back({static_cast<std::int64_t>(id), image_of(process.get())});
                }
                if (TerminateProcess(process.get(), 1)) ending.push_back(std::move(process));
            }
            if (ending.empty()) break;
            for (const unique_handle& process : ending) {
                const auto left_ms = std::chrono::ceil<std::chrono::milliseconds>(deadline - clock::now()).count();
                WaitForSingleObject(process.get(), static_cast<DWORD>(std::max<decltype(left_ms)>(left_ms, 0)));
            }
        }
    } catch (...) {
        // Out of memory: what is not ended now ends with the job.
    }
    return left;
}

// Nothing of the run's own is in the job: the same sweep.
std::vector<left_process> end_processes_left_by_case() noexcept {
    return end_left_processes();
}

std::vector<left_process> stop_pipe_holders(int) noexcept {
    return {};
}

}  // namespace platform
