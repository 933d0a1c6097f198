#include "execution/case_process.hpp"

#include <atomic>
#include <limits>
#include <system_error>

#include "execution/capped_output.hpp"
#include "results/case_endings.hpp"
#include "settings/config.hpp"
#include "execution/case_process_request.hpp"
#include "execution/case_result_record.hpp"
#include "execution/left_processes_of_case.hpp"
#include "platform/owned_file.hpp"
#include "platform/process.hpp"
#include "platform/self.hpp"
#include "platform/temp_dir.hpp"
#include "ending/run_ending.hpp"

namespace harness {

namespace {

// Close-on-exec like every file the harness opens: another case thread
// may be starting a program meanwhile.
std::optional<std::string> read_file(const std::filesystem::path& path) {
    return platform::read_regular_file(path, std::numeric_limits<std::uintmax_t>::max());
}

// How the child ended when it handed over no result of its own.
case_execution ending_of(const platform::watched_result& ended, const execution_settings& settings,
                         const case_process_setup& setup, seconds ran) {
    if (ended.timed_out) return past_hard_limit(setup.case_timeout.value_or(seconds(0)), ran);
    case_execution execution;
    execution.kind = outcome_kind::failed_with_message;
    if (settings.measure_time) execution.exec_time = ran;
    if (ended.crash) {
        execution.message = case_endings::crashed(*ended.crash);
    } else {
        execution.message =
            case_endings::called_exit("its process exited with status " + std::to_string(ended.exit_code.value_or(-1)));
    }
    return execution;
}

case_execution execution_of(case_result_record record) {
    case_execution execution;
    execution.kind = record.kind;
    execution.message = std::move(record.message);
    execution.exec_time = record.exec_time;
    execution.bench = record.bench;
    execution.first_failure = std::move(record.first_failure);
    return execution;
}

std::optional<std::chrono::milliseconds> whole_milliseconds(std::optional<std::chrono::duration<double>> limit) {
    if (!limit) return std::nullopt;
    return std::chrono::ceil<std::chrono::milliseconds>(*limit);
}

std::atomic<unsigned long long> next_result_number{0};

}  // namespace

case_process_setup make_case_process_setup(const run_config& config, bool backtraces) {
    std::filesystem::path root =
        config.temporary_root ? *config.temporary_root : std::filesystem::temp_directory_path();
    auto results = platform::temp_dir::create_in(root);
    return {platform::current_executable_path(), std::move(results), config.case_timeout, std::move(root),
            config.stack.bytes, backtraces, config.fail_on_left_processes};
}

case_execution execute_case_in_own_process(const case_descriptor& descriptor, const execution_settings& settings,
                                           const case_process_setup& setup) {
    const auto result_file = setup.results.path() / (std::to_string(next_result_number++) + ".result");
    platform::process_command command;
    command.program = setup.executable;
    command.arguments =
        case_process_arguments({std::string(descriptor.name), result_file, settings.measure_time,
                                settings.measure_bench, setup.backtraces, setup.stack_bytes,
                                setup.fail_on_left_processes});
    command.time_limit = whole_milliseconds(setup.case_timeout);
    // Every temporary directory the case makes goes under a root of its
    // own that this process owns: a case that crashes or is killed cannot
    // remove what it made, and this removes it once the process has ended
    // (or on an interrupt, after the process is stopped).
    command.environment_overrides.emplace_back(std::string(variables::attempt), std::to_string(settings.attempt));
    std::optional<platform::temp_dir> case_root;
    try {
        case_root.emplace(platform::temp_dir::create_in(setup.temporary_root));
        command.environment_overrides.emplace_back(std::string(variables::temporary_root), case_root->path());
    } catch (const std::exception&) {
        // No root to spare: the case's directories go where they would in-process.
    }

    // Filled on the reader thread, and read once run_watched has joined it.
    capped_output captured;
    const platform::output_sink keep = [&captured](std::string_view bytes) { captured.append(bytes); };
    const auto started = std::chrono::steady_clock::now();
    platform::watched_result ended;
    try {
        ended = platform::run_watched(command, settings.capture ? &keep : nullptr);
    } catch (const std::system_error& error) {
        case_execution execution;
        execution.kind = outcome_kind::failed_with_message;
        execution.message = std::string("the case's process could not be run: ") + error.what();
        return execution;
    }
    const seconds ran = std::chrono::steady_clock::now() - started;
    const auto text = read_file(result_file);
    std::error_code ignored;
    std::filesystem::remove(result_file, ignored);

    // Only a child that exited by itself with status 0 has written its
    // record to the end; anything else is judged by how it ended.
    const bool ended_well = !ended.timed_out && !ended.crash && ended.exit_code == 0;
    const auto record = ended_well && text ? read_case_result_record(*text) : std::nullopt;
    case_execution execution = record ? execution_of(*record) : ending_of(ended, settings, setup, ran);
    // With capture off the report went nowhere either way: nothing to add
    // to an output that is not shown.
    if (record && settings.capture) captured.append(record->unwritten);
    for (const auto& left : ended.left_running)
        captured.append(case_endings::left_running(left.id, left.command_line));
    execution.output = captured.text();
    return execution;
}

}  // namespace harness
