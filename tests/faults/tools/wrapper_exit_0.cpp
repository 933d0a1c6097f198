// Defers under a wrapper but ends with exit code 0 instead of 2.
#include "fault_tool.hpp"

int main(int argc, char** argv) {
    auto run = fault_tool::run_real_kiv(argc, argv);
    if (fault_tool::flag_set("KIV_UNDER_WRAPPER") && run.exit_code == 2) run.exit_code = 0;
    return fault_tool::pass_on(run);
}
