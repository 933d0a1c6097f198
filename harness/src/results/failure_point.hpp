#pragma once
// Where a failure happened, and the first failure of a case: its position
// and what it said, kept apart from the text of its failure report for the
// reports that point at a line of source.

#include <source_location>
#include <string>
#include <string_view>

#include "harness/case_failure.hpp"
#include "harness/checks.hpp"

namespace harness {

// Where a failure happened: a check's position, or a case's own.
struct source_position {
    std::string file;  // as compiled
    unsigned line = 0;
    unsigned column = 0;

    static source_position of(const std::source_location& where) {
        return {where.file_name(), static_cast<unsigned>(where.line()), static_cast<unsigned>(where.column())};
    }
    // A failure the harness raises itself, written as
    // `std::source_location::current()` in full: reported at that call's
    // opening parenthesis, where GCC places it; clang places it where the
    // expression starts, the callee's length earlier.
    static source_position of_raised(const std::source_location& where) {
        auto position = of(where);
        if constexpr (detail::clang_locations)
            position.column += static_cast<unsigned>(std::string_view("std::source_location::current").size());
        return position;
    }
    // A failed check's position: its column is that of the check's name.
    static source_position of(const case_failure& failure) {
        auto position = of(failure.where);
        if (failure.column != 0) position.column = failure.column;
        return position;
    }
    static source_position of(const detail::check_site& site) {
        auto position = of(site.where);
        position.column = site.column;
        return position;
    }
};

struct failure_point {
    source_position where;
    std::string message;
};

}  // namespace harness
