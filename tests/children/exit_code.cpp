// exit_code <n>: ends the process with status n (on Windows all 32 bits
// of it count).
#include "support/child.hpp"

#include <cstdlib>

int child_main(const std::vector<std::string>& arguments) {
    if (arguments.size() != 1) return 3;
    std::exit(static_cast<int>(child::number_argument(arguments[0])));
}
