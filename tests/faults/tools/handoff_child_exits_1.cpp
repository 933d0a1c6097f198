// Ends every run as a handoff child with exit code 1.
#include "fault_tool.hpp"

int main(int argc, char** argv) {
    auto run = fault_tool::run_real_kiv(argc, argv);
    if (fault_tool::flag_set("KIV_HANDOFF_CHILD")) run.exit_code = 1;
    return fault_tool::pass_on(run);
}
