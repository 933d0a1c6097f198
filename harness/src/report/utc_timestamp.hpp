#pragma once
// When a run started, as the machine-readable reports write it.

#include <chrono>
#include <string>

namespace harness {

// "2026-01-31T23:59:58Z": the UTC time, to the second. From the calendar
// types rather than gmtime, which is not thread-safe and is named
// differently on each platform.
std::string utc_timestamp(std::chrono::system_clock::time_point when);

}  // namespace harness
