// A file per failed case in the directory a test runner collects after the
// run (TEST_UNDECLARED_OUTPUTS_DIR): everything needed to look into that
// one failure without the whole log, and the command that runs it alone.

#include <ostream>
#include <system_error>

#include "platform/output_file.hpp"
#include "platform/text.hpp"
#include "reporters/reporters.hpp"
#include "report/reproduction.hpp"
#include "results/failure_summary.hpp"
#include "report/stream_status.hpp"
#include "ci/undeclared_output_names.hpp"

namespace harness {

namespace {

std::string_view ending_of(outcome_kind kind) {
    switch (kind) {
        case outcome_kind::failed_for_time:
            return "failed for time";
        case outcome_kind::cut_short:
            return "cut short";
        default:
            break;
    }
    return "failed";
}

class undeclared_outputs_reporter final : public reporter {
public:
    undeclared_outputs_reporter(std::filesystem::path directory, reproduction_settings settings)
        : directory_(std::move(directory)), settings_(std::move(settings)) {}

    void run_start(const run_start_info&) override {}
    void case_start(const case_descriptor&) override {}
    void case_running_long(const case_descriptor&) override {}
    void case_result(const case_outcome& outcome) override {
        if (!is_failure(outcome.kind)) return;
        const std::string name = std::string(outcome.descriptor->name);
        std::filesystem::path path;
        auto file = create_file_for(name, path);
        std::ostream& out = file.stream();
        out << name << ": " << ending_of(outcome.kind) << "\n\n"
            << failure_summary(outcome) << "\n\n"
            << "run it alone:\n"
            << reproduction_line(settings_, outcome)
            << "\n\noutput:\n"
            << outcome.captured_output.view();
        if (!file.close())
            throw named_file_error(std::make_error_code(std::errc::io_error),
                                   "cannot write the case's output file `" + platform::lossy_path_text(path) + "`");
    }
    void run_finish(const run_tally&) override {}
    void discovery_start() override {}
    void discovered(const listed_case&) override {}
    void discovery_finish(std::size_t, std::size_t) override {}

private:
    // The directory is the runner's, and the cases write there too: a case
    // name only ever picks a file name inside it, and the file is new. A
    // name that is taken already (a file a case wrote, a link that would
    // lead outside) is left as it is, and the next name tried.
    // A directory has only so many names; a file system that calls every
    // name taken ends the run with the error rather than keeping it here.
    platform::output_file create_file_for(const std::string& name, std::filesystem::path& path) {
        for (int tried = 1;; ++tried) {
            path = directory_ / names_.name_for(name, ".txt");
            try {
                return open_named_output_file(path, platform::output_mode::create_new,
                                              "cannot create the case's output file");
            } catch (const named_file_error& error) {
                if (error.code() != std::errc::file_exists || tried == most_names_tried) throw;
            }
        }
    }

    static constexpr int most_names_tried = 10000;

    std::filesystem::path directory_;
    reproduction_settings settings_;
    output_file_names names_;
};

}  // namespace

std::unique_ptr<reporter> make_undeclared_outputs_reporter(const std::filesystem::path& directory,
                                                           const reproduction_settings& settings) {
    return std::make_unique<undeclared_outputs_reporter>(directory, settings);
}

}  // namespace harness
