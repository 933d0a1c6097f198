// The JUnit document written to a file for a test runner (XML_OUTPUT_FILE),
// beside whatever the console shows.

#include "platform/output_file.hpp"
#include "platform/self.hpp"
#include "report/fan_out.hpp"
#include "reporters/reporters.hpp"
#include "report/stream_status.hpp"

namespace harness {

namespace {

// Owns the file and its document, and hands them every event: a run only
// (the file is not made for a listing).
class junit_file_reporter final : public fan_out {
public:
    junit_file_reporter(const std::filesystem::path& path, const run_config& config)
        : file_(open_named_output_file(path, platform::output_mode::truncate, "cannot create the XML output file")),
          output_(make_plain_output(file_.stream())),
          document_(make_junit_reporter(*output_, config, junit_ignored::skipped_element,
                                        junit_file_details{platform::host_name()})) {
        add(*document_);
    }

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
