/*
 * Backs the scoped variable with setenv, whose final 1 replaces a value already there.
 */
#include "scoped_environment.hpp"

#include <stdlib.h>

void set_environment_variable(const std::string& name, const std::optional<std::filesystem::path>& value) {
    if (value) {
        ::setenv(name.c_str(), value->c_str(), 1);
    } else {
        ::unsetenv(name.c_str());
    }
}
