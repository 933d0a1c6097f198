#pragma once
// Describing exceptions for failure messages.

#include <string>
#include <string_view>

namespace harness {

// Names the exception being handled (call inside a catch block):
// "exception of type T: what()" or "exception of type T".
std::string describe_current_exception();

// The readable (demangled) name of the type of the exception being handled.
std::string current_exception_type();

}  // namespace harness
