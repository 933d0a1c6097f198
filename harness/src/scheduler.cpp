#include "scheduler.hpp"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <iostream>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "capture.hpp"
#include "case_context.hpp"
#include "case_endings.hpp"
#include "case_execution.hpp"
#include "case_process.hpp"
#include "configure.hpp"
#include "platform/fatal_error.hpp"
#include "platform/thread.hpp"
#include "reporters/console_text.hpp"
#include "terminate_report.hpp"

namespace harness {

namespace {

using clock = std::chrono::steady_clock;

// Once a case has ended the process, the report, the cleanup and the end
// get this long before the process ends anyway.
constexpr auto report_bound = std::chrono::seconds(20);

struct finished_case {
    std::size_t index = 0;
    case_execution execution;
};

// Case threads hand their results to the main thread here. Shared with the
// threads, so that one still running when fail fast ends the run can still
// deliver into it. A fatal error has a slot of its own, filled without
// allocating: the heap may be what broke.
class result_queue {
public:
    void fatal(const platform::fatal_error& error) noexcept {
        {
            std::lock_guard lock(mutex_);
            fatal_ = error;
            has_fatal_ = true;
        }
        ready_.notify_one();
    }

    // Taken before any result: the case that ended the process has none.
    std::optional<platform::fatal_error> take_fatal() {
        std::lock_guard lock(mutex_);
        if (!has_fatal_) return std::nullopt;
        return fatal_;
    }

    void push(finished_case finished) {
        {
            std::lock_guard lock(mutex_);
            queue_.push_back(std::move(finished));
        }
        ready_.notify_one();
    }

    // The next result, or none when a fatal error came first or the
    // deadline passed.
    std::optional<finished_case> wait_until(std::optional<clock::time_point> deadline) {
        std::unique_lock lock(mutex_);
        const auto ready = [&] { return has_fatal_ || !queue_.empty(); };
        if (deadline) {
            if (!ready_.wait_until(lock, *deadline, ready)) return std::nullopt;
        } else {
            ready_.wait(lock, ready);
        }
        if (has_fatal_) return std::nullopt;
        return take();
    }

private:
    finished_case take() {
        finished_case finished = std::move(queue_.front());
        queue_.pop_front();
        return finished;
    }

    std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<finished_case> queue_;
    platform::fatal_error fatal_;
    bool has_fatal_ = false;
};

struct running_case {
    platform::os_thread thread;
    clock::time_point notice_due;
    bool noticed = false;
    clock::time_point started;
};

class scheduler {
public:
    scheduler(const std::vector<selected_case>& selection, const schedule_settings& settings, reporter& report)
        : selection_(selection), settings_(settings), report_(report) {}

    void run(run_tally& tally) {
        tally_ = &tally;
        // A case that crashes or ends the process fails; so does one that
        // ends in std::terminate.
        platform::fatal_error_watch watch([queue = queue_](const platform::fatal_error& error) { queue->fatal(error); },
                                          report_bound, 101);
        terminate_report terminate_guard;
        std::vector<std::size_t> benchmarks;
        std::size_t next = 0;
        while (!stopped_ && (next < selection_.size() || !running_.empty())) {
            while (!stopped_ && next < selection_.size() && running_.size() < settings_.threads) {
                const std::size_t index = next++;
                const selected_case& selected = selection_[index];
                const bool is_bench = selected.descriptor->bench != nullptr;
                if (!selected.ignored && is_bench && settings_.run_benchmarks) {
                    benchmarks.push_back(index);  // measured one at a time, after the cases
                } else if (selected.ignored || !settings_.run_cases) {
                    report_.case_start(*selected.descriptor);
                    finish(index, ignored_execution());
                } else {
                    start(index);
                }
            }
            join_ended();
            if (!running_.empty() && !stopped_) finish_next();
        }
        for (const std::size_t index : benchmarks) {
            if (stopped_) break;
            start(index);
            while (!running_.empty() && !stopped_) finish_next();
        }
        join_ended();
        if (tally.ended_early) watch.hold();
    }

private:
    static case_execution ignored_execution() {
        case_execution execution;
        execution.kind = outcome_kind::ignored;
        return execution;
    }

    execution_settings execution_for(const selected_case& selected) const {
        return {settings_.capture, settings_.time.has_value(),
                selected.descriptor->bench != nullptr && settings_.run_benchmarks};
    }

    void start(std::size_t index) {
        const selected_case& selected = selection_[index];
        report_.case_start(*selected.descriptor);
        const execution_settings execution = execution_for(selected);
        try {
            auto thread =
                platform::start_thread(settings_.stack_size, [queue = queue_, descriptor = selected.descriptor,
                                                              execution, index, own = settings_.own_process] {
                    platform::set_current_thread_name(descriptor->name);
                    queue->push({index, own ? execute_case_in_own_process(*descriptor, execution, *own)
                                            : execute_case(*descriptor, execution)});
                });
            const auto now = clock::now();
            running_.emplace(index, running_case{std::move(thread), now + settings_.long_running_after, false, now});
        } catch (const platform::thread_spawn_error& error) {
            if (!error.limit_reached())
                throw harness_failure{"failed to spawn thread to run test: " + error.code().message(),
                                      std::source_location::current()};
            // No thread to spare: the case runs here, and its result is
            // reported before anything else starts.
            finish(index, settings_.own_process
                              ? execute_case_in_own_process(*selected.descriptor, execution, *settings_.own_process)
                              : execute_case(*selected.descriptor, execution));
        }
    }

    void finish_next() {
        // Wake for the earliest hard time limit and, with several threads,
        // the earliest long-running notice due.
        std::optional<clock::time_point> due;
        const auto earlier = [&](clock::time_point at) {
            if (!due || at < *due) due = at;
        };
        for (const auto& [index, running] : running_) {
            if (settings_.threads > 1 && !running.noticed) earlier(running.notice_due);
            if (settings_.case_timeout) earlier(hard_deadline(running));
        }
        auto finished = queue_->wait_until(due);
        if (const auto fatal = queue_->take_fatal()) {
            end_by_fatal_error(*fatal);
            return;
        }
        if (finished) {
            finish(finished->index, std::move(finished->execution));
            return;
        }
        const auto now = clock::now();
        if (settings_.case_timeout && end_past_hard_limit(now)) return;
        for (auto& [index, running] : running_) {
            if (!running.noticed && running.notice_due <= now) {
                running.noticed = true;
                report_.case_timeout(*selection_[index].descriptor);
            }
        }
    }

    clock::time_point hard_deadline(const running_case& running) const {
        return running.started + std::chrono::duration_cast<clock::duration>(*settings_.case_timeout);
    }

    // A case crashed or ended the process: its thread is stopped for good.
    // It fails with what it wrote so far; the cases still running are cut
    // short, since the process ends once the report is complete.
    void end_by_fatal_error(const platform::fatal_error& error) {
        const auto now = clock::now();
        const std::string message = error.what == platform::fatal_error::kind::crashed
                                        ? case_endings::crashed(error.description)
                                        : case_endings::called_exit(error.description);
        const auto* context = static_cast<const detail::case_context*>(error.thread_tag);
        const auto culprit = std::find_if(running_.begin(), running_.end(), [&](const auto& entry) {
            return context != nullptr && selection_[entry.first].descriptor->name == context->name;
        });
        if (culprit == running_.end()) {
            // A thread of no case of ours (one a case started, say): the
            // run still ends, and says why.
            std::cerr << "error: " << message << "\n" << std::flush;
        } else {
            case_execution execution;
            execution.kind = outcome_kind::failed_with_message;
            execution.message = message;
            if (settings_.time) execution.exec_time = now - culprit->second.started;
            // The stopped thread writes no more; what it wrote is the best clue.
            execution.output = captured_so_far(*context);
            const std::size_t index = culprit->first;
            running_.erase(culprit);
            finish(index, std::move(execution));
        }
        cut_short_the_rest(now);
    }

    // Threads cannot be stopped: a case past its hard time limit fails for
    // time, the others are cut short, and the run ends as for a crash.
    bool end_past_hard_limit(clock::time_point now) {
        std::vector<std::size_t> past;
        for (const auto& [index, running] : running_)
            if (hard_deadline(running) <= now) past.push_back(index);
        if (past.empty()) return false;
        for (const std::size_t index : past) {
            case_execution execution;
            execution.kind = outcome_kind::failed_for_time;
            execution.exec_time = now - running_.at(index).started;
            execution.message = case_endings::ran_past_limit(format_exec_time(*settings_.case_timeout),
                                                             format_exec_time(*execution.exec_time));
            running_.erase(index);
            finish(index, std::move(execution));
        }
        cut_short_the_rest(now);
        return true;
    }

    // Their threads are left running (or stopped) where they are; what
    // they wrote is theirs to change still, so none of it is read.
    void cut_short_the_rest(clock::time_point now) {
        while (!running_.empty()) {
            const auto first = running_.begin();
            case_execution execution;
            execution.kind = outcome_kind::cut_short;
            execution.message = case_endings::cut_short;
            if (settings_.time) execution.exec_time = now - first->second.started;
            const std::size_t index = first->first;
            running_.erase(first);
            finish(index, std::move(execution));
        }
        stopped_ = true;
        tally_->ended_early = true;
    }

    // Threads that have handed over their result end on their own at once;
    // they are joined after the next case has started, which then does not
    // wait for an old thread's exit.
    void join_ended() {
        for (platform::os_thread& thread : ended_) thread.join();
        ended_.clear();
    }

    void finish(std::size_t index, case_execution execution) {
        if (auto found = running_.find(index); found != running_.end()) {
            ended_.push_back(std::move(found->second.thread));
            running_.erase(found);
        }
        const case_descriptor& descriptor = *selection_[index].descriptor;
        case_outcome outcome;
        outcome.descriptor = &descriptor;
        outcome.kind = execution.kind;
        outcome.message = std::move(execution.message);
        outcome.exec_time = execution.exec_time;
        outcome.captured_output = std::move(execution.output);
        outcome.bench = execution.bench;
        if (settings_.time && settings_.time->fail_on_excess && outcome.kind == outcome_kind::passed &&
            outcome.exec_time && *outcome.exec_time >= settings_.time->for_kind(descriptor.kind).critical)
            outcome.kind = outcome_kind::failed_for_time;

        const bool failure = is_failure(outcome.kind);
        tally_->results.push_back(std::move(outcome));
        report_.case_result(tally_->results.back());
        if (failure && settings_.fail_fast) stopped_ = true;
    }

    const std::vector<selected_case>& selection_;
    const schedule_settings& settings_;
    reporter& report_;
    run_tally* tally_ = nullptr;
    std::shared_ptr<result_queue> queue_ = std::make_shared<result_queue>();
    // Threads still running when the run ends early are detached here.
    std::map<std::size_t, running_case> running_;
    std::vector<platform::os_thread> ended_;
    bool stopped_ = false;
};

}  // namespace

run_tally run_selection(const std::vector<selected_case>& selection, std::size_t filtered_out,
                        std::optional<std::uint64_t> shuffle_seed, const schedule_settings& settings, reporter& report,
                        std::chrono::steady_clock::time_point started) {
    run_tally tally;
    tally.total = selection.size();
    tally.filtered_out = filtered_out;
    report.filtered_out(filtered_out);
    report.run_start({selection.size(), shuffle_seed});
    scheduler(selection, settings, report).run(tally);
    tally.suite_time = clock::now() - started;
    report.run_finish(tally);
    return tally;
}

}  // namespace harness
