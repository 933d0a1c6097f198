// The description of an error for the targets that link a reader of files
// without the check helpers, whose file holds the real one: the targets
// read no file, so no description is ever looked at.

#include "harness/describe_error.hpp"

namespace harness {

std::string describe_error(const std::error_code& error) {
    return error.message();
}

}  // namespace harness
