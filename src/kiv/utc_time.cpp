#include "utc_time.hpp"

#include <cstdio>

namespace kiv {

std::string utc_time_text(std::chrono::system_clock::time_point time) {
    // The calendar types avoid gmtime, which is not thread-safe and has a
    // different reentrant name on each platform.
    using namespace std::chrono;
    const auto seconds = floor<std::chrono::seconds>(time);
    const auto day = floor<days>(seconds);
    const year_month_day date(day);
    const hh_mm_ss clock(seconds - day);
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02u-%02u", static_cast<int>(date.year()),
                  static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()));
    char tail[16];
    std::snprintf(tail, sizeof tail, "T%02d:%02d:%02dZ", static_cast<int>(clock.hours().count()),
                  static_cast<int>(clock.minutes().count()), static_cast<int>(clock.seconds().count()));
    return std::string(text) + tail;
}

}  // namespace kiv
