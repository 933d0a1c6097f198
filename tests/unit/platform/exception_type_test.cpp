/*
 * Checks the text current_exception_type gives for exceptions of several types and for none:
 * type_of_thrown throws its argument and asks from inside the catch-all, while that exception is
 * still being handled.
 */
#include "platform/exception_type.hpp"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace sample {
template <class T>
struct refusal {
    T code;
};
}  // namespace sample

namespace {

template <class Exception>
std::string type_of_thrown(Exception exception) {
    try {
        throw exception;
    } catch (...) {
        return platform::current_exception_type();
    }
}

TEST(current_exception_type, names_the_type_as_the_source_spells_it) {
    EXPECT_EQ(type_of_thrown(std::runtime_error("x")), "std::runtime_error");
    EXPECT_EQ(type_of_thrown(42), "int");
    EXPECT_EQ(type_of_thrown(sample::refusal<long>{7}), "sample::refusal<long>");
    // The literal decays to a pointer when passed by value, so no array type shows.
    EXPECT_EQ(type_of_thrown("text"), "char const*");
}

TEST(current_exception_type, is_unknown_with_no_exception_in_flight) {
    EXPECT_EQ(platform::current_exception_type(), "unknown");
}

}  // namespace
