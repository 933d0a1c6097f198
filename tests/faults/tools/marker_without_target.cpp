// Announces the forward without naming the copy it forwards to.
#include "fault_tool.hpp"

int main(int argc, char** argv) {
    auto run = fault_tool::run_real_kiv(argc, argv);
    fault_tool::cut_lines_after(run.standard_error, "HANDOFF: trampoline ->");
    return fault_tool::pass_on(run);
}
