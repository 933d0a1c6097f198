/*
 * Runs handoff::extract_install_path over JSON manifests and checks which of them yield an install
 * path. Each table row holds a manifest as text and the expected answer; the parameterised test
 * parses the text, calls the function and compares presence first, then content. Only the first
 * record under zet@hadrel counts, and a manifest of another shape gives an empty result instead of
 * an error. A separate test checks that the result points into the parsed document, so a caller
 * must keep that document alive while using it.
 */
#include "handoff/install_path.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

// An expected std::nullopt means no path at all, which differs from an expected empty string:
// path_empty must give a result that is present but empty.
struct lookup_case {
    const char* name;
    const char* manifest;
    std::optional<std::string> expected;
};

class extract_install_path_table : public testing::TestWithParam<lookup_case> {};

// The presence check is fatal because the dereference after it needs a value. Where no path is
// expected, agreeing on its absence is all there is to check.
TEST_P(extract_install_path_table, follows_the_five_steps) {
    const auto& row = GetParam();
    const auto document = nlohmann::json::parse(row.manifest);
    const auto result = handoff::extract_install_path(document);
    ASSERT_EQ(result.has_value(), row.expected.has_value()) << row.manifest;
    if (row.expected) {
        EXPECT_EQ(std::string(*result), *row.expected);
    }
}

// Each name becomes part of a GoogleTest test name, so it must be unique and use only letters,
// digits and underscores.
const lookup_case lookup_cases[] = {
    {"well_formed", R"({"version":2,"plugins":{"zet@hadrel":[{"installPath":"/path/to/zet","version":"1.8.5"}]}})",
     "/path/to/zet"},
    {"other_plugin_only", R"({"version":2,"plugins":{"other@mp":[{"installPath":"/x"}]}})", std::nullopt},
    {"document_is_array", R"([{"plugins":{}}])", std::nullopt},
    {"document_is_string", R"("plugins")", std::nullopt},
    {"document_is_number", "2", std::nullopt},
    {"document_is_null", "null", std::nullopt},
    {"plugins_missing", R"({"version":2})", std::nullopt},
    {"plugins_is_array", R"({"plugins":[{"zet@hadrel":[{"installPath":"/x"}]}]})", std::nullopt},
    {"records_empty", R"({"plugins":{"zet@hadrel":[]}})", std::nullopt},
    {"records_is_object", R"({"plugins":{"zet@hadrel":{"installPath":"/x"}}})", std::nullopt},
    {"records_is_string", R"({"plugins":{"zet@hadrel":"/x"}})", std::nullopt},
    {"first_record_not_object", R"({"plugins":{"zet@hadrel":["/x",{"installPath":"/y"}]}})", std::nullopt},
    {"first_record_without_path", R"({"plugins":{"zet@hadrel":[{"version":"1"},{"installPath":"/y"}]}})", std::nullopt},
    {"first_record_wins", R"({"plugins":{"zet@hadrel":[{"installPath":"/a"},{"installPath":"/b"}]}})", "/a"},
    {"path_is_number", R"({"plugins":{"zet@hadrel":[{"installPath":7}]}})", std::nullopt},
    {"path_is_null", R"({"plugins":{"zet@hadrel":[{"installPath":null}]}})", std::nullopt},
    {"path_is_array", R"({"plugins":{"zet@hadrel":[{"installPath":["/x"]}]}})", std::nullopt},
    {"path_is_object", R"({"plugins":{"zet@hadrel":[{"installPath":{"p":"/x"}}]}})", std::nullopt},
    {"path_empty", R"({"plugins":{"zet@hadrel":[{"installPath":""}]}})", ""},
    {"plugins_key_case", R"({"Plugins":{"zet@hadrel":[{"installPath":"/x"}]}})", std::nullopt},
    {"plugin_id_case", R"({"plugins":{"Zet@Hadrel":[{"installPath":"/x"}]}})", std::nullopt},
    {"path_key_case", R"({"plugins":{"zet@hadrel":[{"installpath":"/x"}]}})", std::nullopt},
    {"version_ignored", R"({"version":"seven","plugins":{"zet@hadrel":[{"installPath":"/v"}]}})", "/v"},
    {"escapes_decoded", R"({"plugins":{"zet@hadrel":[{"installPath":"C:\\T\\.tmp \u00e9\"q"}]}})",
     "C:\\T\\.tmp \xC3\xA9\"q"},
};

INSTANTIATE_TEST_SUITE_P(manifests, extract_install_path_table, testing::ValuesIn(lookup_cases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(extract_install_path, borrows_from_the_document) {
    const auto document = nlohmann::json::parse(R"({"plugins":{"zet@hadrel":[{"installPath":"/borrowed"}]}})");
    const auto result = handoff::extract_install_path(document);
    ASSERT_TRUE(result);
    // get_ref refers to the string stored in the document and makes no copy, so equal data
    // pointers show that the result borrows it. A copied path would have the same content at
    // another address.
    const auto& stored = document["plugins"]["zet@hadrel"][0]["installPath"].get_ref<const std::string&>();
    EXPECT_EQ(result->data(), stored.data());
}

}  // namespace
