#pragma once
// A private home for one run of kiv, and the means to run kiv in it.

#include <chrono>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/process.hpp"
#include "platform/temp_dir.hpp"

namespace kiv_test {

struct tool_run {
    int code = -1;  // -1 when the process reported none
    std::string out;
    std::string err;
};

bool contains(std::string_view text, std::string_view part);

std::filesystem::path tool_path();         // the kiv of this build
std::filesystem::path fake_target_path();  // see fake_target/fake_target.cpp

// The command that runs `program` with `home` as its home (HOME,
// USERPROFILE, and ZET_HOME beneath it) and none of the handoff variables
// of the environment the tests run in.
platform::process_command tool_command(const std::filesystem::path& home, const std::filesystem::path& program,
                                       std::vector<std::string> arguments);

class sandbox {
public:
    sandbox();

    const std::filesystem::path& home() const { return home_.path(); }
    std::filesystem::path zet_home() const { return home() / ".zet"; }
    std::filesystem::path listener_dir(std::string_view id) const;

    // Writes a file under the home, creating its directories.
    void write(const std::filesystem::path& relative, std::string_view bytes) const;
    void write_manifest(std::string_view text) const;
    // A manifest whose zet@hadrel entry names `install_dir`.
    void point_manifest_at(const std::filesystem::path& install_dir) const;
    // A listener directory as the host's tooling leaves it: empty inbox,
    // empty ready file and a record naming `pid` in `state`.
    std::filesystem::path make_listener(std::string_view id, std::uint32_t pid,
                                        std::string_view state = "listener") const;

    // Runs kiv with HOME, USERPROFILE and ZET_HOME pointing here, the
    // handoff variables cleared, then `extra` applied.
    tool_run run(std::vector<std::string> arguments, std::vector<std::pair<std::string, std::string>> extra = {}) const;
    // The same, killing kiv once `limit` has passed (SIGKILL on POSIX,
    // TerminateProcess on Windows); a killed run has a code other than 0.
    tool_run run_killed_after(std::chrono::milliseconds limit, std::vector<std::string> arguments) const;
    // The same with another program, killed with its whole process group
    // (on POSIX): kiv started by a wrapper goes with it.
    tool_run run_program_killed_after(std::chrono::milliseconds limit, const std::filesystem::path& program,
                                      std::vector<std::string> arguments) const;
    // The same with another program: a renamed copy of kiv, or a shell.
    tool_run run_program(const std::filesystem::path& program, std::vector<std::string> arguments,
                         std::vector<std::pair<std::string, std::string>> extra = {}) const;

private:
    tool_run run_limited(const std::filesystem::path& program, std::vector<std::string> arguments,
                         std::vector<std::pair<std::string, std::string>> extra, std::chrono::milliseconds limit) const;

    platform::temp_dir home_;
};

// An install directory holding a copy of `program` under kiv's own file
// name, as a plugin installation does.
struct install_dir {
    explicit install_dir(const std::filesystem::path& program);
    platform::temp_dir dir;
    std::filesystem::path executable;
};

}  // namespace kiv_test
