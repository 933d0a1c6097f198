// Writes each argument to stdout followed by a NUL, so that arguments
// holding blanks, quotes or line breaks come back unambiguously.
#include "support/child.hpp"

int child_main(const std::vector<std::string>& arguments) {
    std::string out;
    for (const auto& argument : arguments) {
        out += argument;
        out.push_back('\0');
    }
    return child::write_all(child::stream::output, out) ? 0 : 1;
}
