#include "platform/program_arguments.hpp"

namespace platform {

// POSIX arguments are the bytes as given.
std::vector<std::string> program_arguments(int argc, char** argv) {
    return {argv, argv + argc};
}

}  // namespace platform
