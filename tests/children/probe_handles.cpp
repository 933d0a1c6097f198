// probe_handles <n>...: for each handle (POSIX: descriptor) number writes
// "<n> open" or "<n> closed" to stdout, one per line.
#include "support/child.hpp"

int child_main(const std::vector<std::string>& arguments) {
    std::string out;
    for (const auto& argument : arguments) {
        const auto number = static_cast<std::uint64_t>(child::number_argument(argument));
        out += argument + (child::handle_is_open(number) ? " open\n" : " closed\n");
    }
    return child::write_all(child::stream::output, out) ? 0 : 1;
}
