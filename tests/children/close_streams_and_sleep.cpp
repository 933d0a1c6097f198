// close_streams_and_sleep <ms>: writes "started", closes stdout and
// stderr, then sleeps for <ms> milliseconds and exits with 0: a reader
// sees the end of both streams long before the program ends.
#include "support/child.hpp"

int child_main(const std::vector<std::string>& arguments) {
    if (arguments.size() != 1) return 3;
    child::write_all(child::stream::output, "started\n");
    child::close_output_streams();
    child::sleep_ms(static_cast<std::uint32_t>(child::number_argument(arguments[0])));
    return 0;
}
