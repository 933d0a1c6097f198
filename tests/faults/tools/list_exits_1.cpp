// Ends `list` with exit code 1 where it succeeded.
#include "fault_tool.hpp"

int main(int argc, char** argv) {
    auto run = fault_tool::run_real_kiv(argc, argv);
    if (fault_tool::runs(run, "list") && run.exit_code == 0) run.exit_code = 1;
    return fault_tool::pass_on(run);
}
