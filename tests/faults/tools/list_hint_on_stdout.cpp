// Prints the hint of `list` on stdout instead of stderr.
#include "fault_tool.hpp"

int main(int argc, char** argv) {
    auto run = fault_tool::run_real_kiv(argc, argv);
    if (fault_tool::runs(run, "list"))
        fault_tool::move_lines(run.standard_error, run.standard_output, "No online listeners.");
    return fault_tool::pass_on(run);
}
