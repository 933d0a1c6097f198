// A case file of a suite whose main stands elsewhere. Its preprocessed size
// is what package.preprocessed_size bounds.

#include "harness/case.hpp"
#include "harness/checks.hpp"

HARNESS_CASE(adds_numbers) { HARNESS_REQUIRE_EQUAL(2 + 2, 4); }
