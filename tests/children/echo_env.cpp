// For each variable named in the arguments writes "NAME=value" or
// "NAME unset" to stdout, each followed by a NUL.
#include "support/child.hpp"

#include "platform/environment.hpp"

int child_main(const std::vector<std::string>& arguments) {
    std::string out;
    for (const auto& name : arguments) {
        const auto value = platform::get_environment(name);
        out += value ? name + "=" + *value : name + " unset";
        out.push_back('\0');
    }
    return child::write_all(child::stream::output, out) ? 0 : 1;
}
