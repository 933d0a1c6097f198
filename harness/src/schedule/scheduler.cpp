#include "schedule/scheduler.hpp"

#include <algorithm>
#include <condition_variable>
#include <list>
#include <iostream>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <deque>

#include "execution/capture.hpp"
#include "execution/case_context.hpp"
#include "execution/case_execution.hpp"
#include "execution/case_process.hpp"
#include "settings/configure.hpp"
#include "platform/thread.hpp"
#include "report/reproduction.hpp"
#include "ending/run_ending.hpp"

namespace harness {

namespace {

using clock = std::chrono::steady_clock;

// How long the main thread waits at a time before it looks again whether a
// case ended the process: the watch wakes it without the queue's lock
// (the stopped thread may hold it), and such a wake can come just before
// the wait begins.
constexpr auto ending_check_interval = std::chrono::milliseconds(100);

struct finished_case {
    std::size_t index = 0;
    case_execution execution;
};

// Case threads hand their results to the main thread here. Shared with the
// threads, so that one still running when fail fast ends the run can still
// deliver into it. Nothing is allocated under the lock: a case thread that
// crashes there would leave it held.
class result_queue {
public:
    void push(finished_case finished) {
        std::list<finished_case> one;
        one.push_back(std::move(finished));
        {
            std::lock_guard lock(mutex_);
            queue_.splice(queue_.end(), one);
        }
        ready_.notify_one();
    }

    // Called by the watch, which must not wait for the lock.
    void wake() noexcept { ready_.notify_all(); }

    // The next result, or none when `stop` says so or the deadline passed.
    template <class Stop>
    std::optional<finished_case> wait_until(std::optional<clock::time_point> deadline, Stop stop) {
        for (;;) {
            if (stop()) return std::nullopt;
            const auto now = clock::now();
            if (deadline && *deadline <= now) return std::nullopt;
            auto until = now + ending_check_interval;
            if (deadline && *deadline < until) until = *deadline;
            std::unique_lock lock(mutex_);
            if (ready_.wait_until(lock, until, [&] { return !queue_.empty() || stop(); }) && !queue_.empty()) {
                std::list<finished_case> first;
                first.splice(first.end(), queue_, queue_.begin());
                lock.unlock();
                return std::move(first.front());
            }
        }
    }

private:
    std::mutex mutex_;
    std::condition_variable ready_;
    std::list<finished_case> queue_;
};

// What a failed attempt says in the reports of the attempts: the harness's
// message, or else the message of the failure report in its output.
std::string attempt_message(const case_outcome& outcome) {
    if (!outcome.message.empty()) return outcome.message;
    if (outcome.kind == outcome_kind::failed_for_time) return "time limit exceeded";
    constexpr std::string_view report_head = ") panicked at ";
    const std::string_view output = outcome.captured_output;
    if (const auto head = output.rfind(report_head); head != std::string::npos) {
        const auto begin = output.find('\n', head);
        if (begin != std::string::npos) {
            const auto end = output.find('\n', begin + 1);
            std::string line(output.substr(begin + 1, end == std::string::npos ? std::string::npos : end - begin - 1));
            if (!line.empty()) return line;
        }
    }
    return "failed";
}

// Which round of a repeated run, and the seed its order came from.
struct round_info {
    std::optional<std::size_t> number;  // none: the run does not repeat
    std::optional<std::uint64_t> seed;
};

struct running_case {
    platform::os_thread thread;
    clock::time_point notice_due;
    bool noticed = false;
    clock::time_point started;
};

class scheduler {
public:
    scheduler(const std::vector<selected_case>& selection, const schedule_settings& settings, reporter& report,
              std::shared_ptr<result_queue> queue, const run_watch& watch, round_info round)
        : selection_(selection),
          settings_(settings),
          report_(report),
          queue_(std::move(queue)),
          watch_(watch),
          round_(round) {}

    // Fail fast or an early end stopped the run: no round follows.
    bool stopped() const noexcept { return stopped_; }

    void run(run_tally& tally) {
        tally_ = &tally;
        std::vector<std::size_t> benchmarks;
        std::size_t next = 0;
        while (!stopped_ && (next < selection_.size() || !retry_.empty() || !running_.empty())) {
            while (!stopped_ && (next < selection_.size() || !retry_.empty()) && running_.size() < settings_.threads) {
                // Another attempt at a failed case goes before the cases
                // not started yet.
                if (!retry_.empty()) {
                    const std::size_t again = retry_.front();
                    retry_.pop_front();
                    start(again, false);
                    continue;
                }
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
        // A case's thread that ended the process after the last result
        // (one it started, or its own on the way out) still ends the run.
        if (const auto* ending = watch_.ending(); ending && !stopped_) end_by_fatal_ending(*ending);
    }

private:
    static case_execution ignored_execution() {
        case_execution execution;
        execution.kind = outcome_kind::ignored;
        return execution;
    }

    execution_settings execution_for(std::size_t index) const {
        const selected_case& selected = selection_[index];
        const auto earlier = attempts_.find(index);
        return {settings_.capture, settings_.time.has_value(),
                selected.descriptor->bench != nullptr && settings_.run_benchmarks,
                earlier == attempts_.end() ? 1 : earlier->second.size() + 1};
    }

    // `announce`: the first attempt; another one is not a new start.
    void start(std::size_t index, bool announce = true) {
        const selected_case& selected = selection_[index];
        if (announce) report_.case_start(*selected.descriptor);
        const execution_settings execution = execution_for(index);
        try {
            auto thread =
                platform::start_thread(settings_.stack.bytes, [queue = queue_, descriptor = selected.descriptor,
                                                              execution, index, own = settings_.own_process] {
                    platform::set_current_thread_name(descriptor->name);
                    queue->push({index, own ? execute_case_in_own_process(*descriptor, execution, *own)
                                            : execute_case(*descriptor, execution)});
                });
            const auto now = clock::now();
            running_.emplace(index, running_case{std::move(thread), now + settings_.long_running_after, false, now});
        } catch (const platform::thread_spawn_error& error) {
            if (!error.limit_reached() || stack_is_to_blame())
                throw harness_failure{"failed to spawn thread to run test: " + error.code().message() +
                                          stack_note(),
                                      std::source_location::current()};
            // No thread to spare: the case runs here, and its result is
            // reported before anything else starts.
            drain_the_captured_pipe_now();
            finish(index, settings_.own_process
                              ? execute_case_in_own_process(*selected.descriptor, execution, *settings_.own_process)
                              : execute_case(*selected.descriptor, execution));
        }
    }

    // A thread the variable's stack size cannot have, while one of the
    // default size can be made: the system's thread limit is not what
    // stopped it, and running the case here would ignore the size asked for.
    bool stack_is_to_blame() const {
        if (!settings_.stack.asked_by_variable) return false;
        try {
            platform::start_thread(default_stack_size, [] {}).join();
            return true;
        } catch (const platform::thread_spawn_error&) {
            return false;
        }
    }

    // Which setting asked for the stack that could not be had, when one did.
    std::string stack_note() const {
        if (!settings_.stack.asked_by_variable) return {};
        return "\nnote: " + std::string(variables::min_stack) + " is `" + *settings_.stack.asked_by_variable +
               "`: no thread could be made with a stack of that many bytes";
    }

    void finish_next() {
        // Wake for the earliest hard time limit, with several threads the
        // earliest long-running notice due, and the next look at the pipe.
        std::optional<clock::time_point> due;
        const auto earlier = [&](clock::time_point at) {
            if (!due || at < *due) due = at;
        };
        if (looking_at_pipe_) {
            const auto now = clock::now();
            if (now >= next_pipe_look_) {
                looking_at_pipe_ = look_at_the_captured_pipe();
                next_pipe_look_ = now + captured_pipe_look_interval;
            }
            if (looking_at_pipe_) earlier(next_pipe_look_);
        }
        for (const auto& [index, running] : running_) {
            if (settings_.threads > 1 && !running.noticed) earlier(running.notice_due);
            if (settings_.case_timeout) earlier(hard_deadline(running));
        }
        auto finished = queue_->wait_until(due, [&] { return watch_.ending() != nullptr; });
        if (const auto* ending = watch_.ending()) {
            end_by_fatal_ending(*ending);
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
    void end_by_fatal_ending(const platform::fatal_ending& ending) {
        const auto now = clock::now();
        const auto* context = static_cast<const detail::case_context*>(ending.thread_tag);
        const auto culprit = std::find_if(running_.begin(), running_.end(), [&](const auto& entry) {
            return context != nullptr && selection_[entry.first].descriptor->name == context->name;
        });
        if (culprit == running_.end()) {
            // A thread of no running case (one a case started, say): the
            // run still ends, and says why.
            std::cerr << "error: " << message_of(ending) << "\n" << std::flush;
        } else {
            const std::optional<seconds> ran =
                settings_.time ? std::optional<seconds>(now - culprit->second.started) : std::nullopt;
            // The stopped thread writes no more; what it wrote is the best clue.
            std::string captured = captured_so_far(*context);
            const std::size_t index = culprit->first;
            // Its thread is stopped for good: never joined.
            culprit->second.thread.detach();
            running_.erase(culprit);
            finish(index, ended_the_process(ending, ran, std::move(captured)), false);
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
            const seconds ran = now - running_.at(index).started;
            running_.erase(index);
            // It still runs, but what it wrote before the limit is the clue.
            case_execution execution = past_hard_limit(*settings_.case_timeout, ran);
            if (settings_.capture) execution.output = captured_so_far_of_running(selection_[index].descriptor->name);
            finish(index, std::move(execution), false);
        }
        cut_short_the_rest(now);
        return true;
    }

    // Their threads are left running (or stopped) where they are; what
    // they wrote is theirs to change still, so none of it is read.
    void cut_short_the_rest(clock::time_point now) {
        while (!running_.empty()) {
            const auto first = running_.begin();
            const std::optional<seconds> ran =
                settings_.time ? std::optional<seconds>(now - first->second.started) : std::nullopt;
            const std::size_t index = first->first;
            running_.erase(first);
            finish(index, cut_short(ran), false);
        }
        stopped_ = true;
        tally_->ended_early = true;
    }

    // Threads that have handed over their result end on their own at once;
    // they are joined after the next case has started, which then does not
    // wait for an old thread's exit. One that ends the process on its way
    // out is stopped for good: it is let go, never waited for.
    void join_ended() {
        for (platform::os_thread& thread : ended_) {
            while (!thread.join_within(ending_check_interval)) {
                if (watch_.ending() != nullptr) {
                    thread.detach();
                    break;
                }
            }
        }
        ended_.clear();
    }

    // `retriable`: false for an ending that ends the run, which leaves no
    // run to try the case again in.
    void finish(std::size_t index, case_execution execution, bool retriable = true) {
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
        outcome.first_failure = std::move(execution.first_failure);
        if (settings_.time && settings_.time->fail_on_excess && outcome.kind == outcome_kind::passed &&
            outcome.exec_time && *outcome.exec_time >= settings_.time->for_kind(descriptor.kind).critical)
            outcome.kind = outcome_kind::failed_for_time;

        const bool failure = is_failure(outcome.kind);
        if (failure && settings_.retries > 0) {
            auto& earlier = attempts_[index];
            const bool measured = descriptor.bench != nullptr && settings_.run_benchmarks;
            if (retriable && !measured && !stopped_ && earlier.size() < settings_.retries) {
                earlier.push_back({outcome.kind, attempt_message(outcome), std::move(outcome.captured_output)});
                retry_.push_back(index);
                return;
            }
            // A case cut short did not end the run; the one that did is
            // the one that could not be retried.
            outcome.not_retried = !retriable && outcome.kind != outcome_kind::cut_short;
        }
        if (const auto earlier = attempts_.find(index); earlier != attempts_.end()) {
            outcome.failed_attempts = std::move(earlier->second);
            attempts_.erase(earlier);
        }
        outcome.round = round_.number;
        outcome.round_seed = round_.seed;
        if ((failure || outcome.flaky()) && (settings_.retries > 0 || settings_.repeat))
            outcome.reproduction = reproduction_line(
                {settings_.program, std::string(descriptor.name), round_.seed, settings_.own_process != nullptr});
        report_.case_result(outcome);
        record_result(*tally_, std::move(outcome));
        if (failure && settings_.fail_fast) stopped_ = true;
    }

    const std::vector<selected_case>& selection_;
    const schedule_settings& settings_;
    reporter& report_;
    run_tally* tally_ = nullptr;
    std::shared_ptr<result_queue> queue_;
    const run_watch& watch_;
    // Threads still running when the run ends early are detached here.
    std::map<std::size_t, running_case> running_;
    std::vector<platform::os_thread> ended_;
    bool stopped_ = false;
    round_info round_;
    // Whether the pipe of the run's capture still wants looks, and when.
    bool looking_at_pipe_ = true;
    clock::time_point next_pipe_look_{};
    // The failed attempts of cases that are to run again, and the cases
    // waiting for their next attempt.
    std::map<std::size_t, std::vector<failed_attempt>> attempts_;
    std::deque<std::size_t> retry_;
};

// An ending that came while the report was being finished: the report
// could not say it, so the run says it here.
void report_late_ending(const run_watch& watch, run_tally& tally) {
    const auto* ending = watch.ending();
    if (ending == nullptr || tally.ended_early) return;
    std::cerr << "error: " << message_of(*ending) << "\n" << std::flush;
    tally.ended_early = true;
}

// Each round after the first has an order of its own, from a seed of its
// own that a rerun of that round alone can be given.
std::uint64_t seed_of_round(std::uint64_t seed, std::size_t round) {
    return seed + static_cast<std::uint64_t>(round - 1);
}

}  // namespace

run_tally run_selection(const std::vector<selected_case>& selection, std::size_t filtered_out,
                        std::optional<std::uint64_t> shuffle_seed, const schedule_settings& settings, reporter& report,
                        std::chrono::steady_clock::time_point started) {
    run_tally tally;
    tally.total = selection.size();
    if (settings.repeat)
        tally.kept =
            settings.passed_output_shown ? kept_results::failures_flaky_and_passed : kept_results::failures_and_flaky;
    tally.filtered_out = filtered_out;
    report.filtered_out(filtered_out);
    const std::size_t rounds = settings.repeat ? settings.repeat->rounds : 1;
    report.run_start({selection.size(), shuffle_seed, settings.repeat ? rounds : 0});
    const auto queue = std::make_shared<result_queue>();
    // A case that crashes or ends the process fails; so does one that ends
    // in std::terminate. Watched until the report is complete.
    run_watch watch([queue] { queue->wake(); });
    for (std::size_t round = 1; round <= rounds; ++round) {
        round_info info;
        if (settings.repeat) info.number = round;
        if (shuffle_seed) info.seed = seed_of_round(*shuffle_seed, round);
        std::vector<selected_case> order = selection;
        if (info.seed) shuffle_cases(order, *info.seed);
        const std::size_t failed_before = tally.per_result.failed;
        scheduler cases(order, settings, report, queue, watch, info);
        cases.run(tally);
        if (settings.repeat) tally.rounds = round;
        if (cases.stopped()) break;
        const bool failed_here = tally.per_result.failed != failed_before;
        if (settings.repeat && settings.repeat->until_fail && failed_here) break;
    }
    tally.suite_time = clock::now() - started;
    report.run_finish(tally);
    report_late_ending(watch, tally);
    if (tally.ended_early) watch.hold();
    return tally;
}

}  // namespace harness
