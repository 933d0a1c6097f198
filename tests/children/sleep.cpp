// sleep <ms> [text]: sleeps, then writes the text (if given) to stdout.
// Writes "started" first so a test can tell it ran.
#include "support/child.hpp"

int child_main(const std::vector<std::string>& arguments) {
    if (arguments.empty() || arguments.size() > 2) return 3;
    child::write_all(child::stream::output, "started\n");
    child::sleep_ms(static_cast<std::uint32_t>(child::number_argument(arguments[0])));
    if (arguments.size() == 2) child::write_all(child::stream::output, arguments[1]);
    return 0;
}
