// The workflow commands GitHub Actions reads: every character that would
// end a property or the line is escaped, and nothing else.

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "ci/github_annotations.hpp"

namespace {

TEST(workflow_command, escapes_what_would_end_a_property_or_the_line) {
    const harness::annotation what{"src/a,b:c.cpp", 12, 5, "name:with,marks%", "100%\r\nline: two, three"};
    EXPECT_EQ(harness::workflow_command("error", what),
              "::error file=src/a%2Cb%3Ac.cpp,line=12,col=5,title=name%3Awith%2Cmarks%25"
              "::100%25%0D%0Aline: two, three\n");
}

// What makes a path absolute: a drive on Windows.
#ifdef _WIN32
const std::string root = "C:";
#else
const std::string root;
#endif

// A crashed case is annotated at its definition; a path compiled absolute
// becomes relative to the workspace only when it lies under it.
TEST(failure_annotation, paths_under_the_workspace_become_relative) {
    struct row {
        std::string compiled;
        std::optional<std::string> workspace;
        std::string shown;
    };
    const row rows[] = {
        {root + "/w/src/a_test.cpp", root + "/w", "src/a_test.cpp"},
        {root + "/w/src/a_test.cpp", root + "/w/", "src/a_test.cpp"},
        {root + "/other/a_test.cpp", root + "/w", root + "/other/a_test.cpp"},
        {root + "/w2/a_test.cpp", root + "/w", root + "/w2/a_test.cpp"},
        {"src/a_test.cpp", root + "/w", "src/a_test.cpp"},
        {root + "/w/src/a_test.cpp", std::nullopt, root + "/w/src/a_test.cpp"},
    };
    for (const auto& [compiled, workspace, shown] : rows) {
        harness::case_descriptor descriptor;
        descriptor.name = "crashes";
        descriptor.source_file = compiled;
        descriptor.start_line = 7;
        descriptor.start_col = 11;
        harness::case_outcome outcome;
        outcome.descriptor = &descriptor;
        outcome.kind = harness::outcome_kind::failed_with_message;
        outcome.message = "the case crashed";
        std::optional<std::filesystem::path> workspace_path;
        if (workspace) workspace_path = std::filesystem::path(*workspace);
        const auto what = harness::failure_annotation(outcome, workspace_path);
        EXPECT_EQ(what.file, shown) << compiled;
        EXPECT_EQ(what.line, 7u);
        EXPECT_EQ(what.column, 11u);
    }
}

}  // namespace
