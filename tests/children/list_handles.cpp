// list_handles: writes to stdout, one per line, what it holds that its
// starter could have handed down (child::open_handles): a program started
// by a test case shows what the run left open to it.
#include "support/child.hpp"

int child_main(const std::vector<std::string>&) {
    std::string out;
    for (const auto& handle : child::open_handles()) out += handle + "\n";
    return child::write_all(child::stream::output, out) ? 0 : 1;
}
