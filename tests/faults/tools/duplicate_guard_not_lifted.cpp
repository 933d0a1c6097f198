// Reports a duplicate listener even to a handoff child.
#include "fault_tool.hpp"

int main(int argc, char** argv) {
    auto run = fault_tool::run_real_kiv(argc, argv);
    if (fault_tool::flag_set("KIV_HANDOFF_CHILD") && fault_tool::runs(run, "poll"))
        run.standard_error += "DUPLICATE: " + fault_tool::listener_id(run) + " is already listening\n";
    return fault_tool::pass_on(run);
}
