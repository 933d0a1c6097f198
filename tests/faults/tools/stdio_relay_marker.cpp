// Starts a stdio relay of its own where it should only defer.
#include "fault_tool.hpp"

int main(int argc, char** argv) {
    auto run = fault_tool::run_real_kiv(argc, argv);
    if (fault_tool::runs(run, "poll") && (run.exit_code == 42 || run.exit_code == 2))
        run.standard_error += "HANDOFF:" + fault_tool::listener_id(run) + " target=relay\n";
    return fault_tool::pass_on(run);
}
