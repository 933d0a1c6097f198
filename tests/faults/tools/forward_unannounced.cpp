// Forwards without announcing it with the trampoline marker.
#include "fault_tool.hpp"

int main(int argc, char** argv) {
    auto run = fault_tool::run_real_kiv(argc, argv);
    fault_tool::replace_all(run.standard_error, "HANDOFF: trampoline ->", "forwarding to");
    return fault_tool::pass_on(run);
}
