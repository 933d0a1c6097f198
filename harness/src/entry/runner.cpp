#include "entry/runner.hpp"

#include <algorithm>
#include <chrono>
#include <set>
#include <iostream>
#include <ostream>

#include "platform/backtrace.hpp"
using platform::capture_backtrace;
#include "execution/capture.hpp"
#include "execution/case_context.hpp"
#include "execution/case_process.hpp"
#include "execution/case_process_child.hpp"
#include "execution/case_process_request.hpp"
#include "settings/configure.hpp"
#include "results/failure_report.hpp"
#include "harness/checks.hpp"
#include "harness/describe_error.hpp"
#include "settings/help.hpp"
#include "report/console_output.hpp"
#include "platform/interrupt.hpp"
#include "platform/self.hpp"
#include "platform/text.hpp"
#include "platform/thread.hpp"
#include "reporters/reporters.hpp"
#include "ci/rerun_source.hpp"
#include "settings/run_settings.hpp"
#include "ending/harness_fault.hpp"
#include "ending/run_ending.hpp"
#include "schedule/scheduler.hpp"
#include "selection/selection.hpp"
#include "report/fan_out.hpp"
#include "report/shortened_text.hpp"
#include "report/stream_status.hpp"
#include "ci/test_runner_protocol.hpp"

namespace harness {

namespace {

void write_main_failure(std::ostream& err, const harness_failure& failure) {
    const bool with_backtrace = detail::backtraces_enabled.load();
    err << failure_report("main", platform::current_thread_id(), source_position::of_raised(failure.where),
                          failure.message, with_backtrace,
                          with_backtrace ? capture_backtrace() : std::vector<std::string>{})
        << std::flush;
}

std::optional<std::uint64_t> seed_in_effect(const run_config& config) {
    if (config.shuffle_seed) return config.shuffle_seed;
    if (!config.shuffle) return std::nullopt;
    const auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
    if (since_epoch.count() < 0) throw harness_fault{"Failed to get system time"};
    // Nanoseconds since 1970, truncated to 64 bits.
    return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(since_epoch).count());
}

void list_cases(const std::vector<selected_case>& selection, reporter& report) {
    report.discovery_start();
    std::size_t still_ignored = 0;
    for (const auto& selected : selection) {
        if (selected.ignored) ++still_ignored;
        report.discovered({selected.descriptor, selected.ignored});
    }
    report.discovery_finish(selection.size(), still_ignored);
}


// The cases that failed in an earlier run's report. Read before anything
// of the run is made (the log file, the test runner's files), so that a
// report refused here stops the run as a malformed variable does.
std::set<std::string> failed_earlier(const std::filesystem::path& file) {
    auto read = read_failed_cases(file);
    if (auto* failure = std::get_if<report_read_failure>(&read)) throw harness_fault{std::move(failure->message)};
    return std::move(std::get<std::set<std::string>>(read));
}

std::unique_ptr<reporter> github_annotations_if_asked(const run_config& config, std::ostream& out,
                                                      std::ostream& err) {
    if (!config.github_actions) return nullptr;
    // A JSON stream stays lines of JSON for its readers, under Actions too.
    const console_lines lines = config.format == output_format::json ? console_lines::all_escaped
                                                                      : console_lines::may_start_with_untrusted_text;
    return make_github_annotations_reporter(out, err, config.github_workspace, lines);
}

int run_configured(case_table table, const run_config& config, bool backtraces, std::ostream& out, std::ostream& err,
                   const run_tuning& tuning) {
    const auto started = std::chrono::steady_clock::now();
    const auto& protocol = config.test_runner;
    const auto rerun = config.rerun_failed ? std::optional(failed_earlier(*config.rerun_failed)) : std::nullopt;
    // Before the run's first line on `out`: from here on the Actions runner
    // reads no command in it but the annotations. A listing has none.
    const auto annotations = config.list_only ? nullptr : github_annotations_if_asked(config, out, err);
    if (config.log_file) {
        auto warning = make_plain_output(out);
        warning->write("warning: `--logfile` is deprecated");
        warning->flush();
    }
    // Created (or emptied) before the first report line.
    std::unique_ptr<reporter> log = config.log_file ? make_log_file_reporter(*config.log_file) : nullptr;

    if (config.list_only) {
        // Listings never use color.
        auto console = make_plain_output(out);
        auto listing = make_reporter(*console, config);
        fan_out report(log.get(), *listing);
        list_cases(select_for_run(table, config, rerun, err), report);
        return 0;
    }

    const bool own_process = config.own_process;
    const auto seed = seed_in_effect(config);

    test_runner_files runner_files(protocol);
    std::unique_ptr<reporter> document =
        protocol.xml_output_file ? make_junit_file_reporter(*protocol.xml_output_file, config) : nullptr;
    std::unique_ptr<reporter> case_files =
        protocol.undeclared_outputs
            ? make_undeclared_outputs_reporter(*protocol.undeclared_outputs,
                                               {platform::current_executable_path(), seed, own_process})
            : nullptr;
    auto console = make_console_output(out, config);
    auto console_report = make_reporter(*console, config);
    fan_out every_format(log.get(), *console_report, {document.get(), case_files.get(), annotations.get()});
    interruptible_run reported_run(every_format);

    auto selection = select_for_run(table, config, rerun, err);
    const std::size_t filtered_out = table.size() - selection.size();

    const schedule_settings settings{
        config,
        own_process ? std::make_shared<const case_process_setup>(make_case_process_setup(config, backtraces)) : nullptr,
        tuning.long_running_after,
        config.retries > 0 || config.repeat ? platform::current_executable_path() : std::filesystem::path()};
    const run_descriptor_capture descriptors(!config.no_capture && settings.own_process == nullptr);
    const run_tally& tally = run_selection(selection, filtered_out, seed, settings, reported_run, started);
    platform::wait_if_interrupted();
    if (tally.ended_early) {
        // Cases may still run and write, and nothing looks at the pipe any
        // more: the end below pushes out the C library's streams, which a
        // case waiting on a full pipe inside a printf holds.
        drain_the_captured_pipe_now();
        out.flush();
        end_process_after_early_end();
    }
    // Only a run that completed takes the premature-exit file away: a
    // crash or an exit inside a case leaves it for the test runner to see.
    runner_files.completed();
    return count_results(tally).failed == 0 ? 0 : failure_status;
}

// A test runner that names an infrastructure failure file learns from it
// that the cases never ran, rather than that they failed.
void tell_test_runner(const failure_reporting& reporting, std::string_view part, std::string_view reason) {
    if (reporting.infrastructure_failure_file)
        write_infrastructure_failure(*reporting.infrastructure_failure_file, part, reason);
}

}  // namespace

int run_tuned(case_table table, std::span<const std::string> arguments, const environment_view& environment,
              std::ostream& out, std::ostream& err, const run_tuning& tuning, const main_settings& settings) {
    // A child that a run in processes of their own started to run one of
    // its cases: whichever entry the suite's main calls, it runs that case.
    if (const auto request = read_case_process_request(arguments))
        return run_case_process(table, *request, err);
    const stream_routing routed_streams;

    const std::string program = arguments.empty() ? std::string("...") : arguments.front();
    const auto rest = arguments.empty() ? arguments : arguments.subspan(1);
    const auto [reporting, configured] = read_run_settings(rest, environment, settings);
    detail::backtraces_enabled.store(reporting.backtraces);
    if (std::holds_alternative<help_requested>(configured)) {
        out << help_screen(program) << std::flush;
        return 0;
    }
    if (const auto* error = std::get_if<command_line_error>(&configured)) {
        err << "error: " << error->message << "\n" << std::flush;
        return failure_status;
    }
    if (const auto* failure = std::get_if<harness_failure>(&configured)) {
        write_main_failure(err, *failure);
        tell_test_runner(reporting, "test harness configuration", failure->message);
        return failure_status;
    }
    try {
        return run_configured(table, std::get<run_config>(configured), reporting.backtraces, out, err, tuning);
    } catch (const harness_failure& failure) {
        write_main_failure(err, failure);
        tell_test_runner(reporting, "test harness configuration", failure.message);
        return failure_status;
    } catch (const harness_fault& fault) {
        err << "error: " << fault.message << "\n" << std::flush;
        tell_test_runner(reporting, "test harness configuration", fault.message);
        return failure_status;
    } catch (const named_file_error& error) {
        err << "error: io error when listing tests: " << error.description() << ": " << describe_error(error.code())
            << "\n"
            << std::flush;
        tell_test_runner(reporting, "test harness report files",
                         error.description() + ": " + describe_error(error.code()));
        return failure_status;
    } catch (const std::system_error& error) {
        err << "error: io error when listing tests: " << describe_error(error.code()) << "\n" << std::flush;
        tell_test_runner(reporting, "test harness io", describe_error(error.code()));
        return failure_status;
    }
}

int run(case_table table, std::span<const std::string> arguments, const environment_view& environment,
        std::ostream& out, std::ostream& err) {
    return run_tuned(table, arguments, environment, out, err, run_tuning{});
}

int run(case_table table, std::span<const std::string> arguments, const environment_view& environment,
        std::ostream& out, std::ostream& err, const main_settings& settings) {
    return run_tuned(table, arguments, environment, out, err, run_tuning{}, settings);
}

}  // namespace harness
