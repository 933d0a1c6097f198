#pragma once
// Fault tools: stand-ins for kiv that break exactly one thing the suite
// requires of it, so that a test can prove the suite notices. Each runs the
// real kiv (fixed when it is built) with its own arguments and environment,
// changes one detail of the outcome and passes the rest on unchanged. The
// real kiv carries no hook for them.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace fault_tool {

// The real kiv, as this platform names it; defined in a generated file.
extern const std::string_view real_kiv_path_text;

struct kiv_run {
    std::vector<std::string> arguments;  // ours, without the program name
    std::optional<std::int32_t> exit_code;
    std::string standard_output;
    std::string standard_error;
};

enum class identity {
    // Tell the real kiv when the plugin manifest names this fault tool
    // itself, as a correct kiv would know it from its own path.
    stand_in,
    // Do not: the real kiv then takes this fault tool for another copy.
    real_kiv_only,
};

// Runs the real kiv with our arguments and environment, to its end.
kiv_run run_real_kiv(int argc, char** argv, identity mode = identity::stand_in);

// Writes both streams as they are and returns the status to exit with.
int pass_on(const kiv_run& run);

// The variable is set to "1", the value the tool's flags use.
bool flag_set(std::string_view name);

// The first argument is `command`.
bool runs(const kiv_run& run, std::string_view command);

// The listener id of a poll run, or empty.
std::string listener_id(const kiv_run& run);

void replace_all(std::string& text, std::string_view from, std::string_view to);

// Moves every line that holds `marker` from one text to the end of another.
void move_lines(std::string& from, std::string& to, std::string_view marker);

// Cuts every line that holds `marker` short just after it.
void cut_lines_after(std::string& text, std::string_view marker);

// Blocks for good, after telling so on stderr; the suite must stop it.
[[noreturn]] void hang();

}  // namespace fault_tool
