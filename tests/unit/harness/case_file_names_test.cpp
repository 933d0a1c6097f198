// The names of the per-case files a test runner collects.

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <cctype>
#include <utility>
#include <vector>

#include "ci/undeclared_output_names.hpp"

namespace {

// Nothing a case name holds may reach outside the directory, or make a
// name Windows refuses.
TEST(case_file_names, stay_inside_the_directory_and_readable) {
    const std::pair<std::string, std::string> names[] = {
        {"ledger::sums", "ledger__sums.txt"},
        {"a/b\\c", "a_b_c.txt"},
        {"..", "_._.txt"},
        {"../../etc/passwd", "_.._.._etc_passwd.txt"},
        {".hidden", "_.hidden.txt"},
        {"", "_.txt"},
        {"ends with dot.", "ends_with_dot_.txt"},
        {"CON", "_CON.txt"},
        {"nul.tar", "_nul.tar.txt"},
        {"com7", "_com7.txt"},
        {"LPT1", "_LPT1.txt"},
        {"lpt9.log", "_lpt9.log.txt"},
        {"console", "console.txt"},
        {"parses-1.5e3_as_is", "parses-1.5e3_as_is.txt"},
        {"sums<long long>?*|\"", "sums_long_long_____.txt"},
        {"caf\xc3\xa9", "caf__.txt"},
    };
    for (const auto& [case_name, expected] : names) {
        harness::output_file_names files;
        EXPECT_EQ(files.name_for(case_name, ".txt"), expected) << case_name;
    }
    harness::output_file_names files;
    const std::string long_name = files.name_for(std::string(1000, 'x'), ".txt");
    EXPECT_LE(long_name.size(), 200u);
}

// Names that map to one text, whatever their letters' case, get files of
// their own: the first the plain name, the next ones "-2", "-3"...
TEST(case_file_names, differ_for_names_that_map_to_one_text) {
    harness::output_file_names files;
    std::set<std::string> folded;
    std::vector<std::string> given;
    for (const char* name : {"a::b", "a__b", "a/b", "A__B", "a__b-2", "a::b"}) {
        given.push_back(files.name_for(name, ".txt"));
        std::string lower = given.back();
        for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        EXPECT_TRUE(folded.insert(lower).second) << name << " -> " << given.back();
    }
    EXPECT_EQ(given, (std::vector<std::string>{"a__b.txt", "a__b-2.txt", "a_b.txt", "A__B-3.txt", "a__b-2-2.txt",
                                               "a__b-4.txt"}));
}

}  // namespace
