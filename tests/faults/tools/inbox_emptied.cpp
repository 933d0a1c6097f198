// Deletes the messages in the inbox it inherits as a handoff child.
#include <filesystem>
#include <optional>

#include "fault_tool.hpp"
#include "platform/environment.hpp"
#include "platform/text.hpp"

int main(int argc, char** argv) {
    // The real kiv ends first, so the messages vanish only after its run.
    auto run = fault_tool::run_real_kiv(argc, argv);
    const auto zet_home = platform::get_environment("ZET_HOME");
    const auto id = fault_tool::listener_id(run);
    // The id is empty unless the run was a poll with an argument; without it there is no inbox to
    // name.
    if (fault_tool::flag_set("KIV_HANDOFF_CHILD") && zet_home && !id.empty()) {
        const auto inbox = platform::path_from_utf8(*zet_home) / "kivery" / platform::path_from_utf8(id) / "inbox";
        std::error_code ignored;
        // With the error code, a missing inbox gives an empty range instead of an exception.
        for (const auto& entry : std::filesystem::directory_iterator(inbox, ignored))
            std::filesystem::remove(entry.path(), ignored);
    }
    return fault_tool::pass_on(run);
}
