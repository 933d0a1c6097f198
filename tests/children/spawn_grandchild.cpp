// spawn_grandchild <program> <args...>: starts the program with our
// standard streams (so it holds our output pipes), does not wait for it,
// writes "child done" and exits.
#include "support/child.hpp"

int child_main(const std::vector<std::string>& arguments) {
    if (arguments.empty()) return 3;
    if (!child::start_detached(arguments[0], {arguments.begin() + 1, arguments.end()})) return 4;
    child::write_all(child::stream::error, "child done");
    return 0;
}
