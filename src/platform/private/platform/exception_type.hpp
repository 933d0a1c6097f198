#pragma once
// The type of the exception being handled, as the source spells it.

#include <string>

namespace platform {

// The readable (demangled) name of the type of the exception being handled
// (call inside a catch block); "unknown" when none is.
std::string current_exception_type();

}  // namespace platform
