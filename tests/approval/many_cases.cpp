// A suite of 100 passing cases, for reports that wrap long runs.

#include <array>
#include <string_view>

#include "harness/case.hpp"
#include "harness/main.hpp"

namespace {

// Builds the whole suite at compile time: the generated names feed the descriptors, whose
// addresses fill the pointer table that main hands to the harness. All three arrays have static
// storage, so the views and pointers between them stay valid for the whole run.
constexpr std::size_t case_count = 100;

// "case_000" to "case_099": generated, as nobody would write them by hand.
constexpr auto names = [] {
    std::array<std::array<char, 8>, case_count> result{};
    for (std::size_t i = 0; i < case_count; ++i) {
        constexpr std::string_view prefix = "case_";
        for (std::size_t j = 0; j < prefix.size(); ++j) result[i][j] = prefix[j];
        // Zero padding keeps the names ascending as text; i = 42 gives "case_042", which fills all
        // 8 chars.
        result[i][5] = static_cast<char>('0' + i / 100);
        result[i][6] = static_cast<char>('0' + i / 10 % 10);
        result[i][7] = static_cast<char>('0' + i % 10);
    }
    return result;
}();

void passes() {}

constexpr auto descriptors = [] {
    std::array<harness::case_descriptor, case_count> result{};
    for (std::size_t i = 0; i < case_count; ++i) {
        // The size is passed because no NUL ends the name.
        result[i].name = std::string_view(names[i].data(), names[i].size());
        result[i].source_file = "tests/approval/many_cases.cpp";
        result[i].body = &harness::wrap_case<passes>;
    }
    return result;
}();

constexpr auto table = [] {
    std::array<const harness::case_descriptor*, case_count> result{};
    for (std::size_t i = 0; i < case_count; ++i) result[i] = &descriptors[i];
    return result;
}();

}  // namespace

int main(int argc, char** argv) {
    harness::test_main_static(table, argc, argv);
    return 0;
}
