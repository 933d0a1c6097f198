#pragma once
// One variable of this test process's environment, set for a test's
// duration and put back afterwards, absence included, so that later tests
// see what the process was given. Only for single-threaded tests: the
// product reads its environment without a lock.

#include <filesystem>
#include <optional>
#include <string>

#include "platform/environment.hpp"

// Sets the variable to `value`, or removes it when there is none.
void set_environment_variable(const std::string& name, const std::optional<std::filesystem::path>& value);

class scoped_environment_variable {
public:
    scoped_environment_variable(std::string name, const std::optional<std::filesystem::path>& value)
        : name_(std::move(name)), saved_(platform::get_environment_path(name_)) {
        set_environment_variable(name_, value);
    }
    ~scoped_environment_variable() { set_environment_variable(name_, saved_); }
    scoped_environment_variable(const scoped_environment_variable&) = delete;
    scoped_environment_variable& operator=(const scoped_environment_variable&) = delete;

private:
    std::string name_;
    std::optional<std::filesystem::path> saved_;
};
