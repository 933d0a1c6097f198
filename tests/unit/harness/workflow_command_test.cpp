// The workflow commands GitHub Actions reads: every character that would
// end a property or the line is escaped, and nothing else.

#include <gtest/gtest.h>

#include <string>

#include "reporters/github_annotations.hpp"

namespace {

TEST(workflow_command, escapes_what_would_end_a_property_or_the_line) {
    const harness::annotation what{"src/a,b:c.cpp", 12, 5, "name:with,marks%", "100%\r\nline: two, three"};
    EXPECT_EQ(harness::workflow_command("error", what),
              "::error file=src/a%2Cb%3Ac.cpp,line=12,col=5,title=name%3Awith%2Cmarks%25"
              "::100%25%0D%0Aline: two, three\n");
}

}  // namespace
