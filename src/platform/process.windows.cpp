#include "platform/process.hpp"

#include "platform/text.hpp"
#include "platform/unique_handle.hpp"
#include "child_job.hpp"
#include "cleanup_registry.hpp"
#include "process_common.hpp"
#include "windows_exception_names.hpp"

#include <windows.h>

#include <algorithm>
#include <csignal>
#include <thread>

namespace platform {

namespace {

[[noreturn]] void throw_last_error(const std::string& what) {
    throw std::system_error(static_cast<int>(GetLastError()), std::system_category(), what);
}

struct pipe_ends {
    unique_handle read;
    unique_handle write;
};

// CreatePipe takes the buffer size as a hint (0 picks the system's default,
// a page or so): a larger one lets a child that writes much run ahead of our
// reader instead of waiting for it at every few KiB.
constexpr DWORD pipe_buffer_size = 1 << 20;

// Both ends start uninheritable; only the child's end is made inheritable,
// and the handle list below keeps it from reaching any other child.
pipe_ends make_pipe(DWORD buffer_size) {
    HANDLE read = nullptr;
    HANDLE write = nullptr;
    if (!CreatePipe(&read, &write, nullptr, buffer_size)) throw_last_error("cannot create a pipe");
    return {unique_handle(read), unique_handle(write)};
}

void make_inheritable(HANDLE handle) {
    if (!SetHandleInformation(handle, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT)) {
        throw_last_error("cannot prepare a child process");
    }
}

class environment_strings {
public:
    environment_strings() : block_(GetEnvironmentStringsW()) {
        if (block_ == nullptr) throw_last_error("cannot read the environment");
    }
    environment_strings(const environment_strings&) = delete;
    environment_strings& operator=(const environment_strings&) = delete;
    ~environment_strings() { FreeEnvironmentStringsW(block_); }
    const wchar_t* get() const noexcept { return block_; }

private:
    wchar_t* block_;
};

// Windows compares variable names without case (ordinal, upper-cased).
bool same_name(std::wstring_view a, std::wstring_view b) {
    return CompareStringOrdinal(a.data(), static_cast<int>(a.size()), b.data(), static_cast<int>(b.size()), TRUE) ==
           CSTR_EQUAL;
}

// Our environment with the overrides applied, as a block for
// CREATE_UNICODE_ENVIRONMENT: NUL-terminated entries and a final NUL. It
// is built in UTF-16 so that entries we do not touch pass through exactly.
std::wstring environment_block(const process_command& command) {
    std::vector<std::wstring> entries;
    {
        environment_strings current;
        for (const wchar_t* entry = current.get(); *entry != L'\0'; entry += entries.back().size() + 1) {
            entries.emplace_back(entry);
        }
    }
    std::vector<std::pair<std::wstring, std::wstring>> overrides;
    for (const auto& [name, value] : command.environment_overrides) {
        detail::check_override<char>(name, "");
        overrides.emplace_back(widen(name), value.native());
    }
    entries = detail::apply_environment_overrides(std::move(entries), overrides, same_name);
    std::wstring block;
    for (const auto& entry : entries) {
        block.append(entry);
        block.push_back(L'\0');
    }
    if (entries.empty()) block.push_back(L'\0');  // an empty block still needs its two NULs
    block.push_back(L'\0');
    return block;
}

std::wstring command_line(const process_command& command) {
    std::vector<std::string> arguments;
    arguments.push_back(lossy_path_text(command.program));
    arguments.insert(arguments.end(), command.arguments.begin(), command.arguments.end());
    for (const auto& argument : arguments) {
        if (argument.find('\0') != std::string::npos) {
            throw std::system_error(std::make_error_code(std::errc::invalid_argument),
                                    "an argument contains a NUL character");
        }
    }
    return widen(quote_windows_command_line(arguments));
}

class attribute_list {
public:
    // The handle list: the child inherits exactly these handles, whatever
    // else is inheritable in our process at this moment.
    explicit attribute_list(std::vector<HANDLE> handles) : handles_(std::move(handles)) {
        SIZE_T size = 0;
        InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
        storage_.resize(size);
        list_ = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(storage_.data());
        if (!InitializeProcThreadAttributeList(list_, 1, 0, &size)) throw_last_error("cannot prepare a child process");
        if (!UpdateProcThreadAttribute(list_, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, handles_.data(),
                                       handles_.size() * sizeof(HANDLE), nullptr, nullptr)) {
            const DWORD error = GetLastError();
            DeleteProcThreadAttributeList(list_);
            throw std::system_error(static_cast<int>(error), std::system_category(), "cannot prepare a child process");
        }
    }
    attribute_list(const attribute_list&) = delete;
    attribute_list& operator=(const attribute_list&) = delete;
    ~attribute_list() { DeleteProcThreadAttributeList(list_); }
    LPPROC_THREAD_ATTRIBUTE_LIST get() const noexcept { return list_; }

private:
    std::vector<HANDLE> handles_;
    std::vector<unsigned char> storage_;
    LPPROC_THREAD_ATTRIBUTE_LIST list_ = nullptr;
};

struct standard_handles {
    HANDLE input = nullptr;
    HANDLE output = nullptr;
    HANDLE error = nullptr;
};

// Where a started child belongs: a captured run's child gets a job of its
// own, so that its time limit ends what it started too; a child on our
// standard handles joins the shared job.
enum class child_job_kind { own, shared };

struct started_child {
    unique_handle process;
    HANDLE job = nullptr;  // the run's own job, or null
};

// The handles a child inherits: the non-null standard handles, each once
// (output and error may be one pipe; the handle list takes no repeats).
std::vector<HANDLE> inherited_handles(const standard_handles& handles) {
    std::vector<HANDLE> inherited;
    for (HANDLE handle : {handles.input, handles.output, handles.error}) {
        if (handle != nullptr && std::find(inherited.begin(), inherited.end(), handle) == inherited.end())
            inherited.push_back(handle);
    }
    return inherited;
}

// Creates the process suspended. Wine reports a child that ended while it
// was being set up, before any of its own code ran, as an internal error;
// on a loaded machine that happens now and then. Nothing of the program
// has run then (it is still suspended), so starting it again is safe; a
// program that cannot start at all fails the same way every time.
PROCESS_INFORMATION create_suspended(const process_command& command, std::wstring& line, std::wstring& environment,
                                     STARTUPINFOEXW& startup, bool inherit) {
    PROCESS_INFORMATION info{};
    constexpr int start_attempts = 3;
    BOOL started = FALSE;
    for (int attempt = 1; attempt <= start_attempts; ++attempt) {
        started = CreateProcessW(command.program.c_str(), line.data(), nullptr, nullptr, inherit ? TRUE : FALSE,
                                 CREATE_UNICODE_ENVIRONMENT | EXTENDED_STARTUPINFO_PRESENT | CREATE_SUSPENDED,
                                 environment.data(), nullptr, &startup.StartupInfo, &info);
        if (started || GetLastError() != ERROR_INTERNAL_ERROR) break;
    }
    if (!started) throw_last_error("cannot start " + lossy_path_text(command.program));
    return info;
}

// Puts the suspended process in its job before it runs, so that whatever
// it starts is in the job too, then lets it run.
started_child place_and_resume(const process_command& command, const PROCESS_INFORMATION& info,
                               child_job_kind job_kind) {
    started_child child{unique_handle(info.hProcess)};
    const unique_handle thread(info.hThread);
    if (job_kind == child_job_kind::own) {
        child.job = detail::make_run_job(child.process.get());
    } else {
        detail::place_in_child_job(child.process.get());
    }
    if (ResumeThread(thread.get()) == static_cast<DWORD>(-1)) {
        const DWORD error = GetLastError();
        TerminateProcess(child.process.get(), 1);
        WaitForSingleObject(child.process.get(), INFINITE);
        if (child.job != nullptr) detail::close_run_job(child.job);
        throw std::system_error(static_cast<int>(error), std::system_category(),
                                "cannot start " + lossy_path_text(command.program));
    }
    return child;
}

// Starts the program (never searched for: it is the application name) with
// the given standard handles, which must be inheritable; a null one leaves
// that stream closed in the child.
started_child spawn(const process_command& command, const standard_handles& handles, child_job_kind job_kind) {
    std::wstring line = command_line(command);
    std::wstring environment = environment_block(command);
    const std::vector<HANDLE> inherited = inherited_handles(handles);

    STARTUPINFOEXW startup{};
    startup.StartupInfo.cb = sizeof startup;
    startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
    startup.StartupInfo.hStdInput = handles.input;
    startup.StartupInfo.hStdOutput = handles.output;
    startup.StartupInfo.hStdError = handles.error;
    std::optional<attribute_list> attributes;
    if (!inherited.empty()) {
        attributes.emplace(inherited);
        startup.lpAttributeList = attributes->get();
    }
    // Inside the gate, so that an interrupt's cleanup either finds the
    // child in a job or keeps it from starting.
    return detail::run_while_open([&] {
        const PROCESS_INFORMATION info = create_suspended(command, line, environment, startup, !inherited.empty());
        return place_and_resume(command, info, job_kind);
    });
}

// A started child that is never left running behind an error.
class child_process {
public:
    explicit child_process(started_child started) : process_(std::move(started.process)), job_(started.job) {}
    child_process(const child_process&) = delete;
    child_process& operator=(const child_process&) = delete;
    // The run's job goes last, once the owner is done with the whole run,
    // readers included; what is still in it then ends with it.
    ~child_process() {
        if (!ended_) {
            terminate();
            WaitForSingleObject(process_.get(), INFINITE);
        }
        if (job_ != nullptr) detail::close_run_job(job_);
    }

    // A failed termination is ignored: the wait that follows tells. The
    // rest of the run's tree goes too: a process it started that holds
    // its output pipes would keep the run waiting.
    void terminate() noexcept {
        if (ended_) return;
        TerminateProcess(process_.get(), static_cast<UINT>(exit_code_when_timed_out));
        if (job_ != nullptr) detail::end_run_job(job_);
    }

    std::optional<std::int32_t> wait(std::optional<std::uint32_t> limit) {
        DWORD waited = WaitForSingleObject(process_.get(), limit ? *limit : INFINITE);
        if (waited == WAIT_TIMEOUT) {
            terminate();
            stopped_at_limit_ = true;
            waited = WaitForSingleObject(process_.get(), INFINITE);
        }
        if (waited != WAIT_OBJECT_0) throw_last_error("cannot wait for a child process");
        ended_ = true;
        DWORD code = 0;
        if (!GetExitCodeProcess(process_.get(), &code)) throw_last_error("cannot wait for a child process");
        // The 32 bits are read as signed: 0xFFFFFFFF is -1.
        return static_cast<std::int32_t>(code);
    }

    bool stopped_at_limit() const noexcept { return stopped_at_limit_; }

    // Ends whatever the child started that is still in its job.
    void end_rest() noexcept {
        if (job_ != nullptr) detail::end_run_job(job_);
    }

private:
    unique_handle process_;
    HANDLE job_;
    bool ended_ = false;
    bool stopped_at_limit_ = false;
};

// Reads to the end of the pipe (ERROR_BROKEN_PIPE once every writer has
// closed it). Any other error leaves the buffer empty.
void drain(unique_handle pipe, std::string& buffer) noexcept {
    try {
        detail::output_blocks blocks;
        for (;;) {
            const std::span<char> space = blocks.space();
            DWORD got = 0;
            const auto wanted = static_cast<DWORD>(std::min<std::size_t>(space.size(), MAXDWORD));
            if (ReadFile(pipe.get(), space.data(), wanted, &got, nullptr)) {
                blocks.commit(got);
                continue;
            }
            if (GetLastError() != ERROR_BROKEN_PIPE) {
                buffer.clear();
            } else {
                buffer = blocks.take();
            }
            return;
        }
    } catch (...) {
        buffer.clear();  // out of memory
    }
}

// Reads to the end of the pipe, on a reader thread of its own, handing
// each read to `sink`. A sink that fails (out of memory) misses that read:
// the pipe is still emptied, so that the child never waits on it.
void drain_to_sink(unique_handle pipe, const output_sink& sink) noexcept {
    constexpr DWORD read_size = DWORD{64} << 10;
    char bytes[read_size];
    DWORD got = 0;
    while (ReadFile(pipe.get(), bytes, read_size, &got, nullptr)) {
        try {
            sink(std::string_view(bytes, got));
        } catch (...) {
        }
    }
}

unique_handle inheritable_duplicate(DWORD which) {
    HANDLE standard = GetStdHandle(which);
    if (standard == nullptr || standard == INVALID_HANDLE_VALUE) return {};
    HANDLE copy = nullptr;
    if (!DuplicateHandle(GetCurrentProcess(), standard, GetCurrentProcess(), &copy, 0, TRUE, DUPLICATE_SAME_ACCESS)) {
        return {};  // not a real handle (no console): the child goes without
    }
    return unique_handle(copy);
}

}  // namespace

environment_value::environment_value(std::string_view text) : native_(widen(text)) {}

process_result run_captured(const process_command& command) {
    const auto limit = detail::wait_limit_ms(command.time_limit);
    pipe_ends input = make_pipe(0);  // never written to
    pipe_ends output = make_pipe(pipe_buffer_size);
    pipe_ends error = make_pipe(pipe_buffer_size);
    make_inheritable(input.read.get());
    make_inheritable(output.write.get());
    make_inheritable(error.write.get());

    child_process child(spawn(command, {input.read.get(), output.write.get(), error.write.get()}, child_job_kind::own));
    // Only the child may hold these, or the readers would never see the
    // end; our end of its input goes at once, so it reads end-of-file.
    input.read.reset();
    output.write.reset();
    error.write.reset();
    input.write.reset();

    auto result = detail::collect_output(
        std::move(output.read), std::move(error.read), drain, [&] { return child.wait(limit); },
        [&] { child.terminate(); });
    result.timed_out = child.stopped_at_limit();
    return result;
}

std::optional<std::int32_t> run_inheriting(const process_command& command) {
    const unique_handle input = inheritable_duplicate(STD_INPUT_HANDLE);
    const unique_handle output = inheritable_duplicate(STD_OUTPUT_HANDLE);
    const unique_handle error = inheritable_duplicate(STD_ERROR_HANDLE);
    child_process child(spawn(command, {input.get(), output.get(), error.get()}, child_job_kind::shared));
    return child.wait(std::nullopt);
}

watched_result run_watched(const process_command& command, const output_sink* captured) {
    const auto limit = detail::wait_limit_ms(command.time_limit);
    const unique_handle input = inheritable_duplicate(STD_INPUT_HANDLE);
    pipe_ends output;
    unique_handle our_output;
    unique_handle our_error;
    standard_handles handles{input.get()};
    if (captured != nullptr) {
        output = make_pipe(pipe_buffer_size);
        make_inheritable(output.write.get());
        // One pipe for both: the reader sees the bytes in write order.
        handles.output = output.write.get();
        handles.error = output.write.get();
    } else {
        our_output = inheritable_duplicate(STD_OUTPUT_HANDLE);
        our_error = inheritable_duplicate(STD_ERROR_HANDLE);
        handles.output = our_output.get();
        handles.error = our_error.get();
    }
    child_process child(spawn(command, handles, child_job_kind::own));
    watched_result result;
    std::jthread reader;
    if (captured != nullptr) {
        output.write.reset();
        reader = std::jthread(drain_to_sink, std::move(output.read), std::cref(*captured));
    }
    const auto code = child.wait(limit);
    // What it started and left running would hold the pipe open, and must
    // not outlive it anyway.
    child.end_rest();
    if (reader.joinable()) reader.join();
    result.timed_out = child.stopped_at_limit();
    if (!result.timed_out && code) {
        result.crash = describe_windows_exception(static_cast<std::uint32_t>(*code));
        if (!result.crash) result.exit_code = code;
    }
    return result;
}

namespace {

// The last filter an unhandled exception reaches: wine would start its
// debugger there, and Windows its error reporting.
LONG WINAPI end_with_the_exception_code(EXCEPTION_POINTERS* exception) {
    TerminateProcess(GetCurrentProcess(), exception->ExceptionRecord->ExceptionCode);
    return EXCEPTION_EXECUTE_HANDLER;
}

// The C runtime's abort raises SIGABRT first and then exits with 3, as
// exit(3) does: this ends the process with a code of its own instead.
void end_as_aborted(int) {
    TerminateProcess(GetCurrentProcess(), detail::aborted_exit_code);
}

}  // namespace

void end_at_once_on_unhandled_fault() noexcept {
    SetErrorMode(GetErrorMode() | SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX);
    SetUnhandledExceptionFilter(end_with_the_exception_code);
    std::signal(SIGABRT, end_as_aborted);
}

std::error_code replace_current_process(const process_command&) {
    return std::make_error_code(std::errc::not_supported);
}

}  // namespace platform
