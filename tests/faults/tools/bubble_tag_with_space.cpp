// Writes the bubble tag with a blank after its colon.
#include "fault_tool.hpp"

int main(int argc, char** argv) {
    auto run = fault_tool::run_real_kiv(argc, argv);
    fault_tool::replace_all(run.standard_error, "HANDOFF_BUBBLE:", "HANDOFF_BUBBLE: ");
    return fault_tool::pass_on(run);
}
