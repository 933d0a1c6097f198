/*
 * Formats a system clock time as UTC text by splitting it into a calendar day and the time since
 * that day's midnight.
 */
#include "report/utc_timestamp.hpp"

namespace harness {

namespace {

std::string two_digits(long value) {
    std::string digits = std::to_string(value);
    if (digits.size() < 2) digits.insert(0, 1, '0');
    return digits;
}

}  // namespace

std::string utc_timestamp(std::chrono::system_clock::time_point when) {
    using namespace std::chrono;
    // floor rounds toward the past, so a time before 1970 still gets its own day and a time of day
    // that is not negative.
    const auto day = floor<days>(when);
    const year_month_day date(day);
    const hh_mm_ss time(floor<seconds>(when - day));
    return std::to_string(static_cast<int>(date.year())) + '-' + two_digits(static_cast<unsigned>(date.month())) +
           '-' + two_digits(static_cast<unsigned>(date.day())) + 'T' + two_digits(time.hours().count()) + ':' +
           two_digits(time.minutes().count()) + ':' + two_digits(static_cast<long>(time.seconds().count())) + 'Z';
}

}  // namespace harness
