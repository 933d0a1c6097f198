#include "settings/test_runner_variables.hpp"

#include <string>
#include <string_view>

#include "settings/number_parse.hpp"
#include "settings/variable_values.hpp"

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

std::optional<std::filesystem::path> file_variable(const environment_view& raw, std::string_view name) {
    auto file = path_variable(raw, name);
    if (file && file->empty()) return std::nullopt;
    return file;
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

std::variant<test_runner_protocol, harness_failure> read_test_runner_protocol(const environment_view& text,
                                                                              const environment_view& raw) {
    test_runner_protocol protocol;
    auto sharding = read_sharding(text);
    if (auto* failure = std::get_if<harness_failure>(&sharding)) return std::move(*failure);
    protocol.sharding = std::get<std::optional<shard>>(sharding);
    protocol.shard_status_file = file_variable(raw, "TEST_SHARD_STATUS_FILE");
    protocol.xml_output_file = file_variable(raw, "XML_OUTPUT_FILE");
    protocol.test_only = non_empty(text, "TESTBRIDGE_TEST_ONLY");
    protocol.premature_exit_file = file_variable(raw, "TEST_PREMATURE_EXIT_FILE");
    protocol.undeclared_outputs = file_variable(raw, "TEST_UNDECLARED_OUTPUTS_DIR");
    // Set to "1" by the runner; an empty or "0" value asks for nothing.
    const auto fail_fast = non_empty(text, "TESTBRIDGE_TEST_RUNNER_FAIL_FAST");
    protocol.fail_fast = fail_fast && *fail_fast != "0";
    return protocol;
}

std::optional<std::filesystem::path> infrastructure_failure_file(const environment_view& raw) {
    return file_variable(raw, "TEST_INFRASTRUCTURE_FAILURE_FILE");
}

}  // namespace harness
