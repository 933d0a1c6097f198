#pragma once
// The cases the program's case macros registered, for the entry without a
// table.

#include <vector>

#include "harness/case.hpp"

namespace harness::detail {

// Every registered case, in ascending byte order of the names.
std::vector<const case_descriptor*> registered_cases();

}  // namespace harness::detail
