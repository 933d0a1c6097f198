// Talks about the trampoline when the guard is set.
#include "fault_tool.hpp"

int main(int argc, char** argv) {
    auto run = fault_tool::run_real_kiv(argc, argv);
    if (fault_tool::flag_set("ZET_TRAMPOLINE_GUARD")) run.standard_error += "kiv: trampoline skipped (guard set)\n";
    return fault_tool::pass_on(run);
}
