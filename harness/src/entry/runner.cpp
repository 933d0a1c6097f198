#include "entry/runner.hpp"

#include <algorithm>
#include <chrono>
#include <set>
#include <iostream>
#include <ostream>

#include "backtrace.hpp"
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
#include "report/output.hpp"
#include "platform/interrupt.hpp"
#include "platform/self.hpp"
#include "platform/text.hpp"
#include "platform/thread.hpp"
#include "reporters/reporters.hpp"
#include "ci/rerun_source.hpp"
#include "settings/rerun_variables.hpp"
#include "ending/run_ending.hpp"
#include "schedule/scheduler.hpp"
#include "selection/selection.hpp"
#include "report/shortened_text.hpp"
#include "report/stream_status.hpp"
#include "ci/test_runner_protocol.hpp"

namespace harness {

namespace {

// Sends every event to each reporter in turn: the log file first, so that
// a result's log line is written before its console line.
class fan_out final : public reporter {
public:
    // `log` may be null (no --logfile); so may each of `for_ci` (the
    // reports a CI system or test runner asked for through its
    // environment), which come after the console.
    fan_out(reporter* log, reporter& console, const std::vector<reporter*>& for_ci = {}) {
        if (log != nullptr) targets_.push_back(log);
        targets_.push_back(&console);
        for (reporter* target : for_ci)
            if (target != nullptr) targets_.push_back(target);
    }

    void filtered_out(std::size_t count) override {
        each([&](reporter& r) { r.filtered_out(count); });
    }
    void run_start(const run_start_info& info) override {
        each([&](reporter& r) { r.run_start(info); });
    }
    void case_start(const case_descriptor& d) override {
        each([&](reporter& r) { r.case_start(d); });
    }
    void case_timeout(const case_descriptor& d) override {
        each([&](reporter& r) { r.case_timeout(d); });
    }
    void case_result(const case_outcome& outcome) override {
        each([&](reporter& r) { r.case_result(outcome); });
    }
    void run_finish(const run_tally& tally) override {
        each([&](reporter& r) { r.run_finish(tally); });
    }
    void run_interrupted(const run_tally& so_far) override {
        each([&](reporter& r) { r.run_interrupted(so_far); });
    }
    void discovery_start() override {
        each([&](reporter& r) { r.discovery_start(); });
    }
    void discovered(const listed_case& listed) override {
        each([&](reporter& r) { r.discovered(listed); });
    }
    void discovery_finish(std::size_t listed, std::size_t still_ignored) override {
        each([&](reporter& r) { r.discovery_finish(listed, still_ignored); });
    }

private:
    template <class Event>
    void each(Event event) {
        for (reporter* target : targets_) event(*target);
    }
    std::vector<reporter*> targets_;
};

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
    if (since_epoch.count() < 0) throw harness_failure{"Failed to get system time", std::source_location::current()};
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


// A rerun file the run cannot use: what the file holds, not a fault at a
// place in the harness, so it reads as one `error:` line.
struct refused_rerun_file {
    std::string message;
};

// The cases that failed in an earlier run's report. Read before anything
// of the run is made (the log file, the test runner's files), so that a
// report refused here stops the run as a malformed variable does.
std::set<std::string> failed_earlier(const std::filesystem::path& file) {
    auto read = read_failed_cases(file);
    if (auto* failure = std::get_if<report_read_failure>(&read)) throw refused_rerun_file{std::move(failure->message)};
    return std::move(std::get<std::set<std::string>>(read));
}

// Narrows the selection to the cases that failed in the earlier run; each
// case the report names that this suite no longer has is named in a
// warning. The notes go to standard error, where they cannot spoil a
// report a program reads.
void keep_failed_earlier(std::vector<selected_case>& selection, case_table table, const std::filesystem::path& file,
                         const std::set<std::string>& failed, std::ostream& err) {
    auto notes = make_plain_output(err);
    if (failed.empty()) notes->write("no failed tests in " + platform::lossy_path_text(file) + ": nothing to rerun\n");
    // A report can name a million cases: each is looked up, not searched for.
    std::set<std::string_view> known;
    for (const case_descriptor* descriptor : table) known.insert(descriptor->name);
    for (const std::string& name : failed) {
        if (!known.contains(name))
            notes->write("warning: failed test `" + shortened(name) + "` is no longer in this suite; skipped\n");
    }
    notes->flush();
    std::erase_if(selection, [&](const selected_case& selected) {
        return !failed.contains(std::string(selected.descriptor->name));
    });
}

// What a run runs and a listing lists, alike: the command line's
// selection, narrowed by the test runner's filter and shard, then by an
// earlier run's failures.
std::vector<selected_case> select_for_run(case_table table, const run_config& config,
                                          const test_runner_protocol& protocol,
                                          const std::optional<std::set<std::string>>& failed_before,
                                          std::ostream& err) {
    auto selection = select_cases(table, config);
    apply_test_runner_protocol(selection, protocol, config.exact);
    if (failed_before) keep_failed_earlier(selection, table, *config.rerun_failed, *failed_before, err);
    return selection;
}

// GitHub Actions sets GITHUB_ACTIONS to "true" in every step it runs.
std::unique_ptr<reporter> github_annotations_if_asked(const environment_view& environment, const run_config& config,
                                                      std::ostream& out, std::ostream& err) {
    if (environment("GITHUB_ACTIONS") != std::optional<std::string>("true")) return nullptr;
    std::optional<std::filesystem::path> workspace;
    if (const auto root = environment("GITHUB_WORKSPACE"); root && !root->empty())
        workspace = platform::path_from_utf8(*root);
    // A JSON stream stays lines of JSON for its readers, under Actions too.
    const console_lines lines = config.format == output_format::json ? console_lines::all_escaped
                                                                      : console_lines::may_start_with_untrusted_text;
    return make_github_annotations_reporter(out, err, std::move(workspace), lines);
}

int run_configured(case_table table, run_config config, const environment_view& environment, std::ostream& out,
                   std::ostream& err, const run_tuning& tuning, const main_settings& suite_settings) {
    const auto started = std::chrono::steady_clock::now();
    auto protocol_or_failure = read_test_runner_protocol(environment);
    if (auto* failure = std::get_if<harness_failure>(&protocol_or_failure)) throw std::move(*failure);
    const auto& protocol = std::get<test_runner_protocol>(protocol_or_failure);
    const auto rerun = config.rerun_failed ? std::optional(failed_earlier(*config.rerun_failed)) : std::nullopt;
    // Before the run's first line on `out`: from here on the Actions runner
    // reads no command in it but the annotations. A listing has none.
    const auto annotations = config.list_only ? nullptr : github_annotations_if_asked(environment, config, out, err);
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
        list_cases(select_for_run(table, config, protocol, rerun, err), report);
        return 0;
    }

    if (!config.thread_count) {
        auto from_environment = thread_count_from_environment(environment);
        if (auto* failure = std::get_if<harness_failure>(&from_environment)) throw std::move(*failure);
        config.thread_count = std::get<std::optional<std::size_t>>(from_environment);
    }
    if (!config.thread_count) config.thread_count = std::max<std::size_t>(1, platform::available_processors());
    auto case_timeout_or_failure = case_timeout_from_environment(environment);
    if (auto* failure = std::get_if<harness_failure>(&case_timeout_or_failure)) throw std::move(*failure);
    const auto case_timeout = std::get<std::optional<std::chrono::duration<double>>>(case_timeout_or_failure);

    const bool own_process =
        !config.force_in_process && (suite_settings.process_per_case || process_per_case_from_environment(environment));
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
    const auto report = make_interruptible_reporter(every_format);

    auto selection = select_for_run(table, config, protocol, rerun, err);
    const std::size_t filtered_out = table.size() - selection.size();

    schedule_settings settings;
    settings.threads = *config.thread_count;
    settings.capture = !config.no_capture;
    settings.run_cases = config.run_cases;
    settings.run_benchmarks = config.run_benchmarks;
    settings.fail_fast = config.fail_fast || protocol.fail_fast;
    settings.time = config.time;
    settings.stack = stack_size_from_environment(environment);
    settings.case_timeout = case_timeout;
    settings.long_running_after = tuning.long_running_after;
    // A variable, when set, takes precedence over what the suite asks for.
    settings.retries = config.retries;
    if (!environment(variables::retries)) settings.retries = suite_settings.retries;
    settings.repeat = config.repeat;
    settings.passed_output_shown = config.show_output;
    if (!config.repeat && (suite_settings.repeat_rounds > 1 || suite_settings.repeat_until_fail))
        settings.repeat =
            repeat_plan{std::max<std::size_t>(1, suite_settings.repeat_rounds), suite_settings.repeat_until_fail};
    if (settings.retries > 0 || settings.repeat) settings.program = platform::current_executable_path();
    settings.fail_on_left_processes = fail_on_left_processes_from_environment(environment);
    if (own_process) {
        settings.own_process = std::make_shared<const case_process_setup>(make_case_process_setup(case_timeout));
        // Each case's process is held to the limit, and the run goes on
        // past it: nothing here has to end the run for a hung case.
        settings.case_timeout.reset();
    }
    const run_descriptor_capture descriptors(settings.capture && settings.own_process == nullptr);
    const run_tally tally = run_selection(selection, filtered_out, seed, settings, *report, started);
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
void tell_test_runner(const environment_view& environment, std::string_view part, std::string_view reason) {
    if (const auto file = infrastructure_failure_file(environment)) write_infrastructure_failure(*file, part, reason);
}

}  // namespace

int run_tuned(case_table table, std::span<const std::string> arguments, const environment_view& environment,
              std::ostream& out, std::ostream& err, const run_tuning& tuning, const main_settings& settings) {
    // A child that a run in processes of their own started to run one of
    // its cases: whichever entry the suite's main calls, it runs that case.
    if (const auto request = read_case_process_request(arguments))
        return run_case_process(table, *request, environment, err);
    const stream_routing routed_streams;
    detail::backtraces_enabled.store(backtraces_from_environment(environment));

    const std::string program = arguments.empty() ? std::string("...") : arguments.front();
    const auto rest = arguments.empty() ? arguments : arguments.subspan(1);
    auto configured = build_run_config(rest, environment);
    if (auto* config = std::get_if<run_config>(&configured)) {
        if (auto failure = read_rerun_variables(environment, *config)) configured = std::move(*failure);
    }
    if (std::holds_alternative<help_requested>(configured)) {
        out << help_screen(program) << std::flush;
        return 0;
    }
    if (const auto* error = std::get_if<command_line_error>(&configured)) {
        err << "error: " << error->message << "\n" << std::flush;
        return 101;
    }
    if (const auto* failure = std::get_if<harness_failure>(&configured)) {
        write_main_failure(err, *failure);
        tell_test_runner(environment, "test harness configuration", failure->message);
        return 101;
    }
    try {
        return run_configured(table, std::move(std::get<run_config>(configured)), environment, out, err, tuning,
                              settings);
    } catch (const harness_failure& failure) {
        write_main_failure(err, failure);
        tell_test_runner(environment, "test harness configuration", failure.message);
        return 101;
    } catch (const refused_rerun_file& refused) {
        err << "error: " << refused.message << "\n" << std::flush;
        tell_test_runner(environment, "test harness configuration", refused.message);
        return 101;
    } catch (const named_file_error& error) {
        err << "error: io error when listing tests: " << error.description() << ": " << describe_error(error.code())
            << "\n"
            << std::flush;
        tell_test_runner(environment, "test harness report files",
                         error.description() + ": " + describe_error(error.code()));
        return 101;
    } catch (const std::system_error& error) {
        err << "error: io error when listing tests: " << describe_error(error.code()) << "\n" << std::flush;
        tell_test_runner(environment, "test harness io", describe_error(error.code()));
        return 101;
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
