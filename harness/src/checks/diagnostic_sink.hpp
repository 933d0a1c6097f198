#pragma once
// The string a value's diagnostic form is written into (declared, opaque,
// in harness/detail/shown_value.hpp).

#include <string>

#include "harness/detail/shown_value.hpp"

namespace harness::detail {

class diagnostic_sink {
public:
    std::string written;
};

}  // namespace harness::detail
