#pragma once
// Workflow commands that GitHub Actions turns into annotations on the
// lines of source where cases failed.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "report/reporter.hpp"

namespace harness {

struct annotation {
    std::string file;  // '/'-separated, relative to the workspace when under it
    unsigned line = 0;
    unsigned column = 0;
    std::string title;
    std::string message;
};

// "::stop-commands::TOKEN\n": the runner reads no command from then on
// until "::TOKEN::\n", which resume_commands_line writes.
std::string stop_commands_line(std::string_view token);
std::string resume_commands_line(std::string_view token);

// "::COMMAND file=F,line=N,col=C,title=T::MESSAGE\n", escaped so that any
// message (new lines, '%', ':' and ',' included) arrives whole.
std::string workflow_command(std::string_view command, const annotation& what);

// The annotation of a case that failed: at its first failed check, or at
// its definition when it failed otherwise (a crash, a time limit, an
// exception that left its body, a process of its own).
annotation failure_annotation(const case_outcome& outcome, const std::optional<std::filesystem::path>& workspace);

// The warning for a case that failed and then passed when run again.
std::string flaky_case_warning(const case_outcome& passed_again, const std::optional<std::filesystem::path>& workspace);

}  // namespace harness
