#include "execution/left_processes_of_case.hpp"

#include <mutex>

#include "execution/capture.hpp"
#include "results/case_endings.hpp"

namespace harness {

namespace {

// The in-process cases running now, and how many have started so far: a
// case that started while no other ran, and after which none started, ran
// alone. Held while a lone case's leftovers are stopped, so that the next
// case cannot start a process of its own meanwhile.
struct case_spans {
    std::mutex mutex;
    std::size_t running = 0;
    std::uint64_t started = 0;
};

case_spans& spans() {
    static auto* const all = new case_spans;  // never destroyed: a leftover case thread may still end
    return *all;
}

}  // namespace

void fail_for_left_processes(outcome_kind& kind, std::string& message, std::size_t count) {
    if (count == 0 || kind != outcome_kind::passed) return;
    kind = outcome_kind::failed_with_message;
    message = case_endings::left_processes_running(count);
}

void note_left_processes(case_execution& execution, const std::vector<platform::left_process>& left, bool fail) {
    for (const auto& process : left) execution.output += case_endings::left_running(process.id, process.command_line);
    if (fail) fail_for_left_processes(execution.kind, execution.message, left.size());
}

case_execution execute_case_in_process(const case_descriptor& descriptor, const execution_settings& settings,
                                       bool fail_on_left_processes) {
    in_process_case_span span;
    case_execution execution = execute_case(descriptor, settings);
    const auto left = span.end();
    if (left.empty()) return execution;
    const std::size_t shown_from = execution.output.size();
    note_left_processes(execution, left, fail_on_left_processes);
    if (!settings.capture) {
        write_harness_error(std::string_view(execution.output).substr(shown_from));
        execution.output.resize(shown_from);
    }
    return execution;
}

in_process_case_span::in_process_case_span() {
    case_spans& all = spans();
    std::lock_guard lock(all.mutex);
    alone_at_start_ = all.running == 0;
    ++all.running;
    started_as_ = ++all.started;
}

in_process_case_span::~in_process_case_span() {
    if (ended_) return;
    case_spans& all = spans();
    std::lock_guard lock(all.mutex);
    --all.running;
}

std::vector<platform::left_process> in_process_case_span::end() noexcept {
    if (ended_) return {};
    ended_ = true;
    case_spans& all = spans();
    std::lock_guard lock(all.mutex);
    --all.running;
    if (!alone_at_start_ || all.started != started_as_ || all.running != 0) return {};
    return platform::end_processes_left_by_case();
}

}  // namespace harness
