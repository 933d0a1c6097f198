// Refuses a second listener without the DUPLICATE: marker.
#include "fault_tool.hpp"

int main(int argc, char** argv) {
    auto run = fault_tool::run_real_kiv(argc, argv);
    fault_tool::replace_all(run.standard_error, "DUPLICATE:", "DUPLICATE");
    return fault_tool::pass_on(run);
}
