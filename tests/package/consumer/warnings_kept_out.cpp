// A case file of a suite that builds with every warning it can ask for,
// as errors: each check, the bare comparisons of mixed signs among them,
// and every public header of the harness must leave it warning-free, so
// that only the suite's own code as written can warn. Compiled alone
// (never linked) by each compiler at hand, the headers included as a
// project's own, not as system headers.

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <tuple>
#include <variant>
#include <vector>

#include "harness/bench.hpp"
#include "harness/case.hpp"
#include "harness/case_failure.hpp"
#include "harness/checks.hpp"
#include "harness/describe_error.hpp"
#include "harness/diagnostic.hpp"
#include "harness/main.hpp"
#include "harness/print.hpp"
#include "harness/run.hpp"
#include "harness/section.hpp"
#include "harness/thread.hpp"
#include "harness/short_names.hpp"

namespace inventory {
enum class state : unsigned char { open, closed };
struct item {
    int id;
    bool operator==(const item&) const = default;
};
// A value no report can show, compared bare.
struct token {
    int value;
    bool operator==(const token&) const = default;
};
// Declared in the namespace of item, where argument-dependent lookup finds it for an unqualified
// call; token has no such function.
std::string harness_diagnostic(const item& value) {
    return "item " + harness::diagnostic(value.id);
}
}  // namespace inventory

int main(int argc, char** argv) {
    harness::test_main(argc, argv);
    return 0;
}

// The operands are chosen for their types, not for a passing run: since the case is only compiled,
// some conditions need not hold.
HARNESS_CASE(bare_checks_of_mixed_signs) {
    const std::string text = "kiv";
    // There is no 'x' in the text, so this is npos, the largest std::size_t, which is also what -1
    // converts to.
    const std::size_t pos = text.find('x');
    const int minus_one = -1;
    const unsigned char byte = 200;
    const short small = 2;
    // Signed against unsigned, once with a literal and once with a variable; this check and the
    // next contradict each other, so they cannot both pass.
    HARNESS_CHECK(pos != -1);
    HARNESS_CHECK(pos == minus_one, "pos {}", pos);
    HARNESS_REQUIRE(text.size() == 3);
    HARNESS_REQUIRE(text.size() > 0);
    // By the built-in conversions -1 becomes the largest unsigned value, which makes a plain
    // comparison false here.
    HARNESS_REQUIRE(minus_one < 0u);
    HARNESS_REQUIRE(byte >= 'a');
    // Adding 1 promotes the short to int, so an int meets a long: 3 <= 3L.
    HARNESS_REQUIRE(small + 1 <= 3L);
    // No comparison at all: the result, 3 & 1 = 1, is a std::size_t that has to convert to bool.
    HARNESS_REQUIRE(text.size() & 1u);
    HARNESS_REQUIRE(text.size() == 3 && pos != 0);
    HARNESS_REQUIRE(!text.empty());
    HARNESS_REQUIRE(text == "kiv", "text {}", text);
    HARNESS_REQUIRE(inventory::token{1} == inventory::token{1});
    // The result of <=> compares only with a literal 0, so a check that stored the right side as
    // an int variable would not compile.
    HARNESS_REQUIRE((1 <=> 2) < 0);
    const int* none = nullptr;
    HARNESS_REQUIRE(none == nullptr);
    require(text != "x");
}

HARNESS_CASE(every_other_check) {
    const std::vector<int> values{1, 2};
    const std::map<int, int> counts{{1, 2}};
    HARNESS_REQUIRE_EQUAL(values.size(), 2);
    HARNESS_REQUIRE_EQUAL(values, std::vector<int>{1, 2}, "values of {}", counts);
    HARNESS_REQUIRE_NOT_EQUAL(values.size(), 3u);
    HARNESS_CHECK_EQUAL(counts, std::map<int, int>{{1, 2}});
    HARNESS_CHECK_NOT_EQUAL(inventory::item{1}, inventory::item{2}, "{}", inventory::state::open);
    HARNESS_CHECK_EQUAL(std::optional<int>(3), 3);
    // The extra parentheses keep the comma between the template arguments from splitting the first
    // operand into two macro arguments.
    HARNESS_CHECK_EQUAL((std::variant<int, std::string>(1)), (std::variant<int, std::string>(1)));
    HARNESS_CHECK_EQUAL(std::chrono::milliseconds(5), std::chrono::milliseconds(5));
    HARNESS_CHECK_EQUAL(std::filesystem::path("a"), std::filesystem::path("a"));
    HARNESS_CHECK_EQUAL(std::byte{1}, std::byte{1});
    HARNESS_CHECK_EQUAL(std::wstring(L"w"), std::wstring(L"w"));
    HARNESS_CHECK_EQUAL(std::make_tuple(1, 'c'), std::make_tuple(1, 'c'));
    HARNESS_REQUIRE_THROWS(values.at(5));
    HARNESS_REQUIRE_THROWS_AS(values.at(5), std::out_of_range);
    // A throw is an expression of type void, so the check has to accept an operand without a
    // value.
    HARNESS_REQUIRE_THROWS_WITH(throw std::runtime_error("x"), "x");
    HARNESS_REQUIRE_THROWS_WITH_AS(throw std::runtime_error("x"), "x", std::runtime_error);
    HARNESS_REQUIRE_NOTHROW(values.at(0));
    HARNESS_CHECK_THROWS(values.at(5));
    HARNESS_CHECK_THROWS_AS(values.at(5), std::out_of_range);
    HARNESS_CHECK_THROWS_WITH(throw std::runtime_error("x"), "x");
    HARNESS_CHECK_THROWS_WITH_AS(throw std::runtime_error("x"), "x", std::runtime_error);
    HARNESS_CHECK_NOTHROW(values.at(0));
    const int first = HARNESS_MUST_SUCCEED(values.at(0));
    const int second = HARNESS_MUST_SUCCEED_WITH("reading", values.at(1));
    // The two reads give 1 and 2, so the optional holds 3, the value compared below.
    const int present = HARNESS_MUST_BE_PRESENT(std::optional<int>(first + second));
    require_equal(present, 3);
    require_not_equal(present, 4);
    // The cast to void drops the result explicitly, so that ignoring it draws no warning.
    static_cast<void>(must_succeed(values.at(0)));
    static_cast<void>(must_succeed_with("reading", values.at(0)));
    static_cast<void>(must_be_present(std::optional<int>(1)));
    harness::print(harness::fill("{} of {}", present, values));
    try {
        // The failure is thrown as a case_failure and caught at once, so the case goes on past it.
        harness::fail("failed", std::source_location::current());
    } catch (const harness::case_failure&) {}
}

HARNESS_CASE(sections_and_threads) {
    int total = 0;
    HARNESS_SECTION("one") {
        ++total;
    }
    HARNESS_SECTION("two") {
        harness::thread worker([&total] { total += 2; });
        // The worker writes total through a reference, so it must be joined before total is read
        // again or goes out of scope.
        worker.join();
    }
    // Holds whether one section ran before this line or both did: total is then 1, 2 or 3.
    HARNESS_REQUIRE(total > 0);
}

HARNESS_TYPED_CASE(typed, T, int, std::string) {
    HARNESS_REQUIRE(T{} == T{});
}

HARNESS_IGNORED_CASE(ignored, "never run") {}

// The expected text names the left operand of the failing comparison below, 1 == 2.
HARNESS_SHOULD_FAIL(should_fail, "left: 1") {
    HARNESS_REQUIRE(1 == 2);
}

// The parameter list follows the macro call, so the bench names its own timer.
HARNESS_BENCH(measured)(harness::bench_timer& timer) {
    timer.iter([] { return 1 + 1; });
}
