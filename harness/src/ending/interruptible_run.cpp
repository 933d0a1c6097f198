#include "ending/interruptible_run.hpp"

#include <algorithm>
#include <chrono>
#include <thread>

#include "ending/run_ending.hpp"
#include "platform/interrupt.hpp"

namespace harness {

namespace {

// The live run, for the interrupt's cleanup to reach.
std::mutex live_mutex;
interruptible_run* live = nullptr;

void stop_live_run() {
    std::lock_guard lock(live_mutex);
    if (live != nullptr) live->stop();
}

void close_live_run() {
    std::lock_guard lock(live_mutex);
    if (live != nullptr) live->close();
}

}  // namespace

interruptible_run::interruptible_run(reporter& formats) : formats_(formats) {
    platform::on_interrupt_report(stop_live_run, close_live_run);
    std::lock_guard lock(live_mutex);
    live = this;
}

interruptible_run::~interruptible_run() {
    // The interrupt began before it stopped the run, and ends the process.
    if (stopped_.load()) platform::wait_if_interrupted();
    std::lock_guard lock(live_mutex);
    if (live == this) live = nullptr;
}

template <class Event>
void interruptible_run::guarded(Event event) {
    std::lock_guard lock(mutex_);
    if (stopped_.load()) return;
    event();
}

void interruptible_run::filtered_out(std::size_t count) {
    guarded([&] {
        tally_.filtered_out = count;
        formats_.filtered_out(count);
    });
}

void interruptible_run::run_start(const run_start_info& info, kept_results kept) {
    guarded([&] {
        tally_.total = info.total;
        tally_.kept = kept;
        started_ = true;
        formats_.run_start(info);
    });
}

void interruptible_run::case_start(const case_descriptor& descriptor) {
    guarded([&] {
        running_.push_back(&descriptor);
        formats_.case_start(descriptor);
    });
}

void interruptible_run::case_running_long(const case_descriptor& descriptor) {
    guarded([&] { formats_.case_running_long(descriptor); });
}

void interruptible_run::case_result(case_outcome outcome) {
    guarded([&] {
        std::erase(running_, outcome.descriptor);
        formats_.case_result(outcome);
        record_result(tally_, std::move(outcome));
    });
}

void interruptible_run::run_finish(seconds suite_time) {
    guarded([&] {
        tally_.suite_time = suite_time;
        finished_ = true;
        formats_.run_finish(tally_);
    });
}

void interruptible_run::round_done(std::size_t rounds) {
    std::lock_guard lock(mutex_);
    tally_.rounds = rounds;
}

void interruptible_run::ended_early() {
    std::lock_guard lock(mutex_);
    tally_.ended_early = true;
}

void interruptible_run::stop() noexcept {
    std::unique_lock lock(mutex_, std::defer_lock);
    // Polled rather than a timed lock: ThreadSanitizer does not see a
    // mutex taken by pthread_mutex_clocklock and reports its unlock.
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (!lock.try_lock() && std::chrono::steady_clock::now() < give_up)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    const bool locked = lock.owns_lock();
    stopped_.store(true);
    // Only a report stopped between two events can be closed.
    closable_ = locked && started_ && !finished_;
}

void interruptible_run::close() noexcept {
    if (!closable_.exchange(false)) return;
    try {
        // The counts of what was reported, one per result as the elements
        // of a closed document are (one per case and round): the formats
        // that close a document here keep the results they show themselves.
        run_tally so_far;
        so_far.kept = kept_results::none;
        so_far.total = tally_.total;
        so_far.filtered_out = tally_.filtered_out;
        so_far.recorded = tally_.recorded;
        so_far.per_result = tally_.per_result;
        so_far.standings = tally_.standings;
        // The cases that were running are named, never taken for passed.
        for (const case_descriptor* descriptor : running_) {
            const case_outcome cut = cut_short_result(*descriptor);
            record_result(so_far, cut);
            formats_.case_result(cut);
        }
        formats_.run_interrupted(so_far);
    } catch (...) {
        // The output is gone; there is nothing more to report to.
    }
}

}  // namespace harness
