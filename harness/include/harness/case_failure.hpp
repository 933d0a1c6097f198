#pragma once
// What a failed HARNESS_REQUIRE... check (or harness::fail) throws to stop
// the case's body. It deliberately does not derive from std::exception, so
// that a body's own catch (const std::exception&) cannot swallow it. A body
// that must let it through a catch (...) names it first (and includes this
// header; checks.hpp only declares it, sparing every case file <string>).

#include <source_location>
#include <string>

namespace harness {

struct case_failure {
    std::string message;
    std::source_location where;
    unsigned column = 0;  // of the check's call; where.column() when 0
};

}  // namespace harness
