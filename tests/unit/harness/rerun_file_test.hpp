#pragma once
// A scratch report file for the tests of reading one back, on every
// platform and on the ones with their own file-system rules.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/temp_dir.hpp"

class rerun_file : public testing::Test {
protected:
    platform::temp_dir dir = platform::temp_dir::create();
    std::filesystem::path report = dir.path() / "earlier.json";

    void write(const std::string& text);
    // The read failure's message, or "accepted".
    std::string refusal();
};
