// Prints a HANDOFF line on `list` although nothing is handed off.
#include "fault_tool.hpp"

int main(int argc, char** argv) {
    auto run = fault_tool::run_real_kiv(argc, argv);
    if (fault_tool::runs(run, "list")) run.standard_error += "HANDOFF: nothing pending\n";
    return fault_tool::pass_on(run);
}
