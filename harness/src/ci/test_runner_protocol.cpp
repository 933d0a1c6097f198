#include "ci/test_runner_protocol.hpp"

#include <string_view>

#include "settings/number_parse.hpp"
#include "platform/output_file.hpp"
#include "platform/text.hpp"
#include "report/stream_status.hpp"

namespace harness {

namespace {

constexpr std::string_view total_shards = "TEST_TOTAL_SHARDS";
constexpr std::string_view shard_index = "TEST_SHARD_INDEX";

// An empty value names no file and filters nothing: treated as unset.
std::optional<std::string> non_empty(const environment_view& environment, std::string_view name) {
    auto value = environment(name);
    if (value && value->empty()) return std::nullopt;
    return value;
}

std::optional<std::filesystem::path> path_variable(const environment_view& environment, std::string_view name) {
    const auto value = non_empty(environment, name);
    if (!value) return std::nullopt;
    return platform::path_from_utf8(*value);
}

harness_failure shard_failure(std::string message) {
    return harness_failure{std::move(message), std::source_location::current()};
}

std::variant<std::optional<shard>, harness_failure> read_sharding(const environment_view& environment) {
    const auto total_text = environment(total_shards);
    const auto index_text = environment(shard_index);
    if (!total_text && !index_text) return std::optional<shard>();
    if (!total_text) {
        return shard_failure(std::string(shard_index) + " is `" + *index_text + "`, but " + std::string(total_shards) +
                             " is not set.");
    }
    if (!index_text) {
        return shard_failure(std::string(total_shards) + " is `" + *total_text + "`, but " + std::string(shard_index) +
                             " is not set.");
    }
    const auto total = parse_unsigned(*total_text);
    if (!std::holds_alternative<std::uint64_t>(total) || std::get<std::uint64_t>(total) == 0) {
        return shard_failure(std::string(total_shards) + " is `" + *total_text + "`, should be a positive integer.");
    }
    const auto index = parse_unsigned(*index_text);
    if (!std::holds_alternative<std::uint64_t>(index)) {
        return shard_failure(std::string(shard_index) + " is `" + *index_text + "`, should be a number.");
    }
    if (std::get<std::uint64_t>(index) >= std::get<std::uint64_t>(total)) {
        return shard_failure(std::string(shard_index) + " is `" + *index_text + "`, should be below " +
                             std::string(total_shards) + " (`" + *total_text + "`).");
    }
    return std::optional<shard>(shard{static_cast<std::size_t>(std::get<std::uint64_t>(index)),
                                      static_cast<std::size_t>(std::get<std::uint64_t>(total))});
}

}  // namespace

std::variant<test_runner_protocol, harness_failure> read_test_runner_protocol(const environment_view& environment) {
    test_runner_protocol protocol;
    auto sharding = read_sharding(environment);
    if (auto* failure = std::get_if<harness_failure>(&sharding)) return std::move(*failure);
    protocol.sharding = std::get<std::optional<shard>>(sharding);
    protocol.shard_status_file = path_variable(environment, "TEST_SHARD_STATUS_FILE");
    protocol.xml_output_file = path_variable(environment, "XML_OUTPUT_FILE");
    protocol.test_only = non_empty(environment, "TESTBRIDGE_TEST_ONLY");
    protocol.premature_exit_file = path_variable(environment, "TEST_PREMATURE_EXIT_FILE");
    protocol.undeclared_outputs = path_variable(environment, "TEST_UNDECLARED_OUTPUTS_DIR");
    // Set to "1" by the runner; an empty or "0" value asks for nothing.
    const auto fail_fast = non_empty(environment, "TESTBRIDGE_TEST_RUNNER_FAIL_FAST");
    protocol.fail_fast = fail_fast && *fail_fast != "0";
    return protocol;
}

std::optional<std::filesystem::path> infrastructure_failure_file(const environment_view& environment) {
    return path_variable(environment, "TEST_INFRASTRUCTURE_FAILURE_FILE");
}

void write_infrastructure_failure(const std::filesystem::path& file, std::string_view part, std::string_view reason) {
    try {
        platform::output_file out(file, platform::output_mode::truncate,
                                  "cannot create the infrastructure failure file");
        // One line each, whatever the reason's text holds.
        auto one_line = [](std::string_view text) {
            std::string line(text);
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

void apply_test_runner_protocol(std::vector<selected_case>& selection, const test_runner_protocol& protocol,
                                bool exact) {
    std::vector<selected_case> kept;
    std::size_t position = 0;
    for (const selected_case& selected : selection) {
        if (protocol.test_only) {
            const std::string_view name = selected.descriptor->name;
            const bool matches = exact ? name == *protocol.test_only : name.find(*protocol.test_only) != name.npos;
            if (!matches) continue;
        }
        // Positions count within what the filters left, so that the shards
        // split the cases that will run, not the whole table.
        const std::size_t at = position++;
        if (protocol.sharding && at % protocol.sharding->total != protocol.sharding->index) continue;
        kept.push_back(selected);
    }
    selection = std::move(kept);
}

test_runner_files::test_runner_files(const test_runner_protocol& protocol)
    : premature_exit_file_(protocol.premature_exit_file) {
    // Touched, not emptied: the runner only checks that it exists.
    if (protocol.shard_status_file) {
        open_named_output_file(*protocol.shard_status_file, platform::output_mode::append,
                               "cannot touch the shard status file");
    }
    if (premature_exit_file_) {
        open_named_output_file(*premature_exit_file_, platform::output_mode::truncate,
                               "cannot create the premature exit file");
    }
}

void test_runner_files::completed() {
    if (!premature_exit_file_) return;
    std::error_code ignored;
    std::filesystem::remove(*premature_exit_file_, ignored);
    premature_exit_file_.reset();
}

}  // namespace harness
