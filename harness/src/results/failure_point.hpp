#pragma once
// Where a case first failed and what it said, kept apart from the text of
// its failure report for the reports that point at a line of source.

#include <string>

namespace harness {

struct failure_point {
    std::string file;  // as compiled
    unsigned line = 0;
    unsigned column = 0;
    std::string message;
};

}  // namespace harness
