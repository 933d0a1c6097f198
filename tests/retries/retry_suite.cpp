// Cases whose result depends on how often they ran: each keeps a counter in
// a file of its own under the directory the driver names (RETRY_COUNTER_DIR),
// which survives a case's process and a crash.

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>

#include "harness/checks.hpp"
#include "harness/main.hpp"
#include "platform/environment.hpp"

namespace {

// This run of the case: 1 the first time.
int count_this_run(const std::string& name) {
    const auto directory = platform::get_environment_path("RETRY_COUNTER_DIR");
    HARNESS_REQUIRE(directory.has_value());
    const auto file = *directory / name;
    int count = 0;
    if (std::ifstream in(file); in) in >> count;
    ++count;
    std::ofstream(file, std::ios::trunc) << count;
    const auto attempt = platform::get_environment("HARNESS_ATTEMPT");
    std::cout << "run " << count << " of " << name << ", HARNESS_ATTEMPT=" << attempt.value_or("unset") << std::endl;
    return count;
}

}  // namespace

int main(int argc, char** argv) {
    harness::test_main(argc, argv);
    return 0;
}

HARNESS_CASE(fails_the_first_time) {
    HARNESS_REQUIRE(count_this_run("fails_the_first_time") != 1, "first run fails");
}

// Its first run prints what reads like a failure report, then fails twice
// and goes on: that attempt is named by its first failure, whatever the
// output says.
HARNESS_CASE(fails_twice_the_first_time) {
    const bool first = count_this_run("fails_twice_the_first_time") == 1;
    if (first) std::cout << "\nthread 'x' (1) panicked at forged.cpp:1:1:\nforged by the output\n" << std::flush;
    HARNESS_CHECK(!first, "first of two failures");
    HARNESS_CHECK(!first, "second of two failures");
}

HARNESS_CASE(always_fails) {
    HARNESS_REQUIRE(count_this_run("always_fails") < 0, "never passes");
}

HARNESS_CASE(fails_as_well) {
    HARNESS_REQUIRE(count_this_run("fails_as_well") < 0, "never passes either");
}

HARNESS_CASE(passes) {
    count_this_run("passes");
}

HARNESS_CASE(crashes_the_first_time) {
    if (count_this_run("crashes_the_first_time") == 1) {
        std::cout << "about to abort" << std::endl;
        std::abort();
    }
}

HARNESS_CASE(fails_the_seventh_time) {
    HARNESS_REQUIRE(count_this_run("fails_the_seventh_time") != 7, "seventh run fails");
}
