// A suite whose case names, failure messages, skip reason and output hold
// whatever bytes the file named by HOSTILE_TEXT_FILE holds, for the check
// that every document the harness writes still reads back. The case macros
// only make names of identifiers; a table built at run time may name a case
// with any bytes at all.

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <source_location>
#include <string>

#include "harness/case.hpp"
#include "harness/checks.hpp"
#include "harness/main.hpp"
#include "harness/print.hpp"

namespace {

std::string hostile;  // read before the run starts, never changed during it

harness::case_result passes() {
    harness::print(hostile);
    return {};
}

harness::case_result fails() {
    harness::print(hostile);
    harness::fail(hostile, std::source_location::current());
}

harness::case_result ignored() {
    return {};
}

harness::case_descriptor described(const std::string& name, harness::case_wrapper body) {
    harness::case_descriptor d;
    d.name = name;
    d.source_file = "tests/ci_reports/hostile_suite.cpp";
    d.start_line = d.end_line = 1;
    d.start_col = 1;
    d.end_col = 1;
    d.body = body;
    return d;
}

}  // namespace

int main(int argc, char** argv) {
    if (const char* path = std::getenv("HOSTILE_TEXT_FILE")) {
        std::ifstream in(path, std::ios::binary);
        hostile.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    static const std::string names[] = {"fails " + hostile, "ignored " + hostile, "passes " + hostile};
    static harness::case_descriptor cases[] = {described(names[0], &fails), described(names[1], &ignored),
                                               described(names[2], &passes)};
    cases[1].ignored = true;
    cases[1].ignore_reason = hostile;
    static const harness::case_descriptor* const table[] = {&cases[0], &cases[1], &cases[2]};
    harness::test_main_static(table, argc, argv);
}
