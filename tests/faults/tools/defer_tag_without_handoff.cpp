// Prints the defer tag under a wrapper even when nothing is pending.
#include "fault_tool.hpp"

int main(int argc, char** argv) {
    auto run = fault_tool::run_real_kiv(argc, argv);
    if (fault_tool::flag_set("KIV_UNDER_WRAPPER") && fault_tool::runs(run, "poll") &&
        run.standard_error.find("HANDOFF_DEFER:") == std::string::npos)
        run.standard_error += "HANDOFF_DEFER:" + fault_tool::listener_id(run) + "\n";
    return fault_tool::pass_on(run);
}
