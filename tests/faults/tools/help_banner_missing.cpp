// Prints help without the banner.
#include "fault_tool.hpp"

// Changes both streams, because the suite accepts the banner on either and one left over would
// satisfy it.
int main(int argc, char** argv) {
    auto run = fault_tool::run_real_kiv(argc, argv);
    fault_tool::replace_all(run.standard_output, "Didirer kiv messaging", "kiv");
    fault_tool::replace_all(run.standard_error, "Didirer kiv messaging", "kiv");
    return fault_tool::pass_on(run);
}
