#include "case_process.hpp"

#include <atomic>
#include <cmath>
#include <cstdio>
#include <iostream>
#include <limits>
#include <sstream>
#include <system_error>

#include "capture.hpp"
#include "case_context.hpp"
#include "case_endings.hpp"
#include "configure.hpp"
#include "platform/output_file.hpp"
#include "platform/owned_file.hpp"
#include "platform/process.hpp"
#include "platform/self.hpp"
#include "platform/temp_dir.hpp"
#include "platform/text.hpp"
#include "platform/thread.hpp"
#include "reporters/console_text.hpp"

namespace harness {

namespace {

// The first argument of a case's child. The rest: the case's name, the
// result file, and the execution flags.
constexpr std::string_view child_marker = "--harness-case-process";

// The result file: a header, the fields, and a last line that only a
// complete record has. A child that died while writing leaves no "end".
constexpr std::string_view record_header = "harness case result 1";
constexpr std::string_view record_end = "end";

std::string flags_of(const execution_settings& settings) {
    return std::string(settings.measure_time ? "t" : "-") + (settings.measure_bench ? "b" : "-");
}

std::string number_text(double value) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.17g", value);
    return buffer;
}

std::string encode(const case_execution& execution) {
    std::string record(record_header);
    record.append("\nkind ").append(std::to_string(static_cast<int>(execution.kind)));
    record.append("\ntime ").append(execution.exec_time ? number_text(execution.exec_time->count()) : "-");
    record.append("\nbench ");
    if (execution.bench) {
        record.append(number_text(execution.bench->median_ns)).append(" ");
        record.append(number_text(execution.bench->spread_ns));
    } else {
        record.append("-");
    }
    record.append("\nmessage ").append(std::to_string(execution.message.size())).append("\n");
    record.append(execution.message).append("\n").append(record_end).append("\n");
    return record;
}

std::optional<double> finite_number(std::istream& in) {
    std::string text;
    if (!(in >> text)) return std::nullopt;
    try {
        std::size_t used = 0;
        const double value = std::stod(text, &used);
        if (used != text.size() || !std::isfinite(value)) return std::nullopt;
        return value;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// The execution a complete record describes, or none for anything else.
std::optional<case_execution> decode(const std::string& record) {
    std::istringstream in(record);
    std::string line;
    if (!std::getline(in, line) || line != record_header) return std::nullopt;
    case_execution execution;
    std::string word;
    int kind = -1;
    if (!(in >> word >> kind) || word != "kind" || kind < 0 || kind > static_cast<int>(outcome_kind::ignored))
        return std::nullopt;
    execution.kind = static_cast<outcome_kind>(kind);
    if (!(in >> word) || word != "time") return std::nullopt;
    if (in >> std::ws && in.peek() == '-') {
        in.get();
    } else {
        const auto time = finite_number(in);
        if (!time) return std::nullopt;
        execution.exec_time = seconds(*time);
    }
    if (!(in >> word) || word != "bench") return std::nullopt;
    if (in >> std::ws && in.peek() == '-') {
        in.get();
    } else {
        const auto median = finite_number(in);
        const auto spread = finite_number(in);
        if (!median || !spread) return std::nullopt;
        execution.bench = bench_samples{*median, *spread};
    }
    std::size_t length = 0;
    if (!(in >> word >> length) || word != "message" || in.get() != '\n' || length > record.size()) return std::nullopt;
    execution.message.resize(length);
    if (!in.read(execution.message.data(), static_cast<std::streamsize>(length))) return std::nullopt;
    if (in.get() != '\n' || !std::getline(in, line) || line != record_end) return std::nullopt;
    return execution;
}

std::optional<std::string> read_file(const std::filesystem::path& path) {
    return platform::read_regular_file(path, std::numeric_limits<std::uintmax_t>::max());
}

// How the child ended when it handed over no result of its own.
case_execution ending_of(const platform::watched_result& ended, const execution_settings& settings,
                         const case_process_setup& setup, seconds ran) {
    case_execution execution;
    execution.kind = outcome_kind::failed_with_message;
    if (settings.measure_time) execution.exec_time = ran;
    if (ended.timed_out) {
        execution.kind = outcome_kind::failed_for_time;
        execution.exec_time = ran;
        // The time-failure reports show no message: the output carries it.
        execution.message = case_endings::ran_past_limit(format_exec_time(setup.case_timeout.value_or(seconds(0))),
                                                         format_exec_time(ran));
    } else if (ended.crash) {
        execution.message = case_endings::crashed(*ended.crash);
    } else {
        execution.message =
            case_endings::called_exit("its process exited with status " + std::to_string(ended.exit_code.value_or(-1)));
    }
    return execution;
}

std::optional<std::chrono::milliseconds> whole_milliseconds(std::optional<std::chrono::duration<double>> limit) {
    if (!limit) return std::nullopt;
    return std::chrono::ceil<std::chrono::milliseconds>(*limit);
}

std::atomic<unsigned long long> next_result_number{0};

}  // namespace

case_process_setup make_case_process_setup(std::optional<std::chrono::duration<double>> case_timeout) {
    return {platform::current_executable_path(), platform::temp_dir::create(), case_timeout};
}

case_execution execute_case_in_own_process(const case_descriptor& descriptor, const execution_settings& settings,
                                           const case_process_setup& setup) {
    const auto result_file = setup.results.path() / (std::to_string(next_result_number++) + ".result");
    platform::process_command command;
    command.program = setup.executable;
    command.arguments = {std::string(child_marker), std::string(descriptor.name),
                         platform::lossy_path_text(result_file), flags_of(settings)};
    command.time_limit = whole_milliseconds(setup.case_timeout);
    // Every temporary directory the case makes goes under a root of its
    // own that this process owns: a case that crashes or is killed cannot
    // remove what it made, and this removes it once the process has ended
    // (or on an interrupt, after the process is stopped).
    std::optional<platform::temp_dir> case_root;
    try {
        case_root.emplace(platform::temp_dir::create());
        command.environment_overrides.emplace_back("TEST_TMPDIR", case_root->path());
    } catch (const std::exception&) {
        // No root to spare: the case's directories go where they would in-process.
    }

    const auto started = std::chrono::steady_clock::now();
    platform::watched_result ended;
    try {
        ended = platform::run_watched(command, settings.capture);
    } catch (const std::system_error& error) {
        case_execution execution;
        execution.kind = outcome_kind::failed_with_message;
        execution.message = std::string("the case's process could not be run: ") + error.what();
        return execution;
    }
    const seconds ran = std::chrono::steady_clock::now() - started;
    const auto record = read_file(result_file);
    std::error_code ignored;
    std::filesystem::remove(result_file, ignored);

    const bool ended_well = !ended.timed_out && !ended.crash && ended.exit_code == 0;
    const auto handed_over = ended_well && record ? decode(*record) : std::nullopt;
    case_execution execution = handed_over ? *handed_over : ending_of(ended, settings, setup, ran);
    execution.output = std::move(ended.output);
    if (execution.kind == outcome_kind::failed_for_time && !execution.message.empty()) {
        if (!execution.output.empty() && execution.output.back() != '\n') execution.output += '\n';
        execution.output += "note: " + execution.message + "\n";
    }
    return execution;
}

std::optional<int> run_case_process(case_table table, std::span<const std::string> arguments,
                                    const environment_view& environment) {
    if (arguments.size() != 5 || arguments[1] != child_marker) return std::nullopt;
    const std::string& name = arguments[2];
    const std::filesystem::path result_file = platform::path_from_utf8(arguments[3]);
    const std::string& flags = arguments[4];
    const case_descriptor* descriptor = nullptr;
    for (const case_descriptor* each : table)
        if (each->name == name) descriptor = each;
    if (descriptor == nullptr) {
        std::cerr << "error: no case is named `" << name << "`\n" << std::flush;
        return 101;
    }
    // Unbuffered, so that what the case printed before it crashed or ended
    // the process is in the pipe, not lost in a buffer.
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    // A crash must end the process, not wait in a debugger for nobody.
    platform::end_at_once_on_unhandled_fault();
    const stream_routing routed_streams;
    detail::backtraces_enabled.store(backtraces_from_environment(environment));

    // Its output goes straight to our standard streams, which the run
    // captures (or passes through) as a whole.
    const execution_settings settings{false, flags.size() > 0 && flags[0] == 't', flags.size() > 1 && flags[1] == 'b'};
    case_execution execution;
    bool finished = false;
    const auto run = [&] {
        platform::set_current_thread_name(descriptor->name);
        execution = execute_case(*descriptor, settings);
        finished = true;
    };
    // On a thread like in-process, with the same stack size and name.
    try {
        platform::start_thread(stack_size_from_environment(environment), run).join();
    } catch (const platform::thread_spawn_error&) {
        run();
    }
    if (!finished) {
        // The thread ended without returning: under wine that is what a
        // stack overflow does to it, without a word.
        execution = case_execution{};
        execution.kind = outcome_kind::failed_with_message;
        execution.message = "the case's thread ended before the case finished";
    }
    std::cout.flush();
    std::cerr.flush();
    try {
        platform::output_file out(result_file, platform::output_mode::truncate, "cannot write the case's result");
        out.stream() << encode(execution);
        return out.close() ? 0 : 101;
    } catch (const std::system_error&) {
        return 101;
    }
}

}  // namespace harness
