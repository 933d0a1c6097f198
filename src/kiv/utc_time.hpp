#pragma once

#include <chrono>
#include <string>

namespace kiv {

// ISO 8601 UTC to the second, e.g. "2026-04-19T00:00:00Z".
std::string utc_time_text(std::chrono::system_clock::time_point time);

}  // namespace kiv
