#pragma once
// Where std::source_location::current() places a call, which differs by
// compiler, for the positions that cases and checks report. Included by
// case.hpp and checks.hpp; nothing here is for a suite to use.

#include <cstddef>
#include <source_location>

namespace harness::detail {

// GCC places the location at the call's opening parenthesis, and inside a
// macro at the macro's name; clang places it where the expression starts,
// and inside a macro at the call's closing parenthesis.
#if defined(__clang__)
inline constexpr bool clang_locations = true;
#else
inline constexpr bool clang_locations = false;
#endif

// The column where a macro call of `spelled_length` characters (its name
// to its closing parenthesis, as the preprocessor spells it) starts.
constexpr unsigned call_start_column(const std::source_location& where, std::size_t spelled_length) {
    if constexpr (clang_locations)
        return where.column() + 1 > spelled_length ? where.column() + 1 - static_cast<unsigned>(spelled_length) : 1;
    else
        return where.column();
}

}  // namespace harness::detail
