#pragma once
// Describing exceptions for failure messages.

#include <string>

namespace harness {

// Names the exception being handled (call inside a catch block):
// "exception of type T: what()" or "exception of type T".
std::string describe_current_exception();

}  // namespace harness
