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

// One line for each process the case left running.
std::string left_process_notes(const std::vector<platform::left_process>& left) {
    std::string notes;
    for (const auto& process : left) notes += case_endings::left_running(process.id, process.command_line);
    return notes;
}

void fail_for_left_processes(outcome_kind& kind, std::string& message, std::size_t count) {
    if (count == 0 || kind != outcome_kind::passed) return;
    kind = outcome_kind::failed_with_message;
    message = case_endings::left_processes_running(count);
}

void note_left_processes(case_execution& execution, const std::vector<platform::left_process>& left, bool fail) {
    if (!left.empty()) {
        std::string output(execution.output.view());
        output += left_process_notes(left);
        execution.output = captured_text(std::move(output));
    }
    if (fail) fail_for_left_processes(execution.kind, execution.message, left.size());
}

case_execution execute_case_in_process(const case_descriptor& descriptor, const execution_settings& settings,
                                       bool fail_on_left_processes) {
    in_process_case_span span;
    case_execution execution = execute_case(descriptor, settings);
    const auto left = span.end();
    if (left.empty()) return execution;
    if (settings.capture) {
        note_left_processes(execution, left, fail_on_left_processes);
    } else {
        // No captured output shows them: standard error does.
        write_harness_error(left_process_notes(left));
        if (fail_on_left_processes) fail_for_left_processes(execution.kind, execution.message, left.size());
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
