#include "platform/interrupt.hpp"

#include <windows.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "child_job.hpp"
#include "cleanup_registry.hpp"
#include "ending_watch_state.hpp"

namespace platform {

namespace {

// A cleanup that has not finished within the bound is taken to hang; the
// run ends without it rather than never. So does a third event.
DWORD cleanup_bound_ms = 0;  // set at install
constexpr int events_to_give_up = 3;

std::atomic<int> events_received{0};
HANDLE cleanup_finished = nullptr;  // a manual-reset event, made at install
// Also set when the cleanup is done: without the event (it could not be
// made), the wait for the cleanup looks at this instead.
std::atomic<bool> cleanup_done{false};

void wait_for_cleanup() {
    if (cleanup_finished != nullptr) {
        WaitForSingleObject(cleanup_finished, cleanup_bound_ms);
        return;
    }
    const ULONGLONG give_up_at = GetTickCount64() + cleanup_bound_ms;
    while (!cleanup_done.load() && GetTickCount64() < give_up_at) Sleep(10);
}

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
            detail::close_and_clean(detail::end_every_child);
            cleanup_done.store(true);
            if (cleanup_finished != nullptr) SetEvent(cleanup_finished);
        }).detach();
    }
    wait_for_cleanup();
    end_as_interrupted();
}

}  // namespace

void end_cleanly_on_interrupt(std::chrono::milliseconds bound) {
    static std::atomic<bool> installed{false};
    if (installed.exchange(true)) return;
    cleanup_bound_ms = static_cast<DWORD>(bound.count());
    cleanup_finished = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    detail::hold_exit_during_cleanup();
    detail::make_child_job();
    SetConsoleCtrlHandler(on_console_event, TRUE);
}

namespace detail {

// The console's events come on a thread the system makes for each: no
// thread of ours waits for them that could watch for endings too.
const wakeup* wakeup_watched_with_interrupts() noexcept {
    return nullptr;
}

}  // namespace detail

// The job that the parent put this process in holds whatever it starts,
// and jobs nest: ending that job ends them all.
void end_children_with_this_process() noexcept {}

void clean_up_now() noexcept {
    detail::close_and_clean(detail::end_every_child);
}

}  // namespace platform
