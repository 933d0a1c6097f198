#pragma once
// What a report says of a failed outcome in a phrase: the annotations, the
// outputs directory's files and the reports of earlier attempts all say it
// the same way.

#include <string>

#include "report/reporter.hpp"

namespace harness {

// The first failed check's own words; else what the run said of the case
// (a crash, a time limit, a case cut short); else the kind of failure.
std::string failure_summary(const case_outcome& outcome);

}  // namespace harness
