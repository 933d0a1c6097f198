// linger_with_grandchild <ms> <program> <args...>: starts the program on
// our standard streams (so it holds our output pipes) without waiting for
// it, then sleeps for <ms> milliseconds and exits with 0.
#include "support/child.hpp"

int child_main(const std::vector<std::string>& arguments) {
    if (arguments.size() < 2) return 3;
    if (!child::start_detached(arguments[1], {arguments.begin() + 2, arguments.end()})) return 4;
    child::sleep_ms(static_cast<std::uint32_t>(child::number_argument(arguments[0])));
    return 0;
}
