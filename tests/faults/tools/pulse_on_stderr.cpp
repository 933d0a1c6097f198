// Reports the pulse on stderr instead of stdout.
#include "fault_tool.hpp"

int main(int argc, char** argv) {
    auto run = fault_tool::run_real_kiv(argc, argv);
    fault_tool::move_lines(run.standard_output, run.standard_error, "PULSE_TRIGGER");
    return fault_tool::pass_on(run);
}
