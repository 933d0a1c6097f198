/*
 * Passes each event to its reporters one after another, on the calling thread, in the order they
 * were added. Nothing is caught on the way: when a reporter throws, those after it miss the event
 * and the caller gets the exception.
 */
#include "report/fan_out.hpp"

namespace harness {

// Null reporters are dropped here, so the forwarding loop can dereference each pointer untested.
fan_out::fan_out(reporter* log, reporter& console, const std::vector<reporter*>& for_ci) {
    if (log != nullptr) add(*log);
    add(console);
    for (reporter* target : for_ci)
        if (target != nullptr) add(*target);
}

void fan_out::add(reporter& target) {
    // Only the address is kept: the reporter must outlive this object, and one added twice gets
    // each event twice.
    targets_.push_back(&target);
}

void fan_out::filtered_out(std::size_t count) {
    each([&](reporter& r) { r.filtered_out(count); });
}
void fan_out::run_start(const run_start_info& info) {
    each([&](reporter& r) { r.run_start(info); });
}
void fan_out::case_start(const case_descriptor& descriptor) {
    each([&](reporter& r) { r.case_start(descriptor); });
}
void fan_out::case_running_long(const case_descriptor& descriptor) {
    each([&](reporter& r) { r.case_running_long(descriptor); });
}
void fan_out::case_result(const case_outcome& outcome) {
    each([&](reporter& r) { r.case_result(outcome); });
}
void fan_out::run_finish(const run_tally& tally) {
    each([&](reporter& r) { r.run_finish(tally); });
}
void fan_out::run_interrupted(const run_tally& so_far) {
    each([&](reporter& r) { r.run_interrupted(so_far); });
}
void fan_out::discovery_start() {
    each([](reporter& r) { r.discovery_start(); });
}
void fan_out::discovered(const listed_case& listed) {
    each([&](reporter& r) { r.discovered(listed); });
}
void fan_out::discovery_finish(std::size_t listed, std::size_t still_ignored) {
    each([&](reporter& r) { r.discovery_finish(listed, still_ignored); });
}

}  // namespace harness
