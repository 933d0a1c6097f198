#include "scoped_environment.hpp"

#include "platform/text.hpp"

#include <windows.h>

// The wide API, which the product reads with: an empty value is a variable
// set to the empty text, and a null one removes the variable.
void set_environment_variable(const std::string& name, const std::optional<std::filesystem::path>& value) {
    SetEnvironmentVariableW(platform::widen(name).c_str(), value ? value->c_str() : nullptr);
}
