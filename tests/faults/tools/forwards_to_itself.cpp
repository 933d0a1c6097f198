// Does not recognise its own executable in the manifest and forwards to
// itself.
#include "fault_tool.hpp"

int main(int argc, char** argv) {
    return fault_tool::pass_on(fault_tool::run_real_kiv(argc, argv, fault_tool::identity::real_kiv_only));
}
