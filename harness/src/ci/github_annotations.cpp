// One error annotation per failed case, on standard error, where the
// Actions runner reads workflow commands; standard output keeps the report
// as without them, but for the lines that turn the runner's reading of
// commands off and on.
//
// The runner reads commands in every line of both streams, and the report
// passes on text the run did not write: a tool's words filled into a
// check's message, a failure's message, a case's captured output. A line
// of it that starts with "::" would be a command of its own. So the runner
// is told to stop reading commands before the run writes anything, and to
// read them again only for the moment each annotation is written; every
// line of the report stands on standard output between a stop and the
// next resume, whatever order the runner reads the two streams in.

#include "ci/github_annotations.hpp"

#include <array>
#include <cstdint>
#include <ostream>
#include <random>

#include "results/failure_summary.hpp"
#include <streambuf>

#include "report/workflow_command_text.hpp"
#include "reporters/reporters.hpp"

namespace harness {

namespace {

// Paths compiled relative to the project root are the workspace's already;
// an absolute one is made relative when it lies under the workspace.
std::string workspace_path(std::string_view compiled, const std::optional<std::filesystem::path>& workspace) {
    const std::filesystem::path path(compiled);
    if (!workspace || !path.is_absolute()) return std::string(compiled);
    const std::filesystem::path relative = path.lexically_normal().lexically_relative(workspace->lexically_normal());
    if (relative.empty() || *relative.begin() == "..") return std::string(compiled);
    return relative.generic_string();
}

// The runner stops reading commands until a line "::TOKEN::" with the
// token given here: one that no text passed on could guess.
std::string fresh_token() {
    std::random_device random;
    std::array<std::uint32_t, 4> words{};
    for (auto& word : words) word = random();
    static constexpr char digits[] = "0123456789abcdef";
    std::string token;
    for (const std::uint32_t word : words)
        for (int shift = 28; shift >= 0; shift -= 4) token += digits[(word >> shift) & 0xf];
    return token;
}

// Passes what is written to a stream on to the buffer it had, and notes
// whether it ends a line: the runner reads a command only at a line's
// start, and a terse report's progress, a JUnit document's head, or the
// warning before it leave the line open.
class line_watch final : public std::streambuf {
public:
    explicit line_watch(std::streambuf* inner) : inner_(inner) {}
    std::streambuf* inner() const noexcept { return inner_; }
    bool at_line_start() const noexcept { return at_line_start_; }

protected:
    int_type overflow(int_type ch) override {
        if (traits_type::eq_int_type(ch, traits_type::eof())) return traits_type::not_eof(ch);
        if (traits_type::eq_int_type(inner_->sputc(traits_type::to_char_type(ch)), traits_type::eof()))
            return traits_type::eof();
        at_line_start_ = traits_type::to_char_type(ch) == '\n';
        return ch;
    }
    std::streamsize xsputn(const char* text, std::streamsize count) override {
        const std::streamsize wrote = inner_->sputn(text, count);
        if (wrote > 0) at_line_start_ = text[wrote - 1] == '\n';
        return wrote;
    }
    int sync() override { return inner_->pubsync(); }

private:
    std::streambuf* inner_;
    bool at_line_start_ = true;
};

// Built before the run writes its first line on `out`, which it watches
// for as long as it lives; the report's events come to it after the
// console's, from the one thread that writes the report.
class github_annotations_reporter final : public reporter {
public:
    github_annotations_reporter(std::ostream& out, std::ostream& err, std::optional<std::filesystem::path> workspace,
                                std::optional<std::string> token)
        : out_(out), watch_(out.rdbuf()), err_(err), workspace_(std::move(workspace)), token_(std::move(token)) {
        out_.rdbuf(&watch_);
        if (token_) control(stop_commands_line(*token_));
    }
    ~github_annotations_reporter() override { out_.rdbuf(watch_.inner()); }
    github_annotations_reporter(const github_annotations_reporter&) = delete;
    github_annotations_reporter& operator=(const github_annotations_reporter&) = delete;

    void run_start(const run_start_info&) override {}
    void case_start(const case_descriptor&) override {}
    void case_running_long(const case_descriptor&) override {}
    void case_result(const case_outcome& outcome) override {
        if (outcome.flaky()) {
            annotate(flaky_case_warning(outcome, workspace_));
            return;
        }
        if (!is_failure(outcome.kind)) return;
        annotate(workflow_command("error", failure_annotation(outcome, workspace_)));
    }
    // The report is complete: commands are read again for the rest of the
    // step. A run whose report never finishes (interrupted, or the harness
    // itself failing) leaves them off, as what it writes last may be anything.
    void run_finish(const run_tally&) override {
        if (token_) control(resume_commands_line(*token_));
    }
    void discovery_start() override {}
    void discovered(const listed_case&) override {}
    void discovery_finish(std::size_t, std::size_t) override {}

private:
    // The resume goes out after everything the console wrote so far, the
    // stop before anything it writes next: all of it on the one stream.
    void annotate(const std::string& command) {
        if (token_) control(resume_commands_line(*token_));
        err_ << command << std::flush;
        if (token_) control(stop_commands_line(*token_));
    }

    // A line of its own, after a line end where the report left one open.
    void control(const std::string& line) {
        if (!watch_.at_line_start()) out_ << '\n';
        out_ << line << std::flush;
    }

    std::ostream& out_;
    line_watch watch_;
    std::ostream& err_;
    std::optional<std::filesystem::path> workspace_;
    // None where the console cannot start a line with text it did not
    // write: commands are then never stopped.
    std::optional<std::string> token_;
};

}  // namespace

std::string stop_commands_line(std::string_view token) {
    return "::stop-commands::" + std::string(token) + "\n";
}

std::string resume_commands_line(std::string_view token) {
    return "::" + std::string(token) + "::\n";
}

std::string workflow_command(std::string_view command, const annotation& what) {
    return "::" + std::string(command) + " file=" + workflow_command_property(what.file) +
           ",line=" + std::to_string(what.line) + ",col=" + std::to_string(what.column) +
           ",title=" + workflow_command_property(what.title) + "::" + workflow_command_data(what.message) + "\n";
}

annotation failure_annotation(const case_outcome& outcome, const std::optional<std::filesystem::path>& workspace) {
    const case_descriptor& descriptor = *outcome.descriptor;
    annotation result;
    result.title = std::string(descriptor.name);
    result.message = failure_summary(outcome);
    if (outcome.first_failure && outcome.kind == outcome_kind::failed) {
        result.file = workspace_path(outcome.first_failure->where.file, workspace);
        result.line = outcome.first_failure->where.line;
        result.column = outcome.first_failure->where.column;
    } else {
        result.file = workspace_path(descriptor.source_file, workspace);
        result.line = descriptor.start_line;
        result.column = descriptor.start_col;
    }
    return result;
}

std::string flaky_case_warning(const case_outcome& passed_again,
                               const std::optional<std::filesystem::path>& workspace) {
    annotation result = failure_annotation(passed_again, workspace);
    result.message = "flaky: passed on attempt " + std::to_string(passed_again.failed_attempts.size() + 1);
    if (!passed_again.failed_attempts.empty())
        result.message += " after failing with: " + passed_again.failed_attempts.front().message;
    return workflow_command("warning", result);
}

std::unique_ptr<reporter> make_github_annotations_reporter(std::ostream& out, std::ostream& err,
                                                           std::optional<std::filesystem::path> workspace,
                                                           console_lines lines) {
    std::optional<std::string> token;
    if (lines == console_lines::may_start_with_untrusted_text) token = fresh_token();
    return std::make_unique<github_annotations_reporter>(out, err, std::move(workspace), std::move(token));
}

}  // namespace harness
