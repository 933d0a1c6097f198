#include "scheduler.hpp"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>

#include "case_execution.hpp"
#include "case_process.hpp"
#include "configure.hpp"
#include "platform/thread.hpp"

namespace harness {

namespace {

using clock = std::chrono::steady_clock;

struct finished_case {
    std::size_t index = 0;
    case_execution execution;
};

// Case threads hand their results to the main thread here. Shared with the
// threads, so that one still running when fail fast ends the run can still
// deliver into it.
class result_queue {
public:
    void push(finished_case finished) {
        {
            std::lock_guard lock(mutex_);
            queue_.push_back(std::move(finished));
        }
        ready_.notify_one();
    }

    finished_case wait() {
        std::unique_lock lock(mutex_);
        ready_.wait(lock, [&] { return !queue_.empty(); });
        return take();
    }

    std::optional<finished_case> wait_until(clock::time_point deadline) {
        std::unique_lock lock(mutex_);
        if (!ready_.wait_until(lock, deadline, [&] { return !queue_.empty(); })) return std::nullopt;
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
};

struct running_case {
    platform::os_thread thread;
    clock::time_point notice_due;
    bool noticed = false;
};

class scheduler {
public:
    scheduler(const std::vector<selected_case>& selection, const schedule_settings& settings, reporter& report)
        : selection_(selection), settings_(settings), report_(report) {}

    void run(run_tally& tally) {
        tally_ = &tally;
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
            running_.emplace(index, running_case{std::move(thread), clock::now() + settings_.long_running_after});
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
        if (settings_.threads <= 1) {
            auto finished = queue_->wait();
            finish(finished.index, std::move(finished.execution));
            return;
        }
        // Several threads: wake for the earliest long-running notice due.
        std::optional<clock::time_point> due;
        for (const auto& [index, running] : running_)
            if (!running.noticed && (!due || running.notice_due < *due)) due = running.notice_due;
        auto finished = due ? queue_->wait_until(*due) : std::optional<finished_case>(queue_->wait());
        if (finished) {
            finish(finished->index, std::move(finished->execution));
            return;
        }
        const auto now = clock::now();
        for (auto& [index, running] : running_) {
            if (!running.noticed && running.notice_due <= now) {
                running.noticed = true;
                report_.case_timeout(*selection_[index].descriptor);
            }
        }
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
