#pragma once
// Every event of a run or a listing sent to several reporters in turn: the
// one place that forwards events, so that a new event is added to the
// reporter interface and here, and nowhere else.

#include <vector>

#include "report/reporter.hpp"

namespace harness {

class fan_out : public reporter {
public:
    fan_out() = default;
    // The log file first, so that a result's log line is written before its
    // console line, then the console, then the reports a CI system or test
    // runner asked for. `log` and each of `for_ci` may be null.
    fan_out(reporter* log, reporter& console, const std::vector<reporter*>& for_ci = {});

    // After the targets added before it.
    void add(reporter& target);

    void filtered_out(std::size_t count) override;
    void run_start(const run_start_info& info) override;
    void case_start(const case_descriptor& descriptor) override;
    void case_running_long(const case_descriptor& descriptor) override;
    void case_result(const case_outcome& outcome) override;
    void run_finish(const run_tally& tally) override;
    void run_interrupted(const run_tally& so_far) override;
    void discovery_start() override;
    void discovered(const listed_case& listed) override;
    void discovery_finish(std::size_t listed, std::size_t still_ignored) override;

private:
    template <class Event>
    void each(Event event) {
        for (reporter* target : targets_) event(*target);
    }
    std::vector<reporter*> targets_;
};

}  // namespace harness
