// One error annotation per failed case, on standard error, where the
// Actions runner reads workflow commands; standard output keeps the report
// exactly as without them.

#include "github_annotations.hpp"

#include <ostream>

#include "reporters.hpp"

namespace harness {

namespace {

// The data of a command ends at the line's end, so '%', CR and LF are
// written as percent escapes; a property also ends at ',' and its value
// must not hold the ':' that could end the properties.
std::string escaped(std::string_view text, bool property) {
    // Each input character is handled once, so the '%' of an escape just written is not escaped
    // again. "50%, a:b" becomes "50%25%2C a%3Ab" as a property and "50%25, a:b" as data.
    std::string result;
    for (const char c : text) {
        switch (c) {
            case '%':
                result += "%25";
                break;
            case '\r':
                result += "%0D";
                break;
            case '\n':
                result += "%0A";
                break;
            case ':':
                result += property ? "%3A" : ":";
                break;
            case ',':
                result += property ? "%2C" : ",";
                break;
            default:
                result += c;
        }
    }
    return result;
}

// Paths compiled relative to the project root are the workspace's already;
// an absolute one is made relative when it lies under the workspace.
std::string workspace_path(std::string_view compiled, const std::optional<std::filesystem::path>& workspace) {
    const std::filesystem::path path(compiled);
    if (!workspace || !path.is_absolute()) return std::string(compiled);
    // Both paths are normalized by their text alone, which removes "." and ".." parts without
    // asking the file system; symbolic links are not resolved.
    const std::filesystem::path relative = path.lexically_normal().lexically_relative(workspace->lexically_normal());
    // The result is empty when no relative path exists, and that has to be tested before the first
    // element is read. A leading ".." means the file lies outside: with the workspace "/w",
    // "/w/src/a.cpp" gives "src/a.cpp", while "/x/a.cpp" gives "../x/a.cpp" and is returned as it
    // was compiled.
    if (relative.empty() || *relative.begin() == "..") return std::string(compiled);
    // The generic form has '/' between the parts on Windows too.
    return relative.generic_string();
}

// Goes from the most specific text to the least: the first failed check, the harness message, then
// a fixed sentence, so the annotation has words even when the outcome carries none. The first
// condition must match the one in failure_annotation, or the message and the position would come
// from different places.
std::string failure_message(const case_outcome& outcome) {
    if (outcome.first_failure && outcome.kind == outcome_kind::failed) return outcome.first_failure->message;
    if (!outcome.message.empty()) return outcome.message;
    if (outcome.kind == outcome_kind::failed_for_time) return "the case ran past its time limit";
    return "the case failed";
}

// Acts on finished results only and writes one command for each failed or flaky case. The stream
// is held by reference and must outlive the reporter.
class github_annotations_reporter final : public reporter {
public:
    github_annotations_reporter(std::ostream& err, std::optional<std::filesystem::path> workspace)
        : err_(err), workspace_(std::move(workspace)) {}

    void run_start(const run_start_info&) override {}
    void case_start(const case_descriptor&) override {}
    void case_timeout(const case_descriptor&) override {}
    void case_result(const case_outcome& outcome) override {
        // Tested before the failure check, because a case that passed in the end is no failure by
        // its kind and would otherwise return without its warning.
        if (outcome.flaky()) {
            err_ << flaky_case_warning(outcome, workspace_) << std::flush;
            return;
        }
        if (!is_failure(outcome.kind)) return;
        err_ << workflow_command("error", failure_annotation(outcome, workspace_)) << std::flush;
    }
    void run_finish(const run_tally&) override {}
    void discovery_start() override {}
    void discovered(const listed_case&) override {}
    void discovery_finish(std::size_t, std::size_t) override {}

private:
    std::ostream& err_;
    std::optional<std::filesystem::path> workspace_;
};

}  // namespace

// The message follows the second "::" and runs to the line's end, so it alone is escaped as data.
// A title "t::x" is written as "t%3A%3Ax", which keeps its colons from ending the properties
// early. The command name is written as given.
std::string workflow_command(std::string_view command, const annotation& what) {
    return "::" + std::string(command) + " file=" + escaped(what.file, true) + ",line=" + std::to_string(what.line) +
           ",col=" + std::to_string(what.column) + ",title=" + escaped(what.title, true) +
           "::" + escaped(what.message, false) + "\n";
}

annotation failure_annotation(const case_outcome& outcome, const std::optional<std::filesystem::path>& workspace) {
    const case_descriptor& descriptor = *outcome.descriptor;
    annotation result;
    result.title = std::string(descriptor.name);
    result.message = failure_message(outcome);
    // A recorded check is used only for the plain failed kind. A case that failed a check and was
    // then ended another way points to its definition.
    if (outcome.first_failure && outcome.kind == outcome_kind::failed) {
        result.file = workspace_path(outcome.first_failure->file, workspace);
        result.line = outcome.first_failure->line;
        result.column = outcome.first_failure->column;
    } else {
        result.file = workspace_path(descriptor.source_file, workspace);
        result.line = descriptor.start_line;
        result.column = descriptor.start_col;
    }
    return result;
}

std::string flaky_case_warning(const case_outcome& passed_again,
                               const std::optional<std::filesystem::path>& workspace) {
    // Borrows the title and position and replaces the message. As the final kind is a pass, the
    // position is the case's definition, not the check that failed earlier.
    annotation result = failure_annotation(passed_again, workspace);
    result.message = "flaky: passed on attempt " + std::to_string(passed_again.failed_attempts.size() + 1);
    // The test keeps front() from being called on an empty list, which would be undefined. Only
    // the first failed attempt is quoted, however many there were.
    if (!passed_again.failed_attempts.empty())
        result.message += " after failing with: " + passed_again.failed_attempts.front().message;
    return workflow_command("warning", result);
}

std::unique_ptr<reporter> make_github_annotations_reporter(std::ostream& err,
                                                           std::optional<std::filesystem::path> workspace) {
    return std::make_unique<github_annotations_reporter>(err, std::move(workspace));
}

}  // namespace harness
