// CASE_COUNT cases on the harness, each either doing nothing or, with
// SPAWN_CHILD set, starting that program through the process runner and
// waiting for it. Measured against the same cases on GoogleTest
// (many_cases_gtest.cpp) and, for the empty ones, against a bare thread
// create+join loop (thread_loop.c), and against the same cases each in a
// process of its own or each run by CTest.

#include <array>
#include <cstdlib>
#include <string_view>

#include "harness/case.hpp"
#include "harness/main.hpp"
#include "platform/process.hpp"

namespace {

constexpr std::size_t name_digits = 5;
static_assert(CASE_COUNT < 100000);

constexpr auto names = [] {
    std::array<std::array<char, 5 + name_digits>, CASE_COUNT> result{};
    for (std::size_t i = 0; i < CASE_COUNT; ++i) {
        constexpr std::string_view prefix = "case_";
        for (std::size_t j = 0; j < prefix.size(); ++j) result[i][j] = prefix[j];
        std::size_t rest = i;
        for (std::size_t d = 0; d < name_digits; ++d, rest /= 10)
            result[i][prefix.size() + name_digits - 1 - d] = static_cast<char>('0' + rest % 10);
    }
    return result;
}();

void body() {
#ifdef SPAWN_CHILD
    platform::process_command command;
    command.program = SPAWN_CHILD;
    const auto result = platform::run_captured(command);
    if (result.exit_code != 0) std::abort();
#endif
}

constexpr auto descriptors = [] {
    std::array<harness::case_descriptor, CASE_COUNT> result{};
    for (std::size_t i = 0; i < CASE_COUNT; ++i) {
        result[i].name = std::string_view(names[i].data(), names[i].size());
        result[i].source_file = "bench/many_cases_harness.cpp";
        result[i].body = &harness::wrap_case<body>;
    }
    return result;
}();

constexpr auto table = [] {
    std::array<const harness::case_descriptor*, CASE_COUNT> result{};
    for (std::size_t i = 0; i < CASE_COUNT; ++i) result[i] = &descriptors[i];
    return result;
}();

}  // namespace

// With PROCESS_PER_CASE, the suite asks for each case to run in a process
// of its own.
#ifndef PROCESS_PER_CASE
#define PROCESS_PER_CASE false
#endif

int main(int argc, char** argv) {
    harness::test_main_static(table, argc, argv, harness::main_settings{.process_per_case = PROCESS_PER_CASE});
    return 0;
}
