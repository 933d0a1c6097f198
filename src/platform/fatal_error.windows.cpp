#include "platform/fatal_error.hpp"

#include "fixed_text.hpp"
#include "windows_exception_names.hpp"

#include <windows.h>

#include <atomic>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <system_error>
#include <thread>

namespace platform {

namespace {

// A plain pointer: with mingw-w64's emulated thread-local storage only a
// trivially destructible thread-local is safe at thread exit.
thread_local void* current_tag = nullptr;

// What the handlers need, in static storage so that nothing is allocated
// once a thread has crashed: the heap may be what broke.
struct watch_state {
    std::atomic<bool> active{false};
    std::atomic<bool> taken{false};  // the first fatal error is reported, the rest only stopped
    std::atomic<bool> stopping{false};
    fatal_error error;
    HANDLE wake = nullptr;  // an auto-reset event
    DWORD owner = 0;        // the thread that made the watch: its exit is its own
    LPTOP_LEVEL_EXCEPTION_FILTER previous_filter = nullptr;
    void* overflow_handler = nullptr;
    void (*previous_abort)(int) = nullptr;
};
watch_state state;

[[noreturn]] void stop_this_thread() noexcept {
    for (;;) Sleep(INFINITE);
}

bool take_report() noexcept {
    return !state.taken.exchange(true);
}

void report(fatal_error::kind what) noexcept {
    state.error.what = what;
    state.error.thread_tag = current_tag;
    SetEvent(state.wake);
}

// Runs on the thread that met the exception, on what is left of its stack
// (for an overflow, the room SetThreadStackGuarantee kept).
LONG WINAPI on_unhandled_exception(EXCEPTION_POINTERS* pointers) {
    if (!take_report()) stop_this_thread();
    const EXCEPTION_RECORD* record = pointers->ExceptionRecord;
    detail::fixed_text text{state.error.description, sizeof state.error.description};
    const char* name = detail::windows_exception_name(record->ExceptionCode);
    text.add(name != nullptr ? name : "exception");
    text.add(" (");
    text.add_hex(record->ExceptionCode);
    text.add(")");
    // An access violation says which address it touched.
    if ((record->ExceptionCode == EXCEPTION_ACCESS_VIOLATION || record->ExceptionCode == EXCEPTION_IN_PAGE_ERROR) &&
        record->NumberParameters >= 2) {
        text.add(" at address ");
        text.add_hex(static_cast<std::uintptr_t>(record->ExceptionInformation[1]));
    }
    report(fatal_error::kind::crashed);
    stop_this_thread();
}

// A stack overflow is taken first, before any frame handler runs on the
// little stack there is left (wine keeps no more than the guard page, even
// with a stack guarantee): only constant text, an event and a sleep.
LONG WINAPI on_first_chance_exception(EXCEPTION_POINTERS* pointers) {
    if (pointers->ExceptionRecord->ExceptionCode != EXCEPTION_STACK_OVERFLOW) return EXCEPTION_CONTINUE_SEARCH;
    if (!take_report()) stop_this_thread();
    constexpr char text[] = "EXCEPTION_STACK_OVERFLOW (0xc00000fd)";
    for (std::size_t i = 0; i < sizeof text; ++i) state.error.description[i] = text[i];
    report(fatal_error::kind::crashed);
    stop_this_thread();
}

// The C runtime's abort raises SIGABRT on the calling thread first.
void on_abort(int) {
    if (!take_report()) stop_this_thread();
    detail::fixed_text text{state.error.description, sizeof state.error.description};
    // Named as POSIX names it.
    text.add("SIGABRT (aborted)");
    report(fatal_error::kind::crashed);
    stop_this_thread();
}

// The C runtime does not tell its exit handlers the status.
void on_exit_called() {
    if (!state.active.load() || (current_tag == nullptr && GetCurrentThreadId() == state.owner)) return;
    if (!take_report()) stop_this_thread();
    detail::fixed_text text{state.error.description, sizeof state.error.description};
    text.add("exit()");
    report(fatal_error::kind::exited);
    stop_this_thread();
}

void register_exit_handler_once() {
    static std::once_flag registered;
    std::call_once(registered, [] { std::atexit(on_exit_called); });
}

void watch(std::function<void(const fatal_error&)> on_fatal, std::chrono::milliseconds give_up_after,
           int give_up_status) {
    WaitForSingleObject(state.wake, INFINITE);
    if (!state.taken.load() || state.stopping.load()) return;
    on_fatal(state.error);
    std::this_thread::sleep_for(give_up_after);
    end_process_now(give_up_status);
}

std::thread watcher;

}  // namespace

fatal_error_watch::fatal_error_watch(std::function<void(const fatal_error&)> on_fatal,
                                     std::chrono::milliseconds give_up_after, int give_up_status) {
    state.wake = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    if (state.wake == nullptr)
        throw std::system_error(static_cast<int>(GetLastError()), std::system_category(), "cannot create an event");
    state.taken.store(false);
    state.stopping.store(false);
    state.owner = GetCurrentThreadId();
    watcher = std::thread(watch, std::move(on_fatal), give_up_after, give_up_status);
    register_exit_handler_once();
    state.previous_filter = SetUnhandledExceptionFilter(on_unhandled_exception);
    state.overflow_handler = AddVectoredExceptionHandler(1, on_first_chance_exception);
    state.previous_abort = std::signal(SIGABRT, on_abort);
    state.active.store(true);
}

fatal_error_watch::~fatal_error_watch() {
    if (state.taken.load() && !state.stopping.load()) {
        // The process is ending: the watcher keeps its bound on the report,
        // and the handlers stay to stop any other thread that would end it.
        watcher.detach();
        return;
    }
    state.active.store(false);
    std::signal(SIGABRT, state.previous_abort);
    SetUnhandledExceptionFilter(state.previous_filter);
    if (state.overflow_handler != nullptr) RemoveVectoredExceptionHandler(state.overflow_handler);
    state.stopping.store(true);
    SetEvent(state.wake);
    watcher.join();
    CloseHandle(state.wake);
    state.wake = nullptr;
}

void fatal_error_watch::hold() noexcept {
    state.taken.store(true);
}

fatal_error_site::fatal_error_site(void* tag) noexcept : previous_tag_(current_tag) {
    current_tag = tag;
    // Room for the filter once the stack has overflowed. Only ever grows
    // for the thread, so nothing is put back.
    ULONG guarantee = 64 * 1024;
    SetThreadStackGuarantee(&guarantee);
}

fatal_error_site::~fatal_error_site() {
    current_tag = previous_tag_;
}

void end_process_now(int status) noexcept {
    // Not ExitProcess: it would wait for locks the stopped threads may hold.
    TerminateProcess(GetCurrentProcess(), static_cast<UINT>(status));
    for (;;) Sleep(INFINITE);
}

}  // namespace platform
