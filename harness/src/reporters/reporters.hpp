#pragma once
// Factories of the report formats. Each reporter writes to a console output
// and is driven by the events of reporter.hpp.

#include <filesystem>
#include <cstdint>
#include <memory>
#include <optional>
#include <ostream>
#include <string>

#include "settings/config.hpp"
#include "report/console_output.hpp"
#include "report/reporter.hpp"
#include "report/reproduction.hpp"

namespace harness {

std::unique_ptr<reporter> make_pretty_reporter(console_output& out, const run_config& config);
std::unique_ptr<reporter> make_terse_reporter(console_output& out, const run_config& config);
std::unique_ptr<reporter> make_json_reporter(console_output& out, const run_config& config);
// How the JUnit document shows an ignored case: the format of the console
// report has no element for it (the skipped count says it); a document for
// a test runner has one per case, so that it can name every case it ran.
enum class junit_ignored { omitted, skipped_element };

// What only the document in a file holds: each case's position, the run's
// time and host, each failure's message. The console format has none of it.
struct junit_file_details {
    std::string hostname;
};

std::unique_ptr<reporter> make_junit_reporter(console_output& out, const run_config& config,
                                              junit_ignored ignored = junit_ignored::omitted,
                                              std::optional<junit_file_details> details = std::nullopt);

// The reporter of the configured format (junit lists in the pretty format).
std::unique_ptr<reporter> make_reporter(console_output& out, const run_config& config);

// The log file: created or emptied here (throws std::system_error when it
// cannot be), one line per result and "test NAME" per listed case. The
// runner calls it before the console reporter for every event.
std::unique_ptr<reporter> make_log_file_reporter(const std::filesystem::path& path);

// The JUnit document of a run in a file of its own, whatever the console's
// format, with an element per case (ignored ones as skipped). The file is
// created or emptied here (throws std::system_error when it cannot be).
std::unique_ptr<reporter> make_junit_file_reporter(const std::filesystem::path& path, const run_config& config);

// With GITHUB_ACTIONS: a workflow command per failed case on `err`, which
// the Actions runner turns into an annotation at the failure's line. From
// its making to the run's finish, the runner reads commands only while it
// writes one: it stops them on `out` at once (so make it before the run
// writes anything else there), and only for the run's report.
// The JSON lines escape every control character, so no text they pass on
// can begin a line; the other formats need commands stopped around it.
enum class console_lines { may_start_with_untrusted_text, all_escaped };
std::unique_ptr<reporter> make_github_annotations_reporter(std::ostream& out, std::ostream& err,
                                                           std::optional<std::filesystem::path> workspace,
                                                           console_lines lines);

// A file per failed case in `directory` (created by the test runner): its
// failure, the command that runs it alone and its whole captured output.
std::unique_ptr<reporter> make_undeclared_outputs_reporter(const std::filesystem::path& directory,
                                                           const reproduction_settings& settings);

}  // namespace harness
