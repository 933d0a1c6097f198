/*
 * Copies the argument array into owned strings, assuming nothing about encoding.
 */
#include "command_line.hpp"

namespace harness {

std::vector<std::string> process_arguments(int argc, char** argv) {
    return {argv, argv + argc};
}

}  // namespace harness
