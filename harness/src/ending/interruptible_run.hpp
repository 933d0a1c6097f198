#pragma once
// A run that an interrupt may end at any moment: its events, and its
// results as it records them, pass through here under one lock. The
// interrupt's cleanup runs on a thread of its own and calls in here before
// it stops the children, so a result of a case whose tool it killed is
// neither reported nor recorded, and the events already written stay
// whole; once the children are gone it closes the report from the run's
// own tally, the cases still running cut short.

#include <atomic>
#include <cstddef>
#include <mutex>
#include <vector>

#include "report/reporter.hpp"

namespace harness {

class interruptible_run {
public:
    // `formats`: every report of the run. Only one is live at a time.
    explicit interruptible_run(reporter& formats);
    // Once an interrupt has stopped the run, the interrupt ends the
    // process, and it may still be closing the report: this waits for it.
    ~interruptible_run();
    interruptible_run(const interruptible_run&) = delete;
    interruptible_run& operator=(const interruptible_run&) = delete;

    // The results so far. Written only here, on the run's thread; the
    // interrupt only reads it.
    const run_tally& tally() const noexcept { return tally_; }

    // The events of the run, each reported (and a result recorded) unless
    // an interrupt has stopped the run.
    void filtered_out(std::size_t count);
    void run_start(const run_start_info& info, kept_results kept);
    void case_start(const case_descriptor& descriptor);
    void case_running_long(const case_descriptor& descriptor);
    void case_result(case_outcome outcome);
    void run_finish(seconds suite_time);

    // What the run's thread alone reads back.
    void round_done(std::size_t rounds);
    void ended_early();

    // The interrupt's side (see platform::on_interrupt_report). An event
    // being written is let finish, unless its write hangs (a full pipe
    // nobody reads): then the report just stops where it is.
    void stop() noexcept;
    // Called once the children and directories are gone; may hang on an
    // output nobody reads, which the interrupt then gives up on.
    void close() noexcept;

private:
    template <class Event>
    void guarded(Event event);

    reporter& formats_;
    std::mutex mutex_;
    std::atomic<bool> stopped_{false};
    run_tally tally_;  // guarded by mutex_, as the rest
    bool started_ = false;
    bool finished_ = false;
    std::vector<const case_descriptor*> running_;  // started, no result yet
    std::atomic<bool> closable_{false};
};

}  // namespace harness
