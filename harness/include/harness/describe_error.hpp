#pragma once
// The platform's description of an error, as the must-succeed checks give
// it: kind, system error code, message.

#include <string>
#include <system_error>

namespace harness {

std::string describe_error(const std::error_code& error);

}  // namespace harness
