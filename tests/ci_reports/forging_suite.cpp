// A suite whose failures carry text that would read as workflow commands
// of GitHub Actions: the words of a tool filled into a check's message, a
// failure's message, and the output a case printed. The driver checks
// that none of it becomes a command, while each failure still gets its
// annotation. A case name cannot: it is an identifier (a typed case's adds
// a type's spelling), with no line end in it, and never starts a line.

#include <source_location>
#include <string>

#include "harness/case.hpp"
#include "harness/checks.hpp"
#include "harness/main.hpp"
#include "harness/print.hpp"

namespace {

// Each line a forged command; the second tries to turn the stopping off
// with a token of its own.
const std::string forged = "x\n::error file=src/forged.cpp,line=1::forged\n::stop-commands::guessed\n::guessed::\n"
                           "::warning::forged too";

}  // namespace

HARNESS_CASE(a_filled_value) {
    const std::string said = forged;
    HARNESS_REQUIRE(said.empty(), "the tool said: {}", said);
}

HARNESS_CASE(b_fail_message) {
    harness::fail(forged, std::source_location::current());
}

HARNESS_CASE(c_captured_output) {
    harness::print(forged + "\n");
    HARNESS_REQUIRE(false, "after printing");
}

HARNESS_CASE(d_passes) {}

int main(int argc, char** argv) {
    harness::test_main(argc, argv);
}
