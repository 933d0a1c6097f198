// The report of a run that an interrupt may end at any moment. The
// interrupt's cleanup runs on a thread of its own and calls in here before
// it stops the children, so a result of a case whose tool it killed is
// never reported, and the events already written stay whole: an event and
// the interrupt take the same lock.

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include "results/case_endings.hpp"
#include "platform/interrupt.hpp"
#include "reporters/reporters.hpp"

namespace harness {

namespace {

class interruptible_report;

// The live report, for the interrupt's cleanup to reach.
std::mutex live_mutex;
interruptible_report* live = nullptr;

void stop_reporting();
void finish_report();

class interruptible_report final : public reporter {
public:
    explicit interruptible_report(reporter& inner) : inner_(inner) {
        platform::on_interrupt_report(stop_reporting, finish_report);
        std::lock_guard lock(live_mutex);
        live = this;
    }
    // Once an interrupt has stopped the report, the interrupt ends the
    // process, and it may still close the report: the run that finished
    // meanwhile (its cases failing as their children die) waits here.
    ~interruptible_report() override {
        if (stopped_.load()) {
            for (;;) std::this_thread::sleep_for(std::chrono::hours(1));
        }
        std::lock_guard lock(live_mutex);
        if (live == this) live = nullptr;
    }

    void filtered_out(std::size_t count) override {
        guarded([&] {
            so_far_.filtered_out = count;
            inner_.filtered_out(count);
        });
    }
    void run_start(const run_start_info& info) override {
        guarded([&] {
            so_far_.total = info.total;
            started_ = true;
            inner_.run_start(info);
        });
    }
    void case_start(const case_descriptor& d) override {
        guarded([&] {
            running_.push_back(&d);
            inner_.case_start(d);
        });
    }
    void case_timeout(const case_descriptor& d) override {
        guarded([&] { inner_.case_timeout(d); });
    }
    void case_result(const case_outcome& outcome) override {
        guarded([&] {
            std::erase(running_, outcome.descriptor);
            record_result(so_far_, outcome);
            inner_.case_result(outcome);
        });
    }
    void run_finish(const run_tally& tally) override {
        guarded([&] {
            finished_ = true;
            inner_.run_finish(tally);
        });
    }
    void discovery_start() override {
        guarded([&] { inner_.discovery_start(); });
    }
    void discovered(const listed_case& listed) override {
        guarded([&] { inner_.discovered(listed); });
    }
    void discovery_finish(std::size_t listed, std::size_t still_ignored) override {
        guarded([&] { inner_.discovery_finish(listed, still_ignored); });
    }

    // An event being written is let finish, unless its write hangs (a full
    // pipe nobody reads): then the report just stops where it is.
    void stop() noexcept {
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

    // Called once the children and directories are gone; may hang on an
    // output nobody reads, which the interrupt then gives up on.
    void finish() noexcept {
        if (!closable_.exchange(false)) return;
        try {
            // The cases that were running are named, never taken for passed.
            for (const case_descriptor* descriptor : running_) {
                case_outcome cut;
                cut.descriptor = descriptor;
                cut.kind = outcome_kind::cut_short;
                cut.message = case_endings::cut_short;
                record_result(so_far_, cut);
                inner_.case_result(cut);
            }
            inner_.run_interrupted(so_far_);
        } catch (...) {
            // The output is gone; there is nothing more to report to.
        }
    }

private:
    static run_tally counts_only() {
        run_tally tally;
        tally.kept = kept_results::none;
        return tally;
    }

    template <class Event>
    void guarded(Event event) {
        std::lock_guard lock(mutex_);
        if (stopped_.load()) return;
        event();
    }

    reporter& inner_;
    std::mutex mutex_;
    std::atomic<bool> stopped_{false};
    bool started_ = false;  // guarded by mutex_, as the rest
    bool finished_ = false;
    // The counts of what was reported: the formats that close a document
    // here have kept the results they show themselves.
    run_tally so_far_ = counts_only();
    std::vector<const case_descriptor*> running_;  // started, no result yet
    std::atomic<bool> closable_{false};
};

void stop_reporting() {
    std::lock_guard lock(live_mutex);
    if (live != nullptr) live->stop();
}

void finish_report() {
    std::lock_guard lock(live_mutex);
    if (live != nullptr) live->finish();
}

}  // namespace

std::unique_ptr<reporter> make_interruptible_reporter(reporter& inner) {
    return std::make_unique<interruptible_report>(inner);
}

}  // namespace harness
