// Announces the forward, then reports that starting the copy failed.
#include "fault_tool.hpp"

int main(int argc, char** argv) {
    auto run = fault_tool::run_real_kiv(argc, argv);
    if (run.standard_error.find("HANDOFF: trampoline ->") != std::string::npos)
        run.standard_error += "kiv: trampoline exec failed: permission denied\n";
    return fault_tool::pass_on(run);
}
