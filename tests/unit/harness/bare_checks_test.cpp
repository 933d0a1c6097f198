// A bare HARNESS_REQUIRE / HARNESS_CHECK whose condition is a comparison:
// its report keeps the condition's line and adds both operands; any other
// condition reads as it always did.
#include <gtest/gtest.h>

#include <compare>
#include <cstddef>
#include <limits>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "harness/case_failure.hpp"
#include "harness/checks.hpp"

namespace {

// Runs the given check and turns its outcome into text: the message of the case_failure it threw,
// or "(passed)" if it returned. The tables below rely on a failed HARNESS_CHECK arriving here as a
// case_failure too, although inside a harness case it lets the body go on. Any other exception
// passes through and fails the calling test.
template <class Check>
std::string message_of(Check check) {
    try {
        check();
    } catch (const harness::case_failure& failure) {
        return failure.message;
    }
    return "(passed)";
}

// The counter sits behind a pointer so that a const object can still record its reads, and so that
// a copy made along the way would count into the same place.
struct counted {
    int value;
    int* evaluations;
};
int read(const counted& c) {
    ++*c.evaluations;
    return c.value;
}

TEST(bare_checks, each_comparison_shows_both_operands_below_the_condition) {
    const int two = 2, three = 3;
    const std::string name = "kiv";
    // Each message is produced while the array is being initialised, so every check has already
    // run before the loop compares a single row.
    const struct {
        std::string message;
        std::string expected;
    } rows[] = {
        {message_of([&] { HARNESS_REQUIRE(two == three); }), "assertion failed: two == three\n  left: 2\n right: 3"},
        {message_of([&] { HARNESS_REQUIRE(two != 2); }), "assertion failed: two != 2\n  left: 2\n right: 2"},
        {message_of([&] { HARNESS_REQUIRE(three < two); }), "assertion failed: three < two\n  left: 3\n right: 2"},
        {message_of([&] { HARNESS_REQUIRE(three <= two); }), "assertion failed: three <= two\n  left: 3\n right: 2"},
        {message_of([&] { HARNESS_REQUIRE(two > three); }), "assertion failed: two > three\n  left: 2\n right: 3"},
        {message_of([&] { HARNESS_REQUIRE(two >= three); }), "assertion failed: two >= three\n  left: 2\n right: 3"},
        {message_of([&] { HARNESS_CHECK(two * 2 + 1 == three << 1); }),
         "assertion failed: two * 2 + 1 == three << 1\n  left: 5\n right: 6"},
        {message_of([&] { HARNESS_CHECK(name + "!" == "kiv"); }),
         "assertion failed: name + \"!\" == \"kiv\"\n  left: \"kiv!\"\n right: \"kiv\""},
        {message_of([&] {
             // Braces do not shield a comma from the preprocessor, so the macro receives this
             // condition in two pieces. The expected text requires them to be put back together,
             // and the piece after the comma not to be taken for a message.
             HARNESS_CHECK(std::vector<int>{1, 2} == std::vector<int>{1});
         }),
         "assertion failed: std::vector<int>{1, 2} == std::vector<int>{1}\n  left: [1, 2]\n right: [1]"},
        // A message comes first, in place of the condition.
        {message_of([&] { HARNESS_REQUIRE(two == three, "{} of {}", name, two); }), "kiv of 2\n  left: 2\n right: 3"},
        {message_of([&] { HARNESS_CHECK(two < 1, "too many"); }), "too many\n  left: 2\n right: 1"},
        // Passing comparisons, each operator.
        {message_of([&] {
             // The first of these to fail would throw, and its message, naming the condition,
             // would stand in place of "(passed)".
             HARNESS_REQUIRE(two == 2);
             HARNESS_REQUIRE(two != three);
             HARNESS_REQUIRE(two < three);
             HARNESS_REQUIRE(two <= 2);
             HARNESS_REQUIRE(three > two);
             // A message with its arguments must leave no trace when the comparison holds.
             HARNESS_REQUIRE(three >= 3, "never {}", "shown");
         }),
         "(passed)"},
    };
    for (const auto& row : rows) EXPECT_EQ(row.message, row.expected);
}

// In these conditions the outermost operator is not a comparison: &&, ||, !, &, ?: or a pair of
// parentheses leaves only one finished value for the report. The row with "no {}" on a plain
// comparison is the contrast: it still shows its operands, while the same message on !two stands
// alone.
TEST(bare_checks, other_conditions_read_as_written_alone) {
    const int two = 2;
    // Null on purpose: if a check evaluated both sides of && or || regardless, *none would
    // dereference it.
    const int* none = nullptr;
    // With only bit 2 set, flags & 3u is 0 and fails, while flags & 4u is 4 and passes, so
    // conditions that are integers rather than bool are covered both ways.
    const unsigned flags = 4;
    const struct {
        std::string message;
        std::string expected;
    } rows[] = {
        {message_of([&] { HARNESS_REQUIRE(two == 2 && two == 3); }), "assertion failed: two == 2 && two == 3"},
        {message_of([&] { HARNESS_REQUIRE(two == 3 || two < 0); }), "assertion failed: two == 3 || two < 0"},
        {message_of([&] { HARNESS_REQUIRE(false); }), "assertion failed: false"},
        {message_of([&] { HARNESS_REQUIRE(std::string("x").empty()); }),
         "assertion failed: std::string(\"x\").empty()"},
        {message_of([&] { HARNESS_REQUIRE(!(two == 2)); }), "assertion failed: !(two == 2)"},
        {message_of([&] { HARNESS_REQUIRE((two == 3)); }), "assertion failed: (two == 3)"},
        {message_of([&] { HARNESS_REQUIRE(flags & 3u); }), "assertion failed: flags & 3u"},
        {message_of([&] { HARNESS_REQUIRE(two == 3 ? true : false); }), "assertion failed: two == 3 ? true : false"},
        {message_of([&] { HARNESS_REQUIRE(two == 3, "no {}", "values"); }), "no values\n  left: 2\n right: 3"},
        {message_of([&] { HARNESS_REQUIRE(!two, "no {}", "values"); }), "no values"},
        // The right operand of && is not evaluated when the left is false.
        {message_of([&] { HARNESS_REQUIRE(none && *none == 1); }), "assertion failed: none && *none == 1"},
        {message_of([&] {
             HARNESS_REQUIRE(flags & 4u);
             // The parentheses matter, because == binds tighter than ^: without them 4u == 0u
             // would be compared first and its result combined with flags.
             HARNESS_REQUIRE((flags ^ 4u) == 0u);
             HARNESS_REQUIRE(flags | 0u);
             HARNESS_REQUIRE(two == 2 && two != 3);
             HARNESS_REQUIRE(none == nullptr || *none == 1);
         }),
         "(passed)"},
    };
    for (const auto& row : rows) EXPECT_EQ(row.message, row.expected);
}

// A chain compares the first comparison's outcome on, as C++ does (and
// as the compiler warns it does).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wparentheses"
TEST(bare_checks, chained_comparisons_read_as_the_language_reads_them) {
    const int two = 2;
    // Read from the left: 2 < 1 is false, and false < 1 is 0 < 1, which holds.
    EXPECT_EQ(message_of([&] { HARNESS_REQUIRE(two < 1 < 1); }), "(passed)");
    EXPECT_EQ(message_of([&] { HARNESS_REQUIRE(two == 2 == true); }), "(passed)");
    // 3 > 2 gives true, and true > 1 is 1 > 1, which is false. The report shows the condition
    // alone, since the left side of the last comparison is just an outcome.
    EXPECT_EQ(message_of([&] { HARNESS_REQUIRE(3 > two > 1); }), "assertion failed: 3 > two > 1");
    // The == binds tighter than &, so this is true & false. The comparison itself held, and its
    // operands would not explain the failure.
    EXPECT_EQ(message_of([&] { HARNESS_REQUIRE(two == 2 & false); }), "assertion failed: two == 2 & false");
}
#pragma GCC diagnostic pop

TEST(bare_checks, each_operand_is_evaluated_once) {
    // Both outcomes are tried, because a failing check also has to print its operands and could
    // read them a second time to do so.
    for (const bool holds : {true, false}) {
        int left_evaluations = 0, right_evaluations = 0;
        const counted left{1, &left_evaluations}, right{holds ? 1 : 2, &right_evaluations};
        message_of([&] { HARNESS_CHECK(read(left) == read(right)); });
        // With left 1 and right 1 or 2 this one holds in both rounds, so only the == above changes
        // its outcome with holds.
        message_of([&] { HARNESS_CHECK(read(left) <= read(right), "{}", 1); });
        // Two checks reading each operand once make 2; a second read for a report would make it 3.
        EXPECT_EQ(left_evaluations, 2) << holds;
        EXPECT_EQ(right_evaluations, 2) << holds;
    }
    int calls = 0;
    // Gives a different value at each call, so a repeated evaluation would show up in the report
    // as well as in the count: the first check must see 1 and the second 2.
    const auto next = [&] { return ++calls; };
    // The values shown are those compared, not read again.
    EXPECT_EQ(message_of([&] { HARNESS_REQUIRE(next() == 5); }), "assertion failed: next() == 5\n  left: 1\n right: 5");
    EXPECT_EQ(message_of([&] { HARNESS_REQUIRE(7 < next()); }), "assertion failed: 7 < next()\n  left: 7\n right: 2");
    EXPECT_EQ(calls, 2);
}

// The comparison is the language's: mixed signs convert as C++ converts
// them, whatever the equality checks do.
TEST(bare_checks, mixed_signs_compare_as_the_language_says) {
    // The expected text below spells this value as 2^64 - 1, so the test presumes a 64-bit
    // std::size_t.
    const std::size_t npos = std::numeric_limits<std::size_t>::max();
    const std::size_t pos = 3;
    const int minus_one = -1;
    const unsigned zero = 0;
    // For the comparison -1 converts to the largest std::size_t, which equals npos, so != fails.
    // The report still shows -1, the operand as it was before conversion.
    EXPECT_EQ(message_of([&] { HARNESS_REQUIRE(npos != -1); }),
              "assertion failed: npos != -1\n  left: 18446744073709551615\n right: -1");
    // minus_one becomes the largest unsigned value, which is not below 0.
    EXPECT_EQ(message_of([&] { HARNESS_REQUIRE(minus_one < zero); }),
              "assertion failed: minus_one < zero\n  left: -1\n right: 0");
    EXPECT_EQ(message_of([&] {
                  HARNESS_REQUIRE(pos != -1);
                  HARNESS_REQUIRE(npos == minus_one);
                  HARNESS_REQUIRE(minus_one > zero);
                  HARNESS_REQUIRE(-1 > 0u);
                  // Both sides promote to int, so 200 stays 200 and is greater than the
                  // character's code; read as a signed char it would be negative.
                  HARNESS_REQUIRE(static_cast<unsigned char>(200) > 'a');
                  HARNESS_REQUIRE(short{2} + 1 == 3L);
              }),
              "(passed)");
    // The equality checks compare by value.
    EXPECT_EQ(message_of([&] { HARNESS_REQUIRE_EQUAL(npos, -1); }),
              "assertion `left == right` failed\n  left: 18446744073709551615\n right: -1");
}

// It can be compared but defines no way to be printed, which makes a report fall back to the
// type's name.
struct opaque {
    int value;
    bool operator==(const opaque&) const = default;
};
// A member operator that is not const, as older code has them.
struct legacy {
    int value;
    bool operator==(const legacy& other) { return value == other.value; }
};
// A non-const reference cannot bind to a bit-field, so a check that held its operands that way
// would not compile. The value 5 used below fits the three bits of low, which hold 0 to 7.
struct bits {
    unsigned low : 3;
    unsigned high : 5;
};

// What the condition as written compiles, the check compiles: values no
// report can show (named by their type), non-const operators, bit-fields,
// volatile values, null pointer constants, orderings against zero, and an
// optional on the right.
TEST(bare_checks, every_comparison_the_language_accepts_compiles) {
    // Left non-const because legacy's operator== can only be called on a non-const left operand.
    legacy old{1};
    bits packed{5, 1};
    volatile int shared = 2;
    const int* none = nullptr;
    const std::optional<int> three = 3;
    // A default-constructed thread runs nothing, so its id equals std::thread::id(): the != below
    // fails and the == further down passes.
    const std::thread idle;
    EXPECT_EQ(message_of([&] { HARNESS_REQUIRE(opaque{1} == opaque{2}); }),
              "assertion failed: opaque{1} == opaque{2}\n"
              "  left: ((anonymous namespace)::opaque, which cannot be shown)\n"
              " right: ((anonymous namespace)::opaque, which cannot be shown)");
    // A container of them is named whole.
    const std::string in_vector = message_of([&] { HARNESS_REQUIRE(std::vector<opaque>{} != std::vector<opaque>{}); });
    // Only the start of the type name is matched, since its full spelling depends on the standard
    // library.
    EXPECT_NE(in_vector.find("\n  left: (std::vector<"), std::string::npos) << in_vector;
    EXPECT_NE(in_vector.find(">, which cannot be shown)\n right: (std::vector<"), std::string::npos) << in_vector;
    // rfind with position 0 can match only at the very start, so a result of 0 means "starts
    // with". How the id itself is shown is left open.
    EXPECT_EQ(message_of([&] {
                  HARNESS_REQUIRE(idle.get_id() != std::thread::id());
              }).rfind("assertion failed: idle.get_id() != std::thread::id()\n  left: ", 0),
              0u);
    EXPECT_EQ(message_of([&] { HARNESS_REQUIRE(old == legacy{2}); }).rfind("assertion failed: old == legacy{2}\n", 0),
              0u);
    EXPECT_EQ(message_of([&] { HARNESS_REQUIRE(packed.low == 4u); }),
              "assertion failed: packed.low == 4u\n  left: 5\n right: 4");
    EXPECT_EQ(message_of([&] { HARNESS_REQUIRE(shared == 3); }), "assertion failed: shared == 3\n  left: 2\n right: 3");
    // A pointer compares with 0 only while that 0 is a literal; carried along as an int variable
    // it would no longer compile.
    EXPECT_EQ(message_of([&] { HARNESS_REQUIRE(none != 0); }), "assertion failed: none != 0\n  left: null\n right: 0");
    // 1 <=> 2 is the ordering "less", so > 0 is false. Such an ordering accepts only a literal
    // zero beside it, as a null pointer constant does.
    EXPECT_EQ(message_of([&] { HARNESS_REQUIRE((1 <=> 2) > 0); }).rfind("assertion failed: (1 <=> 2) > 0\n  left: ", 0),
              0u);
    EXPECT_EQ(message_of([&] { HARNESS_REQUIRE(4 == three); }),
              "assertion failed: 4 == three\n  left: 4\n right: Some(3)");
    EXPECT_EQ(message_of([&] {
                  HARNESS_REQUIRE(opaque{1} == opaque{1});
                  HARNESS_REQUIRE(old == legacy{1});
                  HARNESS_REQUIRE(packed.high == 1u);
                  HARNESS_REQUIRE(shared == 2);
                  HARNESS_REQUIRE(none == 0);
                  HARNESS_REQUIRE(none == nullptr);
                  HARNESS_REQUIRE((1 <=> 2) < 0);
                  // The <=> binds tighter than <, so this reads as the line above does, without
                  // its parentheses.
                  HARNESS_REQUIRE(1 <=> 2 < 0);
                  HARNESS_REQUIRE(3 == three);
                  HARNESS_REQUIRE(three == 3);
                  HARNESS_REQUIRE(three != std::nullopt);
                  HARNESS_REQUIRE("kiv" == std::string("kiv"));
                  HARNESS_REQUIRE(idle.get_id() == std::thread::id());
              }),
              "(passed)");
}

}  // namespace
