// migrated_suite.cpp: a suite moved to the harness from another framework
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "harness/case.hpp"
#include "harness/checks.hpp"
#include "harness/main.hpp"
#include "harness/section.hpp"

// The code under test: a parser of "name=count" lines.
std::map<std::string, int> parse_counts(const std::string& text) {
    std::map<std::string, int> counts;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        // The last line may lack a newline: in "apples=3\npears=4" the second search starts at 9,
        // finds none, and the end becomes the size, 16.
        if (end == std::string::npos) end = text.size();
        const std::string line = text.substr(start, end - start);
        const std::size_t equals = line.find('=');
        // An empty line between two others has no '=' and is refused too; a newline at the very
        // end is not, since the loop stops once start reaches the size.
        if (equals == std::string::npos) throw std::invalid_argument("no '=' in: " + line);
        // The first '=' splits the line, a repeated name keeps its last count, and std::stoi
        // throws std::invalid_argument for text without a number and std::out_of_range for one too
        // large for an int.
        counts[line.substr(0, equals)] = std::stoi(line.substr(equals + 1));
        start = end + 1;
    }
    return counts;
}

int main(int argc, char** argv) {
    harness::test_main(argc, argv);
    return 0;
}

HARNESS_GROUP("counts") {
    HARNESS_TEST("parses counts") {
        const std::string two_lines = "apples=3\npears=4";
        HARNESS_SECTION("every line") {
            HARNESS_CHECK_EQUAL(parse_counts(two_lines), std::map<std::string, int>{{"apples", 3}, {"pears", 4}});
        }
        HARNESS_SECTION("refuses a line without '='") {
            HARNESS_CHECK_THROWS_WITH_AS(parse_counts("apples"), "no '=' in: apples", std::invalid_argument);
        }
        HARNESS_SECTION("refuses a count that is no number") {
            // This exception comes from std::stoi, not from the parser's own throw, though both
            // have the same type.
            HARNESS_CHECK_THROWS_AS(parse_counts("apples=many"), std::invalid_argument);
            HARNESS_CHECK_NOTHROW(parse_counts("apples=12"));
        }
    }

    HARNESS_SCENARIO("a count is read again") {
        HARNESS_GIVEN("a line of counts") {
            const std::string line = "apples=3";
            HARNESS_WHEN("it is parsed twice") {
                const auto first = parse_counts(line);
                const auto second = parse_counts(line);
                HARNESS_THEN("both agree") { HARNESS_CHECK_EQUAL(first, second); }
            }
        }
    }
}

HARNESS_TYPED_CASE(empty_containers_have_no_size, T, std::vector<int>, std::string) {
    const T empty{};
    HARNESS_REQUIRE(empty.empty());
    HARNESS_REQUIRE_EQUAL(empty.size(), 0u);
}
