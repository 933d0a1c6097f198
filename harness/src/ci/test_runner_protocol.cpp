/*
 * Leaves files on disk that tell an outside runner how the run went. The premature-exit file spans
 * the object's life from constructor to completed(), while write_infrastructure_failure shares no
 * state with the class.
 */
#include "ci/test_runner_protocol.hpp"

#include <string_view>

#include "platform/output_file.hpp"
#include "report/stream_status.hpp"

namespace harness {

void write_infrastructure_failure(const std::filesystem::path& file, std::string_view part, std::string_view reason) {
    try {
        platform::output_file out(file, platform::output_mode::truncate,
                                  "cannot create the infrastructure failure file");
        // One line each, whatever the reason's text holds.
        auto one_line = [](std::string_view text) {
            std::string line(text);
            // Each line-break character becomes its own space, so "a\r\nb" turns into "a  b" with
            // two.
            for (char& c : line)
                if (c == '\n' || c == '\r') c = ' ';
            return line;
        };
        out.stream() << one_line(part) << '\n' << one_line(reason) << '\n';
        out.close();
    } catch (const std::system_error&) {
        // Nothing more to tell anyone with.
    }
}

test_runner_files::test_runner_files(const test_runner_protocol& protocol)
    : premature_exit_file_(protocol.premature_exit_file) {
    // Touched, not emptied: the runner only checks that it exists.
    if (protocol.shard_status_file) {
        // The returned file is a temporary, gone at the end of the statement.
        open_named_output_file(*protocol.shard_status_file, platform::output_mode::append,
                               "cannot touch the shard status file");
    }
    // Comes second, so a shard status file that cannot be touched throws before this one is
    // created.
    if (premature_exit_file_) {
        open_named_output_file(*premature_exit_file_, platform::output_mode::truncate,
                               "cannot create the premature exit file");
    }
}

void test_runner_files::completed() {
    if (!premature_exit_file_) return;
    // With an error code, a failed removal does not throw; the path is dropped either way, making
    // a second call a no-op.
    std::error_code ignored;
    std::filesystem::remove(*premature_exit_file_, ignored);
    premature_exit_file_.reset();
}

}  // namespace harness
