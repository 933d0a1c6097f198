// The JUnit document written to a file for a test runner (XML_OUTPUT_FILE),
// beside whatever the console shows.

#include "platform/output_file.hpp"
#include "platform/self.hpp"
#include "reporters/reporters.hpp"
#include "report/stream_status.hpp"

namespace harness {

namespace {

class junit_file_reporter final : public reporter {
public:
    junit_file_reporter(const std::filesystem::path& path, const run_config& config)
        : file_(open_named_output_file(path, platform::output_mode::truncate, "cannot create the XML output file")),
          output_(make_plain_output(file_.stream())),
          document_(make_junit_reporter(*output_, config, junit_ignored::skipped_element,
                                        junit_file_details{platform::host_name()})) {}

    void filtered_out(std::size_t count) override { document_->filtered_out(count); }
    void run_start(const run_start_info& info) override { document_->run_start(info); }
    void case_start(const case_descriptor& d) override { document_->case_start(d); }
    void case_timeout(const case_descriptor& d) override { document_->case_timeout(d); }
    void case_result(const case_outcome& outcome) override { document_->case_result(outcome); }
    void run_finish(const run_tally& tally) override { document_->run_finish(tally); }
    void run_interrupted(const run_tally& so_far) override { document_->run_interrupted(so_far); }
    // A listing writes no document.
    void discovery_start() override {}
    void discovered(const listed_case&) override {}
    void discovery_finish(std::size_t, std::size_t) override {}

private:
    platform::output_file file_;
    std::unique_ptr<console_output> output_;
    std::unique_ptr<reporter> document_;
};

}  // namespace

std::unique_ptr<reporter> make_junit_file_reporter(const std::filesystem::path& path, const run_config& config) {
    return std::make_unique<junit_file_reporter>(path, config);
}

}  // namespace harness
