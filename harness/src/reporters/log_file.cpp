// The log file: one line per result and one per listed case, flushed line
// by line so that it is complete up to the last result even if the run is
// cut short.

#include <cerrno>
#include <string>

#include "report/number_text.hpp"
#include "platform/output_file.hpp"
#include "reporters/reporters.hpp"
#include "report/stream_status.hpp"

namespace harness {

namespace {

// Results and listed cases both go through write_line, which checks the stream after each line, so
// a failed write surfaces at the event that caused it.
class log_file_reporter final : public reporter {
public:
    // Opening in truncate mode empties an earlier log at once, even if no result ever follows.
    explicit log_file_reporter(const std::filesystem::path& path)
        : file_(path, platform::output_mode::truncate, "cannot create the log file") {}

    void run_start(const run_start_info&) override {}
    void case_start(const case_descriptor&) override {}
    void case_running_long(const case_descriptor&) override {}

    // Earlier failed attempts come first, each on its own line, as in "failed (attempt 1): MESSAGE
    // NAME"; the final result then follows in the same order of outcome before name.
    void case_result(const case_outcome& outcome) override {
        const case_descriptor& descriptor = *outcome.descriptor;
        for (std::size_t i = 0; i < outcome.failed_attempts.size(); ++i)
            write_line("failed (attempt " + std::to_string(i + 1) + "): " + outcome.failed_attempts[i].message + ' ' +
                       std::string(descriptor.name));
        std::string line = outcome_words(outcome) + ' ' + std::string(descriptor.name);
        if (outcome.exec_time) line += " <" + format_exec_time(*outcome.exec_time) + '>';
        write_line(line);
    }

    // Nothing is left to write at the end, because each line was flushed when it was made.
    void run_finish(const run_tally&) override {}
    void discovery_start() override {}
    void discovered(const listed_case& listed) override { write_line("test " + std::string(listed.descriptor->name)); }
    void discovery_finish(std::size_t, std::size_t) override {}

private:
    static std::string outcome_words(const case_outcome& outcome) {
        // Only failed_with_message puts its message in the line; time-limit and cut-short failures
        // get fixed words. The ignored kind leaves the switch for the reason below.
        switch (outcome.kind) {
            case outcome_kind::passed:
                return outcome.flaky() ? "ok (flaky)" : "ok";
            case outcome_kind::failed:
                return "failed";
            case outcome_kind::failed_with_message:
                return "failed: " + outcome.message;
            case outcome_kind::failed_for_time:
                return "failed (time limit exceeded)";
            case outcome_kind::cut_short:
                return "failed (cut short)";
            case outcome_kind::ignored:
                break;
        }
        // A null data pointer means no reason was given; an empty but non-null reason still yields
        // "ignored: ".
        const auto& reason = outcome.descriptor->ignore_reason;
        return reason.data() ? "ignored: " + std::string(reason) : std::string("ignored");
    }

    void write_line(const std::string& line) {
        // Cleared first, so that an error number left by some earlier call is not taken for the
        // cause of a failure here.
        errno = 0;
        std::ostream& out = file_.stream();
        out << line << '\n';
        // The flush must come before the check: the text may only be buffered until then, and an
        // error such as a full disk would go unnoticed.
        out.flush();
        throw_if_failed(out, "cannot write the log file");
    }

    platform::output_file file_;
};

}  // namespace

std::unique_ptr<reporter> make_log_file_reporter(const std::filesystem::path& path) {
    return std::make_unique<log_file_reporter>(path);
}

}  // namespace harness
