#include "platform/ending_watch.hpp"

#include "ending_watch_state.hpp"
#include "fixed_text.hpp"
#include "windows_exception_names.hpp"

#include <windows.h>

#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <mutex>

namespace platform {

namespace detail {

namespace {

DWORD owner_thread = 0;  // the thread that made the watch: its exit is its own
LPTOP_LEVEL_EXCEPTION_FILTER previous_filter = nullptr;
void* overflow_handler = nullptr;
void (*previous_abort)(int) = nullptr;

// Runs on the thread that met the exception, on what is left of its stack
// (for an overflow, the room SetThreadStackGuarantee kept).
LONG WINAPI on_unhandled_exception(EXCEPTION_POINTERS* pointers) {
    if (!take_ending()) stop_this_thread();
    const EXCEPTION_RECORD* record = pointers->ExceptionRecord;
    fixed_text text{watch_state.ending.description, sizeof watch_state.ending.description};
    const char* name = windows_exception_name(record->ExceptionCode);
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
    report_ending(fatal_ending::kind::crashed);
    stop_this_thread();
}

// A stack overflow is taken first, before any frame handler runs on the
// little stack there is left (wine keeps no more than the guard page, even
// with a stack guarantee): only constant text, an event and a sleep. Only
// on a thread the watch was asked to cover: elsewhere, code that handles
// its own overflows keeps doing so.
LONG WINAPI on_first_chance_exception(EXCEPTION_POINTERS* pointers) {
    if (pointers->ExceptionRecord->ExceptionCode != EXCEPTION_STACK_OVERFLOW || ending_tag == nullptr)
        return EXCEPTION_CONTINUE_SEARCH;
    if (!take_ending()) stop_this_thread();
    constexpr char text[] = "EXCEPTION_STACK_OVERFLOW (0xc00000fd)";
    for (std::size_t i = 0; i < sizeof text; ++i) watch_state.ending.description[i] = text[i];
    report_ending(fatal_ending::kind::crashed);
    stop_this_thread();
}

// The C runtime's abort raises SIGABRT on the calling thread first.
void on_abort(int) {
    if (!take_ending()) stop_this_thread();
    fixed_text text{watch_state.ending.description, sizeof watch_state.ending.description};
    // Named as POSIX names it.
    text.add("SIGABRT (aborted)");
    report_ending(fatal_ending::kind::crashed);
    stop_this_thread();
}

// The C runtime does not tell its exit handlers the status.
void on_exit_called() {
    if (!watch_state.active.load() || (ending_tag == nullptr && GetCurrentThreadId() == owner_thread)) return;
    if (!take_ending()) stop_this_thread();
    fixed_text text{watch_state.ending.description, sizeof watch_state.ending.description};
    text.add("exit()");
    report_ending(fatal_ending::kind::exited);
    stop_this_thread();
}

void register_exit_handler_once() {
    static std::once_flag registered;
    std::call_once(registered, [] { std::atexit(on_exit_called); });
}

}  // namespace

void stop_this_thread() noexcept {
    for (;;) Sleep(INFINITE);
}

void wait_raised(const wakeup& wake) noexcept {
    WaitForSingleObject(reinterpret_cast<HANDLE>(wake.native()), INFINITE);
}

void install_ending_handlers() {
    owner_thread = GetCurrentThreadId();
    register_exit_handler_once();
    previous_filter = SetUnhandledExceptionFilter(on_unhandled_exception);
    overflow_handler = AddVectoredExceptionHandler(1, on_first_chance_exception);
    previous_abort = std::signal(SIGABRT, on_abort);
}

void remove_ending_handlers() noexcept {
    std::signal(SIGABRT, previous_abort);
    SetUnhandledExceptionFilter(previous_filter);
    if (overflow_handler != nullptr) RemoveVectoredExceptionHandler(overflow_handler);
    overflow_handler = nullptr;
}

}  // namespace detail

ending_watch_site::ending_watch_site(void* tag) noexcept : previous_tag_(detail::ending_tag) {
    detail::ending_tag = tag;
    // Room for the filter once the stack has overflowed. Only ever grows
    // for the thread, so nothing is put back.
    ULONG guarantee = 64 * 1024;
    SetThreadStackGuarantee(&guarantee);
}

ending_watch_site::~ending_watch_site() {
    detail::ending_tag = previous_tag_;
}

void end_process_now(int status) noexcept {
    // Not ExitProcess: it would wait for locks the stopped threads may hold.
    TerminateProcess(GetCurrentProcess(), static_cast<UINT>(status));
    for (;;) Sleep(INFINITE);
}

}  // namespace platform
