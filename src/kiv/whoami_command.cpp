/*
 * Prints the agent id found under "last_used" in a JSON file in the home directory, or reports why
 * there is none.
 */
#include <iostream>

#include <nlohmann/json.hpp>

#include "commands.hpp"
#include "exit_codes.hpp"
#include "files.hpp"
#include "platform/text.hpp"

namespace kiv {

int run_whoami(const run_context& context) {
    if (!context.environment.home) return report_failure("cannot find the home directory: set HOME or USERPROFILE");

    // The host records the agent it last started in this file.
    const std::filesystem::path file = live_agent_ids_path(*context.environment.home);
    const std::string where = platform::lossy_path_text(file);
    const auto text = read_file(file);
    if (!text) return report_failure("no current agent: cannot read " + where);

    // Malformed text yields a discarded value, which is not an object and so fails the check
    // below.
    const auto document = nlohmann::json::parse(*text, nullptr, /*allow_exceptions=*/false);
    const auto last_used = document.is_object() ? document.find("last_used") : document.end();
    // The order matters: the iterator is dereferenced only after the end test, and get_ref would
    // throw on a non-string such as 7.
    if (!document.is_object() || last_used == document.end() || !last_used->is_string() ||
        last_used->get_ref<const std::string&>().empty()) {
        return report_failure("no current agent: " + where + " names none in \"last_used\"");
    }
    std::cout << last_used->get_ref<const std::string&>() << std::endl;
    // std::endl has flushed, so a failed write shows here.
    if (!std::cout) return report_failure("cannot write to standard output");
    return exit_success;
}

}  // namespace kiv
