#pragma once
// The cases the program's case macros registered, for the entry without a
// table, and the check of a table against them.

#include <string>
#include <vector>

#include "harness/case.hpp"
#include "harness/main.hpp"

namespace harness::detail {

// Every registered case, in ascending byte order of the names.
std::vector<const case_descriptor*> registered_cases();

// The problems of `table` against the registered cases, one line each
// ("error: ..."), or empty when there are none.
std::string case_table_problems(case_table table);

}  // namespace harness::detail
