// Never ends `whoami`, nor a deferring poll as a handoff child.
#include <string_view>

#include "fault_tool.hpp"

int main(int argc, char** argv) {
    const std::string_view command = argc > 1 ? argv[1] : "";
    if (command == "whoami" || (command == "poll" && fault_tool::flag_set("KIV_HANDOFF_CHILD") &&
                                fault_tool::flag_set("ZET_TRAMPOLINE_GUARD")))
        fault_tool::hang();
    return fault_tool::pass_on(fault_tool::run_real_kiv(argc, argv));
}
